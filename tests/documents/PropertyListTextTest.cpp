#include <gtest/gtest.h>

#include "documents/PropertyListText.h"

#include <plist/plist.h>

namespace {

// A binary property list with every kind of value, written by libplist.
QByteArray sampleBinaryList() {
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "name", plist_new_string("Quorvel+ ünïcode <&>"));
    plist_dict_set_item(root, "count", plist_new_uint(42));
    plist_dict_set_item(root, "ratio", plist_new_real(0.25));
    plist_dict_set_item(root, "enabled", plist_new_bool(1));
    plist_dict_set_item(root, "blob", plist_new_data("\x00\x01\xff", 3));
    plist_t array = plist_new_array();
    plist_array_append_item(array, plist_new_string("one"));
    plist_t inner = plist_new_dict();
    plist_dict_set_item(inner, "deep", plist_new_bool(0));
    plist_array_append_item(array, inner);
    plist_dict_set_item(root, "items", array);
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bin, &length);
    QByteArray bytes(bin, length);
    plist_to_bin_free(bin);
    plist_free(root);
    return bytes;
}

// The XML form of any property list, to compare content.
QByteArray canonicalXml(const QByteArray& bytes) {
    plist_t node = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &node);
    if (!node)
        return {};
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    QByteArray out(xml, length);
    plist_to_xml_free(xml);
    plist_free(node);
    return out;
}

TEST(PropertyListText, BinaryToXmlAndBackKeepsTheContent) {
    const QByteArray binary = sampleBinaryList();
    ASSERT_TRUE(hasBinaryPropertyListMarker(binary));
    const auto text = binaryPropertyListToText(binary);
    ASSERT_TRUE(text.ok());
    EXPECT_TRUE(text->contains("<plist")) << text->toStdString();
    EXPECT_TRUE(text->contains(QString::fromUtf8("Quorvel+ ünïcode &lt;&amp;&gt;")));
    const auto again = propertyListTextToBinary(text.value());
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(hasBinaryPropertyListMarker(again.value()));
    EXPECT_EQ(canonicalXml(again.value()), canonicalXml(binary));
}

TEST(PropertyListText, OnlyTheExactMarkerCounts) {
    const struct {
        QByteArray bytes;
        bool binary;
    } cases[] = {
        {"bplist00", true},  {"bplist00\x01\x02", true}, {"bplist01", false},   {"bplist0", false},
        {"BPLIST00", false}, {"<?xml", false},           {QByteArray(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hasBinaryPropertyListMarker(c.bytes), c.binary) << c.bytes.toStdString();
}

TEST(PropertyListText, CorruptBinaryFailsWithTheParserError) {
    QByteArray truncated = sampleBinaryList();
    truncated.chop(20);
    for (const QByteArray& bytes :
         {QByteArray("bplist00"), QByteArray("bplist00garbage"), truncated}) {
        const auto text = binaryPropertyListToText(bytes);
        ASSERT_FALSE(text.ok()) << bytes.toHex().toStdString();
        EXPECT_EQ(text.error().domain(), Error::CocoaDomain);
        EXPECT_EQ(text.error().code(), 3840);
    }
}

TEST(PropertyListText, UnparsableTextFailsTheSaveWithTheParserErrorUnderneath) {
    const QString broken[] = {
        QString(),
        QStringLiteral("not a property list"),
        QStringLiteral("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>"
                       "<string>b</string></plist>"),
    };
    for (const QString& text : broken) {
        const auto result = propertyListTextToBinary(text);
        ASSERT_FALSE(result.ok()) << text.toStdString();
        EXPECT_EQ(result.error().domain(), Error::CocoaDomain);
        EXPECT_EQ(result.error().code(), 517);
        EXPECT_EQ(result.error().localizedDescription(),
                  "Fix the property list syntax before saving.");
        ASSERT_NE(result.error().underlyingError(), nullptr);
        EXPECT_EQ(result.error().underlyingError()->code(), 3840);
    }
    const auto fine = propertyListTextToBinary(
        QStringLiteral("<?xml version=\"1.0\"?><plist version=\"1.0\"><array><integer>7</integer>"
                       "</array></plist>"));
    ASSERT_TRUE(fine.ok());
    EXPECT_TRUE(hasBinaryPropertyListMarker(fine.value()));
}

} // namespace

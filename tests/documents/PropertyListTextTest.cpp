/*
 * Checks the two-way conversion between binary property lists and editable text.
 * `binaryPropertyListToText` renders bytes as XML, and `propertyListTextToBinary` parses either
 * XML or the older brace-and-parenthesis ASCII form back into bytes. `hasBinaryPropertyListMarker`
 * and `isAsciiPropertyListText` decide which of those paths an input takes. Reference lists are
 * written with libplist, and `canonicalXml` re-renders any list through libplist so two encodings
 * can be compared by content rather than byte layout. Hostile inputs built with the
 * `HostilePropertyLists` helpers must fail: reads with code 3840, saves with 517 and a 3840 error
 * underneath, each with a recovery suggestion naming the cause.
 */
#include <gtest/gtest.h>

#include "documents/AsciiPropertyList.h"
#include "documents/PropertyListText.h"
#include "support/HostilePropertyLists.h"

#include <plist/plist.h>

#include <bit>
#include <cstring>
#include <utility>

namespace {

// The binary list libplist writes for `root` (which it frees).
QByteArray libplistBinary(plist_t root) {
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bin, &length);
    // The QByteArray constructor copies the libplist buffer, so releasing it with
    // plist_to_bin_free on the next line leaves the returned bytes valid.
    QByteArray bytes(bin, length);
    plist_to_bin_free(bin);
    plist_free(root);
    return bytes;
}

// A binary property list with every kind of value, written by libplist.
QByteArray sampleBinaryList() {
    plist_t root = plist_new_dict();
    // The <, & and > characters must come out escaped in the XML text, which the round-trip case
    // checks against the entity form.
    plist_dict_set_item(root, "name", plist_new_string("Quorvel+ ünïcode <&>"));
    plist_dict_set_item(root, "count", plist_new_uint(42));
    plist_dict_set_item(root, "ratio", plist_new_real(0.25));
    plist_dict_set_item(root, "enabled", plist_new_bool(1));
    // The leading zero byte shows that data values are sized by their length and not cut at a NUL.
    plist_dict_set_item(root, "blob", plist_new_data("\x00\x01\xff", 3));
    plist_t array = plist_new_array();
    plist_array_append_item(array, plist_new_string("one"));
    plist_t inner = plist_new_dict();
    plist_dict_set_item(inner, "deep", plist_new_bool(0));
    plist_array_append_item(array, inner);
    plist_dict_set_item(root, "items", array);
    return libplistBinary(root);
}

// The XML form of any property list, to compare content.
QByteArray canonicalXml(const QByteArray& bytes) {
    // plist_from_memory reads either binary or XML input, so both sides of a comparison may be in
    // any form; if parsing fails node stays null and the function returns an empty array.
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

// Recognised as binary, rendered as XML with the special characters escaped, then saved back as
// binary; the two binaries are compared through canonicalXml because only the content, not the
// byte layout, has to match.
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

// The check is case-sensitive and needs the full eight-byte prefix including both version digits;
// bytes after the prefix are ignored, and an empty array is not binary.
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

// Input that starts with the marker but cannot be parsed (a bare header, junk after it, or the
// sample with its last 20 bytes removed) is reported with the parser's own error, CocoaDomain code
// 3840, rather than being shown as text.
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

// A failed save wraps the parse failure: the outer error has code 517 and a fixed message, while
// underlyingError carries the 3840 error. The three inputs are empty text, prose, and XML whose
// <dict> is never closed.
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
    // A well-formed list with the same XML prologue saves, so the failures above come from the
    // body and not from the declaration.
    const auto fine = propertyListTextToBinary(
        QStringLiteral("<?xml version=\"1.0\"?><plist version=\"1.0\"><array><integer>7</integer>"
                       "</array></plist>"));
    ASSERT_TRUE(fine.ok());
    EXPECT_TRUE(hasBinaryPropertyListMarker(fine.value()));
}

using namespace HostilePropertyLists;

QString xmlList(const QString& body) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<plist version=\"1.0\">\n") +
           body + QStringLiteral("\n</plist>\n");
}

// Each hostile binary must fail with 3840 and a recovery suggestion containing the case's cause
// fragment. The depth cases straddle the limit (513 fails, 512 opens further down). The
// shared-string cases fail on the size the text would reach rather than the size of the binary.
// The reference cases cover an array holding itself, a two-object loop and an index past the
// object table.
TEST(PropertyListText, HostileBinaryListsAreRefusedWithTheCause) {
    const struct {
        const char* name;
        QByteArray bytes;
        const char* cause;
    } cases[] = {
        {"50,000 nested arrays", nestedArrays(50000), "levels deep"},
        {"300,000 nested arrays", nestedArrays(300000), "levels deep"},
        {"513 nested arrays", nestedArrays(513), "levels deep"},
        {"a string shared 14^6 times", sharedExpansion(6, 14), "longer as text"},
        {"a string shared 14^30 times", sharedExpansion(30, 14), "longer as text"},
        {"an array holding itself", assemble({container({0}, 1)}, 1), "loop"},
        {"a loop two objects long", assemble({container({1}, 1), container({0}, 1)}, 1), "loop"},
        {"a reference past the table", assemble({container({7}, 1)}, 1), "damaged"},
        {"a set", assemble({container({1}, 1, 0xC), asciiString("a")}, 1), "set"},
        {"a null", assemble({QByteArray(1, '\0')}, 1), "kind of value"},
        {"a number as key", assemble({container({1, 1}, 1, 0xD), QByteArray("\x10\x05", 2)}, 1),
         "key that is not a string"},
        {"a date after 9999", assemble({QByteArray("\x33\x7f\xf0\x00\x00\x00\x00\x00\x00", 9)}, 1),
         "date"},
        {"high bytes in an ASCII string", assemble({QByteArray("\x51\xe9", 2)}, 1), "ASCII"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto text = binaryPropertyListToText(c.bytes);
        ASSERT_FALSE(text.ok());
        EXPECT_EQ(text.error().code(), 3840);
        EXPECT_TRUE(text.error().recoverySuggestion().contains(QLatin1StringView(c.cause)))
            << text.error().recoverySuggestion().toStdString();
    }
    // Within the bounds, the same shapes open.
    EXPECT_TRUE(binaryPropertyListToText(nestedArrays(512)).ok());
    // Many dates with fractions of a second are no expansion.
    std::vector<QByteArray> dates{QByteArray()};
    // Slot 0 starts as an empty placeholder and is replaced after the loop by the array that
    // references objects 1 through 30,000, so every date is referenced exactly once and nothing is
    // shared.
    std::vector<std::uint64_t> refs;
    for (int i = 1; i <= 30000; ++i) {
        QByteArray date("\x33", 1);
        // Adding 0.123456789 to i gives each date a distinct value with a fractional part;
        // bit_cast writes the double's raw bits big-endian after the leading byte.
        appendBigEndian(date, std::bit_cast<std::uint64_t>(i + 0.123456789), 8);
        dates.push_back(date);
        refs.push_back(std::uint64_t(i));
    }
    dates[0] = container(refs, 2);
    EXPECT_TRUE(binaryPropertyListToText(assemble(dates, 2)).ok());
    // A UID is a dictionary in the text, so it counts as a level.
    const auto arraysAround = [](int levels, const QByteArray& innermost) {
        // Object i is an array holding only object i + 1, and the last object pushed is the
        // innermost value, so exactly `levels` arrays wrap it.
        std::vector<QByteArray> objects;
        for (int i = 0; i < levels; ++i)
            objects.push_back(container({std::uint64_t(i + 1)}, 2));
        objects.push_back(innermost);
        return assemble(objects, 2);
    };
    const QByteArray uid("\x80\x05", 2);
    // The UID renders as a one-entry dictionary, which adds one level: 512 arrays plus the UID
    // make 513 and fail, while 511 plus the UID make exactly 512 and open.
    EXPECT_FALSE(binaryPropertyListToText(arraysAround(512, uid)).ok());
    const auto deepUid = binaryPropertyListToText(arraysAround(511, uid));
    ASSERT_TRUE(deepUid.ok());
    // The text form of a deep UID must also save, so the save path counts levels the same way the
    // read path does.
    EXPECT_TRUE(propertyListTextToBinary(deepUid.value()).ok());
    // sharedExpansion(3, 14) stays under the size bound; its text must repeat the shared string 14
    // × 14 × 14 = 2744 times, showing that shared references are expanded in full in the text.
    const auto shared = binaryPropertyListToText(sharedExpansion(3, 14));
    ASSERT_TRUE(shared.ok());
    EXPECT_EQ(shared->count(QStringLiteral("<string>lol</string>")), 14 * 14 * 14);
}

// 300,000 nested arrays in XML text must come back as a 517 error that names the depth, rather
// than being accepted.
TEST(PropertyListText, DeepTextFailsTheSaveInsteadOfTheEditor) {
    QString deep;
    for (int i = 0; i < 300000; ++i)
        deep += QStringLiteral("<array>");
    for (int i = 0; i < 300000; ++i)
        deep += QStringLiteral("</array>");
    const auto saved = propertyListTextToBinary(xmlList(deep));
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().code(), 517);
    EXPECT_TRUE(saved.error().recoverySuggestion().contains(QStringLiteral("levels deep")));

    // 512 levels are kept, and read back as they were.
    QString fine;
    // Exactly 512 arrays with a string at the bottom save and read back with 512 <array> open
    // tags, so the text limit matches the binary limit of 512 levels.
    for (int i = 0; i < 512; ++i)
        fine += QStringLiteral("<array>");
    fine += QStringLiteral("<string>bottom</string>");
    for (int i = 0; i < 512; ++i)
        fine += QStringLiteral("</array>");
    const auto binary = propertyListTextToBinary(xmlList(fine));
    ASSERT_TRUE(binary.ok()) << binary.error().recoverySuggestion().toStdString();
    const auto back = binaryPropertyListToText(binary.value());
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->count(QStringLiteral("<array>")), 512);
    EXPECT_TRUE(back->contains(QStringLiteral("<string>bottom</string>")));
}

TEST(PropertyListText, MalformedValuesFailTheSaveWithLineAndCause) {
    const struct {
        const char* name;
        QString text;
        int line;
        const char* cause;
    } cases[] = {
        {"integer", xmlList("<dict>\n<key>n</key>\n<integer>six</integer>\n</dict>"), 5,
         "is not an integer"},
        {"integer too large", xmlList("<integer>18446744073709551616</integer>"), 3,
         "out of range"},
        {"integer below the range", xmlList("<integer>-9223372036854775809</integer>"), 3,
         "out of range"},
        {"real", xmlList("<real>1.5.2</real>"), 3, "is not a number"},
        {"date", xmlList("<date>yesterday</date>"), 3, "is not a date"},
        {"date that does not exist", xmlList("<date>2023-02-29T10:00:00Z</date>"), 3,
         "does not exist"},
        {"data", xmlList("<data>not*base64</data>"), 3, "base64"},
        {"key without value", xmlList("<dict>\n<key>lonely</key>\n</dict>"), 4, "has no value"},
        {"two keys", xmlList("<dict><key>a</key><key>b</key><true/></dict>"), 3,
         "“a” has no value"},
        {"value without key", xmlList("<dict><string>x</string></dict>"), 3, "needs a <key>"},
        {"text after the end", xmlList("<true/>") + QStringLiteral("trailing"), 5,
         "Nothing may follow"},
        {"missing </plist>",
         QStringLiteral("<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<true/>\n"), 4,
         "</plist> is missing"},
        {"unclosed array", xmlList("<array>\n<true/>"), 3, "<array> is not closed"},
        {"two values", xmlList("<true/><false/>"), 3, "exactly one value"},
        {"unknown element", xmlList("<number>1</number>"), 3, "not an element"},
        {"element in a string", xmlList("<string>a<b/>c</string>"), 3, "cannot hold"},
        {"text in an array", xmlList("<array>stray</array>"), 3, "“stray”"},
        {"content in <true>", xmlList("<true>yes</true>"), 3, "must be empty"},
        {"unknown entity", xmlList("<string>&nbsp;</string>"), 3, "unknown"},
        {"surrogate reference", xmlList("<string>&#xD800;</string>"), 3, "not a valid"},
        {"mismatched end tag", xmlList("<array></dict>"), 3, "</dict>"},
        {"internal DTD subset",
         QStringLiteral("<!DOCTYPE plist [<!ENTITY a \"b\">]>\n<plist><true/></plist>"), 1,
         "DOCTYPE"},
        {"empty text", QString(), 1, "does not begin"},
    };
    // Every case must fail with the same outer code and message, so only the recovery suggestion
    // and the nested 3840 error tell the failures apart.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = propertyListTextToBinary(c.text);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().code(), 517);
        EXPECT_EQ(result.error().localizedDescription(),
                  "Fix the property list syntax before saving.");
        const QString cause = result.error().recoverySuggestion();
        EXPECT_TRUE(cause.startsWith(QStringLiteral("Line %1: ").arg(c.line)))
            << cause.toStdString();
        EXPECT_TRUE(cause.contains(QString::fromUtf8(c.cause))) << cause.toStdString();
        ASSERT_NE(result.error().underlyingError(), nullptr);
        EXPECT_EQ(result.error().underlyingError()->code(), 3840);
    }
}

// The binary list saved from the XML body `body`.
QByteArray savedXml(const QString& body) {
    // EXPECT records a failure without aborting the caller; a failed save returns an empty array,
    // so byte comparisons in the caller then fail too.
    const auto saved = propertyListTextToBinary(xmlList(body));
    EXPECT_TRUE(saved.ok()) << saved.error().recoverySuggestion().toStdString();
    return saved.ok() ? saved.value() : QByteArray();
}

// Each ASCII text and its XML counterpart must save to identical bytes, checked both as rendered
// text (for a readable diff) and as hex, so the ASCII parser yields exactly the tree the XML
// parser builds.
TEST(PropertyListText, TheAsciiFormSavesAsTheListItWrites) {
    // Each text in the old ASCII form saves to the same bytes as the same list
    // written in XML.
    const struct {
        // The expected XML fixes the escape rules. A backslash before an unknown letter such as \z
        // is dropped. \U with no hexadecimal digits gives a NUL. \777 gives U+FFFD. A \U surrogate
        // pair combines into one character outside the BMP.
        const char* name;
        QString ascii;
        // The ASCII form yields only strings, data, arrays and dictionaries. Digits such as 3,
        // -0.5 and 07 stay strings. A repeated key is kept twice. A dictionary holding CF$UID with
        // a string value is not turned into a UID.
        QString xml;
    } cases[] = {
        {"dictionary", QStringLiteral("{ Name = Quorvel; Count = 3; }"),
         QStringLiteral("<dict><key>Name</key><string>Quorvel</string>"
                        "<key>Count</key><string>3</string></dict>")},
        {"quoted strings and escapes",
         QStringLiteral("{ \"a key\" = \"line\\nnext \\\"q\\\" \\\\ \\t<&>\"; "
                        "'single' = 'it\\'s \"so\"'; \"\" = \"\\a\\b\\f\\v\\r\\z\\\n\"; }"),
         QStringLiteral("<dict><key>a key</key><string>line\nnext \"q\" \\ \t&lt;&amp;&gt;</string>"
                        "<key>single</key><string>it's \"so\"</string>"
                        "<key></key><string>&#7;&#8;&#12;&#11;&#13;z\n</string></dict>")},
        {"octal in the NeXTSTEP set, \\U in hexadecimal",
         QStringLiteral("\"\\101\\351\\241\\0\\1234\\U00e9\\U20ACx\\U41\\Uz\\777\""),
         QStringLiteral("<string>A\u00d8\u00a1&#0;S4\u00e9\u20acxA&#0;z\ufffd</string>")},
        {"surrogate halves by \\U", QStringLiteral("\"\\UD83D\\UDE00\""),
         QStringLiteral("<string>\U0001F600</string>")},
        {"unquoted characters", QStringLiteral("( path/to:file.name-1_$x, -0.5, 07 )"),
         QStringLiteral("<array><string>path/to:file.name-1_$x</string><string>-0.5</string>"
                        "<string>07</string></array>")},
        {"data", QStringLiteral("{ d = <0fbd77 1c2a>; e = < >; u = <AbCd>; }"),
         QStringLiteral("<dict><key>d</key><data>D713HCo=</data><key>e</key><data></data>"
                        "<key>u</key><data>q80=</data></dict>")},
        {"nesting, empty containers and a comma after the last value",
         QStringLiteral("(a, (), {}, (b, {c = (d,);},), <00>,)"),
         QStringLiteral("<array><string>a</string><array/><dict/><array><string>b</string>"
                        "<dict><key>c</key><array><string>d</string></array></dict></array>"
                        "<data>AA==</data></array>")},
        {"comments and white space",
         QStringLiteral("\ufeff // a line\n/* a\nblock */ {\r\n\tk /* in */ = // here\n v ;\u2028}"
                        " /* left open"),
         QStringLiteral("<dict><key>k</key><string>v</string></dict>")},
        {"a string alone", QStringLiteral("  \"just text\"  "),
         QStringLiteral("<string>just text</string>")},
        {"a word alone", QStringLiteral("word"), QStringLiteral("<string>word</string>")},
        {"data alone", QStringLiteral("<cafe>"), QStringLiteral("<data>yv4=</data>")},
        {"keys and values without braces, as in strings files",
         QStringLiteral("a = b;\n\"c\" = (d);\ne;\n"),
         QStringLiteral("<dict><key>a</key><string>b</string><key>c</key><array>"
                        "<string>d</string></array><key>e</key><string>e</string></dict>")},
        {"a key alone stands for itself", QStringLiteral("{ same; other = x; }"),
         QStringLiteral("<dict><key>same</key><string>same</string>"
                        "<key>other</key><string>x</string></dict>")},
        {"a repeated key is kept as written", QStringLiteral("{ k = 1; k = 2; }"),
         QStringLiteral("<dict><key>k</key><string>1</string><key>k</key><string>2</string>"
                        "</dict>")},
        {"no UID from a dictionary of strings", QStringLiteral("{ \"CF$UID\" = 3; }"),
         QStringLiteral("<dict><key>CF$UID</key><string>3</string></dict>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto saved = propertyListTextToBinary(c.ascii);
        ASSERT_TRUE(saved.ok()) << saved.error().recoverySuggestion().toStdString();
        EXPECT_TRUE(hasBinaryPropertyListMarker(saved.value()));
        // binaryPropertyListToText(...).value() is called on both sides, and both saves were
        // checked by this point, so a failure shows as a text mismatch rather than an empty value.
        EXPECT_EQ(binaryPropertyListToText(saved.value()).value().toStdString(),
                  binaryPropertyListToText(savedXml(c.xml)).value().toStdString());
        EXPECT_EQ(saved.value().toHex(), savedXml(c.xml).toHex());
    }
    // A legacy preference file in this form is read too.
    const auto file = readPropertyListFile("{ Name = Quorvel; Sizes = (1, 2); }");
    ASSERT_TRUE(file.ok());
    const QVariantMap values = file->toVariant().toMap();
    EXPECT_EQ(values.value("Name").toString(), "Quorvel");
    EXPECT_EQ(values.value("Sizes").toStringList(), QStringList({"1", "2"}));
}

// Text that starts with an XML declaration, comment or element, and empty or blank text, is read
// as XML. A byte-order mark before <0f 1E>, empty angle brackets, an unterminated "<abc", braces,
// a bare word, or a // comment (even one followed by "<?xml") is read as ASCII.
TEST(PropertyListText, TextIsReadAsXmlOnlyWhenItIsXml) {
    const struct {
        QString text;
        bool ascii;
    } cases[] = {
        {QStringLiteral("<?xml version=\"1.0\"?><plist/>"), false},
        {QStringLiteral(" \n<plist><true/></plist>"), false},
        {QStringLiteral("<!-- c --><dict/>"), false},
        {QStringLiteral("<dict/>"), false},
        {QStringLiteral("<data>AA==</data>"), false},
        {QStringLiteral("<a/>"), false},
        {QString(), false},
        {QStringLiteral(" \t\n"), false},
        {QStringLiteral("\ufeff<0f 1E>"), true},
        {QStringLiteral("<>"), true},
        {QStringLiteral("<abc"), true},
        {QStringLiteral("{}"), true},
        {QStringLiteral("// <?xml"), true},
        {QStringLiteral("word"), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isAsciiPropertyListText(c.text), c.ascii) << c.text.toStdString();
}

TEST(PropertyListText, MalformedAsciiTextFailsTheSaveWithLineAndCause) {
    const struct {
        const char* name;
        QString text;
        int line;
        const char* cause;
    } cases[] = {
        {"no semicolon after the last value", QStringLiteral("{\n a = b\n}"), 3, "needs “;”"},
        {"dictionary not closed", QStringLiteral("{ a = b;\n"), 1, "“{” is not closed"},
        {"array not closed", QStringLiteral("\n( a, b"), 2, "“(” is not closed"},
        {"no comma", QStringLiteral("( a\n b )"), 2, "needs “,”"},
        {"key without =", QStringLiteral("{ a b; }"), 1, "key “a” needs “=”"},
        {"container as key", QStringLiteral("{ (x) = y; }"), 1, "where a key was expected"},
        {"missing value", QStringLiteral("{ a = ; }"), 1, "“;” where a value was expected"},
        {"odd data", QStringLiteral("{ d = <0f1>; }"), 1, "two hexadecimal digits"},
        {"a space inside a byte", QStringLiteral("<0 f>"), 1, "two hexadecimal digits"},
        {"not hexadecimal", QStringLiteral("(\n<0fzz>)"), 2, "“z” is not a hexadecimal digit"},
        {"typed values of other writers", QStringLiteral("(<*I5>)"), 1, "“*” is not a"},
        {"data not closed", QStringLiteral("<0f"), 1, "not closed with “>”"},
        {"string not closed", QStringLiteral("{ a = \"b; }"), 1, "quoted string is not closed"},
        {"backslash at the end", QStringLiteral("\"abc\\"), 1, "quoted string is not closed"},
        {"text after the end", QStringLiteral("(a)\n junk"), 2, "Nothing may follow"},
        {"a second brace", QStringLiteral("{ a = b; } }"), 1, "Nothing may follow"},
        {"comments only", QStringLiteral("// nothing\n/* here */"), 2, "does not begin"},
        {"strings file without a value", QStringLiteral("a = b;\nc ="), 2, "“c” has no value"},
        {"strings file ends in a key", QStringLiteral("a = b;\nc"), 2, "“c” needs “=”"},
        {"strings file with a brace", QStringLiteral("a = b; }"), 1, "“}” where a key"},
        {"a control character", QStringLiteral("(\u0001)"), 1, "U+0001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = propertyListTextToBinary(c.text);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().code(), 517);
        EXPECT_EQ(result.error().localizedDescription(),
                  "Fix the property list syntax before saving.");
        const QString cause = result.error().recoverySuggestion();
        EXPECT_TRUE(cause.startsWith(QStringLiteral("Line %1: ").arg(c.line)))
            << cause.toStdString();
        EXPECT_TRUE(cause.contains(QString::fromUtf8(c.cause))) << cause.toStdString();
        ASSERT_NE(result.error().underlyingError(), nullptr);
        EXPECT_EQ(result.error().underlyingError()->code(), 3840);
    }
}

// Arrays and dictionaries keyed k must each allow exactly 512 levels and refuse 513 and 300,000
// with a 517 error naming the depth, matching the XML bounds.
TEST(PropertyListText, AsciiTextHasTheBoundsOfXmlText) {
    // `levels` open strings, the word bottom, then `levels` close strings; for dictionaries each
    // level reads "{k=" ... ";}".
    const auto nested = [](int levels, const QString& open, const QString& close) -> QString {
        return open.repeated(levels) + QStringLiteral("bottom") + close.repeated(levels);
    };
    for (const auto& [open, close] : {std::pair(QStringLiteral("("), QStringLiteral(")")),
                                      std::pair(QStringLiteral("{k="), QStringLiteral(";}"))}) {
        const auto fine = propertyListTextToBinary(nested(512, open, close));
        ASSERT_TRUE(fine.ok()) << fine.error().recoverySuggestion().toStdString();
        // The single bottom string must survive the round trip, showing the 512-level list was
        // saved whole.
        EXPECT_EQ(binaryPropertyListToText(fine.value())->count(QStringLiteral("bottom")), 1);
        for (const int levels : {513, 300000}) {
            const auto deep = propertyListTextToBinary(nested(levels, open, close));
            ASSERT_FALSE(deep.ok());
            EXPECT_EQ(deep.error().code(), 517);
            EXPECT_TRUE(deep.error().recoverySuggestion().contains(QStringLiteral("levels deep")))
                << deep.error().recoverySuggestion().toStdString();
        }
    }
    // The braces the text leaves out count as a level.
    const auto withoutBraces = [&](int levels) -> QString {
        // A strings-file style text without outer braces gets an implicit dictionary as its first
        // level: 511 parenthesised arrays plus that dictionary make 512 and save, while 512 arrays
        // make 513 and fail.
        return QStringLiteral("k = ") + nested(levels, QStringLiteral("("), QStringLiteral(")")) +
               QStringLiteral(";");
    };
    EXPECT_TRUE(propertyListTextToBinary(withoutBraces(511)).ok());
    EXPECT_FALSE(propertyListTextToBinary(withoutBraces(512)).ok());
    // 120 KB of text that would be 20 million characters as XML (each empty
    // dictionary on a line indented 500 tabs deep): saved, it could not be
    // shown again, so it is not saved.
    const QString wide = QStringLiteral("(").repeated(500) + QStringLiteral("{},").repeated(40000) +
                         QStringLiteral(")").repeated(500);
    // Depth alone is within bounds here (500 levels); the refusal comes from the estimated length
    // of the text the saved list would render to.
    const auto refused = propertyListTextToBinary(wide);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code(), 517);
    EXPECT_TRUE(refused.error().recoverySuggestion().contains(QStringLiteral("longer as text")))
        << refused.error().recoverySuggestion().toStdString();
    // A tenth of it is shown and saved.
    const QString narrow = QStringLiteral("(").repeated(500) +
                           QStringLiteral("{},").repeated(4000) + QStringLiteral(")").repeated(500);
    // 4,000 empty dictionaries at the same depth stay within the bound, and each renders as
    // <dict/> when read back.
    const auto saved = propertyListTextToBinary(narrow);
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(binaryPropertyListToText(saved.value())->count(QStringLiteral("<dict/>")), 4000);
}

// Opens `binary` as text and saves the text unchanged.
QByteArray openAndSave(const QByteArray& binary) {
    // A failure in either the read or the save returns an empty array, which callers check with
    // isEmpty before looking at bytes.
    const auto text = binaryPropertyListToText(binary);
    if (!text.ok())
        return {};
    const auto saved = propertyListTextToBinary(text.value());
    return saved.ok() ? saved.value() : QByteArray();
}

// Covers values a text round trip could lose. UIDs 7 and 70000 fit in one byte and need more than
// two bytes respectively. UINT64_MAX and INT64_MIN (stored through the unsigned setter) sit at
// either end of the integer range. 0.1 must survive decimal text exactly. A string holds an
// embedded NUL.
TEST(PropertyListText, SavingKeepsUidsStringsWithNulAndExactNumbers) {
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "$top", plist_new_uid(7));
    plist_dict_set_item(root, "big", plist_new_uid(70000));
    plist_dict_set_item(root, "max", plist_new_uint(UINT64_MAX));
    plist_dict_set_item(root, "min", plist_new_uint(uint64_t(INT64_MIN)));
    plist_dict_set_item(root, "tenth", plist_new_real(0.1));
    // libplist keeps strings NUL-terminated: the NUL goes in by hand below.
    plist_dict_set_item(root, "nul", plist_new_string("aXb"));
    QByteArray binary = libplistBinary(root);
    // The string's text is searched together with the byte written just before it, so the match is
    // that object; index marker + 2 is then the X, which is overwritten with a NUL.
    const qsizetype marker = binary.indexOf(QByteArray("\x53"
                                                       "aXb"));
    ASSERT_GE(marker, 0);
    binary[marker + 2] = '\0';

    const QByteArray saved = openAndSave(binary);
    ASSERT_FALSE(saved.isEmpty());
    plist_t back = nullptr;
    plist_from_memory(saved.constData(), uint32_t(saved.size()), &back);
    ASSERT_NE(back, nullptr);
    uint64_t value = 0;
    // The node type is checked first, so a UID that came back as an integer or a dictionary fails
    // here instead of reading a wrong value.
    ASSERT_EQ(plist_get_node_type(plist_dict_get_item(back, "$top")), PLIST_UID);
    plist_get_uid_val(plist_dict_get_item(back, "$top"), &value);
    EXPECT_EQ(value, 7u);
    ASSERT_EQ(plist_get_node_type(plist_dict_get_item(back, "big")), PLIST_UID);
    plist_get_uid_val(plist_dict_get_item(back, "big"), &value);
    EXPECT_EQ(value, 70000u);
    plist_get_uint_val(plist_dict_get_item(back, "max"), &value);
    EXPECT_EQ(value, UINT64_MAX);
    plist_get_uint_val(plist_dict_get_item(back, "min"), &value);
    EXPECT_EQ(value, uint64_t(INT64_MIN));
    double real = 0;
    plist_get_real_val(plist_dict_get_item(back, "tenth"), &real);
    EXPECT_EQ(real, 0.1);
    plist_free(back);
    // libplist cuts strings at a NUL, so look at the bytes.
    EXPECT_TRUE(saved.contains(QByteArray("\x53"
                                          "a\0b",
                                          4)));
    // In the text the NUL appears as the character reference &#0;, which the save turns back into
    // a NUL byte.
    EXPECT_TRUE(binaryPropertyListToText(binary)->contains(QStringLiteral("a&#0;b")));
}

// Each value is written as a big-endian double, opened as text and saved again. The eight bytes
// after the first leading byte past offset 8 (past the eight-byte marker) are then rebuilt and
// must equal the input bit for bit, including negatives, values near zero and thirds that decimal
// text cannot hold exactly.
TEST(PropertyListText, SavingKeepsTheFractionOfADate) {
    for (const double seconds :
         {0.25, 123456789.123456789, -0.5, -978307200.000001, 1e-9, -1e-9, -0.3, -1.0 / 3}) {
        SCOPED_TRACE(seconds);
        QByteArray date("\x33", 1);
        appendBigEndian(date, std::bit_cast<std::uint64_t>(seconds), 8);
        const QByteArray binary = assemble({date}, 1);
        const QByteArray saved = openAndSave(binary);
        ASSERT_FALSE(saved.isEmpty());
        const qsizetype at = saved.indexOf('\x33', 8);
        ASSERT_GE(at, 0);
        std::uint64_t bits = 0;
        for (int i = 1; i <= 8; ++i)
            bits = bits << 8 | std::uint8_t(saved[at + i]);
        EXPECT_EQ(std::bit_cast<double>(bits), seconds);
    }
    // A date with half a second renders only the digits it needs, ".5Z", rather than a fixed
    // number of fractional digits.
    const auto text = binaryPropertyListToText(
        assemble({QByteArray("\x33\x41\xcd\x7a\xa9\x31\x40\x00\x00", 9)}, 1));
    ASSERT_TRUE(text.ok());
    EXPECT_TRUE(text->contains(QStringLiteral("<date>2032-05-06T13:32:18.5Z</date>")))
        << text->toStdString();
}

// XML features that must be read literally: entity and numeric references in a key, CDATA kept as
// text, &#0; and &#13; kept as characters, a CF$UID dictionary with an integer becoming a UID
// while one with a string stays a dictionary, and a date with half a second.
TEST(PropertyListText, TextReadsCharacterReferencesCdataAndCommentsExactly) {
    const auto binary = propertyListTextToBinary(xmlList(
        "<!-- a comment -->\n<dict>\n\t<key>k&amp;&#x41;</key>\n\t<string><![CDATA[<raw>]]>"
        "&lt;&#0;&#13;</string>\n\t<key>u</key>\n\t<dict><key>CF$UID</key><integer>3"
        "</integer></dict>\n\t<key>not a uid</key>\n\t<dict><key>CF$UID</key><string>3"
        "</string></dict>\n\t<key>d</key>\n\t<date>2001-01-01T00:00:00.5Z</date>\n</dict>"));
    ASSERT_TRUE(binary.ok()) << binary.error().recoverySuggestion().toStdString();
    const auto text = binaryPropertyListToText(binary.value());
    ASSERT_TRUE(text.ok());
    EXPECT_TRUE(text->contains(QStringLiteral("<key>k&amp;A</key>")));
    EXPECT_TRUE(text->contains(QStringLiteral("<string>&lt;raw&gt;&lt;&#0;&#13;</string>")));
    EXPECT_TRUE(text->contains(
        QStringLiteral("<dict>\n\t\t<key>CF$UID</key>\n\t\t<integer>3</integer>\n\t</dict>")));
    EXPECT_TRUE(text->contains(QStringLiteral("<string>3</string>")));
    EXPECT_TRUE(text->contains(QStringLiteral("<date>2001-01-01T00:00:00.5Z</date>")));
    // And the text written is read back to the same binary list.
    const auto again = propertyListTextToBinary(text.value());
    ASSERT_TRUE(again.ok());
    // The whole byte arrays must match, so the rendered text of a list saves back to exactly the
    // bytes it was read from.
    EXPECT_EQ(again.value(), binary.value());
}

} // namespace

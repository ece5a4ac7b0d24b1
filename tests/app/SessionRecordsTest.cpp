/*
 * Checks SessionRecords' JSON form of saved tab groups. It covers what encodeSession writes for
 * URLs, bookmarks, encodings and the hex flag, and that decodeSession reads this back to an equal
 * value. Decoding must tolerate any key order and unknown keys, but must reject the whole input
 * when any field is missing, mistyped or out of range.
 */
#include "app/SessionRecords.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using SessionRecords::decodeSession;
using SessionRecords::encodeSession;

TEST(SessionRecordsTest, EncodesTheStoredFormAndDecodesItBack) {
    SavedTabGroup group;
    SavedWorkspaceTab plain;
    plain.url = QUrl::fromLocalFile(QStringLiteral("/home/ann/my notes/ä.txt"));
    plain.bookmark = QByteArray("\x00\x01\xfe\xff", 4);
    SavedWorkspaceTab chosen;
    chosen.url = QUrl::fromLocalFile(QStringLiteral("/home/ann/latin.txt"));
    // Only this tab sets an encoding and only the first tab sets a bookmark, so each optional is
    // seen both present and absent.
    chosen.encoding = 0x90000100;
    SavedWorkspaceTab bytes;
    bytes.url = QUrl::fromLocalFile(QStringLiteral("/home/ann/data.bin"));
    bytes.hex = true;
    group.tabs = {plain, chosen, bytes};
    group.selectedIndex = 2;
    group.expandedFolders = {QStringLiteral("/home/ann/project"), QStringLiteral("/srv")};

    // A single group encodes to a one-element array of objects with the keys selectedIndex,
    // expandedFolders and tabs.
    const QByteArray json = encodeSession({group});
    const QJsonArray array = QJsonDocument::fromJson(json).array();
    ASSERT_EQ(array.size(), 1);
    const QJsonObject stored = array[0].toObject();
    EXPECT_EQ(stored.value("selectedIndex").toInt(), 2);
    EXPECT_EQ(stored.value("expandedFolders").toArray().size(), 2);
    const QJsonArray tabs = stored.value("tabs").toArray();
    ASSERT_EQ(tabs.size(), 3);
    const QJsonObject first = tabs[0].toObject();
    // Percent-encoded as a file URL is written; Base64 with padding.
    EXPECT_EQ(first.value("url").toString(),
              QStringLiteral("file:///home/ann/my%20notes/%C3%A4.txt"));
    // The four bookmark bytes, including a zero byte and high bytes, come out as standard Base64
    // with == padding.
    EXPECT_EQ(first.value("bookmark").toString(), QStringLiteral("AAH+/w=="));
    // hex is written even when it is false, unlike the optional keys.
    EXPECT_EQ(first.value("hex"), QJsonValue(false));
    // Absent optionals leave their key out.
    EXPECT_FALSE(first.contains("encoding"));
    EXPECT_EQ(tabs[1].toObject().value("encoding").toDouble(), double(0x90000100));
    EXPECT_FALSE(tabs[1].toObject().contains("bookmark"));
    EXPECT_EQ(tabs[2].toObject().value("hex"), QJsonValue(true));

    const auto decoded = decodeSession(json);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), 1u);
    // Decoding restores an equal group, and the percent-encoded URL maps back to the path with its
    // space and its non-ASCII letter.
    EXPECT_EQ((*decoded)[0], group);
    EXPECT_EQ((*decoded)[0].tabs[0].url.toLocalFile(), QStringLiteral("/home/ann/my notes/ä.txt"));
}

TEST(SessionRecordsTest, AcceptsKeysInAnyOrderAndIgnoresUnknownOnes) {
    // Keys in another order, extra keys at group and tab level, whitespace between groups and a
    // selectedIndex of -1 are all accepted.
    const QByteArray json = R"([{"expandedFolders":[],"extra":{"x":1},"selectedIndex":0,
        "tabs":[{"hex":false,"future":true,"url":"file:///tmp/a.txt"}]}, 
        {"selectedIndex":-1,"tabs":[],"expandedFolders":["/a"]}])";
    const auto decoded = decodeSession(json);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), 2u);
    EXPECT_EQ((*decoded)[0].tabs.at(0).url, QUrl(QStringLiteral("file:///tmp/a.txt")));
    // A tab without an encoding key decodes to an empty optional.
    EXPECT_FALSE((*decoded)[0].tabs.at(0).encoding);
    EXPECT_EQ((*decoded)[1].selectedIndex, -1);
    // An empty array decodes to an empty session rather than a failure; value() would throw if
    // decoding had failed.
    EXPECT_TRUE(decodeSession("[]").value().empty());
}

// Any flaw anywhere empties the whole session: each row is a session with
// one good group and one flawed group or value.
TEST(SessionRecordsTest, OneFlawMakesTheWholeSessionUndecodable) {
    const QByteArray good =
        R"({"tabs":[{"url":"file:///tmp/a.txt","hex":false}],"selectedIndex":0,"expandedFolders":[]})";
    struct Row {
        const char* what;
        QByteArray bad;
    };
    const Row rows[] = {
        {"group without expandedFolders", R"({"tabs":[],"selectedIndex":0})"},
        {"group without tabs", R"({"selectedIndex":0,"expandedFolders":[]})"},
        {"group without selectedIndex", R"({"tabs":[],"expandedFolders":[]})"},
        {"tabs not an array", R"({"tabs":{},"selectedIndex":0,"expandedFolders":[]})"},
        {"selectedIndex a string", R"({"tabs":[],"selectedIndex":"0","expandedFolders":[]})"},
        {"selectedIndex a fraction", R"({"tabs":[],"selectedIndex":0.5,"expandedFolders":[]})"},
        {"selectedIndex too large", R"({"tabs":[],"selectedIndex":1e300,"expandedFolders":[]})"},
        {"a folder that is not text", R"({"tabs":[],"selectedIndex":0,"expandedFolders":[1]})"},
        {"group not an object", R"([])"},
        {"tab without url", R"({"tabs":[{"hex":false}],"selectedIndex":0,"expandedFolders":[]})"},
        {"tab without hex",
         R"({"tabs":[{"url":"file:///a"}],"selectedIndex":0,"expandedFolders":[]})"},
        {"hex a number",
         R"({"tabs":[{"url":"file:///a","hex":1}],"selectedIndex":0,"expandedFolders":[]})"},
        {"url that does not parse",
         R"({"tabs":[{"url":"file:///a b","hex":false}],"selectedIndex":0,"expandedFolders":[]})"},
        {"url with a '#' in its fragment",
         R"({"tabs":[{"url":"file:///a##b","hex":false}],"selectedIndex":0,"expandedFolders":[]})"},
        {"url empty",
         R"({"tabs":[{"url":"","hex":false}],"selectedIndex":0,"expandedFolders":[]})"},
        {"url a number",
         R"({"tabs":[{"url":5,"hex":false}],"selectedIndex":0,"expandedFolders":[]})"},
        {"bookmark not Base64",
         R"({"tabs":[{"url":"file:///a","hex":false,"bookmark":"*!"}],"selectedIndex":0,"expandedFolders":[]})"},
        {"bookmark an array",
         R"({"tabs":[{"url":"file:///a","hex":false,"bookmark":[]}],"selectedIndex":0,"expandedFolders":[]})"},
        {"encoding negative",
         R"({"tabs":[{"url":"file:///a","hex":false,"encoding":-4}],"selectedIndex":0,"expandedFolders":[]})"},
        {"encoding a fraction",
         R"({"tabs":[{"url":"file:///a","hex":false,"encoding":4.5}],"selectedIndex":0,"expandedFolders":[]})"},
        {"encoding null",
         R"({"tabs":[{"url":"file:///a","hex":false,"encoding":null}],"selectedIndex":0,"expandedFolders":[]})"},
    };
    // The good group decodes on its own, so any failure below comes from the row appended after
    // it.
    ASSERT_TRUE(decodeSession("[" + good + "]"));
    // Each group needs tabs, selectedIndex and expandedFolders, and each tab needs url and hex. An
    // optional bookmark must be Base64 text and an optional encoding a non-negative whole number;
    // null does not count as absent.
    for (const Row& row : rows)
        EXPECT_FALSE(decodeSession("[" + good + "," + row.bad + "]")) << row.what;
    // These inputs fail as a whole: empty input, an object or a string at the top, an unclosed
    // array, a null group, and bytes that are not JSON text.
    for (const QByteArray& bytes :
         {QByteArray(), QByteArray("{}"), QByteArray("\"x\""), QByteArray("[" + good),
          QByteArray("[null]"), QByteArray("\xff\xfe[]")})
        EXPECT_FALSE(decodeSession(bytes)) << bytes.constData();
}

} // namespace

/*
 * Checks two recent-files lists: the one kept in Defaults and the desktop's shared XBEL list. The
 * Defaults list keeps at most ten paths, newest first, with no duplicates, and it ignores junk
 * values. The desktop list gets one bookmark per file with a count for our application. It keeps
 * other programs' entries and is left alone when it cannot be parsed.
 */
#include "support/TestEnvironment.h"

#include "platform/Defaults.h"
#include "platform/RecentFiles.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {

class RecentFilesTest : public QuorvelTest {
protected:
    void SetUp() override {
        QuorvelTest::SetUp();
        // Each test starts with no desktop list file.
        QFile::remove(RecentFiles::desktopListPath());
    }
    // href → (mime type, our application's count) of every bookmark, failing on bad XML.
    static QMap<QString, QPair<QString, int>> desktopEntries() {
        QFile file(RecentFiles::desktopListPath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QXmlStreamReader in(&file);
        QMap<QString, QPair<QString, int>> out;
        QString href;
        while (!in.atEnd()) {
            if (in.readNext() != QXmlStreamReader::StartElement)
                continue;
            // QXmlStreamReader reports local names, so the prefixed mime:mime-type and
            // bookmark:application elements match these plain names. href carries over to the
            // children of the last bookmark read.
            if (in.name() == u"bookmark") {
                href = in.attributes().value(QStringLiteral("href")).toString();
                // Registers every bookmark, even one with nothing of ours, so the entry count
                // includes other programs' bookmarks.
                out[href] = {};
            } else if (in.name() == u"mime-type") {
                out[href].first = in.attributes().value(QStringLiteral("type")).toString();
            } else if (in.name() == u"application" &&
                       in.attributes().value(QStringLiteral("name")) == u"Quorvel+") {
                out[href].second = in.attributes().value(QStringLiteral("count")).toInt();
            }
        }
        EXPECT_FALSE(in.hasError()) << in.errorString().toStdString();
        return out;
    }
};

TEST_F(RecentFilesTest, NewestFirstTenAtMostAndJunkIgnored) {
    Defaults& d = Defaults::standard();
    // A list holding a relative path and a number is junk and yields an empty list.
    d.setObject(RecentFiles::DefaultsKey, QVariantList{QStringLiteral("relative"), 3});
    EXPECT_TRUE(RecentFiles::list(d).isEmpty());
    for (int i = 0; i < 12; ++i)
        RecentFiles::noteOpened(d, QStringLiteral("/f/%1.txt").arg(i),
                                QStringLiteral("text/plain"));
    // Reopening 5 moves it to the front, giving 5, 11, 10, 9, 8, 7, 6, 4, 3, 2, so 1 and 0 fall
    // off and 5 appears once.
    RecentFiles::noteOpened(d, QStringLiteral("/f/5.txt"), QStringLiteral("text/plain"));
    const QStringList list = RecentFiles::list(d);
    ASSERT_EQ(list.size(), 10);
    EXPECT_EQ(list.first(), QStringLiteral("/f/5.txt"));
    EXPECT_EQ(list[1], QStringLiteral("/f/11.txt"));
    EXPECT_FALSE(list.contains(QStringLiteral("/f/1.txt")));
    EXPECT_EQ(list.count(QStringLiteral("/f/5.txt")), 1);
    RecentFiles::clear(d);
    EXPECT_TRUE(RecentFiles::list(d).isEmpty());
}

TEST_F(RecentFilesTest, TheDesktopListKeepsOtherEntriesAndCountsOurs) {
    QFile file(RecentFiles::desktopListPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0"
      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info">
  <bookmark href="file:///other/a%20b.png" added="2026-01-01T00:00:00Z" modified="2026-01-01T00:00:00Z" visited="2026-01-01T00:00:00Z">
    <info><metadata owner="http://freedesktop.org">
      <mime:mime-type type="image/png"/>
      <bookmark:applications><bookmark:application name="Viewer" exec="'viewer %u'" modified="2026-01-01T00:00:00Z" count="4"/></bookmark:applications>
    </metadata></info>
  </bookmark>
</xbel>
)");
    file.close();
    ASSERT_TRUE(RecentFiles::addToDesktopList(QStringLiteral("/home/me/x é.py"),
                                              QStringLiteral("text/x-python"),
                                              QStringLiteral("Quorvel+"), QStringLiteral("q %u")));
    // Adding the same file twice gives one bookmark with count 2, not two bookmarks.
    ASSERT_TRUE(RecentFiles::addToDesktopList(QStringLiteral("/home/me/x é.py"),
                                              QStringLiteral("text/x-python"),
                                              QStringLiteral("Quorvel+"), QStringLiteral("q %u")));
    const auto entries = desktopEntries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.value(QStringLiteral("file:///other/a%20b.png")).first,
              QStringLiteral("image/png"));
    // The href is a file URL with the path percent-encoded as UTF-8: the space becomes %20 and é
    // becomes %C3%A9.
    const auto ours = entries.value(QStringLiteral("file:///home/me/x%20%C3%A9.py"));
    EXPECT_EQ(ours.first, QStringLiteral("text/x-python"));
    EXPECT_EQ(ours.second, 2);

    // A damaged list is left as it is.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // An unterminated element makes the list unparsable, so addToDesktopList must answer false and
    // leave these bytes unchanged.
    file.write("<xbel><bookmark");
    file.close();
    EXPECT_FALSE(RecentFiles::addToDesktopList(QStringLiteral("/y"), QStringLiteral("text/plain"),
                                               QStringLiteral("Quorvel+"), QStringLiteral("q")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("<xbel><bookmark"));
}

} // namespace

/*
 * Checks how tab titles tell files of the same name apart. distinguishingFolders gives each path
 * the shortest trailing part of its folder that no other path's folder ends with. title appends
 * that part to the file name after an em dash.
 */
#include <gtest/gtest.h>

#include "platform/TabTitles.h"

#include <QDir>

namespace {

TEST(TabTitles, EachFileGetsTheShortestEndOfItsFolderThatNoOtherHas) {
    // The home folder shows as ~, while the same folders under /elsewhere are shown in full
    // without a leading slash.
    const QString home = QDir::homePath();
    const struct {
        const char* what;
        QStringList paths;
        QStringList folders;
    } cases[] = {
        {"alone", {"/p/a/hello.py"}, {""}},
        {"parents differ", {"/p/a/hello.py", "/p/b/hello.py"}, {"a", "b"}},
        {"parents alike, one up differs",
         {"/p/a/src/hello.py", "/p/b/src/hello.py"},
         {"a/src", "b/src"}},
        {"only the one that collides looks further",
         {"/p/a/src/hello.py", "/p/b/src/hello.py", "/p/tests/hello.py"},
         {"a/src", "b/src", "tests"}},
        {"one folder ends the other", {"/a/x/hello.py", "/b/a/x/hello.py"}, {"/a/x", "b/a/x"}},
        {"the root", {"/hello.py", "/srv/hello.py"}, {"/", "srv"}},
        {"under the home folder, whole",
         {home + "/x/hello.py", "/elsewhere" + home + "/x/hello.py"},
         {"~/x", "elsewhere" + home + "/x"}},
        {"untidy paths", {"/p//a/./hello.py", "/p/b/../c/hello.py"}, {"a", "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only colliding paths lengthen, so tests stays one folder while the two src paths need
        // two. When the trailing part is the whole folder it keeps its leading slash, the root
        // shows as /, and untidy paths are cleaned first, so b/../c counts as c.
        EXPECT_EQ(TabTitles::distinguishingFolders(c.paths), c.folders);
    }
}

TEST(TabTitles, TheFolderFollowsTheName) {
    // An empty folder gives the bare file name.
    EXPECT_EQ(TabTitles::title(QStringLiteral("hello.py"), QString()), QStringLiteral("hello.py"));
    EXPECT_EQ(TabTitles::title(QStringLiteral("hello.py"), QStringLiteral("a")),
              QStringLiteral("hello.py \u2014 a"));
}

} // namespace

/*
 * Checks the one-time import of preferences from a legacy property-list file into Defaults. The
 * tests cover which keys are copied and which are kept, that the imported flag stops later
 * imports, and that missing, malformed or unbounded files change nothing. The fixture writes the
 * legacy file in place in one of three forms: XML wrapped by xmlPlist, binary built with libplist,
 * or binary assembled by hand with the HostilePropertyLists helpers. Each test then calls
 * importSandboxPreferences on the standard Defaults and inspects the keys.
 */
#include "support/HostilePropertyLists.h"
#include "support/TestEnvironment.h"

#include "app/PreferenceImport.h"
#include "platform/Bundle.h"
#include "platform/Defaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <plist/plist.h>

namespace {

class PreferenceImportTest : public QuorvelTest {
protected:
    // Dereferences the optional path without a check, so every test relies on
    // legacyPreferencesFile returning a value; the next test pins that value below the home
    // folder.
    static QString legacyPath() { return *PreferenceImport::legacyPreferencesFile(); }
    // Creates the parent folders first and truncates, so each call replaces the whole file. A
    // failed open records a fatal failure and returns from this helper only, not from the calling
    // test.
    static void writeLegacy(const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(legacyPath()).absolutePath());
        QFile f(legacyPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    static QByteArray xmlPlist(const QByteArray& body) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body +
               "\n</plist>\n";
    }
};

TEST_F(PreferenceImportTest, LegacyFileLivesInTheOldContainer) {
    EXPECT_EQ(legacyPath(),
              QDir::homePath() +
                  QStringLiteral("/Library/Containers/ved.evorodazevi.Quorvel/Data/"
                                 "Library/Preferences/ved.evorodazevi.Quorvel.plist"));
}

TEST_F(PreferenceImportTest, CopiesAbsentKeysOnceAndKeepsPresentOnes) {
    writeLegacy(xmlPlist(R"(<dict>
        <key>EditorTheme</key><string>Dracula</string>
        <key>SavedEditorWorkspace</key><data>W3sidGFicyI6W119XQ==</data>
        <key>ExpandedProjectFolders</key><array><string>/p/one</string><string>/p/two</string></array>
        <key>DefaultProjectClosed</key><true/>
        <key>SomethingUnrelated</key><string>ignored</string>
        <key>RunnerCommand.Run Tests./Users/me/my app</key><string>make check</string>
        <key>RunnerCommand.Run File./Users/me</key><integer>3</integer>
    </dict>)"));
    // SavedEditorWorkspace already holds a value before the import, so the import must leave it
    // alone; the other known keys start absent and are copied.
    Defaults& d = Defaults::standard();
    d.setObject(QStringLiteral("SavedEditorWorkspace"), QByteArray("current"));

    PreferenceImport::importSandboxPreferences(d);
    EXPECT_EQ(d.stringForKey(QStringLiteral("EditorTheme")), QStringLiteral("Dracula"));
    EXPECT_EQ(d.dataForKey(QStringLiteral("SavedEditorWorkspace")), QByteArray("current"));
    EXPECT_EQ(d.arrayForKey(QStringLiteral("ExpandedProjectFolders")),
              (QVariantList{QStringLiteral("/p/one"), QStringLiteral("/p/two")}));
    EXPECT_TRUE(d.boolForKey(QStringLiteral("DefaultProjectClosed")));
    // A key the import does not know is not copied, and a known key that is missing from the file
    // stays missing.
    EXPECT_FALSE(d.hasKey(QStringLiteral("SomethingUnrelated")));
    EXPECT_FALSE(d.hasKey(QStringLiteral("CustomEditorThemes")));
    EXPECT_EQ(d.stringForKey(QStringLiteral("RunnerCommand.Run Tests./Users/me/my app")),
              QStringLiteral("make check"));
    // The runner command whose value is an integer rather than a string is skipped. The
    // string-valued one was copied even though its key contains spaces and slashes.
    EXPECT_FALSE(d.hasKey(QStringLiteral("RunnerCommand.Run File./Users/me")));
    EXPECT_TRUE(d.boolForKey(PreferenceImport::ImportedFlagKey));

    // A second launch does not look at the legacy file again.
    d.removeObject(QStringLiteral("EditorTheme"));
    // With the imported flag set, the removed EditorTheme is not brought back from the file, which
    // is still present.
    PreferenceImport::importSandboxPreferences(d);
    EXPECT_FALSE(d.hasKey(QStringLiteral("EditorTheme")));
}

TEST_F(PreferenceImportTest, ReadsBinaryPropertyLists) {
    // Builds a dictionary with libplist and writes its binary form. Data values must come back
    // byte for byte, and the second one holds a zero byte, hence the explicit length of 2.
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "CustomEditorThemes", plist_new_data("[]", 2));
    plist_dict_set_item(dict, "ProjectFolderBookmark", plist_new_data("\x00\x01", 2));
    char* bin = nullptr;
    uint32_t len = 0;
    plist_to_bin(dict, &bin, &len);
    writeLegacy(QByteArray(bin, qsizetype(len)));
    plist_to_bin_free(bin);
    plist_free(dict);

    Defaults& d = Defaults::standard();
    PreferenceImport::importSandboxPreferences(d);
    EXPECT_EQ(d.dataForKey(QStringLiteral("CustomEditorThemes")), QByteArray("[]"));
    EXPECT_EQ(d.dataForKey(QStringLiteral("ProjectFolderBookmark")), QByteArray("\x00\x01", 2));
}

TEST_F(PreferenceImportTest, MissingOrUnusableFilesLeaveEverythingUnchanged) {
    Defaults& d = Defaults::standard();
    // No legacy file exists yet, so nothing is imported and the flag stays unset.
    PreferenceImport::importSandboxPreferences(d);
    EXPECT_FALSE(d.hasKey(PreferenceImport::ImportedFlagKey));

    // Each entry fails in its own way: a root that is an array, a root that is a string, a binary
    // header followed by junk, XML cut off mid-value, an empty file, and 4096 opening braces. None
    // may set the flag or any key.
    const QByteArray unusable[] = {
        xmlPlist("<array><string>EditorTheme</string></array>"),
        xmlPlist("<string>just text</string>"),
        QByteArray("bplist00\xff\xff\xff garbage"),
        QByteArray("<plist><dict><key>EditorTheme</key><string>Dra"),
        QByteArray(),
        QByteArray(4096, '{'),
    };
    for (const QByteArray& bytes : unusable) {
        writeLegacy(bytes);
        PreferenceImport::importSandboxPreferences(d);
        EXPECT_FALSE(d.hasKey(PreferenceImport::ImportedFlagKey)) << bytes.left(40).toStdString();
        EXPECT_FALSE(d.hasKey(QStringLiteral("EditorTheme")));
    }
}

TEST_F(PreferenceImportTest, HostileLegacyFilesAreRefusedAndTriedNoFurther) {
    using namespace HostilePropertyLists;
    // A dictionary whose one value nests or expands without measure.
    const auto withValue = [](std::vector<QByteArray> objects) {
        // Index 0 becomes a container referring to objects 1 and 2, and index 1 becomes the key,
        // so the value is whatever the caller's first object, now at index 2, expands to.
        objects.insert(objects.begin(), container({1, 2}, 1, 0xD));
        objects.insert(objects.begin() + 1, asciiString("EditorTheme"));
        return assemble(objects, 1);
    };
    std::vector<QByteArray> expansion;
    // Container i sits at index i + 2 and refers 14 times to index i + 3. The chain of 30
    // therefore ends at the string, and a full expansion would hold 14^30 copies of it.
    for (int i = 0; i < 30; ++i)
        expansion.push_back(container(std::vector<std::uint64_t>(14, std::uint64_t(i + 3)), 1));
    expansion.push_back(asciiString("lol"));
    // Besides the expansion there are 300000 nested binary arrays and 200000 opening XML array
    // tags that are never closed. The tags come from 1400000 bytes of x with each run of seven
    // replaced.
    const QByteArray hostile[] = {
        withValue(expansion),
        nestedArrays(300000),
        xmlPlist(QByteArray(200000 * 7, 'x').replace("xxxxxxx", "<array>")),
    };
    Defaults& d = Defaults::standard();
    for (const QByteArray& bytes : hostile) {
        writeLegacy(bytes);
        PreferenceImport::importSandboxPreferences(d);
        EXPECT_FALSE(d.hasKey(PreferenceImport::ImportedFlagKey)) << bytes.size();
        EXPECT_FALSE(d.hasKey(QStringLiteral("EditorTheme")));
    }
    // The same shape within bounds is imported.
    writeLegacy(withValue({container({3, 3}, 1), asciiString("Nord")}));
    PreferenceImport::importSandboxPreferences(d);
    EXPECT_EQ(d.arrayForKey(QStringLiteral("EditorTheme")),
              (QVariantList{QStringLiteral("Nord"), QStringLiteral("Nord")}));
}

} // namespace

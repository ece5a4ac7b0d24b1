/*
 * Tests Defaults, a key-value store kept in an INI file that plain QSettings can also read. Values
 * are written by one store and read by a fresh store on the same file after the writer's scope has
 * closed. The typed getters return empty, null or false when a value is absent, of another type or
 * unreadable, and removing a key touches only that key.
 */
#include "support/TestEnvironment.h"

#include "platform/Defaults.h"

#include <QFile>
#include <QSettings>

namespace {

class DefaultsTest : public QuorvelTest {};

TEST_F(DefaultsTest, ValuesSurviveAFreshStoreOnTheSameFile) {
    const QString path = testHome() + QStringLiteral("/defaults.ini");
    {
        Defaults d(path);
        d.setBool(QStringLiteral("Flag"), true);
        d.setObject(QStringLiteral("Name"), QStringLiteral("Dracula"));
        // Seven bytes including a leading NUL, brackets, braces and 0xff; the explicit length
        // keeps the NUL from ending the array.
        d.setObject(QStringLiteral("Blob"), QByteArray("\x00\x01[]{}\xff", 7));
        // Commas inside list items must not split them when read back.
        d.setObject(QStringLiteral("One"), QVariantList{QStringLiteral("/a, b")});
        d.setObject(QStringLiteral("Two"),
                    QStringList{QStringLiteral("/x"), QStringLiteral("/y,z")});
    }
    Defaults d(path);
    EXPECT_TRUE(d.boolForKey(QStringLiteral("Flag")));
    EXPECT_EQ(d.stringForKey(QStringLiteral("Name")), QStringLiteral("Dracula"));
    EXPECT_EQ(d.dataForKey(QStringLiteral("Blob")), QByteArray("\x00\x01[]{}\xff", 7));
    EXPECT_EQ(d.arrayForKey(QStringLiteral("One")), QVariantList{QStringLiteral("/a, b")});
    EXPECT_EQ(d.arrayForKey(QStringLiteral("Two")),
              (QVariantList{QStringLiteral("/x"), QStringLiteral("/y,z")}));
}

// Keys that hold folder paths come back exactly as written, each with its own
// value, and removing one leaves the others.
TEST_F(DefaultsTest, KeysHoldingPathsRoundTripExactly) {
    const QString path = testHome() + QStringLiteral("/defaults.ini");
    // Pairs such as back\slash and back/slash, or app, //app and app/, differ by a single
    // character; with spaces, percent signs, quotes and non-ASCII letters also present, each key
    // must keep its own value.
    const QStringList keys{
        QStringLiteral("RunnerCommand.Run File./home/me/app"),
        QStringLiteral("RunnerCommand.Run File./home/me//app"),
        QStringLiteral("RunnerCommand.Run File./home/me/app/"),
        QStringLiteral("RunnerCommand.Run Tests./home/me/my app.v2"),
        QStringLiteral("RunnerCommand.Run Tests./home/me/Projekte/Übung ü"),
        QStringLiteral("RunnerCommand.Custom Command./home/me/back\\slash"),
        QStringLiteral("RunnerCommand.Custom Command./home/me/back/slash"),
        QStringLiteral("RunnerCommand.Custom Command./home/me/100%2F"),
        QStringLiteral("RunnerCommand.Custom Command./home/me/quote\"s"),
    };
    {
        Defaults d(path);
        for (int i = 0; i < keys.size(); ++i)
            ASSERT_TRUE(d.setObject(keys[i], QStringLiteral("echo %1").arg(i)));
        d.setObject(QStringLiteral("EditorTheme"), QStringLiteral("Dracula"));
    }
    Defaults d(path);
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(d.stringForKey(keys[i]), QStringLiteral("echo %1").arg(i))
            << keys[i].toStdString();
    // Removing the first key must leave all of its look-alikes in place.
    d.removeObject(keys[0]);
    EXPECT_FALSE(d.hasKey(keys[0]));
    for (int i = 1; i < keys.size(); ++i)
        EXPECT_TRUE(d.hasKey(keys[i])) << keys[i].toStdString();
    // Keys without separators are stored as they are, as older files hold them.
    EXPECT_EQ(QSettings(path, QSettings::IniFormat).value(QStringLiteral("EditorTheme")).toString(),
              QStringLiteral("Dracula"));
}

TEST_F(DefaultsTest, AbsentAndMistypedValuesReadAsEmpty) {
    // This uses the shared standard store rather than a file of its own.
    Defaults& d = Defaults::standard();
    EXPECT_FALSE(d.objectForKey(QStringLiteral("Missing")).isValid());
    EXPECT_FALSE(d.boolForKey(QStringLiteral("Missing")));
    EXPECT_TRUE(d.dataForKey(QStringLiteral("Missing")).isNull());

    d.setObject(QStringLiteral("Text"), QStringLiteral("not data"));
    // A string does not read as data or as true, and bytes in turn do not read as a string.
    EXPECT_TRUE(d.dataForKey(QStringLiteral("Text")).isNull());
    EXPECT_FALSE(d.boolForKey(QStringLiteral("Text")));
    d.setObject(QStringLiteral("Data"), QByteArray("bytes"));
    EXPECT_TRUE(d.stringForKey(QStringLiteral("Data")).isNull());

    d.removeObject(QStringLiteral("Text"));
    EXPECT_FALSE(d.hasKey(QStringLiteral("Text")));
}

TEST_F(DefaultsTest, AHandEditedFileWithGarbageDoesNotBreakReading) {
    const QString path = testHome() + QStringLiteral("/garbage.ini");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file holds an unterminated @ByteArray, a malformed @Variant, a line of control bytes
    // with stray equals signs, and a word that is not a boolean.
    f.write("[General]\nEditorTheme=@ByteArray(\nCustomEditorThemes=@Variant(\\0\\0\\xff)\n"
            "\x01\x02\x03 = = =\nImportedSandboxPreferences=maybe\n");
    f.close();
    Defaults d(path);
    // maybe reads as false and the broken variant as empty data, and the read does not fail.
    EXPECT_FALSE(d.boolForKey(QStringLiteral("ImportedSandboxPreferences")));
    EXPECT_TRUE(d.dataForKey(QStringLiteral("CustomEditorThemes")).isEmpty());
}

TEST_F(DefaultsTest, StandardStoreLivesUnderTheConfigFolder) {
    EXPECT_TRUE(
        Defaults::standardFilePath().startsWith(testHome() + QStringLiteral("/.xdg-config/")))
        << Defaults::standardFilePath().toStdString();
}

} // namespace

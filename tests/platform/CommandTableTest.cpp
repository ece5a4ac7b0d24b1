/*
 * Checks the static CommandTable: one row per CommandId in id order, names that lead back to their
 * command together with an optional tag, key bindings that parse to single keys and clash only
 * when marked shared, the exact shortcut lists of sample commands, and tooltips that append the
 * primary key in the desktop's notation. describe builds the name/tag label used both as a
 * uniqueness key and in failure messages.
 */
#include "support/TestEnvironment.h"

#include "platform/CommandTable.h"

#include <QMap>
#include <QSet>

#include <utility>

namespace {

class CommandTableTest : public QuorvelTest {};

QString describe(CommandId command) {
    return CommandTable::name(command) + u'/' + QString::number(CommandTable::row(command).tag);
}

TEST_F(CommandTableTest, EveryCommandHasOneRowFoundByItsName) {
    QSet<QString> namesAndTags;
    // Rows are indexed by the command's integer value, so row i must carry id i; the final size
    // check rules out rows past the last command.
    for (int i = 0; i < CommandTable::CommandCount; ++i) {
        const auto command = CommandId(i);
        const CommandRow& row = CommandTable::row(command);
        EXPECT_EQ(int(row.id), i);
        EXPECT_FALSE(CommandTable::name(command).isEmpty()) << i;
        EXPECT_FALSE(CommandTable::title(command).isEmpty()) << i;
        EXPECT_FALSE(CommandTable::title(command).contains(QStringLiteral("..."))) << i;
        // The name (with the tag where several commands share it) is the
        // command's alone, and leads back to it.
        EXPECT_FALSE(namesAndTags.contains(describe(command))) << describe(command).toStdString();
        namesAndTags.insert(describe(command));
        // commandNamed with the row's own tag must return this command, so a name several rows
        // share is told apart only by the tag.
        EXPECT_EQ(CommandTable::commandNamed(CommandTable::name(command), row.tag), command)
            << describe(command).toStdString();
    }
    EXPECT_EQ(CommandTable::rows().size(), std::size_t(CommandTable::CommandCount));
}

TEST_F(CommandTableTest, OldNamesOfTheFindCommandsStillWork) {
    const std::pair<int, CommandId> tags[] = {
        {1, CommandId::ShowFind},
        {12, CommandId::ShowFindAndReplace},
        {2, CommandId::FindNext},
        {3, CommandId::FindPrevious},
    };
    // One old name maps to four commands by tag, with the tag values exactly as listed.
    for (const auto& [tag, command] : tags)
        EXPECT_EQ(CommandTable::commandNamed(u"performTextFinderAction:", tag), command) << tag;
    // Without a tag, the first of them; the ribbon's "find" is Find and Replace.
    EXPECT_EQ(CommandTable::commandNamed(u"performTextFinderAction:"), CommandId::ShowFind);
    EXPECT_EQ(CommandTable::commandNamed(u"find"), CommandId::ShowFindAndReplace);
    EXPECT_EQ(CommandTable::commandNamed(u"runFile"), CommandId::RunFile);
    EXPECT_EQ(CommandTable::commandNamed(u"scrolled"), CommandId::FitTextWidth);
    // Unknown and empty names give an empty result rather than a command.
    EXPECT_FALSE(CommandTable::commandNamed(u"nobodyDoesThis"));
    EXPECT_FALSE(CommandTable::commandNamed(u""));
}

TEST_F(CommandTableTest, EveryKeyIsOneKeyAndNoTwoCommandsTakeItInOneContext) {
    // (context, key) → the commands that have it.
    QMap<std::pair<int, QString>, QList<CommandId>> owners;
    for (const CommandRow& row : CommandTable::rows()) {
        for (const CommandKey& key : row.keys) {
            if (key.isEmpty())
                continue;
            // A misspelt key name would leave the command without its key.
            const QKeySequence sequence = key.sequence();
            // Each binding must parse to exactly one key combination; a misspelt part leaves the
            // key unknown, which the next check catches.
            ASSERT_EQ(sequence.count(), 1) << describe(row.id).toStdString() << " " << key.key;
            EXPECT_NE(sequence[0].key(), Qt::Key_unknown) << describe(row.id).toStdString();
            owners[{int(row.context), sequence.toString(QKeySequence::PortableText)}].append(
                row.id);
        }
    }
    for (auto it = owners.cbegin(); it != owners.cend(); ++it) {
        const QList<CommandId>& commands = it.value();
        for (CommandId command : commands) {
            // A key marked shared is shared, and a key two commands have is
            // marked shared in both (the menu then gives it to one at a time).
            bool shared = false;
            // If a command lists the key more than once, the last matching entry sets the flag;
            // the distinctness check below fails on such repeats anyway.
            for (const CommandKey& key : CommandTable::row(command).keys)
                if (!key.isEmpty() &&
                    key.sequence().toString(QKeySequence::PortableText) == it.key().second)
                    shared = key.shared;
            EXPECT_EQ(shared, commands.size() > 1)
                << it.key().second.toStdString() << " of " << describe(command).toStdString();
        }
        // The same command never lists one key twice.
        QSet<int> distinct;
        for (CommandId command : commands)
            distinct.insert(int(command));
        EXPECT_EQ(distinct.size(), commands.size()) << it.key().second.toStdString();
    }
    // The one shared key today: Ctrl+U, Underline's and Run Tests's.
    const QList<CommandId> controlU =
        owners.value({int(KeyContext::Window), QStringLiteral("Ctrl+U")});
    // Owners are filled in row order, so the list follows the table: Underline before Run Tests.
    EXPECT_EQ(controlU, (QList<CommandId>{CommandId::Underline, CommandId::RunTests}));
}

TEST_F(CommandTableTest, KeysMapCommandToControlAndOptionToAlt) {
    struct Case {
        CommandId command;
        const char* keys;
    };
    const Case cases[] = {
        {CommandId::Save, "Ctrl+S"},
        {CommandId::SaveAs, "Ctrl+Alt+Shift+S"},
        {CommandId::ShowFindAndReplace, "Ctrl+Alt+F; Ctrl+H"},
        {CommandId::MoveLineUp, "Alt+Up"},
        {CommandId::ZoomIn, "Ctrl++; Ctrl+="},
        {CommandId::SelectNextTab, "Ctrl+PgDown; Ctrl+Shift+]"},
        {CommandId::SelectPreviousTab, "Ctrl+PgUp; Ctrl+Shift+["},
        {CommandId::CloseFindBar, "Esc"},
        {CommandId::RunCustom, ""},
    };
    for (const Case& c : cases) {
        // listToString joins several shortcuts with a semicolon and a space in portable text; a
        // command without keys, such as RunCustom, gives an empty string.
        EXPECT_EQ(QKeySequence::listToString(CommandTable::shortcuts(c.command),
                                             QKeySequence::PortableText),
                  QString::fromLatin1(c.keys))
            << describe(c.command).toStdString();
    }
    EXPECT_EQ(CommandTable::row(CommandId::CloseFindBar).context, KeyContext::FindBar);
}

TEST_F(CommandTableTest, TooltipsNameThePrimaryKeyAsThisDesktopWritesIt) {
    // NativeText renders the key as this desktop writes it, so the expected text is built the same
    // way rather than spelled out; for Zoom In, which has two keys, only the first, Ctrl++,
    // appears.
    const QString key =
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R).toString(QKeySequence::NativeText);
    EXPECT_EQ(CommandTable::tooltip(QStringLiteral("Run Project"), CommandId::RunProject),
              QStringLiteral("Run Project (") + key + u')');
    EXPECT_EQ(CommandTable::shortcutText(CommandId::RunProject), key);
    // The primary key only.
    EXPECT_EQ(CommandTable::tooltip(QStringLiteral("Zoom In"), CommandId::ZoomIn),
              QStringLiteral("Zoom In (") +
                  QKeySequence(Qt::CTRL | Qt::Key_Plus).toString(QKeySequence::NativeText) + u')');
    // A command without a key gets its bare title, with no empty parentheses, and no shortcut
    // text.
    EXPECT_EQ(CommandTable::tooltip(QStringLiteral("Show Console"), CommandId::ShowConsole),
              QStringLiteral("Show Console"));
    EXPECT_TRUE(CommandTable::shortcutText(CommandId::ShowConsole).isEmpty());
}

} // namespace

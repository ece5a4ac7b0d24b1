// An editor session on its own: no window and no view, only a QTextDocument
// edited through cursors. The session follows the edits itself and says what
// changed through its signals.
#include "support/TestEnvironment.h"

#include "editor/EditorSession.h"
#include "editor/HighlightScheduler.h"
#include "editor/LineTable.h"
#include "editor/TemporaryColors.h"

#include "documents/QuorvelDocument.h"
#include "syntax/LanguageCatalog.h"
#include "themes/BuiltInThemes.h"

#include <QSignalSpy>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// Adds nothing to QuorvelTest; each test builds its own QTextDocument and session.
class EditorSessionTest : public QuorvelTest {};

// Follows one session through automatic detection, an edit, a chosen language and close, measuring
// each step against the revision taken before the edit.
TEST_F(EditorSessionTest, EditsAreFollowedWithoutAView) {
    QTextDocument text;
    text.setPlainText(QStringLiteral("int main() {\n    return 0;\n}\n"));
    // The session is built over the bare document with no view attached, so every change below
    // reaches it only through the document's own edits.
    EditorSession session(&text);
    // Palette and default role are set before any pass so that foregroundAt can be compared with
    // colorForRole over the same palette.
    session.temporaryColors().setPalette(defaultTheme().palette);
    session.temporaryColors().setDefaultRole(Role::foreground);
    QSignalSpy decided(&session, &EditorSession::languageDecided);
    QSignalSpy lines(&session, &EditorSession::lineStartsChanged);
    // Before any pass the selection is automatic, and the line count already includes the empty
    // line after the final break: three breaks give four lines.
    EXPECT_EQ(session.languageSelection(), automaticSelection);
    EXPECT_EQ(session.lineCount(), 4);

    // The first pass decides the language from the content and emits languageDecided once;
    // position 0 is the 'i' of int, expected in the keyword colour.
    session.highlight();
    EXPECT_EQ(session.language(), QStringLiteral("C / C++"));
    EXPECT_EQ(session.syntaxStatus(), QStringLiteral("C / C++ \u00B7 Automatic"));
    EXPECT_EQ(session.syntaxTooltip(), QStringLiteral("Automatic syntax: C / C++"));
    EXPECT_EQ(decided.count(), 1);
    EXPECT_EQ(session.temporaryColors().foregroundAt(0),
              colorForRole(defaultTheme().palette, Role::keyword));

    // An edit: the line table and the colours follow it, with a pass.
    const qint64 revision = session.syntaxRevision();
    // Inserting at position 0 must raise the revision by exactly one with no highlight() call, so
    // the edit alone starts a pass.
    QTextCursor cursor(&text);
    cursor.insertText(QStringLiteral("// note\n"));
    EXPECT_EQ(session.syntaxRevision(), revision + 1);
    EXPECT_EQ(session.lineStarts(), LineTable::lineStarts(text.toRawText()));
    ASSERT_EQ(lines.count(), 1);
    // One signal for the insertion, carrying 0 as its first argument and true as its second.
    EXPECT_EQ(lines.at(0).at(0).toInt(), 0);
    EXPECT_TRUE(lines.at(0).at(1).toBool());
    // Position 0 is now the first '/' of the new comment line, so the recoloured character takes
    // the comment role.
    EXPECT_EQ(session.temporaryColors().foregroundAt(0),
              colorForRole(defaultTheme().palette, Role::comment));
    EXPECT_EQ(session.lineNumber(int(text.toPlainText().indexOf(u"return"))).first, 3);

    // A language chosen: no pass until one is asked for.
    QSignalSpy chosen(&session, &EditorSession::languageSelectionChanged);
    // Choosing a language emits languageSelectionChanged but leaves the revision unchanged; only
    // the explicit highlight() runs the pass.
    session.setLanguageSelection(QStringLiteral("Plain Text"));
    EXPECT_EQ(chosen.count(), 1);
    EXPECT_EQ(session.syntaxRevision(), revision + 1);
    session.highlight();
    EXPECT_EQ(session.language(), QStringLiteral("Plain Text"));
    // With a chosen language the status has no ' · Automatic' suffix.
    EXPECT_EQ(session.syntaxStatus(), QStringLiteral("Plain Text"));
    // Plain Text gives every run the default foreground role set above.
    for (const TemporaryColors::Run& run : session.temporaryColors().runs())
        EXPECT_EQ(run.role, Role::foreground);

    // Closed: edits still move the lines, but no pass runs.
    session.close();
    cursor.insertText(QStringLiteral("x\n"));
    session.highlight();
    // Across the insertion and the highlight() call the revision rises by one in total, while the
    // line starts still match the new text.
    EXPECT_EQ(session.syntaxRevision(), revision + 2);
    EXPECT_EQ(session.lineStarts(), LineTable::lineStarts(text.toRawText()));
}

// The attached document's file URL decides the language, and detaching the document stops its
// renames from reaching the session.
TEST_F(EditorSessionTest, TheDocumentsFileNameDecidesTheLanguage) {
    QuorvelDocument document;
    document.contents()->setPlainText(QStringLiteral("value = 1\n"));
    EditorSession session(document.contents());
    // The session edits the document's contents and is then given the document itself, from which
    // it reads the file URL.
    session.setDocument(&document);
    session.highlight();
    // Without a file name, 'value = 1' comes out as Plain Text.
    EXPECT_EQ(session.language(), QStringLiteral("Plain Text"));
    // A new name runs a pass of its own.
    const qint64 revision = session.syntaxRevision();
    // Renaming alone runs a pass: the revision rises by one and the .py name gives Python.
    document.setFileURL(QUrl::fromLocalFile(testHome() + QStringLiteral("/script.py")));
    EXPECT_EQ(session.syntaxRevision(), revision + 1);
    EXPECT_EQ(session.language(), QStringLiteral("Python"));
    ASSERT_TRUE(session.languageFacts());
    // languageFacts records the URL the decision was made from.
    EXPECT_EQ(session.languageFacts()->fileURL, document.fileURL());
    // After detaching, the facts are gone and a rename to .rs leaves the revision where it was.
    session.setDocument(nullptr);
    EXPECT_FALSE(session.languageFacts());
    document.setFileURL(QUrl::fromLocalFile(testHome() + QStringLiteral("/script.rs")));
    EXPECT_EQ(session.syntaxRevision(), revision + 1);
}

// Find matches are kept by the session: setting a query does not search, findAll does, and changes
// of the match list are signalled.
TEST_F(EditorSessionTest, FindMatchesAreTheSessions) {
    QTextDocument text;
    text.setPlainText(QStringLiteral("alpha Alpha alphabet"));
    EditorSession session(&text);
    QSignalSpy changed(&session, &EditorSession::findMatchesChanged);
    // The second argument is the match-case flag, as findMatchCase() confirms below; setting the
    // query alone leaves the list empty.
    session.setFindQuery(QStringLiteral("alpha"), false);
    EXPECT_TRUE(session.findMatches().empty());
    session.findAll();
    // Ignoring case, offsets 0, 6 and 12 are 'alpha', 'Alpha' and the start of 'alphabet'.
    EXPECT_EQ(session.findMatches(), (std::vector<int>{0, 6, 12}));
    session.setFindQuery(QStringLiteral("alpha"), true);
    session.findAll();
    // Matching case drops 'Alpha' at 6.
    EXPECT_EQ(session.findMatches(), (std::vector<int>{0, 12}));
    EXPECT_TRUE(session.findMatchCase());
    session.clearFindMatches();
    EXPECT_TRUE(session.findMatches().empty());
    // Three emissions are expected across the two queries, the two searches and the clear.
    EXPECT_EQ(changed.count(), 3);
}

} // namespace

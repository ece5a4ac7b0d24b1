/*
 * Tests the source settings kept in the standard defaults and how open editor windows follow them.
 * The store tests write raw values or call the setters, then read them back through the getters;
 * they share one global defaults store, so each clears it first and last. The window tests open
 * documents through `openDocumentWindow` and check each window's font, tab stops, indentation and
 * wrapping before and after a setting changes. The tests check that a change reaches windows
 * already open and windows opened later. They also check that it leaves rich text, edit state and
 * undo history alone.
 */
#include "DocumentWindowFixture.h"

#include "editor/CodeEditing.h"
#include "editor/EditorController.h"
#include "editor/EditorTextView.h"
#include "editor/EditorWindows.h"
#include "editor/HighlightScheduler.h"
#include "editor/SourceSettings.h"

#include "documents/DocumentReading.h"
#include "documents/DocumentTypes.h"
#include "documents/QuorvelDocument.h"
#include "platform/Defaults.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

#include <memory>

namespace {

class SourceSettingsStoreTest : public QuorvelTest {};

// Each case is written as the raw stored value, in a store cleared first so earlier cases cannot
// leak in. Every getter must then fall back to "not chosen", and the font to the default text
// attributes' font. The cases include sizes 0, 5.9 and 1000, text that is not a number, a list in
// place of a scalar, an unknown family, and a non-boolean wrapping value.
TEST_F(SourceSettingsStoreTest, StoredValuesThatCannotBeReadCountAsNotChosen) {
    Defaults& defaults = Defaults::standard();
    defaults.removeAll();
    struct Case {
        const char* key;
        QVariant stored;
    };
    const Case cases[] = {
        {"SourceFontSize", QStringLiteral("abc")},
        {"SourceFontSize", QStringLiteral("")},
        {"SourceFontSize", QStringLiteral("0")},
        {"SourceFontSize", QStringLiteral("5.9")},
        {"SourceFontSize", QStringLiteral("1000")},
        {"SourceFontSize", QStringLiteral("nan")},
        {"SourceFontSize", QStringList{"12", "14"}},
        {"SourceFontFamily", QStringLiteral("No Such Family Anywhere")},
        {"SourceFontFamily", QStringList{"a", "b"}},
        {"SourceWrapping", QStringLiteral("maybe")},
        {"SourceWrapping", QStringLiteral("")},
        {"SourceWrapping", 7},
    };
    for (const Case& c : cases) {
        defaults.removeAll();
        ASSERT_TRUE(defaults.setObject(QString::fromLatin1(c.key), c.stored));
        defaults.synchronize();
        EXPECT_FALSE(SourceSettings::fontSize()) << c.key;
        EXPECT_TRUE(SourceSettings::fontFamily().isEmpty()) << c.key;
        EXPECT_FALSE(SourceSettings::hasFont()) << c.key;
        EXPECT_FALSE(SourceSettings::wrapping()) << c.key;
        EXPECT_EQ(SourceSettings::font(), defaultTextAttributes().font()) << c.key;
    }

    // Each unreadable entry of the indentation list is left out; the
    // readable ones count.
    defaults.setObject(SourceSettings::IndentationKey,
                       QStringList{"Python=spaces 0", "Go=tabs", "Rust=spaces 99", "=spaces 2",
                                   "garbage", "Ruby=spaces 2", "C / C++=tabs 8"});
    // Worked case: "Python=spaces 0" has zero width, "Go=tabs" has no width, "Rust=spaces 99" is
    // too wide, "=spaces 2" has no language and "garbage" does not parse. That leaves Ruby and "C
    // / C++", and QMap keeps them in key order.
    const QMap<QString, Indentation> chosen = SourceSettings::indentations();
    EXPECT_EQ(chosen.keys(), (QStringList{"C / C++", "Ruby"}));
    EXPECT_EQ(SourceSettings::indentation(QStringLiteral("Ruby")), (Indentation{false, 2}));
    EXPECT_EQ(SourceSettings::indentation(QStringLiteral("C / C++")), (Indentation{true, 8}));
    // Languages without a readable entry get their defaults: spaces four wide for Python, tabs
    // four wide for Go. The first field of Indentation is whether tabs are used.
    EXPECT_EQ(SourceSettings::indentation(QStringLiteral("Python")), (Indentation{false, 4}));
    EXPECT_EQ(SourceSettings::indentation(QStringLiteral("Go")), (Indentation{true, 4}));
    defaults.removeAll();
}

TEST_F(SourceSettingsStoreTest, ChoicesAreStoredAndAnnounced) {
    Defaults::standard().removeAll();
    QSignalSpy changes(&SourceSettings::notifier(), &SourceSettings::changed);
    SourceSettings::setFontSize(18);
    SourceSettings::setWrapping(false);
    SourceSettings::setIndentation(QStringLiteral("C / C++"), Indentation{false, 2});
    SourceSettings::setIndentation(QStringLiteral("Go"), Indentation{true, 8});
    // Each of the four setter calls announces exactly one change.
    EXPECT_EQ(changes.size(), 4);
    // Read back from the file, as the next launch does.
    Defaults::standard().synchronize();
    EXPECT_EQ(SourceSettings::fontSize(), 18.0);
    // Plain text is read in the chosen size from now on.
    QTextDocument read;
    // Every block's first fragment is checked. The font may carry a pixel size or a point size, so
    // whichever is set is compared with 18.
    setDocumentPlainText(read, u"a\nb");
    for (QTextBlock b = read.begin(); b.isValid(); b = b.next()) {
        const QFont font = b.begin().fragment().charFormat().font();
        EXPECT_EQ(font.pixelSize() > 0 ? double(font.pixelSize()) : font.pointSizeF(), 18.0);
    }
    EXPECT_EQ(SourceSettings::wrapping(), false);
    EXPECT_EQ(SourceSettings::indentation(QStringLiteral("C / C++")), (Indentation{false, 2}));
    EXPECT_EQ(SourceSettings::indentation(QStringLiteral("Go")), (Indentation{true, 8}));
    // Back to the default: no entry left for it.
    SourceSettings::setIndentation(QStringLiteral("Go"), Indentation{true, 4});
    // Storing a language's default removes its entry rather than keeping a redundant one, so only
    // "C / C++" is left.
    EXPECT_EQ(SourceSettings::indentations().keys(), (QStringList{"C / C++"}));
    // Uses the first installed family, so the test does not depend on any particular font being
    // present.
    const QString family = QFontDatabase::families().value(0);
    SourceSettings::setFontFamily(family);
    EXPECT_EQ(SourceSettings::fontFamily(), family);
    EXPECT_EQ(SourceSettings::font().families().value(0), family);
    SourceSettings::setFontFamily({});
    // An empty family means no choice, so the key itself is removed.
    EXPECT_FALSE(Defaults::standard().hasKey(SourceSettings::FontFamilyKey));
    Defaults::standard().removeAll();
}

class SourceWindowSettingsTest : public QuorvelTest {
protected:
    void TearDown() override {
        // Resets the window controller factory so later tests do not open windows through it.
        QuorvelDocument::setWindowControllerFactory({});
        QuorvelTest::TearDown();
    }
    EditorController* open(const QByteArray& source, const QString& name,
                           const QString& type = DocumentTypes::PlainText) {
        // `openDocumentWindow` fills `document`, which is moved into `documents` so the document
        // outlives the returned controller until the fixture is destroyed.
        std::unique_ptr<QuorvelDocument> document;
        EditorController* controller = openDocumentWindow(document, source, type, name);
        documents.push_back(std::move(document));
        return controller;
    }
    // The fonts of the characters, of the lines (an empty line's height) and
    // of the typing attributes.
    static QStringList fontsOf(EditorController* controller) {
        QStringList fonts;
        const auto describe = [](const QFont& f) -> QString {
            return f.families().value(0) + u' ' +
                   QString::number(f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF());
        };
        for (QTextBlock b = controller->text()->begin(); b.isValid(); b = b.next()) {
            fonts.append(describe(b.charFormat().font()));
            for (auto it = b.begin(); !it.atEnd(); ++it)
                fonts.append(describe(it.fragment().charFormat().font()));
        }
        fonts.append(describe(controller->textView()->currentCharFormat().font()));
        fonts.removeDuplicates();
        return fonts;
    }
    // A cursor at position 1 reports the format of the first character. Measuring with the
    // layout's paint device matches the metrics the view uses, so tab stop distances can be
    // compared exactly against multiples of this width.
    static double spaceWidth(EditorController* controller) {
        QTextCursor start(controller->text());
        start.movePosition(QTextCursor::NextCharacter);
        return QFontMetricsF(start.charFormat().font(),
                             controller->text()->documentLayout()->paintDevice())
            .horizontalAdvance(u' ');
    }
    std::vector<std::unique_ptr<QuorvelDocument>> documents;
};

TEST_F(SourceWindowSettingsTest, AFontChoiceReachesOpenSourceWindowsWithoutEditingThem) {
    EditorController* fresh = open("def f():\n\n    return 1\n", QStringLiteral("a.py"));
    EditorController* edited = open("x = 1\n", QStringLiteral("b.py"));
    EditorController* rich = open("{\\rtf1\\ansi{\\fonttbl\\f0 Times;}\\f0\\fs24 Rich}",
                                  QStringLiteral("c.rtf"), DocumentTypes::RichText);
    // Taken before the change, so the rich window can be shown to keep its own fonts afterwards.
    const QStringList richFonts = fontsOf(rich);
    QTest::keyClicks(edited->textView(), QStringLiteral("y"));
    ASSERT_TRUE(edited->text()->isModified());
    // The fresh file has no undo step yet, so an undo step appearing later would come from the
    // font change.
    ASSERT_FALSE(fresh->text()->isUndoAvailable());

    const QString family = QFontDatabase::families().value(1);
    SourceSettings::setFontFamily(family);
    SourceSettings::setFontSize(20);
    const QFont chosen = SourceSettings::font();
    // If the chosen font is sized in pixels, its pixel size is what `fontsOf` prints; otherwise
    // the point size 20 is.
    const QString expected =
        family + u' ' + QString::number(chosen.pixelSize() > 0 ? chosen.pixelSize() : 20.0);
    EXPECT_EQ(fontsOf(fresh), QStringList{expected});
    EXPECT_EQ(fontsOf(edited), QStringList{expected});
    EXPECT_EQ(fontsOf(rich), richFonts);

    // The untouched file stays unedited and gets no undo step; the edited one
    // stays edited and keeps its own history.
    EXPECT_FALSE(fresh->text()->isModified());
    EXPECT_FALSE(fresh->text()->isUndoAvailable());
    EXPECT_FALSE(fresh->document()->isDocumentEdited());
    EXPECT_TRUE(edited->text()->isModified());
    EXPECT_TRUE(edited->text()->isUndoAvailable());

    // A file read afterwards comes in the chosen font, and text typed later
    // in it too.
    EditorController* later = open("z = 2\n", QStringLiteral("d.py"));
    QTest::keyClicks(later->textView(), QStringLiteral("w"));
    EXPECT_EQ(fontsOf(later), QStringList{expected});
    // The size box of a window opened later shows the chosen size.
    EXPECT_EQ(later->size()->currentText(), QStringLiteral("20"));
}

TEST_F(SourceWindowSettingsTest, TabWidthFollowsTheLanguageChosenInThePopUpAndTheTextsFont) {
    SourceSettings::setIndentation(QStringLiteral("Python"), Indentation{false, 2});
    EditorController* window = open("x = 1\n", QStringLiteral("a.py"));
    // With Python set to spaces two wide, a tab stop is two space widths.
    EXPECT_DOUBLE_EQ(window->textView()->tabStopDistance(), 2 * spaceWidth(window));
    // Go indents with tabs four columns wide.
    window->language()->setCurrentText(QStringLiteral("Go"));
    window->highlight();
    ASSERT_EQ(window->highlightScheduler()->language(), QStringLiteral("Go"));
    EXPECT_DOUBLE_EQ(window->textView()->tabStopDistance(), 4 * spaceWidth(window));
    // A larger font over the text widens the stops with the pass that follows.
    const double before = spaceWidth(window);
    // Enlarges every character to 40 points, which widens the space measured at the first
    // character.
    QTextCursor all(window->text());
    all.select(QTextCursor::Document);
    QTextCharFormat larger;
    larger.setFontPointSize(40);
    all.mergeCharFormat(larger);
    ASSERT_GT(spaceWidth(window), before);
    EXPECT_DOUBLE_EQ(window->textView()->tabStopDistance(), 4 * spaceWidth(window));
}

TEST_F(SourceWindowSettingsTest,
       TabWidthAndIndentationFollowTheLanguageChoiceUnlessTheFileShowsItsOwn) {
    // `ownSpaces` is indented with two spaces and `ownTabs` with a tab, so each shows an
    // indentation of its own. `python` has no indented line, and `go` is another language.
    EditorController* python = open("x = 1\n", QStringLiteral("a.py"));
    EditorController* ownSpaces = open("if x:\n  y\n", QStringLiteral("b.py"));
    EditorController* ownTabs = open("if x:\n\ty\n", QStringLiteral("c.py"));
    EditorController* go = open("package main\n", QStringLiteral("d.go"));
    struct Case {
        EditorController* window;
        Indentation before;
        Indentation after;
    };
    const Case cases[] = {
        {python, {false, 4}, {true, 3}},     // no indentation of its own: the choice
        {ownSpaces, {false, 2}, {false, 2}}, // its own two spaces
        {ownTabs, {true, 4}, {true, 3}},     // its own tabs, as wide as chosen
        {go, {true, 4}, {true, 4}},          // another language: its default
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.window->codeEditing()->indentation(), c.before);
        EXPECT_DOUBLE_EQ(c.window->textView()->tabStopDistance(),
                         c.before.width * spaceWidth(c.window));
    }
    // After this, only windows whose indentation comes from the Python choice change: `python`
    // takes tabs three wide, and `ownTabs` keeps its tabs but widens them to three. The tab stops
    // follow each window's width in space widths.
    SourceSettings::setIndentation(QStringLiteral("Python"), Indentation{true, 3});
    for (const Case& c : cases) {
        EXPECT_EQ(c.window->codeEditing()->indentation(), c.after);
        EXPECT_DOUBLE_EQ(c.window->textView()->tabStopDistance(),
                         c.after.width * spaceWidth(c.window));
    }
    // Tab in the chosen indentation inserts a tab.
    QTest::keyClick(python->textView(), Qt::Key_Tab);
    // The inserted character is a tab rather than spaces, because the Python choice now uses tabs.
    EXPECT_EQ(python->text()->firstBlock().text(), QStringLiteral("\tx = 1"));
}

TEST_F(SourceWindowSettingsTest, WrappingChoiceReachesSourceWindowsAndOnlyWhenItChanges) {
    EditorController* source = open("a long line\n", QStringLiteral("a.txt"));
    EditorController* rich =
        open("{\\rtf1\\ansi Rich}", QStringLiteral("b.rtf"), DocumentTypes::RichText);
    // A plain text window wraps before any choice is stored.
    ASSERT_TRUE(source->textView()->wrapping());
    SourceSettings::setWrapping(false);
    // The window's wrap box follows the setting as well as its view, while the rich window keeps
    // wrapping.
    EXPECT_FALSE(source->wrap()->isChecked());
    EXPECT_FALSE(source->textView()->wrapping());
    EXPECT_TRUE(rich->textView()->wrapping());
    // The window's own box still decides for the window; another setting's
    // change leaves it as the user set it.
    source->wrap()->setChecked(true);
    // The font size change is announced through the same change signal. Wrapping stays as the box
    // set it, because the wrapping setting itself did not change.
    SourceSettings::setFontSize(16);
    EXPECT_TRUE(source->textView()->wrapping());
    // A window opened later starts as chosen.
    EditorController* later = open("b\n", QStringLiteral("c.txt"));
    EXPECT_FALSE(later->textView()->wrapping());
}

} // namespace

/*
 * Drives the editor window through Qt's test helpers and checks what a user would see: the layout
 * of the ribbon, gutter, status bar, split view and console, the syntax pop-up and its highlight
 * passes, theme recolouring, the find bar, and how typed, pasted and saved text keeps the
 * document's font and line-break kind. EditorControllerTest builds a fresh QTextDocument and
 * EditorController for each test and has to free the controller before the document. The
 * EditorDocumentTest tests open documents through QuorvelDocument after installing the editor
 * window factory, and reset that factory at their end. EditorClosedWindowTest closes a window
 * while a pass is running and checks that late answers and later calls change nothing.
 */
#include "support/TestEnvironment.h"

#include "EditorWindowFixture.h"

#include "documents/DocumentReading.h"
#include "documents/DocumentTypes.h"
#include "documents/QuorvelDocument.h"
#include "editor/EditingRibbon.h"
#include "editor/EditorController.h"
#include "editor/EditorSession.h"
#include "editor/EditorTextView.h"
#include "editor/EditorWindows.h"
#include "editor/EditorWorkspaceView.h"
#include "editor/FindBar.h"
#include "editor/HighlightScheduler.h"
#include "editor/LineRuler.h"
#include "editor/ProjectSplitView.h"
#include "editor/StatusText.h"
#include "editor/TemporaryColors.h"
#include "runner/RunConsole.h"
#include "syntax/SyntaxBridge.h"

#include "platform/Responder.h"
#include "platform/SerialQueue.h"
#include "projects/ProjectSidebar.h"
#include "themes/BuiltInThemes.h"
#include "themes/ThemeAppliers.h"
#include "themes/ThemeStore.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QWheelEvent>

#include <atomic>
#include <future>

namespace {

// Fixture owning one plain-text document and the controller showing it; open may be called more
// than once in a test, and each call replaces both.
class EditorControllerTest : public QuorvelTest {
protected:
    // Replaces the document and controller, fills the document with text as an unedited state,
    // then shows and activates the window at size and waits until it is exposed, so geometry and
    // focus checks see a laid-out window.
    void open(const QString& text, QSize size = QSize(1000, 700)) {
        controller.reset(); // the document outlives its window
        document = std::make_unique<QTextDocument>();
        document->setPlainText(text);
        // Clearing the stacks and the modified flag lets undo tests start from nothing: after one
        // typed change and one undo, isUndoAvailable must be false.
        document->clearUndoRedoStacks();
        document->setModified(false);
        // The controller is given the raw document pointer, which is why TearDown frees the
        // controller before the document.
        controller = std::make_unique<EditorController>(document.get(), QStringLiteral("t.txt"));
        window()->resize(size);
        window()->show();
        QApplication::setActiveWindow(window());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
        // Runs pending events so the layout and focus changes from showing the window are applied
        // before the test reads them.
        QApplication::processEvents();
    }
    void TearDown() override {
        // Controller first: it was built on the document, so the document has to exist while the
        // controller goes away.
        controller.reset();
        document.reset();
        QuorvelTest::TearDown();
    }
    // Only valid after open, since it dereferences the controller.
    QWidget* window() const { return controller->window(); }
    EditorTextView* view() const { return controller->textView(); }
    // Sets the anchor, then moves the position keeping it, so equal values give a bare caret and
    // different ones a selection in either direction.
    void setCursor(int anchor, int position) {
        QTextCursor c = view()->textCursor();
        c.setPosition(anchor);
        c.setPosition(position, QTextCursor::KeepAnchor);
        view()->setTextCursor(c);
    }
    // Paints synchronously and flushes events, so the ruler's drawnNumbers and the block layouts'
    // format ranges reflect the current text.
    void repaint() {
        window()->repaint();
        QApplication::processEvents();
    }

    std::unique_ptr<QTextDocument> document;
    std::unique_ptr<EditorController> controller;
};

// Every line ends in a break, so the document has count + 1 blocks with the last one empty;
// numberedLines(2000) gives the ruler 2001 lines.
QString numberedLines(int count) {
    QString text;
    for (int i = 1; i <= count; ++i)
        text += u"line " % QString::number(i) % u'\n';
    return text;
}

// A fresh window: title from the display name, the shared document in the view, rich text and undo
// on, and the ribbon's controls on their first items.
TEST_F(EditorControllerTest, WindowIsAssembledWithItsPlaces) {
    open(QStringLiteral("hello"));
    EXPECT_EQ(window()->windowTitle(), QStringLiteral("t.txt"));
    EXPECT_EQ(view()->document(), document.get());
    EXPECT_TRUE(view()->acceptRichText());
    EXPECT_TRUE(view()->isUndoRedoEnabled());
    EXPECT_EQ(controller->wrap()->text(), QStringLiteral("Wrap"));
    EXPECT_TRUE(controller->wrap()->isChecked());
    EXPECT_EQ(controller->language()->itemText(0), QStringLiteral("Automatic"));
    EXPECT_EQ(controller->family()->itemText(0), QStringLiteral("System Monospace"));
    EXPECT_EQ(controller->size()->count(), 13);
    EXPECT_EQ(controller->ribbon()->groups().size(), 4u);
    // Insets 18 × 16 around the text, the gutter left of them.
    const QRect vp = view()->viewport()->geometry();
    // The viewport starts after the gutter plus an 18-point inset and 16 points below the top.
    EXPECT_EQ(vp.left(), controller->ruler()->ruleThickness() + 18);
    EXPECT_EQ(vp.top(), 16);
    // The workspace: split view on top of the 1-point divider and the 29-point status bar.
    EditorWorkspaceView* ws = controller->workspaceView();
    // Worked: a workspace 600 high puts the status bar at 571 to 599, the divider at row 570, and
    // gives the split view the top 570 rows.
    const int h = ws->height();
    EXPECT_EQ(controller->statusBar()->geometry(), QRect(0, h - 29, ws->width(), 29));
    EXPECT_EQ(ws->divider()->geometry(), QRect(0, h - 30, ws->width(), 1));
    EXPECT_EQ(controller->projectSplit()->geometry(), QRect(0, 0, ws->width(), h - 30));
    EXPECT_EQ(controller->projectSidebar()->width(), 218);
    // The 218-wide sidebar plus the 1-point split divider puts the editor pane at x 219.
    EXPECT_EQ(controller->editorPane()->geometry().left(), 219);
    EXPECT_FALSE(ws->isConsoleShown());
    // The window's minimum follows the ribbon's minimum width.
    EXPECT_GE(window()->minimumWidth(), 720);
    EXPECT_GE(window()->minimumWidth(), int(controller->ribbon()->minimumWidth()));
    // The text view has the focus.
    EXPECT_EQ(QApplication::focusWidget(), view());
}

// The syntax pop-up and the status bar show the session's language; the
// pop-up chooses it (with the mouse or the keyboard), and a choice made on the
// session shows in the pop-up.
TEST_F(EditorControllerTest, TheSyntaxPopUpShowsAndChoosesTheSessionsLanguage) {
    // Repeats the C snippet until the text is at least 100000 characters; the status then shows
    // the detected language next to Automatic.
    QString text;
    while (text.size() < 100000)
        text += QStringLiteral("#include <stdio.h>\nint main(void) { return 0; } /* done */\n");
    open(text);
    EditorSession& session = *controller->session();
    QComboBox* popUp = controller->language();
    EXPECT_EQ(popUp->count(), 87);
    EXPECT_EQ(popUp->currentText(), QStringLiteral("Automatic"));
    EXPECT_EQ(popUp->accessibleName(), QStringLiteral("Syntax language"));
    EXPECT_EQ(controller->syntaxStatus()->text(), QStringLiteral("C / C++ \u00B7 Automatic"));
    EXPECT_EQ(popUp->toolTip(), QStringLiteral("Automatic syntax: C / C++"));

    // Sets the index and emits activated as a user's pick does; setCurrentIndex alone does not
    // emit activated, which is the signal a real choice sends.
    auto choose = [&](const QString& title) {
        const int index = popUp->findText(title, Qt::MatchExactly);
        popUp->setCurrentIndex(index);
        Q_EMIT popUp->activated(index);
    };
    // syntaxRevision counts passes; each choice below must add exactly one.
    const qint64 start = session.syntaxRevision();
    choose(QStringLiteral("Markdown"));
    EXPECT_EQ(session.languageSelection(), QStringLiteral("Markdown"));
    EXPECT_EQ(session.syntaxRevision(), start + 1);
    EXPECT_EQ(controller->syntaxStatus()->text(), QStringLiteral("Markdown"));
    EXPECT_EQ(popUp->toolTip(), QStringLiteral("Markdown"));

    // The item already selected runs a pass too; so does the keyboard.
    choose(QStringLiteral("Automatic"));
    // Automatic is already selected here, so the next choice re-picks the current item and must
    // still add one pass.
    const qint64 before = session.syntaxRevision();
    choose(QStringLiteral("Automatic"));
    EXPECT_EQ(session.syntaxRevision(), before + 1);
    // Down from Automatic at index 0 moves to Plain Text at index 1 and runs the second pass.
    QTest::keyClick(popUp, Qt::Key_Down);
    EXPECT_EQ(popUp->currentText(), QStringLiteral("Plain Text"));
    EXPECT_EQ(session.languageSelection(), QStringLiteral("Plain Text"));
    EXPECT_EQ(session.syntaxRevision(), before + 2);
    // With Plain Text, every colour run left by the pass must resolve to the theme's foreground.
    const QColor foreground = colorForRole(controller->theme().palette, Role::foreground);
    for (const TemporaryColors::Run& run : view()->temporaryColors().runs())
        EXPECT_EQ(view()->temporaryColors().colorOf(run.role), foreground);
    EXPECT_EQ(controller->syntaxStatus()->text(), QStringLiteral("Plain Text"));

    // Chosen on the session: the pop-up shows it.
    session.setLanguageSelection(QStringLiteral("Rust"));
    EXPECT_EQ(popUp->currentText(), QStringLiteral("Rust"));
}

TEST_F(EditorControllerTest, RibbonControlsGiveTheKeyboardBackAndTheWheelScrollsTheText) {
    open(numberedLines(400));
    // Choosing a language with the keyboard, then clicking Wrap: the text
    // has the keyboard again each time.
    controller->language()->setFocus();
    // setFocus can take effect only after events, so the test waits until the pop-up really has
    // the focus before the key press.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == controller->language(); }));
    // Down moves the choice to index 1; afterwards the focus must be back in the text view.
    QTest::keyClick(controller->language(), Qt::Key_Down);
    EXPECT_EQ(controller->language()->currentIndex(), 1);
    EXPECT_EQ(QApplication::focusWidget(), view());
    // A click inside the check box near its left edge turns Wrap off and must also return the
    // focus.
    QTest::mouseClick(controller->wrap(), Qt::LeftButton, {},
                      QPoint(8, controller->wrap()->height() / 2));
    EXPECT_FALSE(controller->wrap()->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), view());

    // The wheel over each pop-up scrolls the text and leaves the choice.
    QScrollBar* bar = view()->verticalScrollBar();
    // For each pop-up, one downward wheel notch (angle delta −120) over its centre must keep its
    // index and text and move the text's scroll bar down.
    for (QComboBox* box : {controller->family(), controller->size(), controller->language()}) {
        const int index = box->currentIndex();
        const QString text = box->currentText();
        const int before = bar->value();
        const QPoint centre = box->rect().center();
        QWheelEvent wheel(centre, box->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // Sent straight to the box, so its own wheel handling runs; the 400 lines give the scroll
        // bar room to move.
        QApplication::sendEvent(box, &wheel);
        EXPECT_EQ(box->currentIndex(), index) << box->accessibleName().toStdString();
        EXPECT_EQ(box->currentText(), text) << box->accessibleName().toStdString();
        EXPECT_GT(bar->value(), before) << box->accessibleName().toStdString();
    }
}

// An empty document still counts one line; typing "ab" moves the caret to column 3 in the default
// font, shown as System Monospace 14.
TEST_F(EditorControllerTest, EmptyDocumentTypesInTheDefaultFont) {
    open(QString());
    EXPECT_EQ(controller->status()->text(), QStringLiteral("Ln 1, Col 1   \u00B7   1 line"));
    QTest::keyClicks(view(), QStringLiteral("ab"));
    // The first fragment of the first block holds the typed characters; its family must be the
    // default attributes' family.
    const QTextCharFormat typed =
        QTextCursor(document.get()).block().begin().fragment().charFormat();
    EXPECT_EQ(typed.font().family(), defaultTextAttributes().font().family());
    EXPECT_EQ(controller->family()->currentText(), QStringLiteral("System Monospace"));
    EXPECT_EQ(controller->size()->currentText(), QStringLiteral("14"));
    EXPECT_EQ(controller->status()->text(), QStringLiteral("Ln 1, Col 3   \u00B7   1 line"));
    // Return adds a second block: Ln 2, Col 1, 2 lines.
    QTest::keyClick(view(), Qt::Key_Return);
    EXPECT_EQ(controller->status()->text(), QStringLiteral("Ln 2, Col 1   \u00B7   2 lines"));
}

TEST_F(EditorControllerTest, StatusFollowsSelectionAndFontControlsFollowTheCaret) {
    // In "ab\ncd\n" positions 0 to 6 are a, b, break, c, d, break, end; the trailing break makes a
    // third, empty line.
    open(QStringLiteral("ab\ncd\n"));
    setCursor(2, 3);
    EXPECT_EQ(controller->status()->text(),
              QStringLiteral("Ln 1, Col 3   \u00B7   3 lines   \u2022   1 selected"));
    // Position 6 is the start of the empty third line.
    setCursor(6, 6);
    EXPECT_EQ(controller->status()->text(), QStringLiteral("Ln 3, Col 1   \u00B7   3 lines"));

    // A listed family is selected; a size of 13.5 shows as "13.5".
    const QString family = controller->family()->itemText(controller->family()->count() - 1);
    QTextCharFormat f;
    f.setFontFamilies({family});
    f.setFontPointSize(13.5);
    QTextCursor c(document.get());
    c.setPosition(0);
    c.setPosition(2, QTextCursor::KeepAnchor);
    c.mergeCharFormat(f);
    // Selecting 0 to 2 leaves the caret after "b", inside the reformatted text.
    setCursor(0, 2);
    EXPECT_EQ(controller->family()->currentText(), family);
    EXPECT_EQ(controller->size()->currentText(), QStringLiteral("13.5"));
}

TEST_F(EditorControllerTest, GutterNumbersVisibleLinesAndMarksTheCurrentOne) {
    // 2000 numbered lines plus the empty block after the last break make 2001 ruler lines, a
    // four-digit count like the 1000 checked at the end, so the gutter is 51 wide.
    open(numberedLines(2000));
    EXPECT_EQ(controller->ruler()->lineCount(), 2001);
    EXPECT_EQ(controller->ruler()->ruleThickness(), 51);
    EXPECT_EQ(view()->viewport()->geometry().left(), 51 + 18);

    const QTextBlock mid = document->findBlockByNumber(999);
    setCursor(mid.position() + 2, mid.position() + 2);
    view()->ensureCursorVisible();
    repaint();
    const auto& drawn = controller->ruler()->drawnNumbers();
    ASSERT_FALSE(drawn.empty());
    EXPECT_LE(drawn.size(), 60u); // only the visible lines
    const EditorPalette& palette = controller->theme().palette;
    bool sawCurrent = false;
    for (const auto& n : drawn) {
        if (n.line == 1000) {
            sawCurrent = true;
            EXPECT_EQ(n.color, colorForRole(palette, Role::foreground));
        } else {
            EXPECT_EQ(n.color, colorForRole(palette, Role::comment)) << n.line;
        }
    }
    EXPECT_TRUE(sawCurrent);
    // Numbers are drawn top to bottom as consecutive lines, none skipped or repeated.
    for (std::size_t i = 1; i < drawn.size(); ++i)
        EXPECT_EQ(drawn[i].line, drawn[i - 1].line + 1);

    // Each number ends 10 points before the gutter's right edge, centred on
    // its line; the 1-point divider is the gutter's last column.
    LineRuler* ruler = controller->ruler();
    // Shift from view to ruler coordinates: the text area's top minus the ruler's top, so each
    // lineRect can be compared with the ruler's rectangles.
    const double yShift = view()->textAreaRect().top() - ruler->geometry().top();
    for (const auto& n : drawn) {
        EXPECT_DOUBLE_EQ(n.rect.right(), ruler->width() - 10.0) << n.line;
        const QTextBlock block = document->findBlockByNumber(n.line - 1);
        const QRectF line = view()->lineRect(block.position()).translated(0, yShift);
        // Centred vertically on its line but never above the line's top: when the number is taller
        // than the line the offset is clamped to 0.
        EXPECT_DOUBLE_EQ(n.rect.top(),
                         line.top() + std::max((line.height() - n.rect.height()) / 2, 0.0))
            << n.line;
    }
    const QImage painted = ruler->grab().toImage();
    // The divider colour, painted over the gutter colour.
    QImage expected(1, 1, QImage::Format_RGB32);
    expected.fill(colorForRole(palette, Role::gutter));
    {
        QPainter blend(&expected);
        blend.fillRect(QRect(0, 0, 1, 1), colorForRole(palette, Role::divider));
    }
    // Top, middle and bottom rows: the last column shows that blend, the column before it the
    // plain gutter colour.
    for (int y : {0, painted.height() / 2, painted.height() - 1}) {
        EXPECT_EQ(painted.pixel(painted.width() - 1, y), expected.pixel(0, 0)) << y;
        EXPECT_EQ(painted.pixelColor(painted.width() - 2, y).rgb(),
                  colorForRole(palette, Role::gutter).rgb())
            << y;
    }

    // 999 lines keep the gutter at 44; one more line widens it to 51.
    document->setPlainText(QString(998, u'\n'));
    // 998 breaks split the text into 999 empty blocks, a three-digit count.
    EXPECT_EQ(controller->ruler()->lineCount(), 999);
    EXPECT_EQ(controller->ruler()->ruleThickness(), 44);
    // One more break makes 1000 blocks; the ruler's thickness is checked straight away, with no
    // repaint in between.
    QTextCursor(document.get()).insertText(QStringLiteral("\n"));
    EXPECT_EQ(controller->ruler()->ruleThickness(), 51);
}

TEST_F(EditorControllerTest, WrappedContinuationLinesHaveNoNumber) {
    open(QString(), QSize(900, 500));
    // Replacing each of 60 'w's with "word " and repeating gives 600 characters of words, long
    // enough to wrap at this width, as the ASSERT below confirms.
    const QString longLine = QString(60, u'w').replace(u'w', QStringLiteral("word ")).repeated(2);
    document->setPlainText(QStringLiteral("short\n") + longLine + QStringLiteral("\nlast"));
    repaint();
    const QTextBlock wrapped = document->findBlockByNumber(1);
    ASSERT_GT(wrapped.layout()->lineCount(), 1);
    std::vector<int> lines;
    for (const auto& n : controller->ruler()->drawnNumbers())
        lines.push_back(n.line);
    // Three numbers for three blocks: the wrapped block's continuation lines get none.
    EXPECT_EQ(lines, (std::vector<int>{1, 2, 3}));
    // Line 3 is drawn below every fragment of line 2.
    const auto& drawn = controller->ruler()->drawnNumbers();
    EXPECT_GT(drawn[2].rect.top() - drawn[1].rect.top(),
              (wrapped.layout()->lineCount() - 1) * wrapped.layout()->lineAt(0).height());
}

TEST_F(EditorControllerTest, ActiveLineBandOnlyForAnEmptySelection) {
    open(QStringLiteral("one\ntwo\n"));
    // Position 5 is inside "two", the second line, which starts at 4.
    setCursor(5, 5);
    const auto band = view()->activeLineBand();
    ASSERT_TRUE(band.has_value());
    const QRectF area = view()->textAreaRect();
    // The band is inset 8 points from each side of the text area.
    EXPECT_EQ(band->left(), area.left() + 8);
    EXPECT_EQ(band->width(), area.width() - 16);
    EXPECT_EQ(band->top(), view()->lineRect(4).top());

    // A selection from 4 to 6, though inside one line, removes the band.
    setCursor(4, 6);
    EXPECT_FALSE(view()->activeLineBand().has_value());

    // The caret on the empty last line after the final break: the band covers it.
    setCursor(8, 8);
    const auto last = view()->activeLineBand();
    ASSERT_TRUE(last.has_value());
    EXPECT_GT(last->top(), view()->lineRect(4).bottom() - 1);

    // Scrolled out of sight: no band.
    open(numberedLines(500));
    setCursor(0, 0);
    // Caret on the first line, view scrolled to the end of 500 lines, so the caret's line is out
    // of sight.
    view()->verticalScrollBar()->setValue(view()->verticalScrollBar()->maximum());
    EXPECT_FALSE(view()->activeLineBand().has_value());
}

TEST_F(EditorControllerTest, ThemeColoursTheWindowAndTheBand) {
    open(QStringLiteral("x"));
    // Dereferences the lookup directly, so the built-in theme has to exist.
    const EditorTheme dark = *ThemeStore::themeWithId(QStringLiteral("Dracula"));
    controller->applyTheme(dark);
    const EditorPalette& p = dark.palette;
    EXPECT_EQ(controller->theme().id, QStringLiteral("Dracula"));
    // Every themed part takes its colour from the same palette: view, temporary colours, ruler,
    // ribbon, split divider, status bar and status text.
    EXPECT_EQ(view()->activeLineColor(), activeLineColor(p));
    EXPECT_EQ(view()->palette().color(QPalette::Base), colorForRole(p, Role::background));
    EXPECT_EQ(view()->palette().color(QPalette::Text), colorForRole(p, Role::foreground));
    EXPECT_EQ(view()->palette().color(QPalette::Highlight), colorForRole(p, Role::selection));
    EXPECT_EQ(view()->temporaryColors().defaultForeground(), colorForRole(p, Role::foreground));
    EXPECT_EQ(controller->ruler()->editorPalette(), p);
    EXPECT_EQ(controller->ribbon()->editorPalette(), p);
    EXPECT_EQ(controller->projectSplit()->dividerColor(), colorForRole(p, Role::divider));
    EXPECT_EQ(controller->statusBar()->palette().color(QPalette::Window),
              colorForRole(p, Role::gutter));
    EXPECT_EQ(controller->status()->palette().color(QPalette::WindowText), secondaryTextColor(p));

    int passes = 0;
    // Swaps the session's highlighter for a counter, so passes can be counted without real
    // highlighting.
    controller->session()->setHighlighter([&](EditorSession&) { ++passes; });
    controller->applyTheme(dark);
    EXPECT_EQ(passes, 0); // applying a theme recolours without a highlight pass
    QTest::keyClick(view(), Qt::Key_A);
    EXPECT_EQ(passes, 1); // every text change ends with one
}

// Another theme draws the colours the text has in its palette: the syntax
// colours on screen change without a new highlight pass, over Qt's layout and
// over the one of what is looked at.
TEST_F(EditorControllerTest, AThemeChangeRecoloursTheTextWithoutAPass) {
    const EditorTheme dark = *ThemeStore::themeWithId(QStringLiteral("Dracula"));
    const EditorTheme light = *ThemeStore::themeWithId(QStringLiteral("GitHub Theme (Light)"));
    // Once for each layout kind; showInEditorWindow replaces the document and controller each
    // time.
    for (const TextLayoutKind kind : {TextLayoutKind::rich, TextLayoutKind::plain}) {
        SCOPED_TRACE(kind == TextLayoutKind::rich ? "Qt's layout" : "the lazy layout");
        showInEditorWindow(QStringLiteral("int x = 1; // one\nreturn \"s\";\n"),
                           QStringLiteral("t.c"), document, controller, kind);
        controller->language()->setCurrentText(QStringLiteral("C / C++"));
        // A pass in the light theme first, so the runs and layout formats exist before the switch.
        controller->highlight();
        controller->applyTheme(light);
        repaint();
        TemporaryColors& colors = view()->temporaryColors();
        // A copy of the runs, to compare with after the switch.
        const std::vector<TemporaryColors::Run> runs = colors.runs();
        const qint64 revision = controller->syntaxRevision();
        // Reads the foreground stored in the block layout's format ranges at position, what gets
        // painted, or nullopt when no range covers it.
        auto drawn = [&](int position) -> std::optional<QRgb> {
            const QTextBlock block = document->findBlock(position);
            for (const QTextLayout::FormatRange& range : block.layout()->formats())
                if (position - block.position() >= range.start &&
                    position - block.position() < range.start + range.length)
                    return range.format.foreground().color().rgb();
            return std::nullopt;
        };
        // The first '/' starts the comment and the first '"' the string.
        const int comment = int(document->toPlainText().indexOf(u'/'));
        const int string = int(document->toPlainText().indexOf(u'"'));
        // Before the switch, "int" at position 0 shows the light keyword colour.
        EXPECT_EQ(drawn(0), colorForRole(light.palette, Role::keyword).rgb());

        // Switching to dark must leave the revision and runs untouched, yet the temporary colours
        // and the layout ranges must both show dark colours; position 4, the "x", is expected in
        // the foreground colour.
        controller->applyTheme(dark);
        repaint();
        EXPECT_EQ(controller->syntaxRevision(), revision) << "the theme ran a pass";
        EXPECT_EQ(colors.runs(), runs);
        for (const auto& [position, role] :
             {std::pair{0, Role::keyword}, std::pair{comment, Role::comment},
              std::pair{string, Role::string}, std::pair{4, Role::foreground}}) {
            EXPECT_EQ(colors.foregroundAt(position), colorForRole(dark.palette, role)) << position;
            EXPECT_EQ(drawn(position), colorForRole(dark.palette, role).rgb()) << position;
        }
    }
}

TEST_F(EditorControllerTest, ActivatingAThemeRecoloursOpenWindows) {
    open(QStringLiteral("x"));
    const EditorTheme dark = *ThemeStore::themeWithId(QStringLiteral("Dracula"));
    // applyToAll must reach the window this fixture opened and recolour its view.
    ThemeAppliers::applyToAll(dark);
    EXPECT_EQ(controller->theme().id, QStringLiteral("Dracula"));
    EXPECT_EQ(view()->palette().color(QPalette::Base),
              colorForRole(dark.palette, Role::background));
}

TEST_F(EditorControllerTest, HighlightColoursStayOutOfUndoAndSavedText) {
    open(QStringLiteral("int x = 1;\n"));
    const QString html = document->toHtml();
    // Colours set before typing: if they were recorded as an edit, the single undo below would
    // leave another step.
    view()->temporaryColors().setForegrounds({{0, 3, Role::keyword}});
    QTest::keyClicks(view(), QStringLiteral("y"));
    ASSERT_TRUE(document->isUndoAvailable());
    // One undo removes the typed "y" and leaves no step, and the HTML matches the original, so the
    // colours were neither recorded nor kept in the text.
    document->undo();
    EXPECT_FALSE(document->isUndoAvailable());
    EXPECT_EQ(document->toHtml(), html);
    EXPECT_EQ(document->toPlainText(), QStringLiteral("int x = 1;\n"));
}

TEST_F(EditorControllerTest, FindBarSearchesIncrementallyAndWraps) {
    // "alpha" at 0, "Alpha" at 11, "alphabet" at 23: ignoring case, "alp" finds all three;
    // matching case, only 0 and 23.
    open(QStringLiteral("alpha beta Alpha gamma alphabet"));
    // Action 1 opens the bar without the replace row and focuses its field.
    controller->performTextFinderAction(1);
    FindBar* bar = controller->findBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_FALSE(bar->isReplaceShown());
    EXPECT_EQ(QApplication::focusWidget(), bar->findField());

    // Each typed character searches again, and the first match is selected right away.
    QTest::keyClicks(bar->findField(), QStringLiteral("alp"));
    EXPECT_EQ(bar->matches(), (std::vector<int>{0, 11, 23}));
    EXPECT_EQ(view()->findMatches(), bar->matches()); // every match is marked
    EXPECT_EQ(view()->textCursor().selectionStart(), 0);
    EXPECT_EQ(bar->countLabel()->text(), QStringLiteral("3 matches"));

    // Action 2 goes to the next match and action 3 to the previous one: 0 → 11 → 23, then next
    // wraps to 0 and previous from 0 goes back to 23.
    controller->performTextFinderAction(2);
    EXPECT_EQ(view()->textCursor().selectionStart(), 11);
    controller->performTextFinderAction(2);
    controller->performTextFinderAction(2); // wraps to the first
    EXPECT_EQ(view()->textCursor().selectionStart(), 0);
    controller->performTextFinderAction(3); // and back to the last
    EXPECT_EQ(view()->textCursor().selectionStart(), 23);

    // Matching case drops "Alpha" at 11.
    bar->matchCase()->setChecked(true);
    EXPECT_EQ(bar->matches(), (std::vector<int>{0, 23}));
    // With wrapping off, next from 23 finds nothing ahead, so the selection stays and the label
    // says Not found.
    bar->wrapAround()->setChecked(false);
    controller->performTextFinderAction(2);
    EXPECT_EQ(view()->textCursor().selectionStart(), 23); // nothing after it
    EXPECT_EQ(bar->countLabel()->text(), QStringLiteral("Not found"));

    // Escape hides the bar, clears the marked matches and gives the focus back to the text.
    QTest::keyClick(bar->findField(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(view()->findMatches().empty());
    EXPECT_EQ(QApplication::focusWidget(), view());
}

TEST_F(EditorControllerTest, ReplaceAllIsOneUndoStep) {
    open(QStringLiteral("cat dog cat bird cat"));
    // Action 12 opens the bar with the replace row shown.
    controller->performTextFinderAction(12);
    FindBar* bar = controller->findBar();
    ASSERT_TRUE(bar->isReplaceShown());
    bar->findField()->setText(QStringLiteral("cat"));
    bar->replaceField()->setText(QStringLiteral("lion"));
    // Three replacements, yet one undo restores the text and leaves no further step.
    EXPECT_EQ(bar->replaceAll(), 3);
    EXPECT_EQ(document->toPlainText(), QStringLiteral("lion dog lion bird lion"));
    document->undo();
    EXPECT_EQ(document->toPlainText(), QStringLiteral("cat dog cat bird cat"));
    EXPECT_FALSE(document->isUndoAvailable());

    // Replace: the selected match is replaced and the next one selected.
    setCursor(0, 0);
    // From 0, findNext selects the cat at 0; replace turns it into "lion", one character longer,
    // so the next cat moves from 8 to 9 and is selected.
    bar->findNext();
    bar->replace();
    EXPECT_EQ(document->toPlainText(), QStringLiteral("lion dog cat bird cat"));
    EXPECT_EQ(view()->textCursor().selectedText(), QStringLiteral("cat"));
    EXPECT_EQ(view()->textCursor().selectionStart(), 9);
}

TEST_F(EditorControllerTest, MenuFindCommandsReachTheControllerThroughTheResponderChain) {
    open(QStringLiteral("one two one"));
    view()->setFocus();
    // Focus is applied asynchronously, so the test waits for it before sending commands.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == view(); }));
    // A menu item carrying code 12 in its data; send must find a receiver for the selector and
    // return true.
    QAction show(QStringLiteral("Find and Replace…"));
    show.setData(12);
    ASSERT_TRUE(ResponderChain::send(QStringLiteral("performTextFinderAction:"), &show));
    EXPECT_TRUE(controller->findBar()->isReplaceShown());
    controller->findBar()->findField()->setText(QStringLiteral("one"));
    // With the find field focused the command still reaches the page's controller.
    QAction next(QStringLiteral("Find Next"));
    next.setData(2);
    // Caret at 1, past the start of the first "one", so Find Next selects the one at 8.
    setCursor(1, 1);
    ASSERT_TRUE(ResponderChain::send(QStringLiteral("performTextFinderAction:"), &next));
    EXPECT_EQ(view()->textCursor().selectionStart(), 8);
}

TEST_F(EditorControllerTest, ConsoleIsShownUnderTheTextAndHiddenByItsHideButton) {
    open(QStringLiteral("x"));
    EditorWorkspaceView* ws = controller->workspaceView();
    RunConsole* console = controller->console();
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(ws->console(), console);
    EXPECT_FALSE(console->isVisible());
    // With the console hidden, the split view fills everything above the 30-point status area.
    EXPECT_EQ(controller->projectSplit()->height(), ws->height() - 30);
    controller->showConsole();
    EXPECT_TRUE(console->isVisible());
    // Console height is 35% of the workspace, capped at 240: a workspace 800 high gives about 280,
    // over the cap, so 240.
    const int c = std::min(int(0.35 * ws->height()), 240);
    // It sits directly above the 30-point status area, and the split view shrinks by its height.
    EXPECT_EQ(console->geometry(), QRect(0, ws->height() - 30 - c, ws->width(), c));
    EXPECT_EQ(controller->projectSplit()->height(), ws->height() - 30 - c);
    // The hide button hides the console, and the split view gets the height back.
    console->hideButton()->click();
    EXPECT_FALSE(console->isVisible());
    EXPECT_EQ(controller->projectSplit()->height(), ws->height() - 30);
}

TEST_F(EditorControllerTest, SplitViewDividerIsDraggedWithinItsLimits) {
    open(QStringLiteral("x"), QSize(900, 600));
    ProjectSplitView* split = controller->projectSplit();
    // Dragged to 50, the sidebar is held at 180.
    split->moveDivider(50);
    EXPECT_EQ(controller->projectSidebar()->width(), 180);
    // Dragged far right, the editor pane keeps 300.
    split->moveDivider(10000);
    EXPECT_EQ(controller->editorPane()->width(), 300);
    // The hit area is 7 wide, wider than the 1-point divider, so a point 2 right of its centre
    // still lands on a child widget.
    EXPECT_EQ(split->dividerHitRect().width(), 7);
    // Dragging with the mouse inside the hit area.
    split->moveDivider(250);
    const QPoint grab = split->dividerRect().center() + QPoint(2, 0);
    QWidget* handle = split->childAt(grab);
    ASSERT_NE(handle, nullptr);
    QTest::mousePress(handle, Qt::LeftButton, {}, handle->mapFrom(split, grab));
    // A move with the left button held, sent to the widget under the press point as a drag would
    // be delivered.
    QMouseEvent move(QEvent::MouseMove, handle->mapFrom(split, grab + QPoint(40, 0)),
                     split->mapToGlobal(grab + QPoint(40, 0)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(handle, &move);
    EXPECT_EQ(controller->projectSidebar()->width(), 290);
}

} // namespace

namespace {

class EditorDocumentTest : public QuorvelTest {};

// A document read from `bytes` as `type`, shown in its editor window.
struct OpenedDocument {
    // Owns the document; controller is the first of its window controllers, cast to
    // EditorController.
    QuorvelDocument document;
    EditorController* controller = nullptr;
    EditorTextView* view() const { return controller->textView(); }
    // Serializes the document as type, failing the test with the error's description when
    // dataOfType returns false.
    QByteArray saved(const QString& type) {
        QByteArray data;
        Error error;
        EXPECT_TRUE(document.dataOfType(type, &data, &error))
            << error.localizedDescription().toStdString();
        return data;
    }
    // The character format of the text at `position`.
    QTextCharFormat formatAt(int position) const {
        QTextCursor c(document.contents());
        c.setPosition(position + 1);
        return c.charFormat();
    }
};

// Reads bytes as type, makes the window controllers (the editor window factory must be installed
// first), shows the first one's window at 900×600 and focuses its text view. EXPECT is used
// because gtest's ASSERT macros only work in functions returning void.
std::unique_ptr<OpenedDocument> openDocument(const QByteArray& bytes, const QString& type) {
    auto opened = std::make_unique<OpenedDocument>();
    Error error;
    EXPECT_TRUE(opened->document.readFromData(bytes, type, &error));
    opened->document.setFileType(type);
    opened->document.makeWindowControllers();
    opened->controller =
        qobject_cast<EditorController*>(opened->document.windowControllers().value(0));
    EXPECT_TRUE(opened->controller);
    QWidget* window = opened->controller->window();
    window->resize(900, 600);
    window->show();
    QApplication::setActiveWindow(window);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    opened->view()->setFocus();
    return opened;
}

TEST_F(EditorDocumentTest, TypedTextKeepsTheDocumentsFontAfterTheLastLineBreak) {
    // Installs the window factory openDocument needs; the last line of the test resets it.
    installEditorWindows();
    const QFont expected = defaultTextAttributes().font();
    struct Case {
        const char* name;
        QByteArray bytes;
        QString type;
    };
    const Case cases[] = {
        {"plain text ending in a line break", "one\ntwo\n", DocumentTypes::PlainText},
        {"plain text ending in CR LF", "one\r\ntwo\r\n", DocumentTypes::PlainText},
        {"an empty plain text", "", DocumentTypes::PlainText},
        {"rich text ending in a paragraph break",
         "{\\rtf1\\ansi{\\fonttbl\\f0\\fmodern Courier;}\\f0\\fs28 one\\par two\\par}",
         DocumentTypes::RichText},
    };
    // Return straight away in the empty last line, or after typing there.
    const QStringList sequences{QStringLiteral("\nb"), QStringLiteral("a\nb"),
                                QStringLiteral("\n\nb")};
    // Each case with each key sequence, on a freshly opened document.
    for (const Case& c : cases) {
        for (const QString& keys : sequences) {
            SCOPED_TRACE(std::string(c.name) + " typing " + keys.toStdString());
            auto opened = openDocument(c.bytes, c.type);
            EditorTextView* view = opened->view();
            // Ctrl+End puts the caret at the end; end marks where typing starts.
            QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
            const int end = view->textCursor().position();
            for (QChar key : keys) {
                // A '\n' in the sequence presses Return; other characters are typed.
                if (key == u'\n')
                    QTest::keyClick(view, Qt::Key_Return);
                else
                    QTest::keyClicks(view, QString(key));
            }
            // The document's font, or for rich text the font of the text before.
            const QFont wanted =
                c.type == DocumentTypes::PlainText ? expected : opened->formatAt(0).font();
            // toRawText keeps block breaks as U+2029 paragraph separators; they are skipped, and
            // every typed character is checked.
            const QString text = opened->document.contents()->toRawText();
            for (int position = end; position < text.size(); ++position) {
                if (text[position] == QChar::ParagraphSeparator)
                    continue;
                const QTextCharFormat typed = opened->formatAt(position);
                // Each typed character must carry an explicit family property, not only inherit
                // one.
                EXPECT_TRUE(typed.hasProperty(QTextFormat::FontFamilies)) << position;
                EXPECT_EQ(typed.font().family(), wanted.family()) << position;
                EXPECT_EQ(typed.font().pointSizeF(), wanted.pointSizeF()) << position;
            }
            // The size pop-up shows the wanted size in StatusText's point-size format.
            EXPECT_EQ(opened->controller->size()->currentText(),
                      StatusText::formatPointSize(wanted.pointSizeF()));
        }
    }
    QuorvelDocument::setWindowControllerFactory({});
}

TEST_F(EditorDocumentTest, NewLineBreaksTakeTheKindOfTheFilesLineBreaks) {
    installEditorWindows();
    struct Case {
        const char* name;
        QByteArray bytes;
        QByteArray saved; // after Return on the first line, then at the end
    };
    const Case cases[] = {
        {"CR LF", "one\r\ntwo\r\n", "on\r\ne\r\ntwo\r\n\r\nx\r\ny"},
        {"LF", "one\ntwo\n", "on\ne\ntwo\n\nx\ny"},
        {"CR", "one\rtwo\r", "on\re\rtwo\r\rx\ry"},
        {"mostly CR LF", "one\r\ntwo\nthree\r\n", "on\r\ne\r\ntwo\nthree\r\n\r\nx\r\ny"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto opened = openDocument(c.bytes, DocumentTypes::PlainText);
        EditorTextView* view = opened->view();
        // Ctrl+Home, then two Rights: the caret after "on", where Return splits the first line.
        QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_Right);
        QTest::keyClick(view, Qt::Key_Right);
        QTest::keyClick(view, Qt::Key_Return);
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_Return); // in the empty last line
        QTest::keyClicks(view, QStringLiteral("x"));
        QTest::keyClick(view, Qt::Key_Return);
        QTest::keyClicks(view, QStringLiteral("y"));
        // For CR LF, "one\r\ntwo\r\n" becomes "on", break, "e", break, "two", break, then a break
        // from the empty last line, "x", break, "y", all new breaks CR LF; in the mixed case the
        // LF after "two" stays and the new breaks are CR LF, the kind of two of its three breaks.
        EXPECT_EQ(opened->saved(DocumentTypes::PlainText), c.saved);
    }
    QuorvelDocument::setWindowControllerFactory({});
}

TEST_F(EditorDocumentTest, PlainDocumentsGetNoInvisibleCharactersRichOnesKeepRichPaste) {
    installEditorWindows();
    // What a web page puts on the clipboard: an image in the HTML, and a
    // line separator in the plain text.
    auto webContent = [] {
        // A new QMimeData on each call, since the clipboard takes ownership of what it is given.
        auto* data = new QMimeData;
        data->setHtml(QStringLiteral("<p><b>bold</b> <img src=\"data:image/png;base64,\">"
                                     "picture</p>"));
        // The plain text holds an object replacement character where the image was and a U+2028
        // line separator before "next".
        data->setText(QStringLiteral("bold \uFFFCpicture\u2028next"));
        return data;
    };
    struct Case {
        QString type;
        bool rich;
    };
    // PropertyList documents are expected to behave like plain text here.
    for (const Case& c :
         {Case{DocumentTypes::PlainText, false}, Case{DocumentTypes::PropertyList, false},
          Case{DocumentTypes::RichText, true}}) {
        SCOPED_TRACE(c.type.toStdString());
        auto opened =
            openDocument(c.type == DocumentTypes::RichText ? QByteArray("{\\rtf1\\ansi start}")
                                                           : QByteArray("st\xE4rt"), // Windows-1252
                         c.type);
        EditorTextView* view = opened->view();
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        // Shift+Return at the end, then "line", then a paste of the web content.
        QTest::keyClick(view, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(view, QStringLiteral("line"));
        QApplication::clipboard()->setMimeData(webContent());
        view->paste();
        const QString text = opened->document.contents()->toRawText();
        if (c.rich) {
            // Rich paste: the bold run arrives bold.
            EXPECT_TRUE(text.contains(QStringLiteral("bold")));
            const int bold = int(text.indexOf(QStringLiteral("bold")));
            EXPECT_GE(opened->formatAt(bold).fontWeight(), QFont::Bold);
            continue;
        }
        // Neither the line separator nor the object replacement character may land in a plain
        // document: the expected bytes show a plain break from Shift+Return, "bold picture"
        // without the replacement character, and the U+2028 saved as a break before "next".
        EXPECT_FALSE(text.contains(QChar(0x2028)));
        EXPECT_FALSE(text.contains(QChar::ObjectReplacementCharacter));
        // The Windows-1252 file can be saved: nothing it cannot hold was added.
        EXPECT_EQ(opened->saved(c.type), QByteArray("st\xE4rt\nlinebold picture\nnext"));
        // Pasted text takes the document's font, not the clipboard's.
        EXPECT_EQ(opened->formatAt(int(text.indexOf(QStringLiteral("bold")))).fontWeight(),
                  QFont::Normal);
    }
    // A rich text saved as plain text is edited as plain text from then on.
    auto opened = openDocument(QByteArray("{\\rtf1\\ansi start}"), DocumentTypes::RichText);
    Error error;
    // Save As plain text into the test's home directory; from then on Shift+Return must insert no
    // line separator, and the bytes are "start" plus a plain break.
    ASSERT_TRUE(opened->document.saveToURL(QUrl::fromLocalFile(testHome() + u"/plain.txt"),
                                           DocumentTypes::PlainText, SaveOperation::SaveAs,
                                           &error));
    QTest::keyClick(opened->view(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(opened->view(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_FALSE(opened->document.contents()->toRawText().contains(QChar(0x2028)));
    EXPECT_EQ(opened->saved(DocumentTypes::PlainText), QByteArray("start\n"));
    QuorvelDocument::setWindowControllerFactory({});
}

TEST_F(EditorDocumentTest, DocumentsGetEditorWindowsAndColoursNeverReachTheSavedBytes) {
    installEditorWindows();
    for (const QString& type : {DocumentTypes::PlainText, DocumentTypes::RichText}) {
        QuorvelDocument document;
        Error error;
        const QByteArray source = type == DocumentTypes::PlainText
                                      ? QByteArray("int main() {\n    return 0;\n}\n")
                                      : QByteArray("{\\rtf1\\ansi{\\fonttbl\\f0 Courier;}\\f0 "
                                                   "int main() \\{\\par return 0;\\}\\par}");
        ASSERT_TRUE(document.readFromData(source, type, &error)) << type.toStdString();
        document.setFileType(type);
        // Bytes saved before any window exists, to compare with those after colours are set.
        QByteArray before;
        ASSERT_TRUE(document.dataOfType(type, &before, &error));

        document.makeWindowControllers();
        // Exactly one window controller, an EditorController showing the document's own contents.
        ASSERT_EQ(document.windowControllers().size(), 1);
        auto* controller = qobject_cast<EditorController*>(document.windowControllers().first());
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->textView()->document(), document.contents());
        EXPECT_EQ(controller->ruler()->lineCount(), document.contents()->blockCount());

        // Colours are laid over "int" and "main"; the bytes, the edited flag and the undo stack
        // must all stay as they were.
        controller->textView()->temporaryColors().setForegrounds(
            {{0, 3, Role::keyword}, {4, 4, Role::string}});
        QByteArray after;
        ASSERT_TRUE(document.dataOfType(type, &after, &error));
        EXPECT_EQ(after, before) << type.toStdString();
        EXPECT_FALSE(document.isDocumentEdited());
        EXPECT_FALSE(document.contents()->isUndoAvailable());
    }
    QuorvelDocument::setWindowControllerFactory({});
}

} // namespace

namespace {

class EditorClosedWindowTest : public QuorvelTest {};

// A script pass still running when the window closes: its answer colours
// nothing, a later pass does nothing, and the view goes with the window.
TEST_F(EditorClosedWindowTest, AScriptAnswerAfterTheWindowClosedColoursNothing) {
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("alpha beta\n"));
    EditorController controller(&doc, QStringLiteral("x"));
    // The promise keeps the engine inside its call until the test releases it, so the window can
    // be closed while a pass is running.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Atomic because the engine runs on the syntax queue while the main thread polls it.
    std::atomic<int> calls = 0;
    controller.highlightScheduler()->setExtendedEngine(
        [&calls, released](const QString&, const QString&) {
            ++calls;
            released.wait();
            return std::vector<HighlightSpan>{HighlightSpan{0, 4, Role::keyword}};
        });
    // Looks through every block layout's format ranges for the keyword colour, that is whether it
    // was painted anywhere.
    const QColor keyword = colorForRole(controller.theme().palette, Role::keyword);
    auto hasKeywordColour = [&] {
        for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
            for (const QTextLayout::FormatRange& range : block.layout()->formats())
                if (range.format.foreground().color() == keyword)
                    return true;
        return false;
    };
    // With Go chosen, highlight reaches the extended engine, and the wait confirms the call is in
    // progress.
    controller.language()->setCurrentText(QStringLiteral("Go"));
    controller.highlight();
    ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
    // QPointer becomes null when the view is deleted, showing when the deferred deletion has run.
    QPointer<EditorTextView> closedView = controller.textView();
    controller.closeWindow();
    EXPECT_TRUE(controller.session()->isClosed());
    // Releasing the engine and then syncing the queue lets the engine return and its answer be
    // posted back.
    release.set_value();
    syntaxQueue().sync([] {});
    QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall); // not the deletions yet
    // Only queued calls were delivered, so the view still exists: it must hold no keyword colour
    // in its temporary colours or in any layout.
    ASSERT_TRUE(closedView);
    EXPECT_FALSE(closedView->temporaryColors().foregroundAt(0) == keyword);
    EXPECT_FALSE(hasKeywordColour());
    // A pass of the closed window does nothing either.
    const qint64 revision = controller.syntaxRevision();
    // Both the controller's and the session's highlight must leave the revision and the engine's
    // call count unchanged.
    controller.highlight();
    controller.session()->highlight();
    EXPECT_EQ(controller.syntaxRevision(), revision);
    EXPECT_EQ(calls, 1);
    // Now the deferred deletions run, and the view is freed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(closedView);
}

TEST_F(EditorClosedWindowTest, AControllerWhoseWindowClosedIgnoresLaterCalls) {
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("a\nb"));
    EditorController controller(&doc, QStringLiteral("x"));
    controller.closeWindow();
    // Delivering DeferredDelete carries out the deletion closeWindow scheduled; after it window
    // and textView are null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(controller.window(), nullptr);
    EXPECT_EQ(controller.textView(), nullptr);
    // Editing the document and theming or searching afterwards touch nothing freed.
    QTextCursor(&doc).insertText(QStringLiteral("x\n"));
    // Each call below must return without touching the deleted widgets; the only change is the
    // direct insert at 0, giving "x\na\nb".
    controller.applyTheme(defaultTheme());
    controller.updateStatus();
    controller.performTextFinderAction(1);
    controller.showConsole();
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("x\na\nb"));
}

TEST_F(EditorControllerTest, HiddenSidebarGivesTheEditorTheWholeWidthAndComesBackAsItWas) {
    open(QStringLiteral("x"), QSize(900, 600));
    ProjectSplitView* split = controller->projectSplit();
    // A sidebar width of 260 before hiding; it comes back after showing again.
    split->moveDivider(260);
    split->setSidebarShown(false);
    EXPECT_FALSE(controller->projectSidebar()->isVisible());
    // While hidden, the editor pane fills the split view and there is no divider.
    EXPECT_EQ(controller->editorPane()->geometry(), split->rect());
    EXPECT_TRUE(split->dividerRect().isEmpty());
    split->moveDivider(300); // no divider to drag
    EXPECT_EQ(controller->editorPane()->geometry(), split->rect());
    // Resized to 700 while hidden, the pane takes all 700.
    split->resize(700, split->height());
    EXPECT_EQ(controller->editorPane()->width(), 700);

    // Shown again in a narrower window: the width it had, within the rules.
    split->setSidebarShown(true);
    // Shown again, the sidebar returns at 260 and the pane starts after the 1-point divider, at
    // 261.
    EXPECT_TRUE(controller->projectSidebar()->isVisible());
    EXPECT_EQ(controller->projectSidebar()->width(), 260);
    EXPECT_EQ(controller->editorPane()->x(), 261);
    // At 500 wide, 260 + 1 + 300 no longer fits: the editor keeps 300 and the sidebar gets 500 − 1
    // − 300 = 199.
    split->resize(500, split->height());
    EXPECT_EQ(controller->projectSidebar()->width(), 199);
    EXPECT_EQ(controller->editorPane()->width(), 300);
}

} // namespace

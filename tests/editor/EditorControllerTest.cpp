#include "support/TestEnvironment.h"

#include "documents/DocumentReading.h"
#include "documents/DocumentTypes.h"
#include "documents/QuorvelDocument.h"
#include "editor/EditingRibbon.h"
#include "editor/EditorController.h"
#include "editor/EditorTextView.h"
#include "editor/EditorWindows.h"
#include "editor/EditorWorkspaceView.h"
#include "editor/FindBar.h"
#include "editor/LineRuler.h"
#include "editor/ProjectSplitView.h"
#include "editor/TemporaryColors.h"

#include "platform/Responder.h"
#include "themes/BuiltInThemes.h"
#include "themes/ThemeAppliers.h"
#include "themes/ThemeStore.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

class EditorControllerTest : public QuorvelTest {
protected:
    void open(const QString& text, QSize size = QSize(1000, 700)) {
        controller.reset(); // the document outlives its window
        document = std::make_unique<QTextDocument>();
        document->setPlainText(text);
        document->clearUndoRedoStacks();
        document->setModified(false);
        controller = std::make_unique<EditorController>(document.get(), QStringLiteral("t.txt"));
        window()->resize(size);
        window()->show();
        QApplication::setActiveWindow(window());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
        QApplication::processEvents();
    }
    void TearDown() override {
        controller.reset();
        document.reset();
        QuorvelTest::TearDown();
    }
    QWidget* window() const { return controller->window(); }
    EditorTextView* view() const { return controller->textView(); }
    void setCursor(int anchor, int position) {
        QTextCursor c = view()->textCursor();
        c.setPosition(anchor);
        c.setPosition(position, QTextCursor::KeepAnchor);
        view()->setTextCursor(c);
    }
    void repaint() {
        window()->repaint();
        QApplication::processEvents();
    }

    std::unique_ptr<QTextDocument> document;
    std::unique_ptr<EditorController> controller;
};

QString numberedLines(int count) {
    QString text;
    for (int i = 1; i <= count; ++i)
        text += u"line " % QString::number(i) % u'\n';
    return text;
}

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
    EXPECT_EQ(vp.left(), controller->ruler()->ruleThickness() + 18);
    EXPECT_EQ(vp.top(), 16);
    // The workspace: split view on top of the 1-point divider and the 29-point status bar.
    EditorWorkspaceView* ws = controller->workspaceView();
    const int h = ws->height();
    EXPECT_EQ(controller->statusBar()->geometry(), QRect(0, h - 29, ws->width(), 29));
    EXPECT_EQ(ws->divider()->geometry(), QRect(0, h - 30, ws->width(), 1));
    EXPECT_EQ(controller->projectSplit()->geometry(), QRect(0, 0, ws->width(), h - 30));
    EXPECT_EQ(controller->projectSidebar()->width(), 218);
    EXPECT_EQ(controller->editorPane()->geometry().left(), 219);
    EXPECT_FALSE(ws->isConsoleShown());
    // The window's minimum follows the ribbon's minimum width.
    EXPECT_GE(window()->minimumWidth(), 720);
    EXPECT_GE(window()->minimumWidth(), int(controller->ribbon()->minimumWidth()));
    // The text view has the focus.
    EXPECT_EQ(QApplication::focusWidget(), view());
}

TEST_F(EditorControllerTest, EmptyDocumentTypesInTheDefaultFont) {
    open(QString());
    EXPECT_EQ(controller->status()->text(), QStringLiteral("Ln 1, Col 1   \u00B7   1 line"));
    QTest::keyClicks(view(), QStringLiteral("ab"));
    const QTextCharFormat typed =
        QTextCursor(document.get()).block().begin().fragment().charFormat();
    EXPECT_EQ(typed.font().family(), defaultTextAttributes().font().family());
    EXPECT_EQ(controller->family()->currentText(), QStringLiteral("System Monospace"));
    EXPECT_EQ(controller->size()->currentText(), QStringLiteral("14"));
    EXPECT_EQ(controller->status()->text(), QStringLiteral("Ln 1, Col 3   \u00B7   1 line"));
    QTest::keyClick(view(), Qt::Key_Return);
    EXPECT_EQ(controller->status()->text(), QStringLiteral("Ln 2, Col 1   \u00B7   2 lines"));
}

TEST_F(EditorControllerTest, StatusFollowsSelectionAndFontControlsFollowTheCaret) {
    open(QStringLiteral("ab\ncd\n"));
    setCursor(2, 3);
    EXPECT_EQ(controller->status()->text(),
              QStringLiteral("Ln 1, Col 3   \u00B7   3 lines   \u2022   1 selected"));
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
    setCursor(0, 2);
    EXPECT_EQ(controller->family()->currentText(), family);
    EXPECT_EQ(controller->size()->currentText(), QStringLiteral("13.5"));
}

TEST_F(EditorControllerTest, GutterNumbersVisibleLinesAndMarksTheCurrentOne) {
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
    for (std::size_t i = 1; i < drawn.size(); ++i)
        EXPECT_EQ(drawn[i].line, drawn[i - 1].line + 1);

    // 999 lines keep the gutter at 44; one more line widens it to 51.
    document->setPlainText(QString(998, u'\n'));
    EXPECT_EQ(controller->ruler()->lineCount(), 999);
    EXPECT_EQ(controller->ruler()->ruleThickness(), 44);
    QTextCursor(document.get()).insertText(QStringLiteral("\n"));
    EXPECT_EQ(controller->ruler()->ruleThickness(), 51);
}

TEST_F(EditorControllerTest, WrappedContinuationLinesHaveNoNumber) {
    open(QString(), QSize(900, 500));
    const QString longLine = QString(60, u'w').replace(u'w', QStringLiteral("word ")).repeated(2);
    document->setPlainText(QStringLiteral("short\n") + longLine + QStringLiteral("\nlast"));
    repaint();
    const QTextBlock wrapped = document->findBlockByNumber(1);
    ASSERT_GT(wrapped.layout()->lineCount(), 1);
    std::vector<int> lines;
    for (const auto& n : controller->ruler()->drawnNumbers())
        lines.push_back(n.line);
    EXPECT_EQ(lines, (std::vector<int>{1, 2, 3}));
    // Line 3 is drawn below every fragment of line 2.
    const auto& drawn = controller->ruler()->drawnNumbers();
    EXPECT_GT(drawn[2].rect.top() - drawn[1].rect.top(),
              (wrapped.layout()->lineCount() - 1) * wrapped.layout()->lineAt(0).height());
}

TEST_F(EditorControllerTest, ActiveLineBandOnlyForAnEmptySelection) {
    open(QStringLiteral("one\ntwo\n"));
    setCursor(5, 5);
    const auto band = view()->activeLineBand();
    ASSERT_TRUE(band.has_value());
    const QRectF area = view()->textAreaRect();
    EXPECT_EQ(band->left(), area.left() + 8);
    EXPECT_EQ(band->width(), area.width() - 16);
    EXPECT_EQ(band->top(), view()->lineRect(4).top());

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
    view()->verticalScrollBar()->setValue(view()->verticalScrollBar()->maximum());
    EXPECT_FALSE(view()->activeLineBand().has_value());
}

TEST_F(EditorControllerTest, ThemeColoursTheWindowAndTheBand) {
    open(QStringLiteral("x"));
    const EditorTheme dark = *ThemeStore::themeWithId(QStringLiteral("Dracula"));
    controller->applyTheme(dark);
    const EditorPalette& p = dark.palette;
    EXPECT_EQ(controller->theme().id, QStringLiteral("Dracula"));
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
    controller->setHighlighter([&](EditorController&) { ++passes; });
    controller->applyTheme(dark);
    EXPECT_EQ(passes, 1); // applying a theme ends with a highlight pass
    QTest::keyClick(view(), Qt::Key_A);
    EXPECT_EQ(passes, 2); // and so does every text change
}

TEST_F(EditorControllerTest, ActivatingAThemeRecoloursOpenWindows) {
    open(QStringLiteral("x"));
    const EditorTheme dark = *ThemeStore::themeWithId(QStringLiteral("Dracula"));
    ThemeAppliers::applyToAll(dark);
    EXPECT_EQ(controller->theme().id, QStringLiteral("Dracula"));
    EXPECT_EQ(view()->palette().color(QPalette::Base),
              colorForRole(dark.palette, Role::background));
}

TEST_F(EditorControllerTest, HighlightColoursStayOutOfUndoAndSavedText) {
    open(QStringLiteral("int x = 1;\n"));
    const QString html = document->toHtml();
    view()->temporaryColors().setForegrounds({{0, 3, QColor(Qt::red)}});
    QTest::keyClicks(view(), QStringLiteral("y"));
    ASSERT_TRUE(document->isUndoAvailable());
    document->undo();
    EXPECT_FALSE(document->isUndoAvailable());
    EXPECT_EQ(document->toHtml(), html);
    EXPECT_EQ(document->toPlainText(), QStringLiteral("int x = 1;\n"));
}

TEST_F(EditorControllerTest, FindBarSearchesIncrementallyAndWraps) {
    open(QStringLiteral("alpha beta Alpha gamma alphabet"));
    controller->performTextFinderAction(1);
    FindBar* bar = controller->findBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_FALSE(bar->isReplaceShown());
    EXPECT_EQ(QApplication::focusWidget(), bar->findField());

    QTest::keyClicks(bar->findField(), QStringLiteral("alp"));
    EXPECT_EQ(bar->matches(), (std::vector<int>{0, 11, 23}));
    EXPECT_EQ(view()->findMatches(), bar->matches()); // every match is marked
    EXPECT_EQ(view()->textCursor().selectionStart(), 0);
    EXPECT_EQ(bar->countLabel()->text(), QStringLiteral("3 matches"));

    controller->performTextFinderAction(2);
    EXPECT_EQ(view()->textCursor().selectionStart(), 11);
    controller->performTextFinderAction(2);
    controller->performTextFinderAction(2); // wraps to the first
    EXPECT_EQ(view()->textCursor().selectionStart(), 0);
    controller->performTextFinderAction(3); // and back to the last
    EXPECT_EQ(view()->textCursor().selectionStart(), 23);

    bar->matchCase()->setChecked(true);
    EXPECT_EQ(bar->matches(), (std::vector<int>{0, 23}));
    bar->wrapAround()->setChecked(false);
    controller->performTextFinderAction(2);
    EXPECT_EQ(view()->textCursor().selectionStart(), 23); // nothing after it
    EXPECT_EQ(bar->countLabel()->text(), QStringLiteral("Not found"));

    QTest::keyClick(bar->findField(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(view()->findMatches().empty());
    EXPECT_EQ(QApplication::focusWidget(), view());
}

TEST_F(EditorControllerTest, ReplaceAllIsOneUndoStep) {
    open(QStringLiteral("cat dog cat bird cat"));
    controller->performTextFinderAction(12);
    FindBar* bar = controller->findBar();
    ASSERT_TRUE(bar->isReplaceShown());
    bar->findField()->setText(QStringLiteral("cat"));
    bar->replaceField()->setText(QStringLiteral("lion"));
    EXPECT_EQ(bar->replaceAll(), 3);
    EXPECT_EQ(document->toPlainText(), QStringLiteral("lion dog lion bird lion"));
    document->undo();
    EXPECT_EQ(document->toPlainText(), QStringLiteral("cat dog cat bird cat"));
    EXPECT_FALSE(document->isUndoAvailable());

    // Replace: the selected match is replaced and the next one selected.
    setCursor(0, 0);
    bar->findNext();
    bar->replace();
    EXPECT_EQ(document->toPlainText(), QStringLiteral("lion dog cat bird cat"));
    EXPECT_EQ(view()->textCursor().selectedText(), QStringLiteral("cat"));
    EXPECT_EQ(view()->textCursor().selectionStart(), 9);
}

TEST_F(EditorControllerTest, MenuFindCommandsReachTheControllerThroughTheResponderChain) {
    open(QStringLiteral("one two one"));
    view()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == view(); }));
    QAction show(QStringLiteral("Find and Replace…"));
    show.setData(12);
    ASSERT_TRUE(ResponderChain::send(QStringLiteral("performTextFinderAction:"), &show));
    EXPECT_TRUE(controller->findBar()->isReplaceShown());
    controller->findBar()->findField()->setText(QStringLiteral("one"));
    // With the find field focused the command still reaches the page's controller.
    QAction next(QStringLiteral("Find Next"));
    next.setData(2);
    setCursor(1, 1);
    ASSERT_TRUE(ResponderChain::send(QStringLiteral("performTextFinderAction:"), &next));
    EXPECT_EQ(view()->textCursor().selectionStart(), 8);
}

TEST_F(EditorControllerTest, ConsolePlaceIsHarmlessWhileEmptyAndTakesAConsole) {
    open(QStringLiteral("x"));
    EditorWorkspaceView* ws = controller->workspaceView();
    controller->showConsole(); // no console yet: nothing changes
    EXPECT_EQ(controller->projectSplit()->height(), ws->height() - 30);
    auto* console = new QWidget;
    ws->setConsole(console);
    controller->showConsole();
    EXPECT_TRUE(console->isVisible());
    const int c = std::min(int(0.35 * ws->height()), 240);
    EXPECT_EQ(console->geometry(), QRect(0, ws->height() - 30 - c, ws->width(), c));
    EXPECT_EQ(controller->projectSplit()->height(), ws->height() - 30 - c);
}

TEST_F(EditorControllerTest, SplitViewDividerIsDraggedWithinItsLimits) {
    open(QStringLiteral("x"), QSize(900, 600));
    ProjectSplitView* split = controller->projectSplit();
    split->moveDivider(50);
    EXPECT_EQ(controller->projectSidebar()->width(), 180);
    split->moveDivider(10000);
    EXPECT_EQ(controller->editorPane()->width(), 300);
    EXPECT_EQ(split->dividerHitRect().width(), 7);
    // Dragging with the mouse inside the hit area.
    split->moveDivider(250);
    const QPoint grab = split->dividerRect().center() + QPoint(2, 0);
    QWidget* handle = split->childAt(grab);
    ASSERT_NE(handle, nullptr);
    QTest::mousePress(handle, Qt::LeftButton, {}, handle->mapFrom(split, grab));
    QMouseEvent move(QEvent::MouseMove, handle->mapFrom(split, grab + QPoint(40, 0)),
                     split->mapToGlobal(grab + QPoint(40, 0)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(handle, &move);
    EXPECT_EQ(controller->projectSidebar()->width(), 290);
}

} // namespace

namespace {

class EditorDocumentTest : public QuorvelTest {};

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
        QByteArray before;
        ASSERT_TRUE(document.dataOfType(type, &before, &error));

        document.makeWindowControllers();
        ASSERT_EQ(document.windowControllers().size(), 1);
        auto* controller = qobject_cast<EditorController*>(document.windowControllers().first());
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->textView()->document(), document.contents());
        EXPECT_EQ(controller->ruler()->lineCount(), document.contents()->blockCount());

        controller->textView()->temporaryColors().setForegrounds(
            {{0, 3, QColor(0xD7, 0x3A, 0x49)}, {4, 4, QColor(0x6F, 0x42, 0xC1)}});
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

TEST_F(EditorClosedWindowTest, AControllerWhoseWindowClosedIgnoresLaterCalls) {
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("a\nb"));
    EditorController controller(&doc, QStringLiteral("x"));
    controller.closeWindow();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(controller.window(), nullptr);
    EXPECT_EQ(controller.textView(), nullptr);
    // Editing the document and theming or searching afterwards touch nothing freed.
    QTextCursor(&doc).insertText(QStringLiteral("x\n"));
    controller.applyTheme(defaultTheme());
    controller.updateStatus();
    controller.performTextFinderAction(1);
    controller.showConsole();
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("x\na\nb"));
}

TEST_F(EditorControllerTest, HiddenSidebarGivesTheEditorTheWholeWidthAndComesBackAsItWas) {
    open(QStringLiteral("x"), QSize(900, 600));
    ProjectSplitView* split = controller->projectSplit();
    split->moveDivider(260);
    split->setSidebarShown(false);
    EXPECT_FALSE(controller->projectSidebar()->isVisible());
    EXPECT_EQ(controller->editorPane()->geometry(), split->rect());
    EXPECT_TRUE(split->dividerRect().isEmpty());
    split->moveDivider(300); // no divider to drag
    EXPECT_EQ(controller->editorPane()->geometry(), split->rect());
    split->resize(700, split->height());
    EXPECT_EQ(controller->editorPane()->width(), 700);

    // Shown again in a narrower window: the width it had, within the rules.
    split->setSidebarShown(true);
    EXPECT_TRUE(controller->projectSidebar()->isVisible());
    EXPECT_EQ(controller->projectSidebar()->width(), 260);
    EXPECT_EQ(controller->editorPane()->x(), 261);
    split->resize(500, split->height());
    EXPECT_EQ(controller->projectSidebar()->width(), 199);
    EXPECT_EQ(controller->editorPane()->width(), 300);
}

} // namespace

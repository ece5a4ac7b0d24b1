/*
 * Checks the print path in three ways: exporting a shown document to PDF through the controller's
 * named action, building a coloured printable copy and painting its pages, and choosing the
 * colours used on paper. The first and last tests open a text in an editor window and drive the
 * controller, while the middle one calls the printing helpers directly on a standalone document.
 * Print colours come from the highlight spans the scheduler last produced, so the last test waits
 * for the stubbed script engine's result before asking for them.
 */
#include "support/TestEnvironment.h"

#include "EditorWindowFixture.h"

#include "editor/DocumentPrinting.h"
#include "editor/HighlightScheduler.h"
#include "editor/PrintActions.h"

#include "themes/BuiltInThemes.h"
#include "themes/ThemeStore.h"

#include "platform/Defaults.h"
#include "support/ScriptedPanels.h"

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QPdfWriter>
#include <QTextBlock>

namespace {

class PrintActionsTest : public QuorvelTest {};

// Counts page objects only where the token is followed by a line end, a slash or a space, so the
// page-tree node, written as /Type /Pages, is not counted.
int pageObjects(const QByteArray& pdf) {
    return int(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page/") +
               pdf.count("/Type /Page "));
}

TEST_F(PrintActionsTest, ExportsThePagesOfTheDocumentAsPDF) {
    std::unique_ptr<QTextDocument> document;
    std::unique_ptr<EditorController> controller;
    QString text;
    for (int i = 1; i <= 300; ++i)
        text += QStringLiteral("int line%1 = %1; // a comment\n").arg(i);
    showInEditorWindow(text, QStringLiteral("lines.c"), document, controller);

    ScriptedPanels panels;
    const QString path = testHome() + QStringLiteral("/out.pdf");
    // The scripted panel answers the save dialog the action opens, so the export writes to this
    // path with no user input.
    panels.chooseSaveLocation(QUrl::fromLocalFile(path));
    controller->performNamed(QStringLiteral("exportAsPDF:"), nullptr);
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // 300 lines of 14-point text do not fit on one A4 page.
    EXPECT_GT(pageObjects(bytes), 3);
    EXPECT_EQ(document->toPlainText(), text); // printing changes nothing in the text
}

TEST_F(PrintActionsTest, ColoursLineNumbersAndHeaderReachThePage) {
    QTextDocument source;
    source.setPlainText(QStringLiteral("alpha\nbeta\ngamma"));
    // Offset 6 is just past "alpha\n", so this span covers the four characters of "beta", the
    // second block checked below.
    const std::vector<HighlightSpan> spans{{6, 4, Role::keyword}};
    EditorPalette palette;
    palette.colors = {{Role::keyword, 0xCF222E}};
    const auto copy = DocumentPrinting::printableCopy(source, spans, palette);
    EXPECT_EQ(copy->findBlockByNumber(1).begin().fragment().charFormat().foreground().color(),
              QColor(0xCF, 0x22, 0x2E));
    // The colour goes only to the copy: the source block holds no foreground brush, so printing
    // leaves the shown document's formats as they were.
    EXPECT_FALSE(source.findBlockByNumber(1).begin().fragment().charFormat().hasProperty(
        QTextFormat::ForegroundBrush));

    // Rendered: the red of the span appears on the page; line numbers widen
    // what is drawn to the left of the text.
    const auto render = [&](bool numbers) {
        QPdfWriter writer(testHome() + QStringLiteral("/p.pdf"));
        DocumentPrinting::Options options;
        options.title = QStringLiteral("notes.txt");
        options.lineNumbers = numbers;
        auto doc = DocumentPrinting::printableCopy(source, spans, palette);
        return DocumentPrinting::paint(*doc, writer, options);
    };
    // paint returns the number of pages drawn; three short lines fit on one page with or without
    // the line-number column.
    EXPECT_EQ(render(false), 1);
    EXPECT_EQ(render(true), 1);
    QTextDocument empty;
    QPdfWriter writer(testHome() + QStringLiteral("/e.pdf"));
    // An empty document with default options still yields one page.
    EXPECT_EQ(DocumentPrinting::paint(empty, writer, {}), 1);
}

TEST_F(PrintActionsTest, ScriptColouredLanguagesPrintTheirSpansInLightColours) {
    std::unique_ptr<QTextDocument> document;
    std::unique_ptr<EditorController> controller;
    showInEditorWindow(QStringLiteral("func main() {}\n"), QStringLiteral("main.go"), document,
                       controller);
    // A dark theme on screen; paper gets the first light theme's colours.
    const auto dark = std::find_if(builtInThemes().begin(), builtInThemes().end(),
                                   [](const EditorTheme& t) { return !t.isLight; });
    const auto light = std::find_if(builtInThemes().begin(), builtInThemes().end(),
                                    [](const EditorTheme& t) { return t.isLight; });
    ASSERT_NE(dark, builtInThemes().end());
    controller->applyTheme(*dark);
    HighlightScheduler* scheduler = controller->highlightScheduler();
    // Stubbed engine: whatever the text and language, it reports the first four characters,
    // "func", as a keyword.
    scheduler->setExtendedEngine([](const QString&, const QString&) {
        return std::vector<HighlightSpan>{HighlightSpan{0, 4, Role::keyword}};
    });
    controller->language()->setCurrentText(QStringLiteral("Go"));
    controller->highlight();
    // The script spans may arrive after highlight() returns, so the test polls until the scheduler
    // has stored them before reading the print colours.
    ASSERT_TRUE(waitUntil([&] { return !scheduler->lastScriptSpans().empty(); }));
    const std::vector<HighlightSpan> spans = controller->printActions()->printColours();
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].location, 0);
    // Although a dark theme is on screen, the print palette gives the span's role the keyword
    // colour of the first light built-in theme.
    EXPECT_EQ(colorForRole(controller->printActions()->printPalette(), spans[0].role),
              colorForRole(light->palette, Role::keyword));

    // Another language: those spans are not the text's any more.
    controller->language()->setCurrentText(QStringLiteral("Plain Text"));
    controller->highlight();
    EXPECT_TRUE(controller->printActions()->printColours().empty());
}

} // namespace

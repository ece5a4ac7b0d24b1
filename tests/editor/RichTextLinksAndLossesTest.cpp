// An RTF document in the editor window: Ctrl+click on a link opens its
// address, and a bar above the text names what saving as RTF would lose.

#include "support/TestEnvironment.h"

#include "documents/DocumentReading.h"
#include "documents/DocumentTypes.h"
#include "editor/EditorController.h"
#include "editor/EditorTextView.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// Receives the URLs QDesktopServices would open.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl& url) { urls.append(url); }
};

class RichTextLinksAndLossesTest : public QuorvelTest {
protected:
    void open(const QByteArray& rtf) {
        auto fields = readDocument(rtf, DocumentTypes::RichText, DocumentOpeningMode(), document_);
        ASSERT_TRUE(fields.ok());
        fields_ = fields.value();
        controller_ = std::make_unique<EditorController>(&document_, QStringLiteral("Links"));
        controller_->showRichTextLosses(fields_.richTextLosses);
        controller_->window()->resize(900, 600);
        controller_->window()->show();
        QApplication::setActiveWindow(controller_->window());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller_->window()));
    }
    // The middle of the character at `position` in the text view's viewport.
    QPoint pointAt(int position) {
        QTextCursor cursor(&document_);
        cursor.setPosition(position);
        return controller_->textView()->cursorRect(cursor).center() + QPoint(3, 0);
    }

    QTextDocument document_;
    DocumentFields fields_;
    std::unique_ptr<EditorController> controller_;
};

TEST_F(RichTextLinksAndLossesTest, CtrlClickFollowsALinkAndAPlainClickEdits) {
    open("{\\rtf1\\ansi Go to {\\field{\\*\\fldinst{HYPERLINK \"https://example.org/x\"}}"
         "{\\fldrslt the example}} page.}");
    OpenedUrls opened;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &opened, "open");
    QWidget* viewport = controller_->textView()->viewport();

    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, pointAt(8));
    EXPECT_TRUE(opened.urls.isEmpty());
    EXPECT_EQ(controller_->textView()->textCursor().position(), 8);

    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, pointAt(8));
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl(QStringLiteral("https://example.org/x"))});

    // Outside the link Ctrl+click only places the cursor.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, pointAt(2));
    EXPECT_EQ(opened.urls.size(), 1);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

TEST_F(RichTextLinksAndLossesTest, ABarNamesWhatSavingAsRtfWouldLose) {
    open("{\\rtf1{\\header Top}{\\footnote Note}Body {\\v hidden} text.\\par}");
    QLabel* notice = controller_->richTextLossNotice();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(),
              QStringLiteral("Saving as RTF will lose what this editor cannot keep: headers and "
                             "footers, footnotes, hidden text."));
    // Above the text.
    EXPECT_LT(notice->mapTo(controller_->window(), QPoint(0, 0)).y(),
              controller_->textView()->mapTo(controller_->window(), QPoint(0, 0)).y());
    // Reading a file without losses (Revert to Saved) hides it.
    controller_->showRichTextLosses({});
    EXPECT_FALSE(notice->isVisible());
}

TEST_F(RichTextLinksAndLossesTest, NoBarForAFileThatIsKeptWhole) {
    open("{\\rtf1 Plain {\\b bold} text.\\par}");
    EXPECT_TRUE(fields_.richTextLosses.isEmpty());
    EXPECT_EQ(controller_->richTextLossNotice(), nullptr);
}

} // namespace

#include "RichTextLinksAndLossesTest.moc"

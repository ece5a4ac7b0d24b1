/*
 * Tests that file, folder and record names that look like HTML show literally wherever the app
 * displays them. The places checked are alert messages and explanations, the recovery question,
 * tab tooltips, recent-file tooltips, project sidebar tooltips and the run console status. Each
 * case produces the texts as a user would see them, using the helpers below, which read text as
 * markup the way a label does. A case passes if any of those texts contains the name unchanged.
 * Between cases, and in TearDown, the delegate, tab frames and recovery records are removed so
 * each case starts fresh.
 */
#include "support/TestEnvironment.h"

#include "app/AppDelegate.h"
#include "app/RecentDocumentsMenu.h"
#include "app/RecoveryStore.h"
#include "documents/DocumentTypes.h"
#include "documents/QuorvelDocumentController.h"
#include "platform/Alerts.h"
#include "platform/Defaults.h"
#include "platform/RecentFiles.h"
#include "platform/TabFrame.h"
#include "projects/ProjectOutlineView.h"
#include "projects/ProjectSidebar.h"
#include "projects/ProjectTreeModel.h"
#include "projects/ProjectWorkspace.h"
#include "runner/RunConsole.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTextDocument>

#include <functional>
#include <memory>

namespace {

// A name that shows a heading, an image and a link where it is taken for
// markup. A file's name cannot hold "/", so a file's stops before "</a>".
const QString RecordName = QStringLiteral("<h1>BIG<img src=x><a href=x>link</a>");
// The same name cut before "</a>", so it can serve as a file and folder name.
const QString FileName = QStringLiteral("<h1>BIG<img src=x><a href=x>link");

// What a label or tooltip shows of `text`: as it is when shown as plain text,
// else what is left of it once read as markup.
QString shown(const QString& text, Qt::TextFormat format) {
    // AutoText is treated the way Qt labels decide it, with Qt::mightBeRichText. RecordName begins
    // with "<h1>", so it counts as rich text. Parsing it as HTML drops the tags, and the result no
    // longer contains the literal name.
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text)))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

QString shownBy(const QLabel* label) {
    return label ? shown(label->text(), label->textFormat()) : QString();
}

// The text of the message boxes open now, as shown; each is then answered
// with its last button.
QStringList answerMessageBoxes() {
    QStringList texts;
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box || !box->isVisible())
            continue;
        for (const QLabel* label : box->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                texts.append(shownBy(label));
        // Closes the box; which result the last button gives is not checked.
        box->buttons().last()->click();
    }
    return texts;
}

class MarkupInNamesTest : public QuorvelTest {
protected:
    void TearDown() override {
        delegate.reset();
        for (TabFrame* frame : TabFrame::tabFrames())
            delete frame;
        settle();
        QDir(RecoveryStore::folder()).removeRecursively();
        ProjectWorkspace::resetShared();
        QuorvelTest::TearDown();
    }
    // Runs pending events first, then flushes deferred deletes, so widgets released during a step
    // are really gone.
    static void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    AppDelegate& launch(const QStringList& files = {}) {
        // Replacing the pointer destroys any earlier delegate before the new one launches.
        delegate = std::make_unique<AppDelegate>();
        delegate->applicationDidFinishLaunching(files);
        settle();
        return *delegate;
    }
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(MarkupInNamesTest, NamesShowAsTheyAreInAlertsLabelsAndTooltips) {
    // No scripted alerts: the real ones are shown (without waiting) and read.
    const QString folder = testHome() + u'/' + FileName;
    const QString file = writeFile(FileName + u'/' + FileName, "text\n");
    ASSERT_FALSE(file.isEmpty());
    // The project file lives under the data folder named by XDG_DATA_HOME, where the project
    // sidebar lists its entries. It is written through a path relative to the test home.
    const QString projectFile =
        qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Quorvel+/Projects/") + FileName;
    ASSERT_FALSE(writeFile(QDir(testHome()).relativeFilePath(projectFile), "text\n").isEmpty());

    struct Case {
        const char* what;
        QString name; // what must be seen, literally
        std::function<QStringList()> show;
    };
    // Each case returns every text it can find at one display point. The expected name is the raw
    // record name, the file's full path, or just the file name, depending on what that place
    // shows.
    const Case cases[] = {
        {"an alert's message", RecordName,
         [&] {
             QWidget window;
             window.show();
             AlertRequest request;
             request.messageText =
                 QStringLiteral("The file \u201C%1\u201D couldn\u2019t be saved.").arg(RecordName);
             request.informativeText = QStringLiteral("Choose another name.");
             request.window = &window;
             // Real dialog alerts, with the answer callback ignored. The box is read and answered
             // right away rather than waited on.
             DialogAlerts().runAlert(request, [](int) {});
             return answerMessageBoxes();
         }},
        {"an alert's explanation", RecordName,
         [&] {
             QWidget window;
             window.show();
             AlertRequest request;
             request.messageText = QStringLiteral("The file couldn\u2019t be saved.");
             request.informativeText =
                 QStringLiteral("%1 is open in another window.").arg(RecordName);
             request.window = &window;
             DialogAlerts().runAlert(request, [](int) {});
             return answerMessageBoxes();
         }},
        {"the question about a recovery record", RecordName,
         [&] {
             RecoveryRecord record;
             record.id = QStringLiteral("0b7e-11");
             record.fileType = DocumentTypes::PlainText;
             record.displayName = RecordName;
             record.saved = QDateTime::currentDateTimeUtc();
             record.contents = "kept\n";
             // A stored recovery record makes the next launch ask about it, so the question shows
             // the record's display name.
             EXPECT_TRUE(RecoveryStore::write(record));
             launch();
             EXPECT_TRUE(waitUntil([] {
                 for (QWidget* widget : QApplication::allWidgets())
                     if (qobject_cast<QMessageBox*>(widget) && widget->isVisible())
                         return true;
                 return false;
             }));
             return answerMessageBoxes();
         }},
        {"the tab of a file", file,
         [&] {
             launch({file});
             QStringList tips;
             for (TabFrame* frame : TabFrame::tabFrames())
                 for (int i = 0; i < frame->tabBar()->count(); ++i)
                     tips.append(shown(frame->tabBar()->tabToolTip(i), Qt::AutoText));
             return tips;
         }},
        {"a recent file in the menu", file,
         [&] {
             AppDelegate& app = launch();
             RecentFiles::noteOpened(Defaults::standard(), file, QStringLiteral("text/plain"));
             QMenu menu(QStringLiteral("File"));
             RecentDocumentsMenu recent(&menu, app.documents());
             recent.rebuild();
             QStringList tips;
             for (QAction* action : recent.menu()->actions())
                 tips.append(shown(action->toolTip(), Qt::AutoText));
             return tips;
         }},
        {"a file in the project sidebar", projectFile,
         [&] {
             ProjectWorkspace::resetShared();
             ProjectSidebar sidebar;
             (void)sidebar.outline()->numberOfRows();
             const Entry* entry = sidebar.entryForURL(QUrl::fromLocalFile(projectFile));
             EXPECT_TRUE(entry);
             return QStringList{shown(
                 sidebar.outline()->treeModel()->indexOf(entry).data(Qt::ToolTipRole).toString(),
                 Qt::AutoText)};
         }},
        {"the run console's state", FileName,
         [&] {
             RunConsole console;
             // The status is read right after starting, and the test then waits for the process to
             // end so the console is not destroyed while still running.
             EXPECT_FALSE(console.runCommand(QStringLiteral("true"), file, folder));
             const QString state = shownBy(console.status());
             EXPECT_TRUE(waitUntil([&] { return !console.isRunning(); }));
             return QStringList{state};
         }},
    };
    // Each case runs under its own trace name, and is then cleaned up the way TearDown does. The
    // stored recovery record must go, or every later launch would ask about it again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList texts = c.show();
        // Passes if any one shown text holds the name literally. On failure, all the texts are
        // printed joined by " | ".
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const QString& text) {
            return text.contains(c.name);
        })) << texts.join(u" | ").toStdString();
        delegate.reset();
        for (TabFrame* frame : TabFrame::tabFrames())
            delete frame;
        settle();
        QDir(RecoveryStore::folder()).removeRecursively();
    }
}

} // namespace

/*
 * Exercises how opened documents are shown as tabs of frame windows, and how the document
 * controller and responder chain act on those tabs. Each test opens files through the fixture's
 * open helper, and every new page joins the frame holding the key window. The tests then
 * rearrange, drag, close or send commands, and check the frame's window order, selection, titles
 * and which documents survive. tabTitles and pagesOf turn a tab bar and a list of documents into
 * lists that compare directly with frame->windows(). Interactive tests show the frame and wait for
 * exposure or focus before sending synthetic mouse events. Later tests cover opening many files in
 * batches and the close-button policy.
 */
#include "DocumentTestSupport.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSignalSpy>
#include <QStyle>
#include <QTabBar>
#include <QTest>
#include <QTimer>

namespace {

class DocumentWindowsTest : public DocumentFixture {
protected:
    // Reads the texts straight from the tab bar, so they include the edited marker and any folder
    // suffix the frame adds.
    QStringList tabTitles(TabFrame* frame) {
        QStringList out;
        for (int i = 0; i < frame->tabBar()->count(); ++i)
            out.append(frame->tabBar()->tabText(i));
        return out;
    }
    // Maps documents to their windows in the order given, which is the order frame->windows()
    // reports.
    QList<QWidget*> pagesOf(std::initializer_list<NoteDocument*> documents) {
        QList<QWidget*> out;
        for (NoteDocument* document : documents)
            out.append(document->window());
        return out;
    }
};

TEST_F(DocumentWindowsTest, NewDocumentsJoinTheKeyFrameAsTabs) {
    NoteDocument* a = open(writeFile(QStringLiteral("a.txt"), "a"));
    NoteDocument* b = open(writeFile(QStringLiteral("b.txt"), "b"));
    NoteDocument* c = open(writeFile(QStringLiteral("c.txt"), "c"));
    ASSERT_TRUE(a && b && c);
    // Three opens produce a single frame, because each later page joins the frame that holds the
    // key window.
    ASSERT_EQ(TabFrame::tabFrames().size(), 1);
    TabFrame* frame = TabFrame::tabFrames().first();
    EXPECT_EQ(frame->windows(), pagesOf({a, b, c}));
    // The page opened last becomes the selected tab, the key window and the current document.
    EXPECT_EQ(frame->selectedWindow(), c->window());
    EXPECT_EQ(TabFrame::keyWindow(), c->window());
    EXPECT_EQ(controller->currentDocument(), c);
    EXPECT_EQ(tabTitles(frame), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt"),
                                             QStringLiteral("c.txt")}));
    // The title carries Qt's "[*]" placeholder, which Qt shows as an asterisk only while
    // isWindowModified is true.
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("c.txt[*]"));
    EXPECT_FALSE(frame->isWindowModified());
    EXPECT_EQ(frame->property("tabbingIdentifier").toString(), QStringLiteral("QuorvelEditor"));

    // The title follows the selected tab and its edited state.
    b->edit(QStringLiteral("changed"));
    // Editing an unselected tab puts the bullet only on that tab's text. The frame's modified flag
    // follows the selected tab, so it stays false until b is selected.
    EXPECT_EQ(tabTitles(frame)[1], QStringLiteral("\u25CF b.txt"));
    EXPECT_FALSE(frame->isWindowModified());
    frame->setSelectedWindow(b->window());
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("b.txt[*]"));
    EXPECT_TRUE(frame->isWindowModified());
    // The frame's file path follows the selected document's file.
    EXPECT_EQ(frame->windowFilePath(), testHome() + QStringLiteral("/b.txt"));
    // Saving clears both the frame's modified flag and the tab's bullet.
    b->saveDocument();
    EXPECT_FALSE(frame->isWindowModified());
    EXPECT_EQ(tabTitles(frame)[1], QStringLiteral("b.txt"));

    // A name holding the placeholder's characters is shown as it is.
    NoteDocument* odd = open(writeFile(QStringLiteral("odd[*]name.txt"), "odd"));
    ASSERT_TRUE(odd);
    EXPECT_EQ(tabTitles(frame).last(), QStringLiteral("odd[*]name.txt"));
    odd->edit(QStringLiteral("odder"));
    EXPECT_EQ(tabTitles(frame).last(), QStringLiteral("\u25CF odd[*]name.txt"));

    // A new untitled document joins as the last tab.
    Error error;
    // Passing true displays the document, which adds it as the last tab and selects it; the frame
    // title then follows it.
    Document* untitled = controller->openUntitledDocumentAndDisplay(true, &error);
    ASSERT_TRUE(untitled);
    EXPECT_EQ(frame->windows().last(), untitled->windowForSheet());
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Untitled[*]"));
}

TEST_F(DocumentWindowsTest, TabsMoveToNewWindowsAndMergeBack) {
    NoteDocument* a = open(writeFile(QStringLiteral("a.txt"), "a"));
    NoteDocument* b = open(writeFile(QStringLiteral("b.txt"), "b"));
    NoteDocument* c = open(writeFile(QStringLiteral("c.txt"), "c"));
    TabFrame* first = TabFrame::frameOf(a->window());
    ASSERT_TRUE(first);

    // Reordering by the tab bar is the frame's order.
    QSignalSpy changed(first, &TabFrame::windowsChanged);
    // moveTab(0, 2) moves a from first to last, so [a, b, c] becomes [b, c, a], and the frame
    // emits windowsChanged exactly once.
    first->tabBar()->moveTab(0, 2);
    EXPECT_EQ(first->windows(), pagesOf({b, c, a}));
    EXPECT_EQ(changed.size(), 1);

    // Taking c out leaves [b, a] in the first frame and creates a second frame that becomes key.
    TabFrame* second = first->moveTabToNewWindow(c->window());
    ASSERT_NE(second, first);
    EXPECT_EQ(first->windows(), pagesOf({b, a}));
    EXPECT_EQ(second->windows(), pagesOf({c}));
    EXPECT_EQ(TabFrame::keyWindow(), c->window());
    EXPECT_EQ(second->windowTitle(), QStringLiteral("c.txt[*]"));
    EXPECT_EQ(TabFrame::tabFrames().size(), 2);
    // A frame's only tab stays where it is.
    EXPECT_EQ(second->moveTabToNewWindow(c->window()), second);

    // The next document joins the key frame, which is now the new one.
    NoteDocument* d = open(writeFile(QStringLiteral("d.txt"), "d"));
    // d lands in second rather than first, because second now holds the key window.
    EXPECT_EQ(second->windows(), pagesOf({c, d}));

    // A page added after another lands right behind it.
    first->addTabbedWindow(d->window(), b->window());
    // addTabbedWindow(d, b) takes d out of second and inserts it right after b: first goes from
    // [b, a] to [b, d, a], and second is back to [c].
    EXPECT_EQ(first->windows(), pagesOf({b, d, a}));
    EXPECT_EQ(second->windows(), pagesOf({c}));

    // Merging appends the other frame's tabs to this one. settle lets the emptied frame be deleted
    // before the frame count is checked, and d stays the key window through the merge.
    first->mergeAllWindows();
    settle();
    ASSERT_EQ(TabFrame::tabFrames().size(), 1);
    EXPECT_EQ(first->windows(), pagesOf({b, d, a, c}));
    EXPECT_EQ(TabFrame::keyWindow(), d->window());
}

TEST_F(DocumentWindowsTest, DraggingATabOutOfTheBarMakesANewWindow) {
    NoteDocument* a = open(writeFile(QStringLiteral("a.txt"), "a"));
    NoteDocument* b = open(writeFile(QStringLiteral("b.txt"), "b"));
    NoteDocument* c = open(writeFile(QStringLiteral("c.txt"), "c"));
    TabFrame* frame = TabFrame::frameOf(a->window());
    ASSERT_TRUE(frame);
    // Dragging needs a shown, exposed frame so the tab bar has geometry and receives mouse events.
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    QTabBar* bar = frame->tabBar();
    ASSERT_TRUE(bar->isVisible());
    // The press is at the centre of a's tab, and the release is 300 pixels straight down, well
    // away from the bar, which tears the tab off.
    const QPoint start = bar->tabRect(0).center();
    QTest::mousePress(bar, Qt::LeftButton, {}, start);
    QTest::mouseMove(bar, start + QPoint(0, 150));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, start + QPoint(0, 300));
    // Tearing off completes asynchronously, so the test polls until the second frame exists.
    ASSERT_TRUE(waitUntil([] { return TabFrame::tabFrames().size() == 2; }));
    EXPECT_EQ(frame->windows(), pagesOf({b, c}));
    TabFrame* torn = TabFrame::frameOf(a->window());
    ASSERT_TRUE(torn);
    EXPECT_NE(torn, frame);

    // A middle click closes a tab.
    QPointer<NoteDocument> closing(b);
    // After the tear-off, tab 0 of the original frame is b. Since b is unedited, the middle click
    // closes it without any alert.
    QTest::mouseClick(frame->tabBar(), Qt::MiddleButton, {}, frame->tabBar()->tabRect(0).center());
    // The guarded pointer becomes null once b is destroyed.
    ASSERT_TRUE(waitUntil([&] { return !closing; }));
    EXPECT_TRUE(alerts->shown().isEmpty());
    EXPECT_EQ(frame->windows(), pagesOf({c}));

    // A release on the bar itself only selects.
    QTest::mouseClick(frame->tabBar(), Qt::LeftButton, {}, frame->tabBar()->tabRect(0).center());
    // Press and release land at the same point on the bar, so no new frame may appear.
    settle();
    EXPECT_EQ(TabFrame::tabFrames().size(), 2);
}

TEST_F(DocumentWindowsTest, ClosingAFrameAsksAboutEachEditedTabAndStopsAtCancel) {
    NoteDocument* a = open(writeFile(QStringLiteral("a.txt"), "a"));
    NoteDocument* b = open(writeFile(QStringLiteral("b.txt"), "b"));
    NoteDocument* c = open(writeFile(QStringLiteral("c.txt"), "c"));
    QPointer<NoteDocument> pa(a), pb(b), pc(c);
    QPointer<TabFrame> frame = TabFrame::frameOf(a->window());
    a->edit(QStringLiteral("a edited"));
    c->edit(QStringLiteral("c edited"));

    // Answers are consumed in the order questions are asked: a gets Don't Save, and c gets Cancel.
    // b is unedited, so it is closed without a question.
    alerts->answer(QStringLiteral("Don't Save"));
    alerts->answer(QStringLiteral("Cancel"));
    // close returns false because the Cancel stops the frame from closing, although the tabs
    // handled before c are already gone.
    EXPECT_FALSE(frame->close());
    settle();
    ASSERT_TRUE(frame);
    EXPECT_FALSE(pa);
    EXPECT_FALSE(pb);
    ASSERT_TRUE(pc);
    EXPECT_EQ(frame->windows(), pagesOf({c}));
    EXPECT_EQ(c->text, QStringLiteral("c edited"));
    // Exactly two questions were asked, for a and c; b's absence shows that unedited tabs are not
    // asked about.
    ASSERT_EQ(alerts->shown().size(), 2);
    EXPECT_TRUE(alerts->shown()[1].messageText.contains(QStringLiteral("c.txt")));
    // The tab asked about was brought forward.
    EXPECT_EQ(alerts->shown()[1].window, c->window());

    // The tab's close button asks the same question.
    alerts->answer(QStringLiteral("Cancel"));
    // Emitting tabCloseRequested directly takes the same path as the tab's close button without
    // needing a visible bar.
    Q_EMIT frame->tabBar()->tabCloseRequested(0);
    settle();
    EXPECT_TRUE(pc);
    alerts->answer(QStringLiteral("Don't Save"));
    Q_EMIT frame->tabBar()->tabCloseRequested(0);
    settle();
    EXPECT_FALSE(pc);
    // Closing the last tab deletes the frame itself.
    EXPECT_FALSE(frame);
    EXPECT_TRUE(TabFrame::tabFrames().isEmpty());
}

TEST_F(DocumentWindowsTest, DocumentCommandsReachTheFocusedPage) {
    NoteDocument* a = open(writeFile(QStringLiteral("a.txt"), "a"));
    NoteDocument* b = open(writeFile(QStringLiteral("b.txt"), "b"));
    TabFrame* frame = TabFrame::frameOf(a->window());
    frame->show();
    // Commands follow keyboard focus, so the frame must be active and a's page focused before
    // anything is sent.
    QApplication::setActiveWindow(frame);
    TabFrame::bringToFrontAndKey(a->window());
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == a->page; }));
    a->edit(QStringLiteral("saved by command"));
    // revertDocumentToSaved is available only while the document has unsaved changes, and it turns
    // unavailable once saveDocument has written the file.
    EXPECT_TRUE(ResponderChain::canPerform(QStringLiteral("revertDocumentToSaved:")));
    EXPECT_TRUE(ResponderChain::send(QStringLiteral("saveDocument:")));
    EXPECT_EQ(contentsOf(testHome() + QStringLiteral("/a.txt")), QByteArray("saved by command"));
    EXPECT_FALSE(ResponderChain::canPerform(QStringLiteral("revertDocumentToSaved:")));

    // With the focus on the tab bar the frame passes the command to its page.
    frame->tabBar()->setFocusPolicy(Qt::StrongFocus);
    // With focus on the bar instead of a page, a sent command has to pass through the frame to its
    // selected page.
    frame->tabBar()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == frame->tabBar(); }));
    frame->setSelectedWindow(b->window());
    // Selecting b can move focus into b's page, so the bar is focused again before sending.
    frame->tabBar()->setFocus();
    b->edit(QStringLiteral("b by command"));
    EXPECT_TRUE(ResponderChain::send(QStringLiteral("saveDocument:")));
    EXPECT_EQ(contentsOf(testHome() + QStringLiteral("/b.txt")), QByteArray("b by command"));
    // selectPreviousTab moves the selection from b at index 1 to a at index 0.
    EXPECT_TRUE(ResponderChain::send(QStringLiteral("selectPreviousTab:")));
    EXPECT_EQ(frame->selectedWindow(), a->window());

    QPointer<NoteDocument> pa(a);
    TabFrame::bringToFrontAndKey(a->window());
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == a->page; }));
    // a was saved earlier, so performClose closes it without asking.
    EXPECT_TRUE(ResponderChain::send(QStringLiteral("performClose:")));
    settle();
    EXPECT_FALSE(pa);
    EXPECT_EQ(frame->windows(), pagesOf({b}));
}

TEST_F(DocumentWindowsTest, DocumentCommandsReachAWindowWithCommandsOfItsOwn) {
    // The flag is read only while open builds window controllers, so it is cleared right after to
    // keep later opens ordinary.
    NoteDocument::pagesHaveOwnCommands = true;
    NoteDocument* a = open(writeFile(QStringLiteral("own.txt"), "own"));
    NoteDocument::pagesHaveOwnCommands = false;
    ASSERT_TRUE(a);
    TabFrame* frame = TabFrame::frameOf(a->window());
    frame->show();
    QApplication::setActiveWindow(frame);
    TabFrame::bringToFrontAndKey(a->window());
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == a->page; }));
    // Bold is answered by the window controller itself.
    EXPECT_TRUE(ResponderChain::send(QStringLiteral("bold")));
    a->edit(QStringLiteral("saved anyway"));
    EXPECT_TRUE(ResponderChain::canPerform(QStringLiteral("revertDocumentToSaved:")));
    // saveDocument is not among the controller's own commands, yet it still reaches the document
    // behind it.
    EXPECT_TRUE(ResponderChain::send(QStringLiteral("saveDocument:")));
    EXPECT_EQ(contentsOf(testHome() + QStringLiteral("/own.txt")), QByteArray("saved anyway"));
    EXPECT_FALSE(ResponderChain::canPerform(QStringLiteral("revertDocumentToSaved:")));
    QPointer<NoteDocument> alive(a);
    EXPECT_TRUE(ResponderChain::send(QStringLiteral("performClose:")));
    settle();
    EXPECT_FALSE(alive);
}

TEST_F(DocumentWindowsTest, ClosingAFrameOfSavedDocumentsClosesItAtOnce) {
    NoteDocument* a = open(writeFile(QStringLiteral("a.txt"), "a"));
    NoteDocument* b = open(writeFile(QStringLiteral("b.txt"), "b"));
    QPointer<NoteDocument> pa(a), pb(b);
    QPointer<TabFrame> frame = TabFrame::frameOf(a->window());
    frame->show();
    // With nothing edited, close succeeds at once and shows no alert; settle lets the documents
    // and the frame be deleted.
    EXPECT_TRUE(frame->close());
    settle();
    EXPECT_FALSE(pa);
    EXPECT_FALSE(pb);
    EXPECT_FALSE(frame);
    EXPECT_TRUE(controller->documents().isEmpty());
    EXPECT_TRUE(alerts->shown().isEmpty());
}

TEST_F(DocumentWindowsTest, ATabDroppedOnAnotherFrameJoinsIt) {
    NoteDocument* a = open(writeFile(QStringLiteral("a.txt"), "a"));
    NoteDocument* b = open(writeFile(QStringLiteral("b.txt"), "b"));
    TabFrame* left = TabFrame::frameOf(a->window());
    TabFrame* right = left->moveTabToNewWindow(b->window());
    // c opens into right, because the move made right the key frame.
    NoteDocument* c = open(writeFile(QStringLiteral("c.txt"), "c"));
    ASSERT_EQ(right->windows(), pagesOf({b, c}));
    // The frames sit side by side 100 pixels apart, so the centre of left is well off right's tab
    // bar.
    left->setGeometry(0, 0, 300, 200);
    right->setGeometry(400, 0, 300, 200);
    left->show();
    right->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(right));
    QTabBar* bar = right->tabBar();
    ASSERT_TRUE(bar->isVisible());
    // Drag c sideways onto the left frame, level with the bars.
    const QPoint start = bar->tabRect(1).center();
    // Left's point (150, 100) is converted into the bar's coordinates, so the synthetic move and
    // release land over the left frame.
    const QPoint target = bar->mapFromGlobal(left->mapToGlobal(QPoint(150, 100)));
    QTest::mousePress(bar, Qt::LeftButton, {}, start);
    QTest::mouseMove(bar, target);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, target);
    // The dropped tab is appended after a and becomes key. Right keeps b, so both frames survive.
    ASSERT_TRUE(waitUntil([&] { return TabFrame::frameOf(c->window()) == left; }));
    EXPECT_EQ(left->windows(), pagesOf({a, c}));
    EXPECT_EQ(right->windows(), pagesOf({b}));
    EXPECT_EQ(TabFrame::keyWindow(), c->window());
    EXPECT_EQ(TabFrame::tabFrames().size(), 2);
}

TEST_F(DocumentWindowsTest, TabsOfFilesWithOneNameShowEnoughOfTheirFolders) {
    NoteDocument* a = open(writeFile(QStringLiteral("one/hello.py"), "a"));
    NoteDocument* other = open(writeFile(QStringLiteral("one/other.py"), "o"));
    NoteDocument* b = open(writeFile(QStringLiteral("two/hello.py"), "b"));
    ASSERT_TRUE(a && other && b);
    TabFrame* frame = TabFrame::frameOf(a->window());
    const QString dash = QStringLiteral(" \u2014 ");
    // Only names shared by more than one open file get a folder after the em dash: the two
    // hello.py files show their parent folders, while other.py shows alone.
    EXPECT_EQ(tabTitles(frame),
              (QStringList{"hello.py" + dash + "one", "other.py", "hello.py" + dash + "two"}));
    // The whole path in the tooltip.
    EXPECT_EQ(frame->tabBar()->tabToolTip(2), testHome() + QStringLiteral("/two/hello.py"));
    // The edited mark comes first.
    b->edit(QStringLiteral("b2"));
    EXPECT_EQ(tabTitles(frame)[2], "\u25CF hello.py" + dash + "two");
    b->saveDocument();

    // A third whose folder has the same name: those two look one folder further up.
    NoteDocument* c = open(writeFile(QStringLiteral("deeper/one/hello.py"), "c"));
    ASSERT_TRUE(c);
    // home is the last component of the test home folder, which is the folder above one/hello.py.
    const QString home = QFileInfo(testHome()).fileName();
    // one/hello.py and deeper/one/hello.py both end in folder "one", so those two show two levels.
    // two/hello.py still differs at one level.
    EXPECT_EQ(tabTitles(frame),
              (QStringList{"hello.py" + dash + home + "/one", "other.py", "hello.py" + dash + "two",
                           "hello.py" + dash + "deeper/one"}));
    // In another window it still counts.
    TabFrame* second = frame->moveTabToNewWindow(c->window());
    // Disambiguation counts open files in every frame, not just the frame's own tabs.
    EXPECT_EQ(tabTitles(second), QStringList{"hello.py" + dash + "deeper/one"});
    EXPECT_EQ(tabTitles(frame)[0], "hello.py" + dash + home + "/one");
    // Closing it brings the others back to their parent folders.
    c->close();
    settle();
    EXPECT_EQ(tabTitles(frame),
              (QStringList{"hello.py" + dash + "one", "other.py", "hello.py" + dash + "two"}));

    // A rename: alone with its name, the folder goes.
    b->setFileURL(url(writeFile(QStringLiteral("two/renamed.py"), "b2")));
    EXPECT_EQ(tabTitles(frame), (QStringList{"hello.py", "other.py", "renamed.py"}));
    // A file moved into another folder under the same name changes no title but its folder.
    other->setFileURL(url(writeFile(QStringLiteral("three/hello.py"), "o")));
    EXPECT_EQ(tabTitles(frame),
              (QStringList{"hello.py" + dash + "one", "hello.py" + dash + "three", "renamed.py"}));
    other->setFileURL(url(writeFile(QStringLiteral("four/hello.py"), "o")));
    EXPECT_EQ(tabTitles(frame)[1], "hello.py" + dash + "four");
    EXPECT_EQ(frame->tabBar()->tabToolTip(1), testHome() + QStringLiteral("/four/hello.py"));
}

TEST_F(DocumentWindowsTest, ManyFilesFromOneRequestAreAskedAboutFirst) {
    QList<QUrl> open;
    for (int i = 0; i < 3; ++i)
        open.append(url(writeFile(QStringLiteral("open/%1.txt").arg(i), "o")));
    // Three files are opened first so the first row can mix already-open files with new ones.
    controller->openURLs(open);
    ASSERT_EQ(controller->documents().size(), 3);
    // newFiles counts only files not yet open. ManyFilesToOpen is the largest count that opens
    // without a question.
    const struct {
        const char* what;
        int newFiles;
        bool withOpenOnes;
        const char* answer; // empty: no question
        bool opens;
    } rows[] = {
        {"at the limit", DocumentController::ManyFilesToOpen, true, "", true},
        {"one more, cancelled", DocumentController::ManyFilesToOpen + 1, false, "Cancel", false},
        {"one more, all opened", DocumentController::ManyFilesToOpen + 1, false, "Open All", true},
    };
    int batch = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // In the first row the three open URLs ride along but do not count toward the limit. No
        // question appears even though ManyFilesToOpen + 3 URLs are passed.
        QList<QUrl> urls = row.withOpenOnes ? open : QList<QUrl>{};
        for (int i = 0; i < row.newFiles; ++i)
            urls.append(url(writeFile(QStringLiteral("many%1/%2.txt").arg(batch).arg(i), "m")));
        ++batch;
        const qsizetype before = controller->documents().size();
        const qsizetype asked = alerts->shown().size();
        if (*row.answer)
            alerts->answer(QString::fromLatin1(row.answer));
        bool done = false;
        QList<Document*> opened;
        controller->openURLs(urls, [&](QList<Document*> documents) {
            done = true;
            opened = documents;
        });
        // A long timeout, because each row may open many files.
        ASSERT_TRUE(waitUntil([&] { return done; }, 60000));
        // Only alerts shown during this row are examined.
        const QList<AlertRequest> shown = alerts->shown().mid(asked);
        if (*row.answer) {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_EQ(shown[0].messageText,
                      QStringLiteral("Open %1 files?").arg(QLocale().toString(row.newFiles)));
            EXPECT_EQ(shown[0].buttons, (QStringList{"Open All", "Cancel"}));
        } else {
            EXPECT_TRUE(shown.isEmpty());
        }
        EXPECT_EQ(controller->documents().size(), before + (row.opens ? row.newFiles : 0));
        // On success, opened also holds the already-open documents, so in the first row its size
        // is ManyFilesToOpen + 3.
        EXPECT_EQ(opened.size(), row.opens ? urls.size() : 0);
    }
}

TEST_F(DocumentWindowsTest, ManyFilesOpenInSlicesWithTheEventsThatCameMeanwhile) {
    // A slice length of zero ends each slice after the first at once, so events run between files;
    // the value is set to 40 again after the wait.
    DocumentController::setSliceMilliseconds(0);
    QList<QUrl> urls;
    for (int i = 0; i < 20; ++i)
        urls.append(url(writeFile(QStringLiteral("slices/%1.txt").arg(i), "s")));
    // One that cannot be read: its error, then the rest.
    const QString folder = testHome() + QStringLiteral("/slices/folder.txt");
    QDir().mkpath(folder);
    // A folder named like a text file is inserted at index 12. It cannot be read, which gives one
    // error alert while the other 20 still open.
    urls.insert(12, url(folder));
    int openWhenAnEventCame = -1;
    // The zero-delay timer fires on the first pass of the event loop; the count it records shows
    // how far opening had got by then.
    QTimer::singleShot(0, [&] { openWhenAnEventCame = int(controller->documents().size()); });
    bool done = false;
    QList<Document*> opened;
    controller->openURLs(urls, [&](QList<Document*> documents) {
        done = true;
        opened = documents;
    });
    // The first slice opens a few at once, the rest follow between events.
    EXPECT_EQ(controller->documents().size(), DocumentController::FirstSliceFiles);
    EXPECT_FALSE(done);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    DocumentController::setSliceMilliseconds(40);
    // The timer saw at least the first slice but not all 20, so the remaining files were opened
    // between events.
    EXPECT_GE(openWhenAnEventCame, DocumentController::FirstSliceFiles);
    EXPECT_LT(openWhenAnEventCame, 20);
    ASSERT_EQ(opened.size(), 20);
    EXPECT_EQ(alerts->shown().size(), 1);
    // In the order asked for, each a tab of the one frame, each found by its file.
    ASSERT_EQ(TabFrame::tabFrames().size(), 1);
    TabFrame* frame = TabFrame::tabFrames().first();
    // Removing the folder keeps urls aligned with opened, index for index.
    urls.removeAt(12);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(opened[i]->fileURL(), urls[i]);
        EXPECT_EQ(controller->documentForURL(urls[i]), opened[i]);
        EXPECT_EQ(frame->windows().value(i), opened[i]->windowForSheet());
    }
    EXPECT_EQ(TabFrame::keyWindow(), opened.last()->windowForSheet());
    EXPECT_EQ(tabTitles(frame).size(), 20);
}

TEST_F(DocumentWindowsTest, OnlyTheSelectedTabAndTheOneUnderThePointerCarryACloseButton) {
    QList<NoteDocument*> documents;
    // After 30 opens, the last one (index 29) is the selected tab.
    for (int i = 0; i < 30; ++i)
        documents.append(open(writeFile(QStringLiteral("buttons/%1.txt").arg(i), "b")));
    TabFrame* frame = TabFrame::frameOf(documents[0]->window());
    frame->resize(900, 400);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    QTabBar* bar = frame->tabBar();
    // The style decides on which side of a tab the close button sits.
    const auto side = QTabBar::ButtonPosition(
        bar->style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, bar));
    auto withButtons = [&] {
        QList<int> out;
        for (int i = 0; i < bar->count(); ++i)
            if (bar->tabButton(i, side))
                out.append(i);
        return out;
    };
    auto widths = [&] {
        QList<int> out;
        for (int i = 0; i < bar->count(); ++i)
            out.append(bar->tabRect(i).width());
        return out;
    };
    EXPECT_EQ(withButtons(), QList<int>{29});
    frame->setSelectedWindow(documents[2]->window());
    EXPECT_EQ(withButtons(), QList<int>{2});
    // Widths are recorded so the test can check that hovering resizes no tab.
    const QList<int> before = widths();
    // The pointer over the first tab gives it a button too; no tab changes width.
    QTest::mouseMove(bar, bar->tabRect(0).center());
    // Hover state updates asynchronously, so the test polls for up to two seconds.
    ASSERT_TRUE(waitUntil([&] { return withButtons() == QList<int>{0, 2}; }, 2000));
    EXPECT_EQ(widths(), before);
    // Its button closes it.
    QPointer<NoteDocument> first(documents[0]);
    auto* button = qobject_cast<QAbstractButton*>(bar->tabButton(0, side));
    ASSERT_TRUE(button);
    button->click();
    settle();
    EXPECT_FALSE(first);
    // 30 tabs minus the closed one leaves 29.
    EXPECT_EQ(frame->count(), 29);
}

} // namespace

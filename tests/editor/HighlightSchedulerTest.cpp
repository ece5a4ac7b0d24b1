// When an editor session re-colours its text and how the colours arrive:
// immediate and deferred passes, the language selection, the script
// highlighter's jobs and their staleness checks, and colours staying out of
// the document. Sessions here have no window: a bare text view shows them.

#include "support/TestEnvironment.h"

#include "SessionFixture.h"

#include "editor/EditorSession.h"
#include "editor/EditorTextView.h"
#include "editor/HighlightScheduler.h"
#include "editor/HighlightText.h"
#include "editor/TemporaryColors.h"

#include "documents/DocumentTypes.h"
#include "documents/QuorvelDocument.h"
#include "documents/QuorvelDocumentController.h"
#include "support/ScriptedAlerts.h"
#include "platform/SerialQueue.h"
#include "platform/WorkItem.h"
#include "syntax/LanguageCatalog.h"
#include "syntax/RegexHighlighter.h"
#include "syntax/SyntaxBridge.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <condition_variable>
#include <mutex>

namespace {

// Time for deferred passes, moved on by the test.
struct FakeClock {
    // The fake time in milliseconds. It starts at 0 and only advance moves it, so a deferred pass
    // runs only when a test calls advance.
    qint64 now = 0;
    // Delayed starts not yet run, as (due time, work item) pairs. They are kept unordered, and
    // advance picks the earliest each time round.
    std::vector<std::pair<qint64, std::shared_ptr<WorkItem>>> items;

    // Returns a DelayedStart that records the item as due at now + ms instead of starting a timer.
    // The lambda captures this, so the clock must outlive any scheduler it was given to; as a
    // fixture member it does.
    HighlightScheduler::DelayedStart start() {
        return [this](const std::shared_ptr<WorkItem>& item, int ms) {
            items.emplace_back(now + ms, item);
        };
    }
    // Runs every item due by now + ms, earliest first. Before each item runs, now is set to that
    // item's due time, so an item scheduled from inside perform is timed from that moment. The
    // loop rescans because perform may add items. Example: with one item due at 140 and now 0,
    // advance(139) runs nothing and leaves now at 139; advance(1) then reaches 140 and runs it.
    void advance(qint64 ms) {
        const qint64 until = now + ms;
        while (true) {
            auto due =
                std::min_element(items.begin(), items.end(),
                                 [](const auto& a, const auto& b) { return a.first < b.first; });
            // Stops when no items are left or the earliest is later than until. An item due
            // exactly at until still runs.
            if (due == items.end() || due->first > until)
                break;
            now = due->first;
            // Copies the pointer and erases the entry before perform. perform may push into items,
            // which would invalidate the due iterator, and the copy keeps the item alive while it
            // runs.
            auto item = due->second;
            items.erase(due);
            item->perform();
        }
        // now ends at until even when no item ran or the last item was due earlier.
        now = until;
    }
};

// A script highlighter that answers one span [0, 4) in a role that differs
// from the previous call's (four roles in turn), and that can hold each call
// until the test lets it finish.
class ScriptedEngine : public std::enable_shared_from_this<ScriptedEngine> {
public:
    // Role for a 0-based call index, cycling keyword, string, number, comment. For example, call 5
    // gives string. Tests compare colours through colorOfCall, which uses this.
    static Role roleOfCall(int call) {
        const Role roles[] = {Role::keyword, Role::string, Role::number, Role::comment};
        return roles[call % 4];
    }

    // Wraps run in an ExtendedEngine that holds a shared_ptr to this engine, so the engine lives
    // as long as the scheduler keeps the callable, even after the fixture drops its pointer.
    // shared_from_this requires the object to be owned by a shared_ptr, which make_shared in
    // useScriptedEngine provides.
    HighlightScheduler::ExtendedEngine engine() {
        auto self = shared_from_this();
        return [self](const QString& text, const QString& id) { return self->run(text, id); };
    }
    // From now on, each call blocks in run until release covers its index. Nothing turns holding
    // off again.
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    // Lets calls finish until `count` calls in all have finished.
    void release(int count) {
        std::lock_guard lock(mutex_);
        // released_ is a total, not an increment: run lets a call through when released_ > its
        // index. So release(1) frees call 0, and a later release(2) frees call 1.
        released_ = count;
        // Wakes every blocked call; each one rechecks the condition against its own index.
        changed_.notify_all();
    }
    // Counts calls that have started, including ones still blocked, because run records a call
    // before it waits.
    int calls() const {
        std::lock_guard lock(mutex_);
        return int(texts_.size());
    }
    // at() throws for a call not yet made, so tests first wait until calls() has reached the
    // count.
    QString textOfCall(int call) const {
        std::lock_guard lock(mutex_);
        return texts_.at(call);
    }
    QString idOfCall(int call) const {
        std::lock_guard lock(mutex_);
        return ids_.at(call);
    }

private:
    // Records the text and id under the lock before waiting, so the test can see a held call. wait
    // releases the mutex while blocked, which lets the test thread call release and the accessors.
    std::vector<HighlightSpan> run(const QString& text, const QString& id) {
        std::unique_lock lock(mutex_);
        const int call = int(texts_.size());
        texts_.push_back(text);
        ids_.push_back(id);
        // Without hold every call passes at once. With hold, call 0 passes only once released_ is
        // at least 1.
        changed_.wait(lock, [&] { return !held_ || released_ > call; });
        // The answer covers units [0, 4) only. For call 1 on "alpha beta", "alph" gets the string
        // role and the rest keeps the default role.
        return {HighlightSpan{0, 4, roleOfCall(call)}};
    }

    // mutable so the const accessors can lock it.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<QString> texts_;
    std::vector<QString> ids_;
    bool held_ = false;
    int released_ = 0;
};

// Repeats unit until the text reaches length, then cuts the last copy; a length of 0 gives an
// empty string. For example, swiftLine is 28 units, so a length of 65535 gives 2340 whole lines
// (65520 units) followed by the first 15 units, "let value = 42 ".
QString repeatedTo(const QString& unit, qsizetype length) {
    QString text;
    while (text.size() < length)
        text += unit;
    text.truncate(length);
    return text;
}

// 28 units: the Swift keyword "let" at unit 0 and a line comment from unit 15.
const QString swiftLine = QStringLiteral("let value = 42 // a comment\n");
// The first "int" is at unit 19, just after the 19-unit include line; the language-choice test
// checks the keyword colour there.
const QString cLine =
    QStringLiteral("#include <stdio.h>\nint main(void) { return 0; } /* done */\n");

class HighlightSchedulerTest : public QuorvelTest {
protected:
    // The base SetUp runs first. The document controller exists before the window factory is
    // replaced, and before any openFile.
    void SetUp() override {
        QuorvelTest::SetUp();
        alerts = std::make_unique<ScriptedAlerts>();
        documents = std::make_unique<QuorvelDocumentController>();
        // Documents open without a window; the test shows their sessions.
        QuorvelDocument::setWindowControllerFactory([](QuorvelDocument*) { return nullptr; });
    }
    // Releases any held engine calls before draining. Otherwise syntaxQueue().sync would wait
    // forever behind a blocked call.
    void TearDown() override {
        // 1 << 30 is larger than any call index a test reaches, so every call is let through.
        if (engine)
            engine->release(1 << 30);
        // Drains while the session still exists, so the completions that were posted reach a live
        // session before it is destroyed.
        drainScriptJobs();
        // The session goes before its text document, and both go before the controller that owns
        // the opened documents.
        shown.reset();
        text.reset();
        documents.reset();
        // Flushes the deleteLater deletions posted while the session and documents were being torn
        // down.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A second drain catches jobs queued during those deletions, before the window factory is
        // restored to empty.
        drainScriptJobs();
        QuorvelDocument::setWindowControllerFactory({});
        alerts.reset();
        QuorvelTest::TearDown();
    }

    // A session without a document (an untitled text).
    void openText(const QString& contents) {
        // The old session is destroyed before text is reassigned, because it refers to the old
        // document, which the reassignment deletes.
        shown.reset();
        text = std::make_unique<QTextDocument>();
        text->setPlainText(contents);
        // Loading the contents does not leave an undo step, so undo checks in the tests start from
        // an empty stack.
        text->clearUndoRedoStacks();
        shown = std::make_unique<ShownSession>(text.get());
    }
    // The session of a file opened through the document controller.
    QuorvelDocument* openFile(const QString& name, const QByteArray& contents) {
        // The file is written before it is opened; the same name overwrites earlier contents,
        // which the reopen in LanguageTextsFollowTheFileAndTheChoice relies on.
        const QString path = writeFile(name, contents);
        QuorvelDocument* opened = nullptr;
        // opened is read right after this call returns, so the document is seen only if the
        // callback has run by then. Otherwise the EXPECT fails and nullptr is returned.
        documents->openDocumentWithContentsOfURL(
            QUrl::fromLocalFile(path), true, [&](Document* document, bool, const Error&) {
                opened = qobject_cast<QuorvelDocument*>(document);
            });
        EXPECT_TRUE(opened);
        if (!opened)
            return nullptr;
        // Replacing shown destroys any session that was shown before.
        shown = showDocumentSession(*opened);
        return opened;
    }
    // Closes `document` with its session (as closing its window does).
    void closeDocument(QuorvelDocument* document) {
        // The session goes before the document closes, in the same order as closing a window.
        shown.reset();
        document->close();
    }

    EditorSession& session() const { return shown->session(); }
    HighlightScheduler& scheduler() const { return session().highlightScheduler(); }
    EditorTextView* view() const { return &shown->view(); }
    TemporaryColors& colors() const { return session().temporaryColors(); }
    // Each pass raises this revision, so the tests count passes by comparing it with a value taken
    // earlier.
    qint64 revision() const { return scheduler().syntaxRevision(); }
    // The theme palette's colour for a role; every colour check in these tests compares against
    // it.
    QColor color(Role role) const { return colorForRole(ThemeStore::currentTheme().palette, role); }
    // The colour of the script highlighter's answer to its call `call`.
    QColor colorOfCall(int call) const { return color(ScriptedEngine::roleOfCall(call)); }
    // An empty optional compares unequal to any QColor, so an uncoloured position fails an
    // equality check.
    std::optional<QColor> colorAt(int position) const { return colors().foregroundAt(position); }
    QString statusText() const { return session().syntaxStatus(); }
    QString tooltip() const { return session().syntaxTooltip(); }

    // Installs the fake clock on the current session's scheduler only; a session opened afterwards
    // needs another call.
    void useFakeClock() { scheduler().setDelayedStart(clock.start()); }
    // A new engine replaces the previous one on the scheduler. The previous engine stays alive
    // only while something still holds its callable.
    void useScriptedEngine(bool held) {
        engine = std::make_shared<ScriptedEngine>();
        if (held)
            engine->hold();
        scheduler().setExtendedEngine(engine->engine());
    }
    // Chooses a language as the syntax pop-up does: the choice, then a pass.
    void choose(const QString& title) {
        session().setLanguageSelection(title);
        session().highlight();
    }
    void moveCaretTo(int position) {
        QTextCursor cursor = view()->textCursor();
        cursor.setPosition(position);
        view()->setTextCursor(cursor);
    }
    // Waits for the queued script jobs and runs their completions.
    static void drainScriptJobs() {
        // sync with an empty block returns once every job queued before it has finished. Sending
        // the posted MetaCall events to qApp then delivers the queued completions on this thread.
        syntaxQueue().sync([] {});
        QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
    }
    // The runs a pass in `language` lays over the current text.
    std::vector<TemporaryColors::Run> expectedRuns(const QString& language) const {
        // Colours the same text a pass sees. colorRuns turns spans into runs covering all
        // current.size() units, with the default role filling the gaps, and each run is converted
        // from (location, length) to (start, end).
        const QString current = HighlightText::passText(view()->rawText());
        std::vector<TemporaryColors::Run> runs;
        for (const TemporaryColorSpan& s : HighlightText::colorRuns(
                 current.size(), colors().defaultRole(), regexHighlightSpans(current, language)))
            runs.push_back({s.location, s.location + s.length, s.role});
        return runs;
    }
    // True when every run shows the foreground colour, and also when there are no runs at all.
    bool onlyDefaultColour() const {
        for (const TemporaryColors::Run& run : colors().runs())
            if (colors().colorOf(run.role) != color(Role::foreground))
                return false;
        return true;
    }

    std::unique_ptr<ScriptedAlerts> alerts;
    std::unique_ptr<QuorvelDocumentController> documents;
    std::unique_ptr<QTextDocument> text;
    std::unique_ptr<ShownSession> shown;
    FakeClock clock;
    // Null until useScriptedEngine is called; TearDown checks for that.
    std::shared_ptr<ScriptedEngine> engine;
};

// 65535 units of Swift. The language is chosen before the fake clock is installed, so that
// choice's pass runs at once, and the typing passes below are the only ones on the clock.
TEST_F(HighlightSchedulerTest, UpTo65536UnitsAtOnceLongerAfterAPause) {
    openText(repeatedTo(swiftLine, 65535));
    choose(QStringLiteral("Swift"));
    useFakeClock();
    moveCaretTo(65535);
    const qint64 start = revision();

    QTest::keyClick(view(), Qt::Key_X); // 65,536 units: coloured at once
    ASSERT_EQ(view()->textLength(), 65536);
    // Exactly one more pass, run during the keystroke itself, with nothing deferred.
    EXPECT_EQ(revision(), start + 1);
    EXPECT_FALSE(scheduler().hasDeferredPass());

    moveCaretTo(0);
    // One unit over the threshold, so the pass waits for a pause and the revision does not change
    // yet.
    QTest::keyClicks(view(), QStringLiteral("v")); // 65,537 units: waits
    ASSERT_EQ(view()->textLength(), 65537);
    EXPECT_EQ(revision(), start + 1);
    EXPECT_TRUE(scheduler().hasDeferredPass());
    EXPECT_EQ(colorAt(0), color(Role::foreground)); // fresh text: the default colour
    // The pass falls due exactly 140 ms after the keystroke: nothing runs at 139 ms, and the pass
    // runs at 140 ms.
    clock.advance(139);
    EXPECT_EQ(revision(), start + 1);
    clock.advance(1);
    EXPECT_EQ(revision(), start + 2);
    EXPECT_FALSE(scheduler().hasDeferredPass());
    EXPECT_EQ(colors().runs(), expectedRuns(QStringLiteral("Swift")));

    // Back to 65,536 units while a pass waits: coloured at once, and the
    // waiting pass is dropped.
    QTest::keyClick(view(), Qt::Key_W);
    // 65538 units, still over the threshold, so there is no pass yet.
    EXPECT_EQ(revision(), start + 2);
    // Back to 65537 units, still over, so there is no pass.
    QTest::keyClick(view(), Qt::Key_Backspace);
    EXPECT_EQ(revision(), start + 2);
    // Back to 65536 units: coloured at once, and the pass that was waiting is dropped.
    QTest::keyClick(view(), Qt::Key_Backspace);
    ASSERT_EQ(view()->textLength(), 65536);
    EXPECT_EQ(revision(), start + 3);
    EXPECT_FALSE(scheduler().hasDeferredPass());
    // Even after a long wait the dropped pass never runs.
    clock.advance(1000);
    EXPECT_EQ(revision(), start + 3);
    EXPECT_EQ(colors().runs(), expectedRuns(QStringLiteral("Swift")));
}

TEST_F(HighlightSchedulerTest, TenKeystrokes50msApartGiveOnePass) {
    // No language is chosen, so detection leaves plain text; 70000 units is over the threshold, so
    // every keystroke's pass waits.
    openText(repeatedTo(swiftLine, 70000));
    useFakeClock();
    moveCaretTo(0);
    const qint64 start = revision();
    // Ten characters, 50 ms apart. Each keystroke comes before the 140 ms pause ends, so no pass
    // runs during the typing, although 500 ms go by in total.
    for (QChar c : QStringLiteral("let abcde ")) {
        QTest::keyClicks(view(), QString(c));
        clock.advance(50);
    }
    EXPECT_EQ(revision(), start);
    EXPECT_EQ(colorAt(0), color(Role::foreground));
    // The loop already advanced 50 ms after the last keystroke, so 89 more makes 139, and 1 more
    // makes 140.
    clock.advance(89); // 139 ms after the last keystroke
    EXPECT_EQ(revision(), start);
    clock.advance(1);
    EXPECT_EQ(revision(), start + 1);
    // Nothing else was pending, so no later pass runs.
    clock.advance(5000);
    EXPECT_EQ(revision(), start + 1);
    EXPECT_EQ(statusText(), QStringLiteral("Plain Text"));
}

TEST_F(HighlightSchedulerTest, TenKeystrokesWithRealTimersGiveOnePassAfterThePause) {
    openText(repeatedTo(swiftLine, 70000));
    choose(QStringLiteral("Swift"));
    moveCaretTo(0);
    const qint64 start = revision();
    QElapsedTimer gap;
    qint64 longestGap = 0;
    gap.start();
    for (QChar c : QStringLiteral("let abcde ")) {
        // The time since the previous keystroke; the first restart measures almost nothing.
        longestGap = std::max(longestGap, gap.restart());
        QTest::keyClicks(view(), QString(c));
        QTest::qWait(50);
    }
    // Both observations are read right after the typing, before the check that may skip the test.
    const bool passBeforeEnd = revision() != start;
    const bool fresh = colorAt(0) == color(Role::foreground);
    // Any gap over 120 ms could let the 140 ms pause end in the middle of the typing, so the test
    // skips rather than fails.
    if (longestGap > 120)
        GTEST_SKIP() << "the machine is too busy for 50 ms keystrokes (" << longestGap << " ms)";
    EXPECT_FALSE(passBeforeEnd);
    EXPECT_TRUE(fresh);
    ASSERT_TRUE(waitUntil([&] { return revision() != start; }, 3000));
    // Waits longer to catch a second pass, which would show as a revision of start + 2.
    QTest::qWait(300);
    EXPECT_EQ(revision(), start + 1);
    EXPECT_EQ(colorAt(0), color(Role::keyword)); // "let" typed at the start
    EXPECT_EQ(colors().runs(), expectedRuns(QStringLiteral("Swift")));
}

// The pop-up's side of the choice (its items, the keyboard) is
// EditorControllerTest.TheSyntaxPopUpShowsAndChoosesTheSessionsLanguage.
TEST_F(HighlightSchedulerTest, ALanguageChoiceRecoloursAtOnce) {
    // 100000 units over the threshold, detected as C / C++ when the text opens. The clock is
    // installed afterwards, so the pass on opening has already run.
    openText(repeatedTo(cLine, 100000));
    useFakeClock();
    EXPECT_EQ(session().languageSelection(), QStringLiteral("Automatic"));
    EXPECT_EQ(statusText(), QStringLiteral("C / C++ \u00B7 Automatic"));
    EXPECT_EQ(tooltip(), QStringLiteral("Automatic syntax: C / C++"));
    // In cLine, "int" is at unit 19.
    EXPECT_EQ(colorAt(cLine.indexOf(u"int")), color(Role::keyword));
    EXPECT_EQ(colors().runs(), expectedRuns(QStringLiteral("C / C++")));

    const qint64 start = revision();
    // A choice colours at once, although the text is longer than the threshold.
    choose(QStringLiteral("Plain Text"));
    EXPECT_EQ(revision(), start + 1);
    EXPECT_TRUE(onlyDefaultColour());
    // The last unit: plain text leaves the whole text in the default colour.
    EXPECT_EQ(colorAt(99999), color(Role::foreground));
    EXPECT_EQ(statusText(), QStringLiteral("Plain Text"));
    EXPECT_EQ(tooltip(), QStringLiteral("Plain Text"));

    choose(QStringLiteral("Markdown"));
    EXPECT_EQ(statusText(), QStringLiteral("Markdown"));
    EXPECT_EQ(tooltip(), QStringLiteral("Markdown"));
    EXPECT_EQ(colors().runs(), expectedRuns(QStringLiteral("Markdown")));
    // Markdown and C / C++ lay different runs here, so the equality with Markdown's runs is not
    // met by C / C++ colours as well.
    EXPECT_NE(colors().runs(), expectedRuns(QStringLiteral("C / C++")));

    choose(QStringLiteral("Automatic"));
    EXPECT_EQ(statusText(), QStringLiteral("C / C++ \u00B7 Automatic"));
    EXPECT_EQ(colors().runs(), expectedRuns(QStringLiteral("C / C++")));

    // The item already selected runs a pass too.
    const qint64 before = revision();
    // Choosing the item already selected still runs a pass.
    choose(QStringLiteral("Automatic"));
    EXPECT_EQ(revision(), before + 1);
    choose(QStringLiteral("Plain Text"));
    EXPECT_EQ(session().languageSelection(), QStringLiteral("Plain Text"));
    EXPECT_EQ(revision(), before + 2);
    EXPECT_TRUE(onlyDefaultColour());
    // None of the choices scheduled a deferred pass; each one coloured at once.
    EXPECT_EQ(clock.items.size(), 0u);
}

TEST_F(HighlightSchedulerTest, LanguageTextsFollowTheFileAndTheChoice) {
    // The ".swift" name makes automatic detection give Swift.
    QuorvelDocument* document =
        openFile(QStringLiteral("main.swift"), "let answer = 42 // the answer\n");
    ASSERT_TRUE(document);
    EXPECT_EQ(session().languageSelection(), QStringLiteral("Automatic"));
    EXPECT_EQ(statusText(), QStringLiteral("Swift \u00B7 Automatic"));
    EXPECT_EQ(tooltip(), QStringLiteral("Automatic syntax: Swift"));
    EXPECT_EQ(colorAt(0), color(Role::keyword));
    // Unit 16 is the first slash of "// the answer", after the 16 units of "let answer = 42 ".
    EXPECT_EQ(colorAt(16), color(Role::comment));

    choose(QStringLiteral("Markdown"));
    EXPECT_EQ(statusText(), QStringLiteral("Markdown"));
    EXPECT_EQ(colors().runs(), expectedRuns(QStringLiteral("Markdown")));

    // A save under another name keeps an explicit choice and re-resolves
    // detection.
    Error error;
    // Detection now follows the new name, but the explicit Markdown choice still wins.
    const QString python = testHome() + QStringLiteral("/main.py");
    ASSERT_TRUE(document->saveToURL(QUrl::fromLocalFile(python), DocumentTypes::PlainText,
                                    SaveOperation::SaveAs, &error));
    EXPECT_EQ(statusText(), QStringLiteral("Markdown"));
    choose(QStringLiteral("Automatic"));
    EXPECT_EQ(statusText(), QStringLiteral("Python \u00B7 Automatic"));
    const qint64 before = revision();
    ASSERT_TRUE(document->saveToURL(QUrl::fromLocalFile(testHome() + QStringLiteral("/main.rs")),
                                    DocumentTypes::PlainText, SaveOperation::SaveAs, &error));
    // The new name changes the detected language, which costs exactly one pass.
    EXPECT_EQ(revision(), before + 1);
    EXPECT_EQ(statusText(), QStringLiteral("Rust \u00B7 Automatic"));
    EXPECT_EQ(tooltip(), QStringLiteral("Automatic syntax: Rust"));

    // The choice ends with the session: opened again, the file starts at
    // "Automatic".
    choose(QStringLiteral("Go"));
    closeDocument(document);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    drainScriptJobs();
    // The file is rewritten with Rust contents and opened again in a new session, which starts at
    // "Automatic".
    ASSERT_TRUE(openFile(QStringLiteral("main.rs"), "fn main() {}\n"));
    EXPECT_EQ(session().languageSelection(), QStringLiteral("Automatic"));
    EXPECT_EQ(statusText(), QStringLiteral("Rust \u00B7 Automatic"));
}

TEST_F(HighlightSchedulerTest, UntitledAndEmptyTexts) {
    openText(QStringLiteral("hello world\n"));
    // The status shows plain text without the "Automatic" suffix, while the tooltip still names
    // the automatic choice.
    EXPECT_EQ(statusText(), QStringLiteral("Plain Text"));
    EXPECT_EQ(tooltip(), QStringLiteral("Automatic syntax: Plain Text"));
    EXPECT_TRUE(onlyDefaultColour());

    // A signature typed into an untitled text changes its language.
    moveCaretTo(0);
    // The shebang goes before "hello world" and is followed by Return, so the first line is the
    // signature.
    QTest::keyClicks(view(), QStringLiteral("#!/usr/bin/env python3"));
    QTest::keyClick(view(), Qt::Key_Return);
    EXPECT_EQ(statusText(), QStringLiteral("Python \u00B7 Automatic"));

    // An empty untitled text: choosing a language still runs a pass but lays no runs.
    openText(QString());
    const qint64 before = revision();
    choose(QStringLiteral("Rust"));
    EXPECT_EQ(revision(), before + 1);
    EXPECT_EQ(statusText(), QStringLiteral("Rust"));
    EXPECT_EQ(tooltip(), QStringLiteral("Rust"));
    EXPECT_TRUE(colors().runs().empty());
    choose(QStringLiteral("Automatic"));
    EXPECT_EQ(statusText(), QStringLiteral("Plain Text"));
    EXPECT_EQ(tooltip(), QStringLiteral("Automatic syntax: Plain Text"));
}

TEST_F(HighlightSchedulerTest, ARereadTextIsColouredAtOnce) {
    // 80000 units, over the threshold; the fake clock below would hold any deferred pass.
    const QByteArray swift = repeatedTo(swiftLine, 80000).toUtf8();
    QuorvelDocument* document = openFile(QStringLiteral("long.swift"), swift);
    ASSERT_TRUE(document);
    useFakeClock();
    QByteArray changed = swift;
    // "let" becomes "var": the length stays the same and unit 0 is still a keyword.
    changed.replace(0, 3, "var");
    writeFile(QStringLiteral("long.swift"), changed);
    const qint64 before = revision();
    Error error;
    ASSERT_TRUE(document->readFromURL(document->fileURL(), DocumentTypes::PlainText, &error));
    // The reread coloured the text without any advance of the clock.
    EXPECT_GT(revision(), before);
    EXPECT_EQ(colorAt(0), color(Role::keyword));
    EXPECT_EQ(colors().runs(), expectedRuns(QStringLiteral("Swift")));
}

TEST_F(HighlightSchedulerTest, SupersededScriptJobsAreDiscarded) {
    openText(QStringLiteral("alpha beta gamma delta\n"));
    useScriptedEngine(true);

    // Go goes to the scripted engine with the id "go"; call 0 starts and is held.
    choose(QStringLiteral("Go")); // job 1 runs and is held
    EXPECT_TRUE(scheduler().hasScriptJob());
    EXPECT_EQ(statusText(), QStringLiteral("Go"));
    EXPECT_TRUE(onlyDefaultColour()); // the plain text's colour until the job ends
    ASSERT_TRUE(waitUntil([&] { return engine->calls() == 1; }));
    EXPECT_EQ(engine->idOfCall(0), QStringLiteral("go"));
    EXPECT_EQ(engine->textOfCall(0), QStringLiteral("alpha beta gamma delta\n"));

    session().highlight(); // job 2 waits behind job 1
    session().highlight(); // job 3 replaces job 2, which never starts
    // Call 0 finishes; job 3 then starts as call 1 and is held.
    engine->release(1);
    ASSERT_TRUE(waitUntil([&] { return engine->calls() == 2; }));
    // Job 1's completion is delivered, and it is dropped because newer jobs exist.
    QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
    EXPECT_TRUE(onlyDefaultColour()) << "the result of job 1 was applied";
    EXPECT_TRUE(scheduler().hasScriptJob());

    // Lets call 1 (job 3) finish.
    engine->release(2);
    drainScriptJobs();
    // Only two calls were ever made, so job 2 never reached the engine.
    EXPECT_EQ(engine->calls(), 2);
    // Job 3's answer is call 1's role on [0, 4); unit 4 keeps the default colour.
    EXPECT_EQ(colorAt(0), colorOfCall(1));
    EXPECT_EQ(colorAt(4), color(Role::foreground));
    EXPECT_FALSE(scheduler().hasScriptJob());
}

TEST_F(HighlightSchedulerTest, TypingDuringAScriptJobDropsItsResult) {
    // A short text is re-coloured at once (a newer revision); a long one after
    // a pause, so only the text comparison catches the change.
    for (qsizetype length : {qsizetype(200), qsizetype(70000)}) {
        SCOPED_TRACE(length);
        // The first length is under the threshold and the second over it; each iteration opens a
        // new session, so the clock and engine are set again.
        openText(repeatedTo(QStringLiteral("alpha beta gamma\n"), length));
        useFakeClock();
        useScriptedEngine(true);
        choose(QStringLiteral("Go"));
        ASSERT_TRUE(waitUntil([&] { return engine->calls() == 1; }));
        moveCaretTo(0);
        // Typed while call 0 is held, so call 0's answer is for the old text.
        QTest::keyClicks(view(), QStringLiteral("x"));
        engine->release(1);
        // Job 1 has posted its result when the next job starts (short text)
        // or when the queue is idle (long text, whose pass still waits).
        if (length <= 65536)
            ASSERT_TRUE(waitUntil([&] { return engine->calls() == 2; }));
        else
            syntaxQueue().sync([] {});
        QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
        EXPECT_TRUE(onlyDefaultColour()) << "a stale result was applied";

        // Runs the long text's deferred pass; the short text has nothing pending, so this advances
        // time only.
        clock.advance(140);
        ASSERT_TRUE(waitUntil([&] { return engine->calls() == 2; }));
        // The new call saw the typed "x" in front of the old text.
        EXPECT_EQ(engine->textOfCall(1).left(6), QStringLiteral("xalpha"));
        engine->release(2);
        // The completion arrives through the event loop, so the test waits rather than reading
        // once.
        ASSERT_TRUE(waitUntil([&] { return colorAt(0) == colorOfCall(1); }));
        EXPECT_FALSE(scheduler().hasScriptJob());
    }
}

TEST_F(HighlightSchedulerTest, AScriptPassKeepsTheColoursUntilItsAnswer) {
    // A built-in language's colours stay while the first script job runs.
    openText(QStringLiteral("int main(void) { return 0; }\n"));
    choose(QStringLiteral("C / C++"));
    const QColor keyword = color(Role::keyword);
    // C / C++ colours "int" at unit 0 as a keyword before the script job starts.
    ASSERT_EQ(colorAt(0), keyword);
    useScriptedEngine(true);
    choose(QStringLiteral("Go"));
    ASSERT_TRUE(waitUntil([&] { return engine->calls() == 1; }));
    QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
    EXPECT_EQ(colorAt(0), keyword) << "the colours were cleared before the answer";
    engine->release(1);
    drainScriptJobs();
    EXPECT_EQ(colorAt(0), colorOfCall(0));
    EXPECT_EQ(colorAt(4), color(Role::foreground)) << "the old colours outlived the answer";

    // Typing: each pass keeps the previous answer's colours until its own.
    for (int keystroke = 1; keystroke <= 3; ++keystroke) {
        SCOPED_TRACE(keystroke);
        // The caret goes before the final newline, so unit 0 keeps its place and the colour there
        // can be compared.
        moveCaretTo(int(view()->textLength()) - 1);
        QTest::keyClicks(view(), QStringLiteral("x"));
        // Waits for this keystroke's call, whose index equals keystroke.
        ASSERT_TRUE(waitUntil([&] { return engine->calls() == keystroke + 1; }));
        QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
        // The previous call's answer still colours unit 0 while this call is held.
        EXPECT_EQ(colorAt(0), colorOfCall(keystroke - 1));
        EXPECT_TRUE(scheduler().hasScriptJob());
        // Lets the call with index keystroke finish.
        engine->release(keystroke + 1);
        drainScriptJobs();
        EXPECT_EQ(colorAt(0), colorOfCall(keystroke));
        EXPECT_FALSE(scheduler().hasScriptJob());
    }
}

// A window's side of closing (its view goes, the job's answer does not reach
// it) is EditorClosedWindowTest.AScriptAnswerAfterTheWindowClosedColoursNothing.
TEST_F(HighlightSchedulerTest, AClosedSessionsJobAppliesNothing) {
    // Scans the layout formats of every block in the document, to see whether a colour reached the
    // QTextDocument itself.
    auto hasColour = [this](const QColor& colour) {
        for (QTextBlock block = text->begin(); block.isValid(); block = block.next())
            for (const QTextLayout::FormatRange& range : block.layout()->formats())
                if (range.format.foreground().color() == colour)
                    return true;
        return false;
    };
    // The session closes (its window closed); it stays until its window
    // controller goes.
    openText(QStringLiteral("alpha beta\n"));
    useScriptedEngine(true);
    choose(QStringLiteral("Go"));
    ASSERT_TRUE(waitUntil([&] { return engine->calls() == 1; }));
    // The session closes while call 0 is held.
    session().close();
    engine->release(1);
    syntaxQueue().sync([] {});
    QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
    EXPECT_FALSE(colors().foregroundAt(0) == colorOfCall(0));
    EXPECT_FALSE(hasColour(colorOfCall(0)));
    // A pass of the closed session does nothing either.
    const qint64 closed = revision();
    // A closed session runs no passes, whether asked for directly or by typing.
    session().highlight();
    EXPECT_EQ(revision(), closed);
    QTest::keyClicks(view(), QStringLiteral("x"));
    EXPECT_EQ(revision(), closed);

    // The session goes away while its job runs.
    openText(QStringLiteral("gamma delta\n"));
    // The first answer's colour is taken before the engine is replaced; roleOfCall does not depend
    // on the engine.
    const QColor firstAnswer = colorOfCall(0);
    useScriptedEngine(true);
    choose(QStringLiteral("Go"));
    ASSERT_TRUE(waitUntil([&] { return engine->calls() == 1; }));
    // The session is destroyed while its call is held; the job's answer must colour nothing
    // afterwards.
    shown.reset();
    engine->release(1);
    drainScriptJobs();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(hasColour(firstAnswer));
    // The text is untouched by the job that outlived its session.
    EXPECT_EQ(text->toPlainText(), QStringLiteral("gamma delta\n"));
}

TEST_F(HighlightSchedulerTest, ALongGoFileIsColouredUpTo160000Units) {
    // Skips when the highlight library resource file is missing from the syntax resource folder.
    if (!QFileInfo(syntaxResourceFolder() + u'/' + QLatin1String(highlightLibraryResource))
             .isFile())
        GTEST_SKIP() << "no highlight.js resource in " << syntaxResourceFolder().toStdString();
    const QString snippet = QStringLiteral("// Package demo shows colours.\n"
                                           "package main\n\n"
                                           "import \"fmt\"\n\n"
                                           "func main() {\n"
                                           "\tcount := 42 // the answer\n"
                                           "\tfmt.Println(\"hello\", count)\n"
                                           "}\n");
    QString go;
    // Whole snippets, until the text is just under 159000 units.
    while (go.size() + snippet.size() < 159000)
        go += snippet;
    // A comment whose emoji is cut in half by the 160,000-unit limit.
    const qsizetype commentStart = go.size();
    go += QStringLiteral("// ");
    // Pads with 'x' up to unit 159999, so the emoji's two UTF-16 units fall at 159999 and 160000,
    // on either side of the limit.
    go += QString(159999 - go.size(), u'x');
    go += QStringLiteral("\U0001F600 and more words after the limit\n");
    // Snippets after the limit fill the text, which is then cut to exactly 200000 units.
    while (go.size() < 200000)
        go += snippet;
    go.truncate(200000);
    ASSERT_TRUE(openFile(QStringLiteral("big.go"), go.toUtf8()));
    ASSERT_EQ(view()->textLength(), 200000);
    EXPECT_EQ(statusText(), QStringLiteral("Go \u00B7 Automatic"));

    // Waits up to 60 s for the script job on the long text.
    ASSERT_TRUE(waitUntil([&] { return !scheduler().hasScriptJob(); }, 60000));
    const QColor foreground = color(Role::foreground);
    // Each snippet starts with a comment line.
    EXPECT_EQ(colorAt(0), color(Role::comment));
    EXPECT_EQ(colorAt(snippet.indexOf(u"package")), color(Role::keyword));
    EXPECT_EQ(colorAt(snippet.indexOf(u"\"hello\"") + 1), color(Role::string));
    // The last whole snippet before the long comment.
    const qsizetype lastSnippet = go.lastIndexOf(snippet, commentStart);
    EXPECT_EQ(colorAt(lastSnippet + snippet.indexOf(u"func")), color(Role::keyword));
    EXPECT_EQ(colorAt(commentStart), color(Role::comment));
    // An 'x' inside the long comment, just before the limit.
    EXPECT_EQ(colorAt(159998), color(Role::comment));
    // No run may cross the limit, and any run past it must show the default colour.
    for (const TemporaryColors::Run& run : colors().runs()) {
        if (run.end > 160000) {
            EXPECT_GE(run.start, 160000);
            EXPECT_EQ(colors().colorOf(run.role), foreground);
        }
    }
    for (int position : {160000, 160001, 160050, 180000, 199999})
        EXPECT_EQ(colorAt(position), foreground) << position;
}

// Typing re-colours only around each edit; the colours must be those a fresh pass
// over the whole text lays, whatever the keystroke opens or closes.
TEST_F(HighlightSchedulerTest, TypingGivesTheColoursOfAWholePass) {
    QFile sample(QStringLiteral(QUORVEL_SOURCE_DIR "/tests/syntax/data/sample.cpp"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    // The sample repeated 8 times, chosen explicitly so that each keystroke's pass can be compared
    // with C / C++.
    openText(QString::fromUtf8(sample.readAll()).repeated(8));
    choose(QStringLiteral("C / C++"));
    const QString language = QStringLiteral("C / C++");
    const int length = int(view()->textLength());
    struct Step {
        int position;
        QString keys; // typed; "\b" is a backspace
    };
    // Positions are absolute and computed from the starting length. Each pair of steps opens
    // something (a comment, a string, a line continuation) and the backspace steps remove what the
    // step before them typed.
    const Step steps[] = {
        {length / 2, QStringLiteral("/* open")},
        {length / 2 + 7, QStringLiteral(" */")},
        {length / 3, QStringLiteral("\"x")},
        {length / 3 + 2, QStringLiteral("\b\b")},
        {length / 4, QStringLiteral("// note\n")},
        {length / 5, QStringLiteral("return 0x1F;\n")},
        {10, QStringLiteral("\"\\\n")},
        {0, QStringLiteral("/*")},
        {2, QStringLiteral("\b\b")},
        {length - 1, QStringLiteral("\nint x = 3.5e2;")},
    };
    int incremental = 0;
    int keystrokes = 0;
    for (const Step& step : steps) {
        moveCaretTo(step.position);
        for (QChar c : step.keys) {
            if (c == u'\b')
                QTest::keyClick(view(), Qt::Key_Backspace);
            else if (c == u'\n')
                QTest::keyClick(view(), Qt::Key_Return);
            else
                QTest::keyClicks(view(), QString(c));
            ++keystrokes;
            // Counted after every keystroke, checked below against half the keystrokes.
            incremental += scheduler().lastPassWasIncremental();
            // Compared after each single keystroke, not only at the end of a step.
            ASSERT_EQ(colors().runs(), expectedRuns(language))
                << "typing " << step.keys.toStdString() << " at " << step.position;
        }
    }
    EXPECT_GT(incremental, keystrokes / 2);

    // Another language and back: each pass still colours the whole text right.
    choose(QStringLiteral("Python"));
    // A change of language colours the whole text, not only around an edit.
    EXPECT_FALSE(scheduler().lastPassWasIncremental());
    EXPECT_EQ(colors().runs(), expectedRuns(QStringLiteral("Python")));
    // Typed wherever the caret was left; in Python "#" opens a comment.
    QTest::keyClicks(view(), QStringLiteral("#"));
    EXPECT_EQ(colors().runs(), expectedRuns(QStringLiteral("Python")));
    choose(QStringLiteral("C / C++"));
    EXPECT_FALSE(scheduler().lastPassWasIncremental());
    EXPECT_EQ(colors().runs(), expectedRuns(language));
}

TEST_F(HighlightSchedulerTest, ColoursStayOutOfUndoAndSavedBytes) {
    QuorvelDocument* swift = openFile(QStringLiteral("main.swift"), "let answer = 42\n");
    ASSERT_TRUE(swift);
    QTextDocument* contents = swift->contents();
    EXPECT_EQ(colorAt(0), color(Role::keyword));
    // The pass on opening added no undo step and did not mark the document as edited.
    EXPECT_FALSE(contents->isUndoAvailable());
    EXPECT_FALSE(swift->isDocumentEdited());
    moveCaretTo(16);
    // Unit 16 is the end of the text, so "var" lands at 16 and the string's quote at 24.
    QTest::keyClicks(view(), QStringLiteral("var x = \"s\""));
    EXPECT_EQ(colorAt(16), color(Role::keyword));
    EXPECT_EQ(colorAt(24), color(Role::string));
    Error error;
    ASSERT_TRUE(
        swift->saveToURL(swift->fileURL(), DocumentTypes::PlainText, SaveOperation::Save, &error));
    QFile saved(swift->fileURL().toLocalFile());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The saved bytes are exactly the typed text, with nothing from the colours.
    EXPECT_EQ(saved.readAll(), QByteArray("let answer = 42\nvar x = \"s\""));
    const QString keywordName = color(Role::keyword).name();
    // The keyword colour's name does not appear in the exported HTML, so the colours are not
    // stored as character formats.
    EXPECT_FALSE(contents->toHtml().contains(keywordName, Qt::CaseInsensitive));
    // Undoing every step brings back the opened text, so the colours did not add undo steps of
    // their own.
    while (contents->isUndoAvailable())
        contents->undo();
    EXPECT_EQ(contents->toPlainText(), QStringLiteral("let answer = 42\n"));
    EXPECT_FALSE(contents->toHtml().contains(keywordName, Qt::CaseInsensitive));

    // Rich text keeps its own formatting and gains none from the colours.
    QuorvelDocument* rich =
        openFile(QStringLiteral("notes.rtf"), "{\\rtf1\\ansi let answer = \"text\" // note\\par}");
    ASSERT_TRUE(rich);
    // Swift is chosen explicitly, since the ".rtf" name gives no language to detect.
    choose(QStringLiteral("Swift"));
    EXPECT_EQ(colorAt(0), color(Role::keyword));
    EXPECT_FALSE(rich->contents()->isUndoAvailable());
    EXPECT_FALSE(rich->isDocumentEdited());
    QByteArray rtf;
    // Exports the rich text, whose colour table is then searched for each role's red, green and
    // blue entry.
    ASSERT_TRUE(rich->dataOfType(DocumentTypes::RichText, &rtf, &error));
    for (Role role : {Role::keyword, Role::string, Role::comment}) {
        const QColor c = color(role);
        const QByteArray entry = QStringLiteral("\\red%1\\green%2\\blue%3")
                                     .arg(c.red())
                                     .arg(c.green())
                                     .arg(c.blue())
                                     .toLatin1();
        EXPECT_FALSE(rtf.contains(entry)) << roleLabel(role).toStdString() << "\n"
                                          << rtf.toStdString();
    }
}

} // namespace

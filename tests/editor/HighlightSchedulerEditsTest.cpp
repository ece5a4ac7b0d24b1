// Passes after edits of every kind (typed, pasted over several lines, deleted
// across lines, undone) reuse the previous pass's text, detection and colours;
// each must still give exactly what a fresh pass over the whole text gives.
#include "support/TestEnvironment.h"

#include "SessionFixture.h"

#include "editor/EditorSession.h"
#include "editor/EditorTextView.h"
#include "editor/HighlightScheduler.h"
#include "editor/HighlightText.h"
#include "editor/TemporaryColors.h"

#include "platform/SerialQueue.h"
#include "platform/WorkItem.h"
#include "syntax/LanguageCatalog.h"
#include "syntax/LanguageDetection.h"
#include "syntax/RegexHighlighter.h"
#include "syntax/SyntaxBridge.h"

#include <QFile>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <random>

namespace {

class HighlightSchedulerEditsTest : public QuorvelTest {
protected:
    void TearDown() override {
        syntaxQueue().sync([] {});
        QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
        shown.reset();
        text.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QuorvelTest::TearDown();
    }
    EditorSession& session() const { return shown->session(); }
    // The runs a fresh pass in `language` lays over the current text.
    std::vector<TemporaryColors::Run> expectedRuns(const QString& current,
                                                   const QString& language) const {
        std::vector<TemporaryColors::Run> runs;
        const TemporaryColors& colors = session().temporaryColors();
        for (const TemporaryColorSpan& s : HighlightText::colorRuns(
                 current.size(), colors.defaultRole(), regexHighlightSpans(current, language)))
            runs.push_back({s.location, s.location + s.length, s.role});
        return runs;
    }

    std::unique_ptr<QTextDocument> text;
    std::unique_ptr<ShownSession> shown;
};

} // namespace

TEST_F(HighlightSchedulerEditsTest, EveryPassAfterRandomEditsEqualsAFreshWholePass) {
    QFile sample(QStringLiteral(QUORVEL_SOURCE_DIR "/tests/syntax/data/sample.cpp"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    text = std::make_unique<QTextDocument>();
    // Left to detection: the head decides C / C++ until an edit near the start
    // says otherwise.
    text->setPlainText(QString::fromUtf8(sample.readAll()).repeated(6));
    shown = std::make_unique<ShownSession>(text.get());

    const QString pieces[] = {
        QStringLiteral("x"),
        QStringLiteral("\n"),
        QStringLiteral("/* open"),
        QStringLiteral(" */"),
        QStringLiteral("\""),
        QStringLiteral("// c\nint y;\n"),
        QStringLiteral("\u2028"),
        QStringLiteral("\U0001F600"),
        QStringLiteral("```\n"),
        QStringLiteral("# Title\n"),
        QStringLiteral("#include <a>\n"),
    };
    std::mt19937 random(4242);
    HighlightScheduler& scheduler = session().highlightScheduler();
    int incremental = 0;
    for (int step = 0; step < 150; ++step) {
        const int length = int(shown->view().textLength());
        QTextCursor c(text.get());
        const int choice = int(random() % 8);
        // Half the edits in the first lines, where they can change the language.
        const int span = random() % 2 ? std::min(length, 200) : length;
        const int at = int(random() % quint32(span + 1));
        if (choice == 0 && text->isUndoAvailable()) {
            text->undo();
        } else if (choice <= 2 && length > 0) {
            c.setPosition(std::min(at, length - 1));
            c.setPosition(std::min(length, at + 1 + int(random() % 40)), QTextCursor::KeepAnchor);
            c.removeSelectedText();
        } else {
            c.setPosition(at);
            c.insertText(pieces[random() % std::size(pieces)]);
        }
        const QString current = HighlightText::passText(text->toRawText());
        const QString language = detectLanguageFromContent(current);
        ASSERT_EQ(scheduler.language(), language) << "step " << step;
        if (extendedLanguageID(language))
            continue;
        incremental += scheduler.lastPassWasIncremental();
        ASSERT_EQ(session().temporaryColors().runs(), expectedRuns(current, language))
            << "step " << step << " in " << language.toStdString();
    }
    EXPECT_GT(incremental, 50);
}

// A long text's pass waits for a pause in the editing, so several edits come
// between two passes; the pass reads only the span they cover and must still
// give what a fresh pass over the whole text gives.
TEST_F(HighlightSchedulerEditsTest, APassAfterSeveralEditsEqualsAFreshWholePass) {
    QFile sample(QStringLiteral(QUORVEL_SOURCE_DIR "/tests/syntax/data/sample.cpp"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    text = std::make_unique<QTextDocument>();
    QString source = QString::fromUtf8(sample.readAll());
    text->setPlainText(source.repeated(int(70000 / source.size()) + 1));
    shown = std::make_unique<ShownSession>(text.get());
    HighlightScheduler& scheduler = session().highlightScheduler();
    // Passes only when the test asks for them.
    scheduler.setDelayedStart([](const std::shared_ptr<WorkItem>&, int) {});
    session().setLanguageSelection(QStringLiteral("C / C++"));
    session().highlight();

    const QString pieces[] = {QStringLiteral("x"),    QStringLiteral("\n"),
                              QStringLiteral("/* o"), QStringLiteral(" */"),
                              QStringLiteral("\"\n"), QStringLiteral("// c\nint y;\n")};
    std::mt19937 random(1919);
    int incremental = 0;
    for (int pass = 0; pass < 60; ++pass) {
        const int edits = 1 + int(random() % 5);
        for (int e = 0; e < edits; ++e) {
            const int length = int(shown->view().textLength());
            QTextCursor c(text.get());
            const int choice = int(random() % 7);
            // Edits near one another, or far apart.
            const int at = int(random() % quint32(length + 1));
            if (choice == 0 && text->isUndoAvailable()) {
                text->undo();
            } else if (choice <= 2 && length > 0) {
                c.setPosition(std::min(at, length - 1));
                c.setPosition(std::min(length, at + 1 + int(random() % 60)),
                              QTextCursor::KeepAnchor);
                c.removeSelectedText();
            } else if (choice == 3 && length > 10) {
                // A change of format only: the text stays.
                c.setPosition(std::min(at, length - 5));
                c.setPosition(std::min(at, length - 5) + 5, QTextCursor::KeepAnchor);
                QTextCharFormat bold;
                bold.setFontWeight(QFont::Bold);
                c.mergeCharFormat(bold);
            } else {
                c.setPosition(at);
                c.insertText(pieces[random() % std::size(pieces)]);
            }
        }
        session().highlight();
        const QString current = HighlightText::passText(text->toRawText());
        incremental += scheduler.lastPassWasIncremental();
        ASSERT_EQ(session().temporaryColors().runs(),
                  expectedRuns(current, QStringLiteral("C / C++")))
            << "pass " << pass << " after " << edits << " edits";
    }
    EXPECT_GT(incremental, 30);
}

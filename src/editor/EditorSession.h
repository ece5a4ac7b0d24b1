#pragma once

#include "platform/Document.h"
#include "syntax/LanguageDetection.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class HighlightScheduler;
class QTextDocument;
class TemporaryColors;

// What an editor keeps of one document apart from its widgets: the text (a
// QTextDocument it does not own), the display-only colours laid over it
// (TemporaryColors) and the passes that make them (HighlightScheduler), the
// start of every line, the language chosen in the syntax pop-up and the one
// the latest pass decided, and what the find bar looks for and where it
// occurs. The session hears the text's changes itself (the line table follows
// each one, and a pass follows as the scheduler decides) and says what changed
// through its signals; the window that shows it (EditorController) and its
// views listen. Free of widgets: tests drive it over a bare QTextDocument.
class EditorSession : public QObject {
    Q_OBJECT
public:
    // `text` stays owned by the caller and must outlive the session.
    explicit EditorSession(QTextDocument* text, QObject* parent = nullptr);
    ~EditorSession() override;

    QTextDocument* text() const { return text_; }
    TemporaryColors& temporaryColors() const { return *colors_; }
    HighlightScheduler& highlightScheduler() const { return *scheduler_; }

    // The document whose file decides the language with the text (none for
    // an untitled text). A new file name (a rename, Save As) runs a pass.
    void setDocument(Document* document);
    Document* document() const { return document_; }
    // What the document tells about the language: its file, and whether it
    // was opened as hexadecimal bytes.
    std::optional<DocumentLanguageFacts> languageFacts() const;

    // The title chosen in the syntax pop-up: "Automatic" (automaticSelection)
    // until another is chosen. Choosing runs no pass by itself.
    const QString& languageSelection() const { return languageSelection_; }
    void setLanguageSelection(const QString& selection);
    // The language the latest pass decided, and the texts of the window that
    // name it (SyntaxSelection): the status bar's and the pop-up's tooltip.
    const QString& language() const;
    const QString& syntaxStatus() const { return syntaxStatus_; }
    const QString& syntaxTooltip() const { return syntaxTooltip_; }

    // One complete pass: the installed highlighter when one is set (tests and
    // benchmarks count or skip passes with it), else the scheduler's. Every
    // pass of the session comes through here, the ones after edits too.
    void highlight();
    void setHighlighter(std::function<void(EditorSession&)> highlighter);
    // Increased by one at the start of every scheduler pass.
    qint64 syntaxRevision() const;

    // The start of every line of the text (LineTable), kept up to date with
    // each change of the text.
    const std::vector<int>& lineStarts() const { return lineStarts_; }
    int lineCount() const { return int(lineStarts_.size()); }
    // The 1-based line number of `offset` and the start of that line.
    std::pair<int, int> lineNumber(int offset) const;
    // Reads every line start again (after a read replaced the text).
    void rebuildLineStarts();

    // What the find bar looks for, and where it occurs in the text (start
    // offsets, in order; see TextSearch). Setting the query finds nothing
    // yet: findAll does, and clearFindMatches forgets the matches.
    void setFindQuery(const QString& text, bool matchCase);
    const QString& findText() const { return findText_; }
    bool findMatchCase() const { return findMatchCase_; }
    void findAll();
    void clearFindMatches();
    const std::vector<int>& findMatches() const { return findMatches_; }

    // The window showing the session closed: no pass runs from now on, and
    // the answers of passes under way are dropped.
    void close();
    bool isClosed() const { return closed_; }

Q_SIGNALS:
    void languageSelectionChanged(const QString& selection);
    // A pass decided the language: language(), syntaxStatus() and
    // syntaxTooltip() say which.
    void languageDecided();
    // A pass was asked for and has run (or started, for one made on a queue).
    void highlighted();
    // The line table changed from `position` on: by a number of lines
    // (`countChanged`), and only by lines appended at the end (`appended`).
    // After rebuildLineStarts: from 0, with the count changed.
    void lineStartsChanged(int position, bool countChanged, bool appended);
    void findMatchesChanged();

private:
    int textLength() const;
    void followLines(int position, int removed, int added);
    void noteLanguage(const QString& selection, const QString& language);

    QPointer<QTextDocument> text_;
    TemporaryColors* colors_ = nullptr;
    HighlightScheduler* scheduler_ = nullptr;
    QPointer<Document> document_;
    QMetaObject::Connection fileURLConnection_;
    std::function<void(EditorSession&)> highlighter_;
    QString languageSelection_;
    QString syntaxStatus_;
    QString syntaxTooltip_;
    std::vector<int> lineStarts_{0};
    QString findText_;
    bool findMatchCase_ = false;
    std::vector<int> findMatches_;
    bool closed_ = false;
};

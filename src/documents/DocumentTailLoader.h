#pragma once

#include "documents/DocumentTailSource.h"

#include <QBasicTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTextCharFormat>

#include <memory>

class QTextDocument;

// The rest of a long text that is still going into its document after the
// first lines or paragraphs went in: the window shows those at once, and the
// rest is appended at the end of the document in slices of a few milliseconds
// between events, not recorded for undo and leaving the document unmodified.
// What comes is up to its DocumentTailSource: the lines of a plain text
// (PlainTextTail) or the paragraphs of a rich one (RtfParagraphs).
//
// Nothing ever sees a partial text as the whole: documentPlainText, the copies
// for saving (copyDocumentText, the RTF writers) and any new read of the
// document finish the loading first. Which of the user's input may act on the
// whole text, and so finishes it first, is the views' business (the editor's
// TailLoadingInput). Edits made while the rest comes in are recorded for undo
// as usual; what comes in after them is not, and leaves their undo steps as
// they were.
//
// The loader is a child of its document and goes with it.
class DocumentTailLoader : public QObject {
    Q_OBJECT
public:
    // Starts appending text[from...] (which begins with a line break, or is
    // empty) to `document` in slices, with the character format `format`.
    // `document` must hold text[0, from) read the same way.
    static void start(QTextDocument& document, QString text, qsizetype from,
                      const QTextCharFormat& format);
    // Starts appending what `source` has to come; `document` must hold what
    // came before it.
    static void start(QTextDocument& document, std::unique_ptr<DocumentTailSource> source);
    // The loader still appending to `document`, if any.
    static DocumentTailLoader* of(const QTextDocument& document);
    static bool isLoading(const QTextDocument& document) { return of(document) != nullptr; }
    // Every document still loading.
    static QList<QTextDocument*> loadingDocuments();
    // Whether any is: cheap enough to ask for every event.
    static bool anyLoading();
    // Whether more of the text is going into `document` right now: a caret
    // at the end of what was in moves along with it unless its view holds it.
    static bool isAppending(const QTextDocument& document);
    // Appends everything still pending now; nothing when nothing is.
    static void finish(const QTextDocument& document);
    // Drops what is still pending (the document's content is about to be
    // replaced).
    static void cancel(QTextDocument& document);
    // For tests: while held, nothing comes in between events, so that only
    // what asks for the whole text brings in the rest.
    static void holdSlices(bool held);

    // A plain text: the whole text being read (what the document holds once
    // it is all in is documentRawText of it), and how much of it is in so
    // far. Empty for rich text.
    const QString& text() const { return source_->text(); }
    qsizetype loaded() const { return source_->loaded(); }
    // The character formats of what is still to come.
    std::vector<QTextCharFormat> formatsToCome() const { return source_->formatsToCome(); }

Q_SIGNALS:
    // The whole text is in (not sent when cancelled).
    void finished();

protected:
    void timerEvent(QTimerEvent* event) override;

public:
    ~DocumentTailLoader() override;

private:
    DocumentTailLoader(QTextDocument& document, std::unique_ptr<DocumentTailSource> source);
    QTextDocument& document() const;
    void appendMore(qsizetype units);
    void finishNow();
    void retire();

    std::unique_ptr<DocumentTailSource> source_;
    qsizetype sliceUnits_ = 64 * 1024;
    bool done_ = false;
    bool appending_ = false;
    bool held_ = false; // holdSlices: the timer only looks whether it still is
    QBasicTimer timer_;
};

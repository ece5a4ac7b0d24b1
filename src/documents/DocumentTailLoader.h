#pragma once

#include <QBasicTimer>
#include <QObject>
#include <QString>
#include <QTextCharFormat>

class QTextDocument;

// The rest of a long plain text that is still going into its document after
// the first lines went in: the window shows those at once, and the rest is
// appended at the end of the document in slices of a few milliseconds between
// events, not recorded for undo and leaving the document unmodified.
//
// Nothing ever sees a partial text as the whole: documentPlainText, the copies
// for saving and any new read of the document finish the loading first, and so
// does the user's first key, click, drop or input-method event anywhere in the
// program that may edit or act on the whole text (an edit, a search, a move to
// the end, a menu). What only looks at the text does not: scrolling, clicks
// of the main button in a text or on a scroll bar, and keys that move the
// caret or the selection without Ctrl or Alt (arrows, pages, Home and End)
// work on what is in so far.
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
    // The loader still appending to `document`, if any.
    static DocumentTailLoader* of(const QTextDocument& document);
    static bool isLoading(const QTextDocument& document) { return of(document) != nullptr; }
    // Appends everything still pending now; nothing when nothing is.
    static void finish(const QTextDocument& document);
    // Drops what is still pending (the document's content is about to be
    // replaced).
    static void cancel(QTextDocument& document);

    // The whole text being read (what the document holds once it is all in
    // is documentRawText of it), and how much of it is in so far.
    const QString& text() const { return text_; }
    qsizetype loaded() const { return position_; }

Q_SIGNALS:
    // The whole text is in (not sent when cancelled).
    void finished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    DocumentTailLoader(QTextDocument& document, QString text, qsizetype from,
                       const QTextCharFormat& format);
    QTextDocument& document() const;
    // Appends text up to the first line break at or after `units` more
    // characters (or the end).
    void appendSlice(qsizetype units);
    void finishNow();
    void retire();

    QString text_;
    qsizetype position_ = 0;
    QTextCharFormat format_;
    qsizetype sliceUnits_ = 64 * 1024;
    bool done_ = false;
    QBasicTimer timer_;
};

#pragma once

#include "OutputFeed.h"

#include "themes/EditorPalette.h"

#include <QFont>
#include <QTextCharFormat>

#include <utility>
#include <vector>

class QTextBlock;
class QTextDocument;

// The console's output text: shows the batches of an OutputFeed in a text
// document, in the colours their ANSI styles have on the current palette (a
// new palette recolours what is shown already), and keeps the document
// within its bound (past `limit` UTF-16 units it is cut back to its last
// `trimmedLength`). A batch may be shown in slices so a long one never holds
// up the event loop. A row continued after a soft break is a block of its
// own marked as a continuation; it joins its line again in plainText().
// Main thread only.
class ConsoleOutput {
public:
    ConsoleOutput(QTextDocument* document, int limit, int trimmedLength);

    // Colours and font of the output, shown and to come.
    void setPalette(const EditorPalette& palette);
    void setFont(const QFont& font);

    void clear();
    // Starts showing `batch`, after the rest of the batch before it.
    void begin(OutputBatch batch);
    // Appends up to about `units` of the batch being shown; returns whether
    // some of it is left.
    bool applySome(int units);
    void applyAll();
    bool isApplying() const { return position_ < pending_.size(); }

    // The document's length in UTF-16 units (a soft break counts as one).
    int length() const;
    // The output as text, soft breaks removed.
    QString plainText() const;
    // The length of the last line the document shows.
    int lastLineLength() const;

    static bool isContinuation(const QTextBlock& block);

private:
    QTextCharFormat format(const AnsiStyle& style);
    // Gives every piece shown the format its style has now.
    void restyle();
    void insert(QStringView text, const QTextCharFormat& format, int at);
    void trim();

    QTextDocument* document_;
    const int limit_;
    const int trimmedLength_;
    EditorPalette palette_;
    QFont font_;
    std::vector<std::pair<AnsiStyle, QTextCharFormat>> formats_;
    StyledText pending_;
    std::vector<int> softBreaks_;
    size_t nextSoftBreak_ = 0;
    int position_ = 0;
    size_t run_ = 0;
    int runOffset_ = 0;
};

#pragma once

#include <QString>
#include <QTextCharFormat>

#include <vector>

class QTextDocument;

// What a DocumentTailLoader appends to its document: the rest of a long text
// whose first part is in already, in whole lines or paragraphs.
class DocumentTailSource {
public:
    virtual ~DocumentTailSource() = default;

    // Appends about `units` more (at least one line or paragraph, never part
    // of one) to the end of `document`, not recorded for undo and leaving its
    // modified state as it was.
    virtual void appendMore(QTextDocument& document, qsizetype units) = 0;
    virtual bool isDone() const = 0;

    // The character formats of what is still to come (a layout sizes its
    // lines by the smallest type of the whole text).
    virtual std::vector<QTextCharFormat> formatsToCome() const = 0;

    // A plain text: the whole of it, and how much of it is in so far; an
    // empty text for other sources.
    virtual const QString& text() const {
        static const QString none;
        return none;
    }
    virtual qsizetype loaded() const { return 0; }
};

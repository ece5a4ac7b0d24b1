#pragma once

#include "documents/DocumentTailSource.h"

// The rest of a long plain text, appended as startDocumentPlainText reads it:
// whole lines (a slice ends before a line break), with one character format.
class PlainTextTail : public DocumentTailSource {
public:
    // text[from...] is to come; it begins with a line break (or is empty).
    PlainTextTail(QString text, qsizetype from, const QTextCharFormat& format);

    void appendMore(QTextDocument& document, qsizetype units) override;
    bool isDone() const override { return position_ >= text_.size(); }
    std::vector<QTextCharFormat> formatsToCome() const override { return {format_}; }
    const QString& text() const override { return text_; }
    qsizetype loaded() const override { return position_; }

private:
    QString text_;
    qsizetype position_;
    QTextCharFormat format_;
};

#pragma once

// Helpers shared by the RTF tests: reading into a fresh document and a
// readable, complete description of a document's text and formatting.

#include "documents/RtfReader.h"
#include "documents/RtfWriter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <memory>

#include <string>

namespace rtftest {

inline QString colorName(const QBrush& brush) {
    return brush.style() == Qt::NoBrush ? QStringLiteral("none") : brush.color().name();
}

inline QString number(qreal v) {
    return QString::number(v, 'g', 6);
}

// The characters of a run with the invisible ones spelled out.
inline QString visible(const QString& text) {
    QString out;
    for (const QChar c : text) {
        if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == QChar::LineSeparator)
            out += QStringLiteral("\\n");
        else if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0) ||
                 c.isSurrogate() || c.unicode() == 0xA0 || c.unicode() == 0xAD)
            out += QStringLiteral("\\u{%1}").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// Every attribute the reader and writer carry, in one line.
inline QString describeChars(const QTextCharFormat& f) {
    QStringList parts;
    const QStringList families = f.property(QTextFormat::FontFamilies).toStringList();
    parts << (families.isEmpty() ? QStringLiteral("(no family)") : families.join(u','));
    parts << (f.hasProperty(QTextFormat::FontPointSize)
                  ? number(f.fontPointSize()) + QStringLiteral("pt")
                  : QStringLiteral("(no size)"));
    if (f.fontWeight() >= QFont::DemiBold)
        parts << QStringLiteral("bold");
    if (f.fontItalic())
        parts << QStringLiteral("italic");
    if (f.underlineStyle() != QTextCharFormat::NoUnderline)
        parts << QStringLiteral("underline%1").arg(int(f.underlineStyle()));
    if (f.fontStrikeOut())
        parts << QStringLiteral("strike");
    if (f.hasProperty(QTextFormat::ForegroundBrush))
        parts << QStringLiteral("fg=") + colorName(f.foreground());
    if (f.hasProperty(QTextFormat::BackgroundBrush))
        parts << QStringLiteral("bg=") + colorName(f.background());
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        parts << QStringLiteral("super");
    if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
        parts << QStringLiteral("sub");
    return parts.join(u' ');
}

inline QString describeBlock(const QTextBlockFormat& f) {
    QStringList parts;
    if (f.hasProperty(QTextFormat::BlockAlignment)) {
        const Qt::Alignment a = f.alignment();
        parts << (a & Qt::AlignHCenter   ? QStringLiteral("center")
                  : a & Qt::AlignJustify ? QStringLiteral("justify")
                  : a & Qt::AlignRight   ? QStringLiteral("right")
                                         : QStringLiteral("left"));
    }
    if (f.leftMargin() != 0)
        parts << QStringLiteral("left=") + number(f.leftMargin());
    if (f.textIndent() != 0)
        parts << QStringLiteral("first=") + number(f.textIndent());
    if (f.rightMargin() != 0)
        parts << QStringLiteral("right=") + number(f.rightMargin());
    if (f.topMargin() != 0)
        parts << QStringLiteral("before=") + number(f.topMargin());
    if (f.bottomMargin() != 0)
        parts << QStringLiteral("after=") + number(f.bottomMargin());
    if (f.lineHeightType() != QTextBlockFormat::SingleHeight)
        parts << QStringLiteral("line=%1/%2").arg(number(f.lineHeight())).arg(f.lineHeightType());
    if (f.layoutDirection() == Qt::RightToLeft)
        parts << QStringLiteral("rtl");
    return parts.join(u' ');
}

// One line per paragraph ("P" and its properties), then one line per run
// ("  [attributes] text"); an empty paragraph shows the format of its mark.
// UTF-8, so that test failures show it readably.
inline std::string describe(const QTextDocument& document) {
    QString out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        out += QStringLiteral("P ") + describeBlock(block.blockFormat()) + u'\n';
        if (block.length() <= 1) {
            out += QStringLiteral("  (empty) [") + describeChars(block.charFormat()) +
                   QStringLiteral("]\n");
            continue;
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            out += QStringLiteral("  [") + describeChars(fragment.charFormat()) +
                   QStringLiteral("] ") + visible(fragment.text()) + u'\n';
        }
    }
    return out.toStdString();
}

// The document's characters as stored (toPlainText would turn line separators
// and no-break spaces into plain ones), paragraphs joined by line feeds.
inline std::string rawText(const QTextDocument& document) {
    QStringList blocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        blocks << block.text();
    return blocks.join(u'\n').toStdString();
}

// Reads `rtf` into a new document; fails the test on a read error.
inline std::unique_ptr<QTextDocument> read(const QByteArray& rtf) {
    auto document = std::make_unique<QTextDocument>();
    const auto error = readRtf(rtf, *document);
    EXPECT_FALSE(error.has_value())
        << (error ? error->recoverySuggestion().toStdString() : std::string());
    return document;
}

inline QString dataPath(const QString& name) {
    return QStringLiteral(QUORVEL_SOURCE_DIR "/tests/documents/data/rtf/") + name;
}

inline QByteArray dataFile(const QString& name) {
    QFile file(dataPath(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

} // namespace rtftest

// Golden files: hand-written RTF in the styles of common word processors and
// of Cocoa, each with the description of the document it must read as; and
// the RTF the writer produces for a fixed document.
//
// Set QUORVEL_UPDATE_GOLDEN=1 to rewrite the expected files from the current
// output (then review the difference before committing it).

#include "RtfTestSupport.h"
#include "support/TestEnvironment.h"

#include <QTextCursor>

using namespace rtftest;

namespace {

class RtfGoldenTest : public QuorvelTest {};

bool updating() {
    return qEnvironmentVariableIsSet("QUORVEL_UPDATE_GOLDEN");
}

void compareWithGolden(const QByteArray& actual, const QString& goldenName) {
    if (updating()) {
        QFile file(dataPath(goldenName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(actual);
        return;
    }
    EXPECT_EQ(actual.toStdString(), dataFile(goldenName).toStdString()) << goldenName.toStdString();
}

TEST_F(RtfGoldenTest, SamplesReadAsExpected) {
    for (const char* sample : {"cocoa", "word", "wordpad", "libreoffice"}) {
        SCOPED_TRACE(sample);
        const QString name = QString::fromLatin1(sample);
        const auto document = read(dataFile(name + QStringLiteral(".rtf")));
        compareWithGolden(QByteArray::fromStdString(describe(*document)),
                          name + QStringLiteral(".expected"));
    }
}

TEST_F(RtfGoldenTest, SamplesSurviveWritingAndReading) {
    // What was read from another program is written and read back unchanged.
    for (const char* sample : {"cocoa", "word", "wordpad", "libreoffice"}) {
        SCOPED_TRACE(sample);
        const auto document = read(dataFile(QString::fromLatin1(sample) + QStringLiteral(".rtf")));
        const auto again = read(writeRtf(*document));
        EXPECT_EQ(describe(*again), describe(*document));
    }
}

// A note as a user of the editor would type it: a centred bold title, text
// with every character attribute, a bulleted and a numbered list, other
// scripts, an empty paragraph and a highlighted, right-aligned last line.
std::unique_ptr<QTextDocument> sampleNote() {
    auto document = std::make_unique<QTextDocument>();
    QTextCursor cursor(document.get());
    QTextCharFormat body;
    body.setFontFamilies({QStringLiteral("DejaVu Sans Mono")});
    body.setFontPointSize(14);
    QTextCharFormat title = body;
    title.setFontPointSize(20);
    title.setFontWeight(QFont::Bold);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.setBlockFormat(centred);
    cursor.insertText(QStringLiteral("Weekly {notes}"), title);

    cursor.insertBlock(QTextBlockFormat(), body);
    cursor.insertText(QStringLiteral("Plain, "), body);
    QTextCharFormat f = body;
    f.setFontItalic(true);
    cursor.insertText(QStringLiteral("italic"), f);
    cursor.insertText(QStringLiteral(", "), body);
    f = body;
    f.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    cursor.insertText(QStringLiteral("underlined"), f);
    cursor.insertText(QStringLiteral(", "), body);
    f = body;
    f.setFontStrikeOut(true);
    cursor.insertText(QStringLiteral("struck"), f);
    cursor.insertText(QStringLiteral(", "), body);
    f = body;
    f.setForeground(QColor(0xC0, 0x20, 0x20));
    cursor.insertText(QStringLiteral("red"), f);
    cursor.insertText(QStringLiteral(" and "), body);
    f = body;
    f.setFontFamilies({QStringLiteral("Liberation Serif")});
    f.setFontPointSize(12.5);
    cursor.insertText(QStringLiteral("serif"), f);
    cursor.insertText(QStringLiteral(" text\twith a tab\u2028and a line break."), body);

    QTextBlockFormat indented;
    indented.setLeftMargin(24);
    indented.setTextIndent(0);
    cursor.insertBlock(indented, body);
    cursor.insertText(QStringLiteral("\u2022 Caf\u00e9 cr\u00e8me \u20ac3"), body);
    cursor.insertBlock(indented, body);
    cursor.insertText(
        QStringLiteral("\u2022 \u0417\u0434\u0440\u0430\u0432\u0441\u0442\u0432\u0443\u0439 "
                       "\u4e16\u754c \U0001F600"),
        body);
    QTextBlockFormat hanging;
    hanging.setLeftMargin(48);
    hanging.setTextIndent(-24);
    cursor.insertBlock(hanging, body);
    cursor.insertText(QStringLiteral("1. first \\ backslash"), body);
    cursor.insertBlock(QTextBlockFormat(), body);

    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    cursor.insertBlock(right, body);
    f = body;
    f.setBackground(QColor(0xFF, 0xFB, 0x00));
    f.setFontWeight(QFont::Bold);
    cursor.insertText(QStringLiteral("Due Friday"), f);
    return document;
}

TEST_F(RtfGoldenTest, WriterOutput) {
    const auto document = sampleNote();
    const QByteArray rtf = writeRtf(*document);
    compareWithGolden(rtf, QStringLiteral("written.rtf"));
    // The golden file is pure ASCII, as RTF should be.
    for (const char c : rtf)
        ASSERT_TRUE(static_cast<unsigned char>(c) < 0x80);
    const auto again = read(rtf);
    EXPECT_EQ(describe(*again), describe(*document));
}

} // namespace

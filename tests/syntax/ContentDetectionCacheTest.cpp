#include <gtest/gtest.h>

#include "syntax/LanguageCatalog.h"
#include "syntax/LanguageDetection.h"

#include <random>

namespace {

// Pieces whose insertion moves the head's end or changes what it matches: line
// breaks, combining marks and CR LF (one character of two units), surrogate
// pairs, white space at the head's ends, and signatures of several languages.
const QString pieces[] = {
    QStringLiteral("\n"),
    QStringLiteral("\u0301"),
    QStringLiteral("\r\n"),
    QStringLiteral("\r"),
    QStringLiteral("\U0001F600"),
    QStringLiteral("\u200D"),
    QStringLiteral("  "),
    QStringLiteral("a"),
    QStringLiteral("\n# A\n"),
    QStringLiteral("\n#include <x>\n"),
    QStringLiteral("\nfn main() {\n"),
    QStringLiteral("\nimport \"fmt\"\n"),
    QStringLiteral("```"),
    QStringLiteral("<?php "),
};

} // namespace

// The cache answers every call exactly as a fresh detection of the same text,
// for edits inside the head, right at its end (where one combining mark moves
// the last boundary) and far beyond it.
TEST(ContentDetectionCache, GivesWhatAFreshDetectionGivesAfterAnyEdit) {
    std::mt19937 random(20261216);
    for (int round = 0; round < 4; ++round) {
        // A head of 8,192 characters ends inside the text; a signature just past it.
        QString text = QString(8189, u'a') + QStringLiteral("\n# B\n") +
                       QStringLiteral("int x;\n").repeated(200);
        if (round == 1)
            text = QStringLiteral("e\u0301").repeated(8190) + QStringLiteral("\n#include <y>\n");
        if (round == 2)
            text = QStringLiteral("just a short text\n");
        if (round == 3)
            text = QStringLiteral("x\r\n").repeated(5000);
        ContentDetectionCache cache;
        ASSERT_EQ(cache.detect(text), detectLanguageFromContent(text));
        for (int step = 0; step < 300; ++step) {
            const qsizetype size = text.size();
            // Most edits near the head's end, some anywhere.
            qsizetype position;
            const int where = int(random() % 3);
            if (where == 0 && size > 0)
                position = qsizetype(random() % quint32(size + 1));
            else
                position = std::clamp<qsizetype>(
                    8192 + qsizetype(random() % 80) - 40 + (round == 1 ? 8192 : 0), 0, size);
            const qsizetype removed = std::min<qsizetype>(qsizetype(random() % 4), size - position);
            const QString& piece = pieces[random() % std::size(pieces)];
            text.replace(position, removed, random() % 4 == 0 ? QString() : piece);
            ASSERT_EQ(cache.detect(text), detectLanguageFromContent(text))
                << "round " << round << " step " << step << " at " << position;
        }
    }
}

// Known answers around the head's end, called in sequence on one cache.
TEST(ContentDetectionCache, FollowsTheHeadsEnd) {
    ContentDetectionCache cache;
    QString text = QString(8188, u'a') + QStringLiteral("\n# A") + QString(100, u'b');
    EXPECT_EQ(cache.detect(text), QStringLiteral("Markdown"));
    // Beyond the head: the same answer.
    text.append(QStringLiteral("\n#include <z>\n"));
    EXPECT_EQ(cache.detect(text), QStringLiteral("Markdown"));
    // Four characters inserted at the start push the heading out of the head.
    text.prepend(QStringLiteral("cccc"));
    EXPECT_EQ(cache.detect(text), plainTextLanguage);
    // Combining marks add no characters: the heading is back in once the
    // letters give way to marks on the first a.
    text.replace(0, 5, QStringLiteral("a\u0301\u0301\u0301"));
    EXPECT_EQ(cache.detect(text), QStringLiteral("Markdown"));
}

#include <gtest/gtest.h>

#include "syntax/IncrementalHighlight.h"

#include <random>

namespace {

// The common start and end found one unit at a time.
TextChange naiveDifferingRange(const QString& a, const QString& b) {
    const qsizetype shorter = std::min(a.size(), b.size());
    qsizetype prefix = 0;
    while (prefix < shorter && a[prefix] == b[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
    return {prefix, a.size() - prefix - suffix, b.size() - prefix - suffix};
}

} // namespace

// Long texts are compared in blocks; edits at and around block edges, at both
// ends, and in texts made of one repeated unit (where the common start and end
// could overlap) give what comparing unit by unit gives.
TEST(DifferingRange, LongTextsGiveWhatUnitByUnitComparisonGives) {
    std::mt19937 random(99);
    for (int round = 0; round < 3000; ++round) {
        const qsizetype length = qsizetype(random() % 2000);
        const bool uniform = round % 4 == 0;
        QString before(length, u'a');
        if (!uniform)
            for (QChar& c : before)
                c = QChar(char16_t(u'a' + random() % 3));
        QString after = before;
        const qsizetype edges[] = {0, 255, 256, 257, 511, 512, length / 2, length};
        qsizetype at = random() % 2 ? edges[random() % std::size(edges)]
                                    : qsizetype(random() % quint32(length + 1));
        at = std::min(at, length);
        const qsizetype removed = std::min<qsizetype>(qsizetype(random() % 300), length - at);
        QString inserted(qsizetype(random() % 5), u'a');
        if (!uniform)
            for (QChar& c : inserted)
                c = QChar(char16_t(u'a' + random() % 4));
        after.replace(at, removed, inserted);
        const TextChange expected = naiveDifferingRange(before, after);
        const TextChange found = differingRange(before, after);
        ASSERT_EQ(found.position, expected.position) << "round " << round;
        ASSERT_EQ(found.removed, expected.removed) << "round " << round;
        ASSERT_EQ(found.added, expected.added) << "round " << round;
    }
}

#include <gtest/gtest.h>

#include "editor/HighlightText.h"

#include <random>

namespace {

const Role colours[] = {Role::keyword, Role::string, Role::number, Role::foreground};

// Sorted spans, apart, in [from, to), some touching, some of the base role.
std::vector<HighlightSpan> randomSpans(std::mt19937& random, qsizetype from, qsizetype to) {
    std::vector<HighlightSpan> spans;
    for (qsizetype at = from + qsizetype(random() % 3); at < to;) {
        const qsizetype length = std::min<qsizetype>(1 + qsizetype(random() % 6), to - at);
        spans.push_back({at, length, colours[random() % 4]});
        at += length + qsizetype(random() % 3);
    }
    return spans;
}

} // namespace

// Copying the runs outside the re-coloured range and painting only inside it
// gives exactly the runs of painting the whole text, joins at both seams
// included, with and without a base colour.
TEST(HighlightTextSplice, SplicedRunsEqualTheWholeTextsRuns) {
    std::mt19937 random(77);
    for (int round = 0; round < 2000; ++round) {
        const std::optional<Role> base =
            round % 3 == 0 ? std::nullopt : std::optional<Role>(colours[3]);
        const qsizetype oldLength = 1 + qsizetype(random() % 80);
        const std::vector<HighlightSpan> oldSpans = randomSpans(random, 0, oldLength);
        // The old text's [from, oldTo) became the new text's [from, to).
        qsizetype from = qsizetype(random() % quint32(oldLength + 1));
        qsizetype oldTo = from + qsizetype(random() % quint32(oldLength - from + 1));
        // Move the ends off the old spans, as the incremental scan does.
        for (const HighlightSpan& s : oldSpans) {
            if (s.location < from && s.end() > from)
                from = s.location;
            if (s.location < oldTo && s.end() > oldTo)
                oldTo = s.end();
        }
        const qsizetype to = from + qsizetype(random() % 30);
        const qsizetype delta = to - oldTo;
        const qsizetype length = oldLength + delta;
        std::vector<HighlightSpan> spans;
        for (const HighlightSpan& s : oldSpans)
            if (s.end() <= from)
                spans.push_back(s);
        for (const HighlightSpan& s : randomSpans(random, from, to))
            spans.push_back(s);
        for (HighlightSpan s : oldSpans)
            if (s.location >= oldTo) {
                s.location += delta;
                spans.push_back(s);
            }
        const auto spliced =
            HighlightText::splicedColorRuns(HighlightText::colorRunList(oldLength, base, oldSpans),
                                            length, from, to, delta, base, spans);
        ASSERT_TRUE(spliced) << "round " << round;
        ASSERT_EQ(*spliced, HighlightText::colorRunList(length, base, spans)) << "round " << round;
    }
}

TEST(HighlightTextSplice, ASpanAcrossTheRangesEndGivesNothing) {
    const std::vector<HighlightSpan> spans = {{2, 6, colours[0]}};
    const auto old = HighlightText::colorRunList(10, colours[3], spans);
    EXPECT_FALSE(HighlightText::splicedColorRuns(old, 10, 4, 6, 0, colours[3], spans));
    EXPECT_FALSE(HighlightText::splicedColorRuns(old, 10, 0, 5, 0, colours[3], spans));
    // A range that does not fit the lengths.
    EXPECT_FALSE(HighlightText::splicedColorRuns(old, 10, 8, 12, 0, colours[3], {}));
    EXPECT_TRUE(HighlightText::splicedColorRuns(old, 10, 0, 10, 0, colours[3], spans));
}

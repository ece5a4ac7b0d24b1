/*
 * Tests TextSearch: findAll returns the start offsets of non-overlapping matches, case-sensitive
 * when its last argument is true, and nextMatch and previousMatch step through such a list,
 * wrapping past either end only when asked.
 */
#include "editor/TextSearch.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

TEST(TextSearchTest, FindsNonOverlappingMatchesWithOrWithoutCase) {
    // Scanning resumes after each match, so the overlapping match at 1 in "aaaa" is not counted.
    EXPECT_EQ(TextSearch::findAll(u"aaaa", u"aa", true), (std::vector<int>{0, 2}));
    EXPECT_EQ(TextSearch::findAll(u"Foo foo FOO", u"foo", true), (std::vector<int>{4}));
    EXPECT_EQ(TextSearch::findAll(u"Foo foo FOO", u"foo", false), (std::vector<int>{0, 4, 8}));
    EXPECT_TRUE(TextSearch::findAll(u"abc", u"", false).empty());
    EXPECT_TRUE(TextSearch::findAll(u"", u"x", false).empty());
}

TEST(TextSearchTest, NextAndPreviousWrapOnlyWhenAsked) {
    const std::vector<int> m{2, 10, 20};
    EXPECT_EQ(TextSearch::nextMatch(m, 0, 0, false, true), 2);
    EXPECT_EQ(TextSearch::nextMatch(m, 2, 5, false, true), 10); // from the current match
    EXPECT_EQ(TextSearch::nextMatch(m, 2, 5, true, true), 2);   // typing keeps it
    // From the last match, 20, wrapping leads back to the first, 2.
    EXPECT_EQ(TextSearch::nextMatch(m, 20, 23, false, true), 2);
    EXPECT_EQ(TextSearch::nextMatch(m, 20, 23, false, false), std::nullopt);
    EXPECT_EQ(TextSearch::previousMatch(m, 10, true), 2);
    EXPECT_EQ(TextSearch::previousMatch(m, 2, true), 20);
    EXPECT_EQ(TextSearch::previousMatch(m, 2, false), std::nullopt);
    EXPECT_EQ(TextSearch::nextMatch({}, 0, 0, false, true), std::nullopt);
}

} // namespace

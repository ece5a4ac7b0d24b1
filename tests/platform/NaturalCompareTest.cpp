/*
 * Checks naturalCompare on pairs of names. Digit runs compare by value, even past 64-bit range.
 * Letters compare without case first, and otherwise equal names put the one with more leading
 * zeros or an upper-case letter first.
 */
#include <gtest/gtest.h>

#include "platform/NaturalCompare.h"

namespace {

struct Case {
    const char* a;
    const char* b;
    int expected;
};

TEST(NaturalCompare, OrdersLikeAPersonWould) {
    const Case cases[] = {
        {"Theme 2", "Theme 10", -1},
        {"theme 10", "Theme 9", 1},
        {"alpha", "Beta", -1},
        {"Matcha", "alpha", 1},
        {"a", "a", 0},
        {"file01", "file1", -1},
        {"x99999999999999999999", "x100000000000000000000", -1},
        {"", "a", -1},
        {"UTF-8", "utf-16", -1},
        {"Zeta", "zeta", -1},
    };
    for (const Case& c : cases) {
        const int got = naturalCompare(QString::fromUtf8(c.a), QString::fromUtf8(c.b));
        // The sign expression maps any result to -1, 0 or 1, so only the order is checked, not the
        // size of the result.
        EXPECT_EQ((got > 0) - (got < 0), c.expected) << c.a << " vs " << c.b;
    }
}

} // namespace

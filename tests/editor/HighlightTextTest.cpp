/*
 * Checks the text helpers that feed the highlighter and the labels of the syntax menu. `colorRuns`
 * turns a text length, an optional base role and a list of spans into coloured runs. Each run is
 * copied into the local `ColorRun` value so that whole lists can be compared and printed. Table
 * cases and a seeded random case check filling with the base role, later spans overriding earlier
 * ones, joins and dropped spans. Further tests cover line-break conversion, cutting snapshots with
 * surrogate repair, the pop-up items and the tooltip and status texts.
 */
#include "editor/HighlightText.h"
#include "editor/SyntaxSelection.h"

#include "syntax/LanguageCatalog.h"

#include <gtest/gtest.h>

#include <QString>

#include <limits>
#include <ostream>

namespace {

using HighlightText::colorRuns;
using HighlightText::scriptSnapshot;

// The defaulted `==` compares location, length and role field by field, which lets `EXPECT_EQ`
// compare whole vectors of runs.
struct ColorRun {
    int location;
    int length;
    Role role;
    bool operator==(const ColorRun&) const = default;
};

// gtest uses this to print a run as a half-open interval followed by its role label, so location 2
// with length 3 prints as [2,5) and then the label.
void PrintTo(const ColorRun& r, std::ostream* os) {
    *os << '[' << r.location << ',' << r.location + r.length << ")"
        << roleLabel(r.role).toStdString();
}

// These are readable aliases for the roles, so the cases below can speak of colours.
constexpr Role base = Role::foreground;
constexpr Role red = Role::keyword;
constexpr Role green = Role::string;
constexpr Role blue = Role::number;

HighlightSpan span(qint64 location, qint64 length, Role role) {
    return {location, length, role};
}

// Copies the location, length and role of each run that `colorRuns` returns, keeping their order.
std::vector<ColorRun> runs(qsizetype length, std::optional<Role> baseRole,
                           const std::vector<HighlightSpan>& spans) {
    std::vector<ColorRun> out;
    for (const TemporaryColorSpan& s : colorRuns(length, baseRole, spans))
        out.push_back({s.location, s.length, s.role});
    return out;
}

TEST(HighlightTextTest, ColorRunsLayBaseThenSpansInOrder) {
    struct Case {
        const char* name;
        qsizetype length;
        std::optional<Role> base;
        std::vector<HighlightSpan> spans;
        std::vector<ColorRun> expected;
    };
    // In "a later span wins", red [1,9) is cut by green [3,5) into red [1,3) and [5,9). In the
    // dropping case, the spans are removed for starting before 0, ending past 10, starting at 10,
    // having zero or negative length, or having an end that would pass the qint64 maximum. Only
    // green [9,10) survives, and the base fills [0,9).
    const std::vector<Case> cases{
        {"base alone covers the text", 10, base, {}, {{0, 10, base}}},
        {"no base and no spans: nothing", 10, std::nullopt, {}, {}},
        {"empty text: nothing", 0, base, {span(0, 1, red)}, {}},
        {"gaps take the base",
         10,
         base,
         {span(2, 3, red), span(7, 1, green)},
         {{0, 2, base}, {2, 3, red}, {5, 2, base}, {7, 1, green}, {8, 2, base}}},
        {"spans to both ends",
         6,
         base,
         {span(0, 2, red), span(2, 4, green)},
         {{0, 2, red}, {2, 4, green}}},
        {"without base only the spans",
         10,
         std::nullopt,
         {span(2, 3, red), span(7, 1, green)},
         {{2, 3, red}, {7, 1, green}}},
        {"touching spans of one colour join",
         10,
         base,
         {span(1, 2, red), span(3, 2, red)},
         {{0, 1, base}, {1, 4, red}, {5, 5, base}}},
        {"a later span wins inside an earlier one",
         10,
         base,
         {span(1, 8, red), span(3, 2, green)},
         {{0, 1, base}, {1, 2, red}, {3, 2, green}, {5, 4, red}, {9, 1, base}}},
        {"a later span over the tail and head of two others",
         12,
         std::nullopt,
         {span(0, 4, red), span(6, 4, green), span(3, 5, blue)},
         {{0, 3, red}, {3, 5, blue}, {8, 2, green}}},
        {"an earlier span wholly covered disappears",
         10,
         std::nullopt,
         {span(4, 2, red), span(2, 6, green)},
         {{2, 6, green}}},
        {"spans out of order are sorted",
         10,
         std::nullopt,
         {span(6, 2, red), span(1, 2, green)},
         {{1, 2, green}, {6, 2, red}}},
        {"spans not inside the text are dropped, not clipped",
         10,
         base,
         {span(-1, 3, red), span(8, 3, red), span(10, 1, red), span(4, 0, red), span(5, -2, red),
          span(9, 1, green), span(std::numeric_limits<qint64>::max(), 2, red)},
         {{0, 9, base}, {9, 1, green}}},
        {"a span in a role no text is drawn in is dropped",
         4,
         base,
         {HighlightSpan{1, 2, Role::background}},
         {{0, 4, base}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runs(c.length, c.base, c.spans), c.expected) << c.name;
}

TEST(HighlightTextTest, ColorRunsOfManyNestedSpansMatchPaintingEachUnit) {
    // Painting unit by unit is the meaning of "later spans override earlier
    // ones"; the interval painting must agree with it.
    const qsizetype length = 300;
    std::vector<HighlightSpan> spans;
    quint32 seed = 12345;
    // This is a linear congruential generator with a fixed seed, so every run of the test sees the
    // same spans. Locations fall in -10..309 and lengths in 0..39, so many spans are empty or
    // stick out of the text and must be dropped.
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    const Role roles[] = {Role::comment, Role::string, Role::number, Role::keyword};
    for (int i = 0; i < 400; ++i)
        spans.push_back(span(qint64(next() % 320) - 10, qint64(next() % 40), roles[next() % 4]));
    // The reference paints one unit at a time, in span order, and only with spans wholly inside
    // the text. This mirrors the dropping rule, so a later span overwrites an earlier one.
    std::vector<Role> units(length, base);
    for (const HighlightSpan& s : spans)
        if (s.location >= 0 && s.length > 0 && s.end() <= length)
            for (qint64 p = s.location; p < s.end(); ++p)
                units[p] = s.role;
    std::vector<ColorRun> expected;
    // Neighbouring units of the same role merge into one run, matching how touching runs of one
    // colour are joined.
    for (qsizetype p = 0; p < length; ++p) {
        if (!expected.empty() && expected.back().role == units[p])
            ++expected.back().length;
        else
            expected.push_back({int(p), 1, units[p]});
    }
    EXPECT_EQ(runs(length, base, spans), expected);
}

TEST(HighlightTextTest, PassTextTurnsParagraphBreaksIntoLineFeeds) {
    // U+2029 becomes a line feed, while U+2028 passes through unchanged.
    EXPECT_EQ(HighlightText::passText(QStringLiteral("a\u2029b\u2029\u2028c")),
              QStringLiteral("a\nb\n\u2028c"));
}

TEST(HighlightTextTest, SnapshotKeepsOffsetsAndRepairsCutPairs) {
    // This character lies outside the Basic Multilingual Plane, so it takes two UTF-16 units.
    const QString pair = QStringLiteral("\U0001F600"); // two units
    struct Case {
        const char* name;
        QString text;
        qsizetype limit;
        QString expected;
    };
    const std::vector<Case> cases{
        {"shorter text is whole", QStringLiteral("abc"), 5, QStringLiteral("abc")},
        {"cut at the limit", QStringLiteral("abcdef"), 4, QStringLiteral("abcd")},
        {"a pair before the limit stays", u"ab" + pair + u"cd", 4, u"ab" + pair},
        {"a pair cut in half becomes one replacement", u"abc" + pair + u"d", 4,
         QStringLiteral("abc\uFFFD")},
        {"lone surrogates anywhere are replaced",
         QString(QChar(0xDC00)) + u"x" + QChar(0xD800) + u"y", 10,
         QStringLiteral("\uFFFDx\uFFFDy")},
    };
    for (const Case& c : cases) {
        const QString snapshot = scriptSnapshot(c.text, c.limit);
        EXPECT_EQ(snapshot, c.expected) << c.name;
        // The size always equals the smaller of the text size and the limit, because each bad unit
        // becomes one replacement and offsets stay put.
        EXPECT_EQ(snapshot.size(), std::min(c.text.size(), c.limit)) << c.name;
    }
    // The limit of the script highlighter.
    const QString big = QString(159999, u'a') + pair + u"tail";
    const QString snapshot = scriptSnapshot(big);
    ASSERT_EQ(snapshot.size(), 160000);
    EXPECT_EQ(snapshot.back(), QChar(0xFFFD));
    EXPECT_EQ(snapshot.left(159999), big.left(159999));
}

TEST(SyntaxSelectionTest, PopUpHoldsAutomaticAndTheSelectableLanguages) {
    const QStringList& items = SyntaxSelection::popUpItems();
    // 87 items means "Automatic" followed by 86 selectable languages, as checked against
    // `selectableLanguages()` below.
    ASSERT_EQ(items.size(), 87);
    EXPECT_EQ(items[0], QStringLiteral("Automatic"));
    EXPECT_EQ(items[1], QStringLiteral("Plain Text"));
    EXPECT_EQ(items.mid(1), selectableLanguages());
    EXPECT_TRUE(items.contains(QStringLiteral("C / C++")));
    EXPECT_TRUE(items.contains(QStringLiteral("Go")));
    // `removeDuplicates` returns how many entries it removed, so 0 means no item appears twice.
    EXPECT_EQ(QStringList(items).removeDuplicates(), 0);
}

TEST(SyntaxSelectionTest, TooltipAndStatusTexts) {
    struct Case {
        const char* selection;
        const char* language;
        const char* tooltip;
        const char* status;
    };
    // The status text gains " · Automatic" only when "Automatic" resolves to a language other than
    // Plain Text. An explicit selection shows just the language name in both texts.
    const std::vector<Case> cases{
        {"Automatic", "Swift", "Automatic syntax: Swift", "Swift \u00B7 Automatic"},
        {"Automatic", "Python", "Automatic syntax: Python", "Python \u00B7 Automatic"},
        {"Automatic", "C / C++", "Automatic syntax: C / C++", "C / C++ \u00B7 Automatic"},
        {"Automatic", "Plain Text", "Automatic syntax: Plain Text", "Plain Text"},
        {"Rust", "Rust", "Rust", "Rust"},
        {"Plain Text", "Plain Text", "Plain Text", "Plain Text"},
        {"Markdown", "Markdown", "Markdown", "Markdown"},
    };
    for (const Case& c : cases) {
        const QString selection = QString::fromUtf8(c.selection);
        const QString language = QString::fromUtf8(c.language);
        EXPECT_EQ(SyntaxSelection::tooltip(selection, language), QString::fromUtf8(c.tooltip));
        EXPECT_EQ(SyntaxSelection::statusText(selection, language), QString::fromUtf8(c.status));
    }
}

} // namespace

/*
 * Checks detectIndentation on small texts and the per-language default indentation and comment
 * markers, looked up by display name. A text with no indented line gives nullopt. Tab-indented
 * text reports tabs with width 4.
 */
#include "syntax/LanguageEditing.h"

#include <gtest/gtest.h>

namespace {

TEST(LanguageEditingTest, IndentationReadFromTheText) {
    struct Sample {
        const char* text;
        std::optional<Indentation> expected;
    };
    const Sample samples[] = {
        {"a\nb\n", std::nullopt},
        {"if a:\n    b\n    if c:\n        d\n", Indentation{false, 4}},
        {"{\n  a\n  {\n    b\n  }\n}\n", Indentation{false, 2}},
        {"func f() {\n\tx\n\tif y {\n\t\tz\n\t}\n}\n", Indentation{true, 4}},
        // A continuation line aligned deeper does not outvote the usual step.
        {"a\n  b\n  c\n    d\n         e\n", Indentation{false, 2}},
        {"a\r\n    b\r\n\r\n", Indentation{false, 4}},
    };
    // The streamed sample text names the failing case in the test output.
    for (const Sample& s : samples)
        EXPECT_EQ(detectIndentation(QString::fromUtf8(s.text)), s.expected) << s.text;
}

TEST(LanguageEditingTest, DefaultsAndMarkersPerLanguage) {
    // Go and Makefile default to tabs; languages without comment syntax, such as JSON, get empty
    // markers.
    EXPECT_TRUE(defaultIndentation(QStringLiteral("Go")).tabs);
    EXPECT_TRUE(defaultIndentation(QStringLiteral("Makefile")).tabs);
    EXPECT_EQ(defaultIndentation(QStringLiteral("Python")), (Indentation{false, 4}));
    EXPECT_EQ(commentMarkers(QStringLiteral("Python")).line, QStringLiteral("#"));
    EXPECT_EQ(commentMarkers(QStringLiteral("C / C++")).line, QStringLiteral("//"));
    EXPECT_EQ(commentMarkers(QStringLiteral("CSS")).blockStart, QStringLiteral("/*"));
    EXPECT_TRUE(commentMarkers(QStringLiteral("JSON")).isEmpty());
    EXPECT_TRUE(commentMarkers(QStringLiteral("Plain Text")).isEmpty());
}

} // namespace

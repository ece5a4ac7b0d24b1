/*
 * Tests content detection: a table of numbered content rules, each a regular expression tied to a
 * language, is tried in number order on a trimmed head of the text, and the lowest-numbered match
 * decides. Cases pin each rule with texts that match it and near misses that match no rule. Others
 * pin which of two overlapping rules wins, how the head is cut by grapheme clusters and then
 * trimmed, and how resolveLanguage weighs an explicit selection, the file name and the content.
 * Each rule also has a search form; a seeded random corpus, SQL cases and step-bounded searches
 * check that the search forms give the written rules' answers and finish where the written ones
 * backtrack.
 */
#include <gtest/gtest.h>

#include "syntax/LanguageCatalog.h"
#include "syntax/LanguageDetection.h"

#include "SyntaxTestSupport.h"

#include <map>
#include <random>

namespace {

// One rule's expectations: its number, the language it reports, texts it must match as the first
// matching rule, and texts for which detection must fall back to Plain Text.
struct RuleCase {
    int rule;
    const char* language;
    std::vector<const char*> matching;
    std::vector<const char*> nearMisses; // match neither this rule nor any other
};

// Short UTF-8 conversion so the tables can stay C string literals.
QString q(const char* s) {
    return QString::fromUtf8(s);
}

// Near misses sit just past a rule's edge: for rule 3 bashful shows the interpreter name must end
// there, for rule 11 mainframe shows the package name must end, and for rule 21 a fourth leading
// space or a seventh # takes the line out. The table is built once, on first call.
const std::vector<RuleCase>& ruleCases() {
    static const std::vector<RuleCase> cases = {
        {1,
         "Python",
         {"#!/usr/bin/env python3.11\nimport sys", "#!/usr/bin/python", "#!/opt/python2.7 -u"},
         {"#!/usr/bin/env pythonista", "echo hi\n#!/usr/bin/python"}},
        {2,
         "JavaScript",
         {"#!/usr/bin/env node\nrun()", "#!/usr/local/bin/nodejs"},
         {"#!/usr/bin/env nodemon", "#!/usr/bin/env nodejsx"}},
        {3,
         "Shell",
         {"#!/bin/bash\necho hi", "#!/bin/sh -e", "#!/usr/bin/env zsh", "#!/bin/dash", "#!/bin/ksh",
          "\n\n   #!/bin/bash"},
         {"#!/usr/bin/fish", "#!/bin/csh", "#!/bin/bashful"}},
        {4, "Markdown", {"```swift\nlet x = 1\n```", "```"}, {"``inline``", "text ```"}},
        {5,
         "XML",
         {"<?xml version=\"1.0\"?>\n<root/>", "<?XML version=\"1.0\"?>", "<?xml-stylesheet?>"},
         {"<?xmlfoo?>", "<? xml?>"}},
        {6,
         "HTML",
         {"<!DOCTYPE html>\n<title>x", "<!doctype HTML>", "<HTML lang=en>", "<html>",
          "A note with <b>bold</b> words", "ends here </B >", "</my-tag:x>"},
         {"<!doctype htmlx>", "<htmlx>", "a < /b> and 3 </ 4", "<b>bold"}},
        {7,
         "JSON",
         {"{\"name\": 1}", "{ \"a\" :true}", "[1, 2]", "[-1]", "[\"x\"]", "[true]", "[false]",
          "[null]", "[ {\"a\": 1} ]"},
         {"{name: 1}", "{\"\": 1}", "[truex]", "[ x ]", "{\"a\nb\": 1}"}},
        {8,
         "Rust",
         {"fn main() {", "pub(crate) async fn run(x: u8) {", "  pub fn new (", "use std::io;",
          "use crate::model;"},
         {"fn main", "use stdx::io;", "pubfn x("}},
        {9,
         "C / C++",
         {"#include <stdio.h>", "  #  include \"a.h\"", "int main(void) {", "void main (",
          "auto v = std::vector<int>{};"},
         {"#include stdio.h", "int mainly(", "std::", "unsigned main("}},
        {10,
         "Python",
         {"def f(x) -> int:", "async def go():", "    def method(self, a=1):",
          "from os.path import join", "from . import x"},
         {"def f(x)", "from os import *", "define f():"}},
        {11,
         "Go",
         {"package main", "package main  ", "import \"fmt\"", "import \"net/http\"",
          "import \"context\""},
         {"package mainframe", "package\nmain", "import \"fmtx\"", "import (\"fmt\")"}},
        {12,
         "Swift",
         {"import SwiftUI", "import Foundation", "private static func f(",
          "override func viewDidLoad() {", "struct Point: Codable {", "class V : View {",
          "enum E: Equatable {"},
         {"import Foundationx", "funcs x(", "struct P: Hashable {", "protocol P: View {"}},
        {13,
         "TypeScript",
         {"export interface A extends B {", "interface Props {", "type X = number",
          "const n: number = 1", "export let s: string", "let u: unknown"},
         {"const n: Number = 1", "interface A", "typed x = 1"}},
        {14,
         "JavaScript",
         {"export default async function (", "function go() {", "const f = (a) => a",
          "console.log(1)", "module.exports = {}", "import x from 'y'", "import { a } from \"b\""},
         {"console.logger(1)", "functional(x)", "import x from y"}},
        {15,
         "Shell",
         {"export PATH=/bin", "if [ -f x ]; then", "elif [ $a = b ]; then", "for f in *.txt; do"},
         {"export 1PATH=x", "if [ -f x ] then", "for f in a b do"}},
        {16,
         "CSS",
         {".a { color: red; }", "body{margin:0}", "* { --gap: 4px; }",
          "#main > p:hover { font-size: 2em }", ":root { --x: 1; }"},
         {".a { Color: red; }", ".a { color red; }", ".a { color:; }", ".a\n{ color: red; }"}},
        {17, "PHP", {"<?php echo 1;", "<?php\n$x = 1;"}, {"<?PHP echo 1;", "<?phpx", "x <?php"}},
        {18,
         "Ruby",
         {"#!/usr/bin/env ruby\nputs 1", "require 'json'", "require_relative \"lib/a\"",
          "  require\t'x'"},
         {"requires 'json'", "#!/usr/bin/rubyx", "require json"}},
        {19,
         "Perl",
         {"#!/usr/bin/perl -w", "use strict;", "use warnings ;"},
         {"use strict", "#!/usr/bin/perl6x", "use strictly;"}},
        {20,
         "SQL",
         {"select id from users;", "SELECT *\nFROM t", "CREATE TABLE t (id int);",
          "create view v as x", "insert into t values (1);"},
         {"SELECT 1;", "CREATE TABLESPACE x", "INSERT INTOx", "SELECT a; FROM b"}},
        {21,
         "Markdown",
         {"# Notes", "Intro\n   ### Title", "###### Six\there"},
         {"#Notes", "text\n    # four spaces", "####### seven", "text\n#  "}},
        {22,
         "Python",
         {"print(\"hi\")", "print (x)  # show", "  print()"},
         {"print(f(x))", "print(\"hi\") + 1", "printf(\"hi\")", "print(\"a\nb\")"}},
    };
    return cases;
}

} // namespace

// The table must hold exactly 22 rules whose numbers equal their position plus one; Python,
// JavaScript, Shell and Markdown each own more than one rule.
TEST(LanguageDetection, AllRulesCompileInOrder) {
    const auto& rules = contentRules();
    ASSERT_EQ(rules.size(), 22u);
    for (std::size_t i = 0; i < rules.size(); ++i)
        EXPECT_EQ(rules[i].number, int(i) + 1);
    const char* languages[] = {"Python",     "JavaScript", "Shell",    "Markdown", "XML", "HTML",
                               "JSON",       "Rust",       "C / C++",  "Python",   "Go",  "Swift",
                               "TypeScript", "JavaScript", "Shell",    "CSS",      "PHP", "Ruby",
                               "Perl",       "SQL",        "Markdown", "Python"};
    for (std::size_t i = 0; i < rules.size(); ++i)
        EXPECT_EQ(rules[i].language, q(languages[i])) << i + 1;
    // Rules with a line-start branch or the CSS selector are searched in their
    // rewritten form (it compiled); the others as written.
    for (const ContentRule& rule : rules) {
        // A rule counts as rewritten exactly when its written pattern contains the line-start
        // branch ^\s*; its search form must then differ from the pattern and no longer contain
        // that branch, while every other rule's search form equals its pattern.
        const bool rewritten = rule.pattern.contains(QStringLiteral("^\\s*"));
        EXPECT_EQ(rule.searchPattern != rule.pattern, rewritten) << rule.number;
        EXPECT_FALSE(rule.searchPattern.contains(QStringLiteral("^\\s*"))) << rule.number;
    }
    // rules[15] is rule 16, CSS; its search form has a possessive run [^{};\r\n]*+ before the
    // brace, which gives nothing back once consumed, so a long line with no brace fails in one
    // pass instead of retrying every split point.
    EXPECT_TRUE(rules[15].searchPattern.contains(QStringLiteral("[a-zA-Z]|\\*)[^{};\\r\\n]*+\\{")));
    // Spot checks that the expressions are kept character for character.
    EXPECT_EQ(rules[3].pattern, QStringLiteral("\\A```"));
    // rules[20] is rule 21: up to three spaces, one to six # signs, blanks, then a non-blank.
    EXPECT_EQ(rules[20].pattern, QStringLiteral("^ {0,3}#{1,6}[ \\t]+\\S"));
}

// For a matching text the single-rule check, the first-match search and full detection must all
// agree; a near miss must also match no other rule, so detection gives Plain Text.
TEST(LanguageDetection, EveryRuleWithMatchesAndNearMisses) {
    for (const RuleCase& c : ruleCases()) {
        for (const char* text : c.matching) {
            EXPECT_TRUE(contentRuleMatches(c.rule, q(text))) << "rule " << c.rule << ": " << text;
            // The first matching rule is compared too, so a matching text that an earlier rule
            // also catches fails here.
            EXPECT_EQ(firstMatchingContentRule(q(text)), c.rule)
                << "rule " << c.rule << ": " << text;
            EXPECT_EQ(detectLanguageFromContent(q(text)), q(c.language)) << text;
        }
        for (const char* text : c.nearMisses) {
            EXPECT_FALSE(contentRuleMatches(c.rule, q(text))) << "rule " << c.rule << ": " << text;
            EXPECT_EQ(firstMatchingContentRule(q(text)), std::nullopt) << text;
            EXPECT_EQ(detectLanguageFromContent(q(text)), plainTextLanguage) << text;
        }
    }
}

// Each text carries signatures of two rules, and the expected number is always the smaller one,
// whichever signature comes first in the text.
TEST(LanguageDetection, EarlierRuleWins) {
    const std::pair<const char*, int> cases[] = {
        {"#include <stdio.h>\ndef f():\n    pass", 9},       // C before Python
        {"def f():\n    pass\n#include <stdio.h>", 9},       // order of rules, not of lines
        {"#!/bin/bash\nprint(\"x\")", 3},                    // interpreter line first
        {"```\n# Heading\n```", 4},                          // fence before heading
        {"# Notes\nprint(\"hi\")", 21},                      // heading before print
        {"package main\nimport \"fmt\"\nfunc main() {", 11}, // Go before Swift's func
        {"interface A {}\nconsole.log(1)", 13},              // TypeScript before JavaScript
        {"fn main() {\n  std::process::exit(0);", 8},        // Rust before C++'s std::
        {"[1]\n</b>", 6},                                    // HTML's closing tag before JSON
    };
    for (const auto& [text, rule] : cases)
        EXPECT_EQ(firstMatchingContentRule(q(text)), rule) << text;
}

// The last case mixes a no-break space, a line separator and an ideographic space, and all of them
// are trimmed away, so blank means Unicode white space, not only ASCII.
TEST(LanguageDetection, EmptyAndBlankTextIsPlainText) {
    for (const char* text : {"", " ", "\n\r\n\t", "\u00A0\u2028\u3000"}) {
        EXPECT_EQ(detectionHead(q(text)), QString());
        EXPECT_EQ(detectLanguageFromContent(q(text)), plainTextLanguage);
    }
    EXPECT_EQ(detectLanguageFromContent(QStringLiteral("just some words")), plainTextLanguage);
}

TEST(LanguageDetection, HeadCountsGraphemeClusters) {
    // A decomposed e with acute accent is one character in two UTF-16 units.
    const QString accented = QStringLiteral("e\u0301");
    // Repeats unit count times and appends tail, building heads of an exact cluster length.
    auto withPrefix = [](const QString& unit, int count, const QString& tail) -> QString {
        return unit.repeated(count) + tail;
    };
    // Characters 0..8187 accented, then "\n# A": the A is character 8191, inside the head.
    EXPECT_EQ(detectLanguageFromContent(withPrefix(accented, 8188, QStringLiteral("\n# A"))),
              QStringLiteral("Markdown"));
    // Two characters later the A is character 8193, outside.
    EXPECT_EQ(detectLanguageFromContent(withPrefix(accented, 8190, QStringLiteral("\n# A"))),
              plainTextLanguage);
    // CR LF counts once: 4,094 lines of "x" end at character 8188.
    EXPECT_EQ(detectLanguageFromContent(withPrefix(QStringLiteral("x\r\n"), 4094, "# A")),
              QStringLiteral("Markdown"));
    // 4,096 lines of x and CR LF take clusters 0 to 8191, filling the head, so # A starts outside
    // it.
    EXPECT_EQ(detectLanguageFromContent(withPrefix(QStringLiteral("x\r\n"), 4096, "# A")),
              plainTextLanguage);
    // A signature after the 8,192nd character of plain ASCII is not seen.
    EXPECT_EQ(detectLanguageFromContent(QString(8192, u'a') + "\n# A"), plainTextLanguage);
    // 8,188 a's put the line feed at 8188 and A at 8191, the last cluster inside the head.
    EXPECT_EQ(detectLanguageFromContent(QString(8188, u'a') + "\n# A"), QStringLiteral("Markdown"));
    // Head boundaries never split a surrogate pair.
    const QString emoji = QStringLiteral("\U0001F600");
    // 9,000 emoji overflow the head; 8,192 clusters of two UTF-16 units each give 16,384 units,
    // and ending on a low surrogate shows the cut fell between pairs.
    const QString head = detectionHead(emoji.repeated(9000));
    EXPECT_EQ(head.size(), 2 * 8192);
    EXPECT_TRUE(head.back().isLowSurrogate());
}

// Trimming strips leading blank lines and tabs as well as the trailing space and CR LF.
TEST(LanguageDetection, HeadIsTrimmed) {
    EXPECT_EQ(detectionHead(QStringLiteral("\n \t#!/bin/bash \r\n")),
              QStringLiteral("#!/bin/bash"));
    // After trimming, the head starts with the brace, so the JSON rule still sees it.
    EXPECT_EQ(detectLanguageFromContent(QStringLiteral("\n\n  \t{\"a\": 1}")),
              QStringLiteral("JSON"));
    // Trimming happens after the cut: trailing blanks of a long text do not move it.
    EXPECT_EQ(detectionHead(QString(9000, u' ') + "#!/bin/sh"), QString());
}

// A selection other than the exact string Automatic is returned unchanged, even one that names no
// language. With Automatic, a hexadecimal document gives Plain Text, then a known file name or
// extension decides, and only then is the text itself detected.
TEST(LanguageDetection, ResolveLanguage) {
    const QString js = QStringLiteral("console.log(1)\n");
    const QString jsonText = QStringLiteral("{\"name\": 1}");
    // Builds document facts from a path, where null means a document with no URL, and the hex
    // flag; the cases also pass std::nullopt for no document at all.
    auto doc = [](const char* path, bool hex = false) {
        return std::optional<DocumentLanguageFacts>(
            DocumentLanguageFacts{path ? QUrl::fromLocalFile(q(path)) : QUrl(), hex});
    };
    struct Case {
        const char* selection;
        std::optional<DocumentLanguageFacts> document;
        QString text;
        const char* expected;
    };
    const Case cases[] = {
        // An explicit choice is used unchanged, whatever the file and its mode.
        {"Rust", doc("/p/main.swift"), js, "Rust"},
        {"Plain Text", doc("/p/main.swift"), js, "Plain Text"},
        {"Plain Text", std::nullopt, js, "Plain Text"},
        {"Go", doc("/p/main.swift", true), js, "Go"},
        {"Not A Language", std::nullopt, js, "Not A Language"},
        // Hexadecimal documents are never detected.
        {"Automatic", doc("/p/main.swift", true), js, "Plain Text"},
        {"Automatic", doc(nullptr, true), js, "Plain Text"},
        // The file decides before the content.
        {"Automatic", doc("/p/app.py"), js, "Python"},
        {"Automatic", doc("/p/Makefile"), js, "Makefile"},
        // Unknown names fall back to the content.
        {"Automatic", doc("/p/data.txt"), jsonText, "JSON"},
        {"Automatic", doc("/p/script"), QStringLiteral("#!/usr/bin/env ruby\n"), "Ruby"},
        {"Automatic", doc(nullptr), js, "JavaScript"},
        {"Automatic", std::nullopt, QStringLiteral("#!/usr/bin/perl\n"), "Perl"},
        {"Automatic", std::nullopt, QStringLiteral("hello"), "Plain Text"},
        {"Automatic", std::nullopt, QString(), "Plain Text"},
        // "Automatic" is compared exactly.
        {"automatic", doc("/p/main.swift"), js, "automatic"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveLanguage(q(c.selection), c.document, c.text), q(c.expected))
            << c.selection << " / " << c.text.toStdString();
}

namespace {

// Texts built from whole signatures, pieces of them, white space of every kind and
// line terminators, so that the rules' branches start, fail and cross lines often.
QString randomSignatureText(std::mt19937& random) {
    // Uniform picks make repeated entries, such as the line feed, the space and from, twice as
    // likely. The many line terminators and Unicode spaces make line-start branches begin and fail
    // often.
    static const char* const pieces[] = {
        "\n",          "\n",
        "\r\n",        "\r",
        " ",           " ",
        "\t",          "\u2028",
        "\u2029",      "\f",
        "\v",          "\u0085",
        "\u00A0",      "{",
        "}",           ";",
        ":",           "#",
        "(",           ")",
        "[",           "]",
        "\"",          "'",
        "=",           "=>",
        "<",           ">",
        "/",           "-",
        "--x",         ".",
        "*",           "::",
        "a",           "x1",
        "color",       "fn",
        "pub",         "pub(crate)",
        "async",       "use",
        "std",         "crate",
        "def",         "import",
        "from",        "os.path",
        "include",     "int",
        "void",        "main",
        "package",     "fmt",
        "\"fmt\"",     "func",
        "struct",      "enum",
        "class",       "Codable",
        "View",        "static",
        "private",     "interface",
        "extends",     "type",
        "const",       "let",
        "var",         "string",
        "number",      "function",
        "export",      "default",
        "console.log", "if",
        "elif",        "then",
        "for",         "in",
        "do",          "require",
        "strict",      "warnings",
        "SELECT",      "select",
        "FROM",        "CREATE",
        "TABLE",       "INSERT",
        "INTO",        "print",
        "e\u0301",     "\u00E9t\u00E9",
        "Foundation",  "Select",
        "from",        "SELECT\n",
    };
    // Whole or nearly whole signatures of the rules, several with extra spaces or a line break
    // inside, so that real matches occur often enough.
    static const char* const signatures[] = {
        "fn main(",
        "pub async fn f (",
        "use std::",
        "#include <",
        "# include \"",
        "int main(",
        "void main (",
        "def f(x) -> int:",
        "async def g():",
        "from a.b import c",
        "package main",
        "import \"fmt\"",
        "import \"net/x\"",
        "import Foundation",
        "private func f(",
        "struct S: View",
        "enum E : Codable",
        "interface I {",
        "interface I extends J {",
        "type T =",
        "export const c: string",
        "let u: unknown",
        "function f(",
        "export default function (",
        "const f = x => 1",
        "var g = a =>",
        "import x from 'y'",
        "export A=1",
        "if [ x ]; then",
        "elif [ y ]; then",
        "for a in b; do",
        ".a { color: red; }",
        "p{--v:1}",
        "* { x: y }",
        "#id:hover { a-b: c }",
        "require 'x'",
        "require_relative \"y\"",
        "use strict;",
        "use warnings ;",
        "SELECT a FROM b",
        "select *\nfrom t",
        "CREATE TABLE",
        "create view",
        "INSERT INTO",
    };
    // Each text joins 1 to 30 pieces.
    std::uniform_int_distribution<int> length(1, 30);
    std::uniform_int_distribution<std::size_t> pickPiece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<std::size_t> pickSignature(0, std::size(signatures) - 1);
    // Each piece is a signature with chance one in six, otherwise a fragment.
    std::uniform_int_distribution<int> coin(0, 5);
    QString text;
    for (int n = length(random); n > 0; --n) {
        text += QString::fromUtf8(coin(random) == 0 ? signatures[pickSignature(random)]
                                                    : pieces[pickPiece(random)]);
    }
    return text;
}

} // namespace

// The fixed seed makes a failure repeatable, and the failing text is printed.
TEST(LanguageDetection, SearchFormsAgreeWithWrittenRules) {
    std::mt19937 random(20261216);
    // Per rule, how many corpus texts its written form matched and missed.
    std::map<int, std::pair<int, int>> outcomes; // rule: (matches, misses)
    for (int i = 0; i < 20000; ++i) {
        const QString text = randomSignatureText(random);
        for (const ContentRule& rule : contentRules()) {
            const bool written = contentRuleMatches(rule.number, text, RuleForm::asWritten);
            ASSERT_EQ(contentRuleMatches(rule.number, text, RuleForm::search), written)
                << "rule " << rule.number << ": " << text.toStdString();
            // The conditional picks which counter to increment, matches or misses.
            ++(written ? outcomes[rule.number].first : outcomes[rule.number].second);
        }
    }
    // The corpus must exercise every rule that has a line-start branch both ways.
    for (const ContentRule& rule : contentRules()) {
        // Only rewritten rules must both match and miss more than 20 times, since only their
        // search form differs from the written pattern and can disagree with it.
        if (!rule.pattern.contains(QStringLiteral("^\\s*")))
            continue;
        EXPECT_GT(outcomes[rule.number].first, 20) << "rule " << rule.number;
        EXPECT_GT(outcomes[rule.number].second, 20) << "rule " << rule.number;
    }
}

TEST(LanguageDetection, SqlRuleKeepsItsMatches) {
    // The search form of the SQL rule skips the SELECT lines it has ruled out;
    // each case gives what the rule as written gives.
    const QString manySelects = QStringLiteral("Select this one\n").repeated(500);
    // SELECT  FROM b matches while SELECT FROM b does not: with two spaces the second serves as
    // the something between SELECT and FROM.
    const std::pair<QString, bool> cases[] = {
        {"SELECT a FROM b", true},
        {"SELECT FROM b", false}, // SELECT, white space, something, then FROM
        {"SELECT  FROM b", true},
        {"SELECT a; FROM b", false},
        {"SELECT a xFROM b", false},
        {"SELECT a FROMx", false},
        {"SELECTED a FROM b", false},
        {"a SELECT b FROM c", false},
        {"x\nSELECT a\nSELECT b\nFROM t", true},
        {"SELECT a\nSELECT FROM", true}, // the first SELECT's FROM
        {"SELECT a; x\nSELECT b FROM c", true},
        {"SELECT a;\nSELECT b", false},
        {"SELECT a\nCREATE TABLE t", true}, // other branches inside a SELECT's run
        {"SELECT a\n  insert into t", true},
        {"SELECT a\n\tselect b\ncreate view v", true},
        {"SELECT a\n;CREATE TABLE t", false},
        {"SELECT a\nCREATE TABLEs", false},
        {"SELECT a;\nCREATE VIEW v", true},
        {manySelects, false},
        {manySelects + "from t", true},
        {manySelects + ";from t", false},
        {manySelects + ";\nINSERT INTO t", true},
    };
    // Finds the SQL rule by language rather than by number; an empty optional stops the test at
    // the ASSERT below.
    const std::optional<int> sql = [] {
        for (const ContentRule& rule : contentRules())
            if (rule.language == q("SQL"))
                return std::optional<int>(rule.number);
        return std::optional<int>();
    }();
    ASSERT_TRUE(sql);
    // Both forms must give the expected answer, so a case wrong in the search form alone still
    // fails.
    for (const auto& [text, matches] : cases) {
        SCOPED_TRACE(text.left(60).toStdString());
        EXPECT_EQ(contentRuleMatches(*sql, text, RuleForm::asWritten), matches);
        EXPECT_EQ(contentRuleMatches(*sql, text, RuleForm::search), matches);
    }

    // The work of a search, counted in the engine's steps: a head of 500 SELECT
    // lines costs the rule as written some 200 units (each line rescans the rest
    // of the head), every rule's search form a few.
    const int units = 12;
    // Three heads that keep SQL searching busy: 500 Select lines, 400 select lines each followed
    // by fromage, which is not the word FROM, and 1,000 bare SELECT lines before CREATE TABLE.
    // Every rule's search form must finish within 12 units on each.
    for (const QString& text :
         {manySelects, QStringLiteral("select x\nfromage\n").repeated(400),
          QString(QStringLiteral("SELECT\n").repeated(1000) + QStringLiteral("CREATE TABLE"))}) {
        SCOPED_TRACE(text.left(20).toStdString());
        for (const ContentRule& rule : contentRules())
            EXPECT_TRUE(contentRuleSearchFinishes(rule.number, text, RuleForm::search, units))
                << "rule " << rule.number;
    }
    // The written SQL rule cannot finish on the Select head within the same allowance, so the
    // bound does separate the two forms.
    EXPECT_FALSE(contentRuleSearchFinishes(*sql, manySelects, RuleForm::asWritten, units));
}

// Each head fits within 8,192 clusters: a, 8,000 line feeds and b make 8,002, and a, a line feed,
// 8,000 x's and { color: x} make 8,013, so the CSS selector is found however long it is.
TEST(LanguageDetection, LongLinesAndBlankRuns) {
    // Heads on which the rules as written backtrack for seconds (bench_syntax measures
    // them); the search forms give the same answers.
    const std::pair<QString, const char*> cases[] = {
        {"a" + QString(8000, u'\n') + "b", "Plain Text"},
        {"a" + QString(4000, u'\n') + QString(4000, u' ') + "b", "Plain Text"},
        {"a" + QString(4000, u'\n') + QString(4000, u' ') + "fn f(", "Rust"},
        {"a\n" + QStringLiteral("e\u0301").repeated(8000) + "{", "Plain Text"},
        {"a\n" + QString(8000, u'x') + "{ color x", "Plain Text"},
        {"a\n" + QString(8000, u'x') + "{ color: x}", "CSS"},
    };
    // The Rust case finds fn f( only after 4,000 line feeds and 4,000 spaces, and the { color x
    // case lacks the colon the CSS rule needs.
    for (const auto& [text, language] : cases)
        EXPECT_EQ(detectLanguageFromContent(text), q(language));
}

/*
 * Supplies the language-specific facts that editing commands need: a language's comment markers,
 * its default indentation, the indentation a text already uses, and whether a line's last
 * character opens a block. The comment table is built once from groups of language names that
 * share a marker. detectIndentation reads each line's leading white space and tallies tab lines,
 * space lines and the size of each indent step. Its result is then either tabs or the most
 * frequent space step.
 */
#include "LanguageEditing.h"

#include "LanguageCatalog.h"

#include <QHash>

#include <array>

namespace {

// Built on the first call and shared afterwards. A name the table lacks gets default-constructed
// markers through value(), so all three are empty and isEmpty() is true.
const QHash<QString, CommentMarkers>& commentTable() {
    static const QHash<QString, CommentMarkers> table = [] {
        QHash<QString, CommentMarkers> t;
        const auto lines = [&t](const QString& marker, std::initializer_list<const char*> names) {
            for (const char* name : names)
                t.insert(QString::fromUtf8(name), CommentMarkers{marker, {}, {}});
        };
        const auto blocks = [&t](const QString& start, const QString& end,
                                 std::initializer_list<const char*> names) {
            for (const char* name : names)
                t.insert(QString::fromUtf8(name), CommentMarkers{{}, start, end});
        };
        lines(QStringLiteral("//"),
              {"Swift",   "JavaScript",   "TypeScript",  "C / C++", "Rust",
               "Arduino", "AsciiDoc",     "C#",          "D",       "Dart",
               "Delphi",  "F#",           "Go",          "Groovy",  "Haxe",
               "Java",    "Kotlin",       "Objective-C", "PHP",     "Protocol Buffers",
               "QML",     "Reason",       "Scala",       "SCSS",    "Stan",
               "Stylus",  "SystemVerilog"});
        lines(QStringLiteral("#"),
              {"Python",     "Shell",  "Apache",  "Awk",        "CMake", "CoffeeScript",
               "Dockerfile", "Elixir", "GraphQL", "INI / TOML", "Julia", "Makefile",
               "Nginx",      "Nim",    "Nix",     "NSIS",       "Perl",  "PowerShell",
               "Puppet",     "R",      "Ruby",    "Tcl",        "YAML"});
        lines(QStringLiteral("--"), {"Ada", "AppleScript", "Elm", "Haskell", "Lua", "SQL", "VHDL"});
        lines(QStringLiteral(";"), {"Assembly (x86)", "AutoHotkey", "AutoIt", "Clojure", "Lisp",
                                    "Scheme", "LLVM IR", "G-code", "PureBasic"});
        lines(QStringLiteral(";;"), {"WebAssembly"});
        lines(QStringLiteral("%"), {"Erlang", "LaTeX", "MATLAB"});
        lines(QStringLiteral("'"), {"VB.NET", "VBScript"});
        lines(QStringLiteral("REM"), {"Batch"});
        lines(QStringLiteral("!"), {"Fortran"});
        lines(QStringLiteral("\""), {"Vim Script"});
        blocks(QStringLiteral("<!--"), QStringLiteral("-->"), {"HTML", "XML", "Markdown"});
        blocks(QStringLiteral("/*"), QStringLiteral("*/"), {"CSS", "SAS"});
        blocks(QStringLiteral("(*"), QStringLiteral("*)"), {"OCaml"});
        blocks(QStringLiteral("{#"), QStringLiteral("#}"), {"Twig"});
        blocks(QStringLiteral("\""), QStringLiteral("\""), {"Smalltalk"});
        return t;
    }();
    return table;
}

// Counts only the leading run of spaces and tabs, one column each, and flags any tab in that run;
// for "\t  x" it gives 3 with usesTab true.
int leadingColumns(QStringView line, bool& usesTab) {
    int columns = 0;
    usesTab = false;
    for (const QChar c : line) {
        if (c == u' ')
            ++columns;
        else if (c == u'\t') {
            usesTab = true;
            ++columns;
        } else
            break;
    }
    return columns;
}

} // namespace

CommentMarkers commentMarkers(const QString& language) {
    return commentTable().value(language);
}

// Both branches use width 4; for Go and Makefile it is the column width a tab shows.
Indentation defaultIndentation(const QString& language) {
    if (language == u"Go" || language == u"Makefile")
        return Indentation{true, 4};
    return Indentation{false, 4};
}

std::optional<Indentation> detectIndentation(QStringView text) {
    int tabLines = 0;
    int spaceLines = 0;
    // How often each step between the indentation of neighbouring lines occurs.
    std::array<int, 9> steps{};
    int previous = 0;
    int indented = 0;
    qsizetype start = 0;
    // Using <= lets the text after a final newline be read as a line, which is empty and skipped.
    // The cap counts indented lines only.
    while (start <= text.size() && indented < 2000) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        const QStringView line = text.mid(start, end - start);
        start = end + 1;
        bool usesTab = false;
        const int columns = leadingColumns(line, usesTab);
        // Lines that are all white space, or white space before a CRLF's \r, are skipped without
        // updating `previous`, so a blank line does not split a step.
        if (columns == line.size() || (line.size() > columns && line[columns] == u'\r'))
            continue; // blank lines say nothing
        if (columns > 0) {
            ++indented;
            if (usesTab)
                ++tabLines;
            else
                ++spaceLines;
        }
        // Tab-indented lines never feed the step tally. Only an indent increase of 2 to 8 columns
        // counts; for example, going from 4 to 8 counts step 4. A dedent just moves `previous`
        // down.
        if (!usesTab) {
            const int step = columns > previous ? columns - previous : 0;
            if (step >= 2 && step <= 8)
                ++steps[std::size_t(step)];
            previous = columns;
        }
        if (end == text.size())
            break;
    }
    if (indented == 0)
        return std::nullopt;
    // Tabs need strictly more lines than spaces, so a tie goes to spaces.
    if (tabLines > spaceLines)
        return Indentation{true, 4};
    // The strict > keeps the smaller step on equal counts: three steps of 2 and three of 4 give
    // width 2. With no counted step, the width falls back to 4.
    std::size_t best = 0;
    for (std::size_t step = 2; step < steps.size(); ++step) {
        if (steps[step] > (best ? steps[best] : 0))
            best = step;
    }
    return Indentation{false, best ? int(best) : 4};
}

// Prose languages never open a block. For every other name, including ones outside the table, a
// trailing bracket does. A trailing colon counts only in Python, Nim and YAML.
bool opensBlock(const QString& language, QChar last) {
    if (language == plainTextLanguage || language == u"Markdown" || language == u"AsciiDoc" ||
        language == u"LaTeX" || language == u"Diff")
        return false;
    if (last == u'{' || last == u'(' || last == u'[')
        return true;
    return last == u':' && (language == u"Python" || language == u"Nim" || language == u"YAML");
}

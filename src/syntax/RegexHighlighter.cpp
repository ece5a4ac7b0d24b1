#include "RegexHighlighter.h"

#include "LanguageCatalog.h"
#include "SyntaxText.h"

#include <unicode/regex.h>

#include <array>
#include <map>
#include <memory>

namespace {

// Comment fragments: line and block comments; hash comments; block comments only.
constexpr char16_t commentC1[] = uR"re((?<comment>//[^\r\n]*|/\*[\s\S]*?(?:\*/|\z)))re";
constexpr char16_t commentC2[] = uR"re((?<comment>#[^\r\n]*))re";
constexpr char16_t commentC3[] = uR"re((?<comment>/\*[\s\S]*?(?:\*/|\z)))re";

// String bodies. Quoted strings end at the line end when unclosed; the block forms
// run to the end of the text.
constexpr char16_t stringS1[] = uR"re("(?:\\[^\r\n]|[^"\\\r\n])*"?|'(?:\\[^\r\n]|[^'\\\r\n])*'?)re";
constexpr char16_t stringS2[] =
    uR"re("""[\s\S]*?(?:"""|\z)|"(?:\\[^\r\n]|[^"\\\r\n])*"?|'(?:\\[^\r\n]|[^'\\\r\n])*'?)re";
constexpr char16_t stringS3[] =
    uR"re("""[\s\S]*?(?:"""|\z)|'''[\s\S]*?(?:'''|\z)|"(?:\\[^\r\n]|[^"\\\r\n])*"?|'(?:\\[^\r\n]|[^'\\\r\n])*'?)re";
constexpr char16_t stringS4[] =
    uR"re(`(?:\\[\s\S]|[^`\\])*`?|"(?:\\[^\r\n]|[^"\\\r\n])*"?|'(?:\\[^\r\n]|[^'\\\r\n])*'?)re";

constexpr char16_t numberN[] =
    uR"re((?<number>\b(?:0[xX][\dA-Fa-f]+|0[bB][01]+|\d+(?:\.\d+)?(?:[eE][+-]?\d+)?)\b))re";

// HTML and XML.
constexpr const char16_t* markupParts[] = {
    uR"re((?<comment><!--[\s\S]*?(?:-->|\z)))re",
    uR"re((?<string>"[^"]*"|'[^']*'))re",
    uR"re((?<keyword></?[\w:-]+|/?>))re",
};

constexpr const char16_t* markdownParts[] = {
    uR"re((?<comment><!--[\s\S]*?(?:-->|\z)))re",
    uR"re((?<string>```[\s\S]*?(?:```|\z)|`[^`\r\n]+`))re",
    uR"re((?<keyword>^#{1,6}\s[^\r\n]*|\*\*[^*\r\n]+\*\*))re",
};

struct KeywordRow {
    const char16_t* language;
    const char16_t* keywords;
};

constexpr KeywordRow keywordTable[] = {
    {u"Swift",
     u"actor any as associatedtype async await break case catch class continue default defer "
     u"deinit do else enum extension false fallthrough fileprivate for func guard if import in "
     u"init inout internal is let mutating nil nonisolated open override private protocol public "
     u"repeat return self Self some static struct subscript super switch throw throws true try "
     u"typealias var where while"},
    {u"Python",
     u"and as assert async await break class continue def del elif else except False finally for "
     u"from global if import in is lambda match None nonlocal not or pass raise return True try "
     u"while with yield"},
    {u"JavaScript",
     u"async await break case catch class const continue debugger default delete do else export "
     u"extends false finally for function if import in instanceof let new null of return static "
     u"super switch this throw true try typeof undefined var void while yield"},
    {u"TypeScript",
     u"async await break case catch class const continue declare default else enum export extends "
     u"false finally for from function if implements import in infer interface keyof let "
     u"namespace never new null of private protected public readonly return static super switch "
     u"this throw true try type typeof undefined unknown var while yield"},
    {u"JSON", u"true false null"},
    {u"C / C++",
     u"auto bool break case char class const constexpr continue default delete do double else "
     u"enum explicit extern false float for if inline int long namespace new nullptr private "
     u"protected public return short signed sizeof static struct switch template this throw true "
     u"try typedef typename union unsigned using virtual void volatile while"},
    {u"Rust",
     u"as async await break const continue crate dyn else enum extern false fn for if impl in let "
     u"loop match mod move mut pub ref return self Self static struct super trait true type unsafe "
     u"use where while"},
    {u"Shell",
     u"case do done elif else esac export fi for function if in local readonly return select then "
     u"until while"},
};

QString assemble(const QString& language) {
    QStringList parts;
    if (language == u"Markdown") {
        for (const char16_t* part : markdownParts)
            parts.append(QString::fromUtf16(part));
        return parts.join(u'|');
    }
    if (language == u"HTML" || language == u"XML") {
        for (const char16_t* part : markupParts)
            parts.append(QString::fromUtf16(part));
        return parts.join(u'|');
    }

    if (language == u"Python" || language == u"Shell")
        parts.append(QString::fromUtf16(commentC2));
    else if (language == u"CSS")
        parts.append(QString::fromUtf16(commentC3));
    else if (language != u"JSON")
        parts.append(QString::fromUtf16(commentC1));

    const char16_t* body = stringS1;
    if (language == u"Swift")
        body = stringS2;
    else if (language == u"Python")
        body = stringS3;
    else if (language == u"JavaScript" || language == u"TypeScript" || language == u"Shell")
        body = stringS4;
    parts.append(u"(?<string>" + QString::fromUtf16(body) + u")");

    parts.append(QString::fromUtf16(numberN));

    const auto& keywords = keywordLists();
    if (const auto it = keywords.constFind(language); it != keywords.constEnd()) {
        QString alternatives = *it;
        alternatives.replace(u' ', u'|');
        parts.append(u"(?<keyword>\\b(?:" + alternatives + u")\\b)");
    }
    return parts.join(u'|');
}

struct CompiledExpression {
    std::unique_ptr<icu::RegexPattern> pattern;
    // Group numbers of comment, string and number; 0 when the expression lacks one.
    int32_t comment = 0;
    int32_t string = 0;
    int32_t number = 0;
};

int32_t groupNumber(const icu::RegexPattern& pattern, const char16_t* name) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t number = pattern.groupNumberFromName(icu::UnicodeString(name), status);
    return U_SUCCESS(status) ? number : 0;
}

const std::map<QString, CompiledExpression>& highlightPatterns() {
    static const std::map<QString, CompiledExpression> patterns = [] {
        std::map<QString, CompiledExpression> map;
        for (const QString& language : builtInLanguages()) {
            const QString expression = assemble(language);
            UErrorCode status = U_ZERO_ERROR;
            UParseError parseError;
            std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(
                SyntaxText::alias(expression), UREGEX_MULTILINE, parseError, status));
            if (U_FAILURE(status) || !pattern)
                continue;
            CompiledExpression compiled;
            compiled.comment = groupNumber(*pattern, u"comment");
            compiled.string = groupNumber(*pattern, u"string");
            compiled.number = groupNumber(*pattern, u"number");
            compiled.pattern = std::move(pattern);
            map.emplace(language, std::move(compiled));
        }
        return map;
    }();
    return patterns;
}

} // namespace

const QHash<QString, QString>& keywordLists() {
    static const QHash<QString, QString> lists = [] {
        QHash<QString, QString> map;
        for (const KeywordRow& row : keywordTable)
            map.insert(QString::fromUtf16(row.language), QString::fromUtf16(row.keywords));
        return map;
    }();
    return lists;
}

QString regexHighlightExpression(const QString& language) {
    return isBuiltInLanguage(language) ? assemble(language) : QString();
}

bool hasRegexHighlighter(const QString& language) {
    return highlightPatterns().count(language) > 0;
}

std::vector<HighlightSpan> regexHighlightSpans(const QString& text, const QString& language,
                                               const EditorPalette& palette) {
    std::vector<HighlightSpan> spans;
    const auto& patterns = highlightPatterns();
    const auto it = patterns.find(language);
    if (it == patterns.end() || text.isEmpty())
        return spans;
    const CompiledExpression& compiled = it->second;

    const std::array<QColor, 4> colors{
        colorForRole(palette, Role::comment), colorForRole(palette, Role::string),
        colorForRole(palette, Role::number), colorForRole(palette, Role::keyword)};

    const icu::UnicodeString input = SyntaxText::alias(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled.pattern->matcher(input, status));
    if (U_FAILURE(status) || !matcher)
        return spans;

    auto tookPart = [&](int32_t group) {
        if (group <= 0)
            return false;
        UErrorCode groupStatus = U_ZERO_ERROR;
        return matcher->start(group, groupStatus) >= 0 && U_SUCCESS(groupStatus);
    };

    while (matcher->find(status) && U_SUCCESS(status)) {
        const int32_t start = matcher->start(status);
        const int32_t end = matcher->end(status);
        if (U_FAILURE(status))
            break;
        std::size_t index = 3;
        Role role = Role::keyword;
        if (tookPart(compiled.comment)) {
            index = 0;
            role = Role::comment;
        } else if (tookPart(compiled.string)) {
            index = 1;
            role = Role::string;
        } else if (tookPart(compiled.number)) {
            index = 2;
            role = Role::number;
        }
        spans.push_back(HighlightSpan{start, end - start, role, colors[index]});
    }
    return spans;
}

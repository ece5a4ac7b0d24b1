#include "RegexHighlighter.h"

#include "LanguageCatalog.h"
#include "SyntaxText.h"

#include <unicode/regex.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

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

// The parts of a language's expression: those before the keyword-list group, and
// that group (empty for CSS and the markup languages, whose keyword part, if any,
// is one of the leading parts).
struct Parts {
    QStringList leading;
    QString keywordGroup;
};

Parts partsOf(const QString& language);

QString assemble(const QString& language) {
    const Parts parts = partsOf(language);
    QStringList all = parts.leading;
    if (!parts.keywordGroup.isEmpty())
        all.append(parts.keywordGroup);
    return all.join(u'|');
}

int32_t groupNumber(const icu::RegexPattern& pattern, const char16_t* name) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t number = pattern.groupNumberFromName(icu::UnicodeString(name), status);
    return U_SUCCESS(status) ? number : 0;
}

// A compiled expression with the numbers of its comment, string and number groups
// (0 for a group it lacks).
struct Scanner {
    std::unique_ptr<icu::RegexPattern> pattern;
    int32_t comment = 0;
    int32_t string = 0;
    int32_t number = 0;

    explicit Scanner(std::unique_ptr<icu::RegexPattern> compiled)
        : pattern(std::move(compiled)) {
        if (pattern) {
            comment = groupNumber(*pattern, u"comment");
            string = groupNumber(*pattern, u"string");
            number = groupNumber(*pattern, u"number");
        }
    }

    // The role of the matcher's current match: the first of comment, string and
    // number whose group took part, else keyword.
    Role role(const icu::RegexMatcher& matcher) const {
        auto tookPart = [&](int32_t group) {
            if (group <= 0)
                return false;
            UErrorCode status = U_ZERO_ERROR;
            return matcher.start(group, status) >= 0 && U_SUCCESS(status);
        };
        if (tookPart(comment))
            return Role::comment;
        if (tookPart(string))
            return Role::string;
        if (tookPart(number))
            return Role::number;
        return Role::keyword;
    }
};

// Looks words up without copying them.
struct WordHash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view word) const {
        return std::hash<std::u16string_view>{}(word);
    }
};

// One built-in language's expression, and for a language with a keyword list the same
// expression in two pieces for the fast scan (see keywordSplitScan).
struct CompiledLanguage {
    Scanner whole;
    std::optional<Scanner> leading;                  // comment|string|number
    std::unique_ptr<icu::RegexPattern> keywordGroup; // (?<keyword>\b(?:...)\b)
    std::unordered_set<std::u16string, WordHash, std::equal_to<>> keywords;
    std::array<bool, 128> keywordInitials{};
};

// ICU keeps the backtracking states of a match on a stack of its own, 8 MB by
// default: enough for a quoted string of about 118,000 characters, where the string
// loops push about 70 bytes per character. Past that the match fails and the scan
// would stop, leaving the rest of the text uncoloured (a long data URL or embedded
// base64 text is enough). The stack grows only as far as a match needs it, so the
// limit follows the text's length, within bounds.
void allowStackFor(icu::RegexMatcher& matcher, qsizetype textLength) {
    UErrorCode status = U_ZERO_ERROR;
    matcher.setStackLimit(int32_t(regexStackLimit(textLength)), status);
}

// The ordinary left-to-right scan of one expression, from `start` (0 for the whole
// text) to the end of the text or until `sink` returns false.
template <typename Sink>
void wholeScan(const Scanner& scanner, const icu::UnicodeString& input, qsizetype start,
               Sink&& sink) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(scanner.pattern->matcher(input, status));
    if (U_FAILURE(status) || !matcher)
        return;
    allowStackFor(*matcher, input.length());
    bool found = matcher->find(start, status);
    while (found && U_SUCCESS(status)) {
        const int64_t matchStart = matcher->start64(status);
        const int64_t end = matcher->end64(status);
        if (U_FAILURE(status))
            break;
        const Role role = scanner.role(*matcher);
        if (!sink(HighlightSpan{matchStart, end - matchStart, role}))
            return;
        found = matcher->find(status);
    }
}

bool isAsciiWordUnit(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_';
}

// The same spans as wholeScan of the whole expression "leading|keywordGroup", found
// faster. With the keyword alternative in it, ICU runs its matching engine at every
// letter of the text; without it, only at the few characters that can begin a
// comment, string or number. So the leading parts are scanned alone, and the keyword
// group is tried only where the whole scan could match it: in the stretches before
// each leading match (a keyword, made of ASCII letters, never contains the start of a
// comment, string or number, so a keyword found there never reaches into the next
// leading match, and at the start of that match the leading parts win anyway); there
// only at an ASCII letter that begins a keyword and follows no ASCII word character
// (else \b fails), and only when the run of ASCII word characters from there is a
// keyword (else the closing \b fails). ICU itself decides those candidates, with its
// own word boundaries, by matching the keyword group at that position.
//
// It starts at `start` (0 for the whole text) and stops early when `sink` returns
// false.
template <typename Sink>
void keywordSplitScan(const CompiledLanguage& language, const QString& text,
                      const icu::UnicodeString& input, qsizetype start, Sink&& sink) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> leading(language.leading->pattern->matcher(input, status));
    std::unique_ptr<icu::RegexMatcher> keyword(language.keywordGroup->matcher(input, status));
    if (U_FAILURE(status) || !leading || !keyword)
        return;
    allowStackFor(*leading, input.length());
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype length = text.size();

    // False when the sink asked to stop.
    auto keywordsBefore = [&](qsizetype from, qsizetype limit) {
        qsizetype p = from;
        while (p < limit) {
            const char16_t c = units[p];
            const bool candidate = c < 128 && language.keywordInitials[c] &&
                                   (p == 0 || !isAsciiWordUnit(units[p - 1]));
            if (!candidate) {
                ++p;
                continue;
            }
            qsizetype runEnd = p + 1;
            while (runEnd < length && isAsciiWordUnit(units[runEnd]))
                ++runEnd;
            if (language.keywords.contains(
                    std::u16string_view(units + p, std::size_t(runEnd - p)))) {
                UErrorCode matchStatus = U_ZERO_ERROR;
                if (keyword->lookingAt(p, matchStatus) && U_SUCCESS(matchStatus)) {
                    const int64_t end = keyword->end64(matchStatus);
                    if (U_SUCCESS(matchStatus) && end > p) {
                        if (!sink(HighlightSpan{p, end - p, Role::keyword}))
                            return false;
                        p = end;
                        continue;
                    }
                }
            }
            // No keyword starts inside the rest of this run: each position in it
            // follows an ASCII word character.
            p = runEnd;
        }
        return true;
    };

    qsizetype position = start;
    bool found = leading->find(start, status);
    while (found && U_SUCCESS(status)) {
        const int64_t matchStart = leading->start64(status);
        const int64_t end = leading->end64(status);
        if (U_FAILURE(status))
            break;
        if (!keywordsBefore(position, matchStart))
            return;
        const Role role = language.leading->role(*leading);
        if (!sink(HighlightSpan{matchStart, end - matchStart, role}))
            return;
        position = end;
        found = leading->find(status);
    }
    keywordsBefore(position, length);
}

Parts partsOf(const QString& language) {
    Parts parts;
    if (language == u"Markdown") {
        for (const char16_t* part : markdownParts)
            parts.leading.append(QString::fromUtf16(part));
        return parts;
    }
    if (language == u"HTML" || language == u"XML") {
        for (const char16_t* part : markupParts)
            parts.leading.append(QString::fromUtf16(part));
        return parts;
    }

    if (language == u"Python" || language == u"Shell")
        parts.leading.append(QString::fromUtf16(commentC2));
    else if (language == u"CSS")
        parts.leading.append(QString::fromUtf16(commentC3));
    else if (language != u"JSON")
        parts.leading.append(QString::fromUtf16(commentC1));

    const char16_t* body = stringS1;
    if (language == u"Swift")
        body = stringS2;
    else if (language == u"Python")
        body = stringS3;
    else if (language == u"JavaScript" || language == u"TypeScript" || language == u"Shell")
        body = stringS4;
    parts.leading.append(u"(?<string>" + QString::fromUtf16(body) + u")");

    parts.leading.append(QString::fromUtf16(numberN));

    const auto& keywords = keywordLists();
    if (const auto it = keywords.constFind(language); it != keywords.constEnd()) {
        QString alternatives = *it;
        alternatives.replace(u' ', u'|');
        parts.keywordGroup = u"(?<keyword>\\b(?:" + alternatives + u")\\b)";
    }
    return parts;
}

const std::map<QString, CompiledLanguage>& highlightPatterns() {
    static const std::map<QString, CompiledLanguage> patterns = [] {
        std::map<QString, CompiledLanguage> map;
        for (const QString& language : builtInLanguages()) {
            Scanner whole(SyntaxText::compileMultiline(assemble(language)));
            if (!whole.pattern)
                continue; // a language whose expression does not compile is not coloured
            CompiledLanguage compiled{std::move(whole), std::nullopt, nullptr, {}, {}};
            const Parts parts = partsOf(language);
            if (!parts.keywordGroup.isEmpty()) {
                Scanner leading(SyntaxText::compileMultiline(parts.leading.join(u'|')));
                std::unique_ptr<icu::RegexPattern> keywordGroup =
                    SyntaxText::compileMultiline(parts.keywordGroup);
                if (leading.pattern && keywordGroup) {
                    compiled.leading.emplace(std::move(leading));
                    compiled.keywordGroup = std::move(keywordGroup);
                    for (const QString& word : keywordLists().value(language).split(u' ')) {
                        compiled.keywords.insert(word.toStdU16String());
                        compiled.keywordInitials[word.front().unicode()] = true;
                    }
                }
            }
            map.emplace(language, std::move(compiled));
        }
        return map;
    }();
    return patterns;
}

std::vector<HighlightSpan> spansOf(const QString& text, const QString& language,
                                   bool wholeExpression) {
    std::vector<HighlightSpan> spans;
    const auto& patterns = highlightPatterns();
    const auto it = patterns.find(language);
    if (it == patterns.end() || text.isEmpty())
        return spans;
    const CompiledLanguage& compiled = it->second;
    const icu::UnicodeString input = SyntaxText::alias(text);
    spans.reserve(std::size_t(text.size() / 12));
    auto collect = [&spans](const HighlightSpan& span) {
        spans.push_back(span);
        return true;
    };
    if (compiled.leading && !wholeExpression)
        keywordSplitScan(compiled, text, input, 0, collect);
    else
        wholeScan(compiled.whole, input, 0, collect);
    return spans;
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

std::vector<HighlightSpan> regexHighlightSpans(const QString& text, const QString& language) {
    return spansOf(text, language, false);
}

std::vector<HighlightSpan> regexHighlightSpansOfWholeExpression(const QString& text,
                                                                const QString& language) {
    return spansOf(text, language, true);
}

qint64 regexStackLimit(qsizetype textLength) {
    constexpr qint64 defaultLimit = 8 << 20;
    constexpr qint64 largestLimit = 256 << 20;
    return std::clamp<qint64>(qint64(textLength) * 96, defaultLimit, largestLimit);
}

bool regexHighlightSpansFrom(const QString& text, const QString& language, qsizetype start,
                             const std::function<bool(const HighlightSpan&)>& sink) {
    const auto& patterns = highlightPatterns();
    const auto it = patterns.find(language);
    if (it == patterns.end() || start < 0 || start > text.size())
        return false;
    if (start == text.size())
        return true;
    const CompiledLanguage& compiled = it->second;
    const icu::UnicodeString input = SyntaxText::alias(text);
    if (compiled.leading)
        keywordSplitScan(compiled, text, input, start, sink);
    else
        wholeScan(compiled.whole, input, start, sink);
    return true;
}

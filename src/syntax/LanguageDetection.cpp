#include "LanguageDetection.h"

#include "LanguageCatalog.h"
#include "SyntaxText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/utext.h>

#include <memory>

namespace {

struct RuleSource {
    const char16_t* language;
    const char16_t* pattern;
};

// Tried in this order; the first rule with a match decides.
constexpr RuleSource ruleSources[] = {
    {u"Python", uR"re(\A#![^\r\n]*\bpython[\d.]*\b)re"},
    {u"JavaScript", uR"re(\A#![^\r\n]*\bnode(?:js)?\b)re"},
    {u"Shell", uR"re(\A#![^\r\n]*\b(?:ba|z|da|k)?sh\b)re"},
    {u"Markdown", uR"re(\A```)re"},
    {u"XML", uR"re((?i)\A\s*<\?xml\b)re"},
    {u"HTML", uR"re((?i)\A\s*<(?:!doctype\s+html\b|html\b)|</[a-z][\w:-]*\s*>)re"},
    {u"JSON",
     uR"re(\A(?:\{\s*"[^"\r\n]+"\s*:|\[\s*(?:\{\s*"[^"\r\n]+"\s*:|["\d-]|true\b|false\b|null\b)))re"},
    {u"Rust",
     uR"re(^\s*(?:pub(?:\([^)]*\))?\s+)?(?:async\s+)?fn\s+\w+\s*\(|^\s*use\s+(?:std|crate)::)re"},
    {u"C / C++", uR"re(^\s*#\s*include\s*[<"]|^\s*(?:int|void)\s+main\s*\(|\bstd::\w+)re"},
    {u"Python",
     uR"re(^\s*(?:async\s+)?def\s+\w+\s*\([^\r\n]*\)\s*(?:->[^:\r\n]+)?\s*:|^\s*from\s+[\w.]+\s+import\s+\w+)re"},
    {u"Go", uR"re(^\s*package[ \t]+main[ \t]*$|^\s*import[ \t]+"(?:fmt|net/[^"]+|os|context)")re"},
    {u"Swift",
     uR"re(^\s*import\s+(?:Foundation|SwiftUI|AppKit|UIKit)\b|^\s*(?:(?:public|private|static|override)\s+)*func\s+\w+\s*\(|^\s*(?:struct|enum|class)\s+\w+\s*:\s*(?:View|Codable|Equatable)\b)re"},
    {u"TypeScript",
     uR"re(^\s*(?:export\s+)?(?:interface\s+\w+\s*(?:extends\s+[^\r\n{]+)?\{|type\s+\w+\s*=)|^\s*(?:export\s+)?(?:const|let)\s+\w+\s*:\s*(?:string|number|boolean|unknown)\b)re"},
    {u"JavaScript",
     uR"re(^\s*(?:export\s+(?:default\s+)?)?(?:async\s+)?function\s+\w*\s*\(|^\s*(?:export\s+)?(?:const|let|var)\s+\w+\s*=\s*[^\r\n]+=>|\b(?:console\.log|module\.exports)\b|^\s*import\s+[^\r\n]+\s+from\s+['"])re"},
    {u"Shell",
     uR"re(^\s*(?:export\s+[A-Za-z_]\w*=|(?:if|elif)\s+\[.+\]\s*;\s*then\b|for\s+\w+\s+in\s+.+;\s*do\b))re"},
    {u"CSS",
     uR"re(^\s*(?:[.#:]?[a-zA-Z][\w-]*|\*)[^{};\r\n]*\{\s*(?:--[\w-]+|[a-z][a-z-]*)\s*:\s*[^{};\r\n]+[;}])re"},
    {u"PHP", uR"re(\A<\?php\b)re"},
    {u"Ruby", uR"re(\A#![^\r\n]*\bruby\b|^\s*require(?:_relative)?[ \t]+['"])re"},
    {u"Perl", uR"re(\A#![^\r\n]*\bperl\b|^\s*use[ \t]+(?:strict|warnings)[ \t]*;)re"},
    {u"SQL",
     uR"re((?im)^\s*(?:SELECT\s+[^;]+\bFROM\b|CREATE[ \t]+(?:TABLE|VIEW)\b|INSERT[ \t]+INTO\b))re"},
    {u"Markdown", uR"re(^ {0,3}#{1,6}[ \t]+\S)re"},
    {u"Python", uR"re(^[ \t]*print[ \t]*\([^\r\n()]*\)[ \t]*(?:#[^\r\n]*)?$)re"},
};

// Detection only asks whether a rule has a match, not where. Two parts of the
// written rules backtrack quadratically in ICU on ordinary input, which a pass after
// every keystroke cannot afford (a head of 8,000 blank lines took seconds):
//
// - "^\s*X" lets \s* run across line ends, so every line start of a run of blank
//   lines rescans the rest of the run. Every X here begins with a character that is
//   not white space and looks at nothing before itself, so a match exists exactly
//   when one exists from the last line start before X, reached over white space that
//   holds no line terminator (and which X can never give back).
// - the selector "[a-zA-Z][\w-]*[^{};\r\n]*\{" of the CSS rule tries every split of a
//   long line between its two runs. [\w-] lies inside [^{};\r\n], so "[a-zA-Z]" followed
//   by "[^{};\r\n]*" accepts the same lines, and that run can only end at a brace.
//
// - "SELECT\s+[^;]+\bFROM\b" of the SQL rule runs from every line that starts with
//   SELECT to the next semicolon (or the end of the head) before it gives up, so a
//   head of many such lines without FROM is scanned once per line. Every later
//   SELECT line before that semicolon can only fail where the first one failed
//   (its FROM would be one for the first as well), so the search form lets a
//   failing SELECT consume its run up to the semicolon, and marks a real match
//   with an empty group. Since a consumed run hides the line starts inside it, the
//   run is also searched for the rule's other branches, which are marked as well.
//   A search form with groups counts a match only where one of them took part
//   (see searchFinds); \s+ followed by [^;]+ is one white space character
//   followed by one or more of [^;], since white space is never a semicolon.
//
// The search form below makes these three rewrites and nothing else; a test compares
// both forms over many texts.
QString searchForm(const QString& written) {
    const QString lineStart = QStringLiteral("^[^\\S\\n\\f\\r\\x{2028}\\x{2029}]*+");
    QString form = written;
    form.replace(QStringLiteral("^\\s*"), lineStart);
    form.replace(QStringLiteral("(?:[.#:]?[a-zA-Z][\\w-]*|\\*)[^{};\\r\\n]*\\{"),
                 QStringLiteral("(?:[.#:]?[a-zA-Z]|\\*)[^{};\\r\\n]*+\\{"));
    const QString create = QStringLiteral("CREATE[ \\t]+(?:TABLE|VIEW)\\b");
    const QString insert = QStringLiteral("INSERT[ \\t]+INTO\\b");
    form.replace(QStringLiteral("SELECT\\s+[^;]+\\bFROM\\b|") + create + u'|' + insert,
                 create + QStringLiteral("()|") + insert +
                     QStringLiteral("()|SELECT\\s(?:[^;]+?\\bFROM\\b()|[^;]*?") + lineStart +
                     QStringLiteral("(?:") + create + u'|' + insert +
                     QStringLiteral(")()|[^;]*+)"));
    return form;
}

struct CompiledRule {
    ContentRule rule;
    std::unique_ptr<icu::RegexPattern> written;
    std::unique_ptr<icu::RegexPattern> search;

    const icu::RegexPattern& form(RuleForm which) const {
        return which == RuleForm::asWritten ? *written : *search;
    }
};

// Every rule that compiles, in order; one that does not is left out.
const std::vector<CompiledRule>& compiledRules() {
    static const std::vector<CompiledRule> rules = [] {
        std::vector<CompiledRule> list;
        int number = 0;
        for (const RuleSource& source : ruleSources) {
            ++number;
            const QString pattern = QString::fromUtf16(source.pattern);
            std::unique_ptr<icu::RegexPattern> written = SyntaxText::compileMultiline(pattern);
            if (!written)
                continue;
            QString searchPattern = searchForm(pattern);
            std::unique_ptr<icu::RegexPattern> search = SyntaxText::compileMultiline(searchPattern);
            if (!search) {
                searchPattern = pattern;
                search = SyntaxText::compileMultiline(pattern);
            }
            list.push_back(
                {ContentRule{number, QString::fromUtf16(source.language), pattern, searchPattern},
                 std::move(written), std::move(search)});
        }
        return list;
    }();
    return rules;
}

// Whether `pattern` has a match in `head`. In a pattern with groups, only a match
// in which one of them took part counts; the search goes on after any other.
// `timeLimit` is ICU's: 0 for none, else the units of work (steps of the engine,
// not time) after which the search stops as failed, setting `timedOut`.
bool searchFinds(const icu::RegexPattern& pattern, const icu::UnicodeString& head,
                 int timeLimit = 0, bool* timedOut = nullptr) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(head, status));
    if (U_FAILURE(status) || !matcher)
        return false;
    if (timeLimit > 0)
        matcher->setTimeLimit(timeLimit, status);
    const int32_t groups = matcher->groupCount();
    while (matcher->find(status) && U_SUCCESS(status)) {
        if (groups == 0)
            return true;
        for (int32_t group = 1; group <= groups; ++group) {
            if (matcher->start(group, status) >= 0 && U_SUCCESS(status))
                return true;
        }
    }
    if (timedOut)
        *timedOut = status == U_REGEX_TIME_OUT;
    return false;
}

// The offset in UTF-16 units just past the first `count` grapheme clusters of
// `text`, or the text's length when it has no more than that.
qsizetype graphemePrefixLength(const QString& text, int count) {
    // A grapheme cluster holds at least one UTF-16 unit.
    if (text.size() <= count)
        return text.size();
    UErrorCode status = U_ZERO_ERROR;
    // Break iterators are not thread-safe; each thread keeps its own.
    thread_local std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (!iterator)
        return text.size();
    UText* utext = utext_openUChars(nullptr, reinterpret_cast<const UChar*>(text.utf16()),
                                    int64_t(text.size()), &status);
    if (U_FAILURE(status))
        return text.size();
    iterator->setText(utext, status);
    qsizetype end = text.size();
    if (U_SUCCESS(status)) {
        iterator->first();
        const int32_t boundary = iterator->next(count);
        if (boundary != icu::BreakIterator::DONE)
            end = boundary;
    }
    // Detach the iterator from the text before the UText goes away.
    static const char16_t empty[] = u"";
    UErrorCode resetStatus = U_ZERO_ERROR;
    UText* blank = utext_openUChars(nullptr, empty, 0, &resetStatus);
    iterator->setText(blank, resetStatus);
    utext_close(utext);
    utext_close(blank);
    return end;
}

} // namespace

const std::vector<ContentRule>& contentRules() {
    static const std::vector<ContentRule> rules = [] {
        std::vector<ContentRule> list;
        for (const CompiledRule& compiled : compiledRules())
            list.push_back(compiled.rule);
        return list;
    }();
    return rules;
}

QString detectionHead(const QString& text) {
    return text.first(graphemePrefixLength(text, detectionHeadCharacters)).trimmed();
}

namespace {

std::optional<int> firstRuleMatchingHead(const QString& head) {
    if (head.isEmpty())
        return std::nullopt;
    const icu::UnicodeString view = SyntaxText::alias(head);
    for (const CompiledRule& compiled : compiledRules()) {
        if (searchFinds(*compiled.search, view))
            return compiled.rule.number;
    }
    return std::nullopt;
}

QString languageOfRule(const std::optional<int>& number) {
    if (!number)
        return plainTextLanguage;
    for (const CompiledRule& compiled : compiledRules()) {
        if (compiled.rule.number == *number)
            return compiled.rule.language;
    }
    return plainTextLanguage;
}

// Units past the head's grapheme prefix that can still decide where its last
// boundary falls (the rules look at one character after a boundary; a generous
// margin costs nothing).
constexpr qsizetype boundaryLookahead = 32;

} // namespace

std::optional<int> firstMatchingContentRule(const QString& text) {
    return firstRuleMatchingHead(detectionHead(text));
}

bool contentRuleMatches(int number, const QString& text, RuleForm form) {
    const QString head = detectionHead(text);
    if (head.isEmpty())
        return false;
    for (const CompiledRule& compiled : compiledRules()) {
        if (compiled.rule.number == number)
            return searchFinds(compiled.form(form), SyntaxText::alias(head));
    }
    return false;
}

bool contentRuleSearchFinishes(int number, const QString& text, RuleForm form, int units) {
    const QString head = detectionHead(text);
    for (const CompiledRule& compiled : compiledRules()) {
        if (compiled.rule.number == number) {
            bool timedOut = false;
            searchFinds(compiled.form(form), SyntaxText::alias(head), units, &timedOut);
            return !timedOut;
        }
    }
    return true;
}

QString detectLanguageFromContent(const QString& text) {
    return languageOfRule(firstMatchingContentRule(text));
}

bool holdsDetectionHead(const QString& head) {
    return graphemePrefixLength(head, detectionHeadCharacters) + boundaryLookahead <= head.size();
}

QString ContentDetectionCache::detect(const QString& text) {
    // The text starts with the previous one's head and the characters after it
    // that fix its last boundary: the head is the same.
    if (valid_ && decisive_ && text.startsWith(start_))
        return language_;
    const qsizetype prefix = graphemePrefixLength(text, detectionHeadCharacters);
    QString head = text.first(prefix).trimmed();
    decisive_ = prefix + boundaryLookahead <= text.size();
    start_ = decisive_ ? text.first(prefix + boundaryLookahead) : QString();
    if (!valid_ || head != head_) {
        language_ = languageOfRule(firstRuleMatchingHead(head));
        head_ = std::move(head);
        valid_ = true;
    }
    return language_;
}

QString resolveLanguage(const QString& selection,
                        const std::optional<DocumentLanguageFacts>& document, const QString& text,
                        ContentDetectionCache* cache) {
    if (selection != automaticSelection)
        return selection;
    if (document && document->hexMode)
        return plainTextLanguage;
    const QString byName = languageForFileURL(document ? document->fileURL : QUrl());
    if (byName != plainTextLanguage)
        return byName;
    return cache ? cache->detect(text) : detectLanguageFromContent(text);
}

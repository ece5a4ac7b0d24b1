#pragma once

#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

// What language resolution needs to know of a window's document. A window whose
// document is absent or not one of the editor's own documents passes nothing.
struct DocumentLanguageFacts {
    QUrl fileURL;         // empty when the document has no file
    bool hexMode = false; // the document was opened as hexadecimal bytes
};

// One signature of a language in the first part of a text.
struct ContentRule {
    int number = 0;   // 1-based position in the full rule list
    QString language; // the language the rule recognises
    QString pattern;  // the ICU expression as written; anchors match lines
    // The expression detection searches with: `pattern`, or an equivalent form of it
    // without its worst-case backtracking (see RuleForm).
    QString searchPattern;
};

// The rules that compiled, in the order they are tried. Built once; any thread.
const std::vector<ContentRule>& contentRules();

// The number of grapheme clusters of the text that detection examines.
inline constexpr int detectionHeadCharacters = 8192;

// The text detection examines: the first 8,192 user-perceived characters (grapheme
// clusters) of `text`, with white space and newlines trimmed from both ends.
QString detectionHead(const QString& text);

// The number of the first rule that finds a match in the detection head of `text`,
// or nothing when the head is empty or no rule matches.
std::optional<int> firstMatchingContentRule(const QString& text);
// Each rule is searched in a form that finds a match exactly when the written
// expression does, without its worst-case backtracking; the written form is kept for
// comparison.
enum class RuleForm { search, asWritten };
// Whether rule `number` alone finds a match in the detection head of `text`; false
// for a number that names no compiled rule.
bool contentRuleMatches(int number, const QString& text, RuleForm form = RuleForm::search);
// Whether that search ends within `units` units of the regular-expression engine's
// work (ICU's time limit, which counts steps of the matcher, about 10,000 a unit,
// rather than time): how the work grows with a text, the same on any machine.
bool contentRuleSearchFinishes(int number, const QString& text, RuleForm form, int units);

// The language of the first content rule that matches, or "Plain Text".
QString detectLanguageFromContent(const QString& text);

// Whether `head`, the start of a longer text, holds all that content detection
// reads of that text: then resolveLanguage gives the same for either.
bool holdsDetectionHead(const QString& head);

// detectLanguageFromContent for a text edited between calls: it remembers the
// previous call's head, and gives its language again without searching while the
// head is unchanged (when the text still starts with the part that decided the
// head, without even finding the head). Always what a fresh detection gives.
class ContentDetectionCache {
public:
    QString detect(const QString& text);

private:
    bool valid_ = false;
    // The start of the previous text that decides its head: the head's units
    // and a few after them (a grapheme boundary depends on the character after
    // it). Meaningful only when `decisive_`: the text reached past it.
    QString start_;
    bool decisive_ = false;
    QString head_;
    QString language_;
};

// The language of one highlight pass. `selection` is the title of the syntax
// pop-up's selected item ("Automatic" when none is selected); an explicit choice is
// used as it is. Otherwise a hexadecimal document is "Plain Text"; else the file's
// name and extension decide, and when they give "Plain Text", the content does.
// With `cache`, content detection goes through it.
QString resolveLanguage(const QString& selection,
                        const std::optional<DocumentLanguageFacts>& document, const QString& text,
                        ContentDetectionCache* cache = nullptr);

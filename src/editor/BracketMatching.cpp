/*
 * Finds which bracket the caret is at and searches for its partner by walking QTextBlock lines
 * outward from it. bracketAt prefers the character before the caret. matchAt then walks line by
 * line in the direction the bracket opens. It counts nesting of the same kind and skips positions
 * `quiet` marks. The walk gives up once `limit` characters have been read.
 */
#include "BracketMatching.h"

#include <QTextBlock>
#include <QTextDocument>

namespace BracketMatching {

namespace {

// The partner character and the direction to look in: +1 for an opening
// bracket, -1 for a closing one; 0 for any other character.
int direction(QChar c, QChar* partner) {
    switch (c.unicode()) {
    case u'(':
        *partner = u')';
        return 1;
    case u'[':
        *partner = u']';
        return 1;
    case u'{':
        *partner = u'}';
        return 1;
    case u')':
        *partner = u'(';
        return -1;
    case u']':
        *partner = u'[';
        return -1;
    case u'}':
        *partner = u'{';
        return -1;
    default:
        return 0;
    }
}

bool isBracket(const QTextDocument& document, int position, const Quiet& quiet) {
    // characterCount() includes the paragraph separator that ends the document, so the last real
    // character sits at characterCount() - 2.
    if (position < 0 || position >= document.characterCount() - 1)
        return false;
    QChar partner;
    if (direction(document.characterAt(position), &partner) == 0)
        return false;
    // An empty `quiet` treats every position as code.
    return !quiet || !quiet(position);
}

} // namespace

std::optional<int> bracketAt(const QTextDocument& document, int caret, const Quiet& quiet) {
    // With "()" and the caret at 1, the '(' at 0 wins over the ')' at 1.
    if (isBracket(document, caret - 1, quiet))
        return caret - 1;
    if (isBracket(document, caret, quiet))
        return caret;
    return std::nullopt;
}

std::optional<Pair> matchAt(const QTextDocument& document, int caret, const Quiet& quiet,
                            int limit) {
    const std::optional<int> at = bracketAt(document, caret, quiet);
    if (!at)
        return std::nullopt;
    const QChar bracket = document.characterAt(*at);
    QChar partner;
    const int step = direction(bracket, &partner);

    // Line by line from the bracket, in the direction of its partner.
    QTextBlock block = document.findBlock(*at);
    // Starting one step past the bracket keeps the bracket itself from counting as nested.
    int offset = *at - block.position() + step;
    // Each further bracket of the same kind needs its own partner first: in "(())" from 0, the
    // inner '(' raises depth to 1, the ')' at 2 lowers it and the one at 3 matches.
    int depth = 0;
    int scanned = 0;
    while (block.isValid()) {
        const QString line = block.text();
        const int base = block.position();
        for (; offset >= 0 && offset < line.size(); offset += step) {
            if (++scanned > limit)
                return std::nullopt;
            const QChar c = line[offset];
            if (c != bracket && c != partner)
                continue;
            if (quiet && quiet(base + offset))
                continue;
            if (c == bracket) {
                ++depth;
            } else if (depth == 0) {
                return Pair{*at, base + offset};
            } else {
                --depth;
            }
        }
        // The line break between two lines counts as one character read.
        if (++scanned > limit)
            return std::nullopt;
        block = step > 0 ? block.next() : block.previous();
        // block.length() counts the line's separator, so a backward walk restarts at the last
        // character; on an empty line that is -1 and the inner loop is skipped.
        if (block.isValid())
            offset = step > 0 ? 0 : block.length() - 2;
    }
    return std::nullopt;
}

} // namespace BracketMatching

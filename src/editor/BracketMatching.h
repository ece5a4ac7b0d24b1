#pragma once

#include <functional>
#include <optional>

class QTextDocument;

// Pairs of round, square and curly brackets in a text. A bracket in a comment
// or a string (as the caller's `quiet` says of a position) is no bracket: it
// is never matched and never counted.
//
// The search for a partner reads at most `limit` characters away from the
// bracket, so a bracket without a partner in a huge text costs a bounded
// scan, not the whole text.
namespace BracketMatching {

// About 5,000 lines of code either way; reading that many characters of a
// QTextDocument line by line takes about 3 ms (bench_brackets), a million
// about 11.
inline constexpr int ScanLimit = 250'000;

using Quiet = std::function<bool(int position)>;

struct Pair {
    int bracket = 0; // the position of the bracket at the caret
    int partner = 0; // the position of its partner

    bool operator==(const Pair&) const = default;
};

// The bracket the caret at `caret` is at: the character before the caret
// when it is a bracket, else the character after it; nothing otherwise.
std::optional<int> bracketAt(const QTextDocument& document, int caret, const Quiet& quiet = {});

// The partner of the bracket at `caret` (bracketAt): the nearest bracket of
// the same kind at the same depth; nothing when there is none within `limit`
// characters.
std::optional<Pair> matchAt(const QTextDocument& document, int caret, const Quiet& quiet = {},
                            int limit = ScanLimit);

} // namespace BracketMatching

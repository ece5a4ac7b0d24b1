#include "IncrementalHighlight.h"

#include "RegexHighlighter.h"

#include <algorithm>
#include <cstring>

namespace {

bool followsEdits(const QString& language) {
    return language != u"HTML" && language != u"XML" && hasRegexHighlighter(language);
}

// The first span whose end is past `position` (spans are in order and do not
// overlap, so their ends are in order too).
std::vector<HighlightSpan>::const_iterator firstEndingAfter(const std::vector<HighlightSpan>& spans,
                                                            qsizetype position) {
    return std::upper_bound(
        spans.begin(), spans.end(), position,
        [](qsizetype value, const HighlightSpan& span) { return value < span.end(); });
}

} // namespace

bool rescansAroundEdits(const QString& language, qsizetype oldLength, qsizetype newLength) {
    // With the same stack allowance a match depends only on the text it reads
    // (short texts have the default, long ones the largest).
    return followsEdits(language) && regexStackLimit(oldLength) == regexStackLimit(newLength);
}

std::vector<HighlightSpan> incrementalHighlightSpans(qsizetype oldLength,
                                                     const std::vector<HighlightSpan>& oldSpans,
                                                     const TextChange& edit, const QString& newText,
                                                     const QString& language,
                                                     IncrementalScanReport* report) {
    IncrementalScanReport ignored;
    IncrementalScanReport& outcome = report ? *report : ignored;
    outcome = IncrementalScanReport{};
    const qsizetype newLength = newText.size();
    const bool fits = edit.position >= 0 && edit.removed >= 0 && edit.added >= 0 &&
                      edit.position + edit.removed <= oldLength &&
                      oldLength - edit.removed + edit.added == newLength &&
                      (oldSpans.empty() || oldSpans.back().end() <= oldLength);
    if (!fits || !rescansAroundEdits(language, oldLength, newLength)) {
        outcome.wholeScan = true;
        outcome.rescanTo = newLength;
        return regexHighlightSpans(newText, language);
    }

    const qsizetype delta = edit.added - edit.removed;
    const qsizetype newEditEnd = edit.position + edit.added;
    const char16_t* units = reinterpret_cast<const char16_t*>(newText.utf16());

    // The last rest point of the old scan at or before the edit: just after a line
    // feed before the edit that no old span covers, else the text's start.
    qsizetype restart = 0;
    auto kept = oldSpans.begin();
    for (qsizetype n = std::min(edit.position, newLength) - 1; n >= 0;) {
        if (units[n] != u'\n') {
            --n;
            continue;
        }
        const auto covering = firstEndingAfter(oldSpans, n);
        if (covering != oldSpans.end() && covering->location <= n) {
            n = covering->location - 1;
            continue;
        }
        restart = n + 1;
        kept = covering;
        break;
    }

    std::vector<HighlightSpan> spans;
    spans.reserve(oldSpans.size() + 64);
    spans.assign(oldSpans.begin(), kept);
    outcome.rescanFrom = restart;
    outcome.rescanTo = newLength;

    // The first line feed in [from, to) of the new text, past the edit, that no old
    // span covers either; the old spans after it are appended shifted.
    auto resyncIn = [&](qsizetype from, qsizetype to) {
        for (qsizetype m = std::max(from, newEditEnd); m < to; ++m) {
            if (units[m] != u'\n')
                continue;
            const qsizetype old = m - delta;
            const auto covering = firstEndingAfter(oldSpans, old);
            if (covering != oldSpans.end() && covering->location <= old) {
                m = covering->end() + delta - 1;
                continue;
            }
            for (auto it = covering; it != oldSpans.end(); ++it) {
                HighlightSpan shifted = *it;
                shifted.location += delta;
                spans.push_back(shifted);
            }
            outcome.rescanTo = m + 1;
            return true;
        }
        return false;
    };

    qsizetype lastEnd = restart;
    regexHighlightSpansFrom(newText, language, restart, [&](const HighlightSpan& span) {
        if (span.location > newEditEnd && resyncIn(lastEnd, span.location))
            return false;
        spans.push_back(span);
        lastEnd = span.end();
        return true;
    });
    return spans;
}

TextChange differingRange(QStringView oldText, QStringView newText) {
    const qsizetype shorter = std::min(oldText.size(), newText.size());
    const char16_t* a = reinterpret_cast<const char16_t*>(oldText.utf16());
    const char16_t* b = reinterpret_cast<const char16_t*>(newText.utf16());
    // Whole blocks are compared with memcmp (which compares many units at a
    // time) up to the block that differs; that block unit by unit.
    constexpr qsizetype block = 256;
    qsizetype prefix = 0;
    while (prefix + block <= shorter &&
           std::memcmp(a + prefix, b + prefix, block * sizeof(char16_t)) == 0)
        prefix += block;
    prefix = std::mismatch(a + prefix, a + shorter, b + prefix).first - a;
    const char16_t* aEnd = a + oldText.size();
    const char16_t* bEnd = b + newText.size();
    const qsizetype most = shorter - prefix;
    qsizetype suffix = 0;
    while (suffix + block <= most &&
           std::memcmp(aEnd - suffix - block, bEnd - suffix - block, block * sizeof(char16_t)) == 0)
        suffix += block;
    while (suffix < most && aEnd[-1 - suffix] == bEnd[-1 - suffix])
        ++suffix;
    return TextChange{prefix, oldText.size() - prefix - suffix, newText.size() - prefix - suffix};
}

#include "HighlightText.h"

#include <algorithm>
#include <map>

namespace HighlightText {

QString passText(const QString& rawText) {
    QString text = rawText;
    text.replace(QChar(0x2029), QChar(u'\n'));
    return text;
}

QString scriptSnapshot(const QString& text, qsizetype limit) {
    QString snapshot = text.left(std::max<qsizetype>(limit, 0));
    const qsizetype size = snapshot.size();
    const char16_t* units = reinterpret_cast<const char16_t*>(snapshot.constData());
    // Look for an unpaired surrogate before detaching: most texts have none.
    qsizetype first = -1;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = units[i];
        if (!QChar::isSurrogate(c))
            continue;
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
            ++i;
            continue;
        }
        first = i;
        break;
    }
    if (first < 0)
        return snapshot;
    QChar* data = snapshot.data();
    for (qsizetype i = first; i < size; ++i) {
        const char16_t c = data[i].unicode();
        if (!QChar::isSurrogate(c))
            continue;
        if (QChar::isHighSurrogate(c) && i + 1 < size && data[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        data[i] = QChar::ReplacementCharacter;
    }
    return snapshot;
}

namespace {

struct Piece {
    qsizetype end;
    Role role;
};

bool inside(const HighlightSpan& span, qsizetype textLength) {
    return span.location >= 0 && span.length > 0 && span.location <= textLength - span.length &&
           isTextRole(span.role);
}

// Paints the spans in order over an interval map (start → end, colour), so
// that a later span replaces what it covers. For spans that arrive sorted and
// apart this is skipped.
std::map<qsizetype, Piece> paint(qsizetype textLength, const std::vector<HighlightSpan>& spans) {
    std::map<qsizetype, Piece> pieces;
    for (const HighlightSpan& span : spans) {
        if (!inside(span, textLength))
            continue;
        const qsizetype start = span.location;
        const qsizetype end = span.end();
        auto it = pieces.lower_bound(start);
        if (it != pieces.begin()) {
            auto before = std::prev(it);
            if (before->second.end > start) {
                // The piece before starts outside and reaches in: keep its head,
                // and its tail when it also reaches past the new span.
                const Piece old = before->second;
                before->second.end = start;
                if (old.end > end)
                    pieces.emplace(end, old);
            }
        }
        while (it != pieces.end() && it->first < end) {
            const Piece old = it->second;
            it = pieces.erase(it);
            if (old.end > end) {
                pieces.emplace(end, old);
                break;
            }
        }
        pieces[start] = Piece{end, span.role};
    }
    return pieces;
}

} // namespace

bool isTextRole(Role role) {
    switch (role) {
    case Role::foreground:
    case Role::comment:
    case Role::string:
    case Role::number:
    case Role::keyword:
        return true;
    default:
        return false;
    }
}

std::vector<TemporaryColorSpan> colorRuns(qsizetype textLength, const std::optional<Role>& base,
                                          const std::vector<HighlightSpan>& spans) {
    std::vector<TemporaryColorSpan> runs;
    if (textLength <= 0)
        return runs;
    const bool hasBase = base.has_value();
    const Role baseRole = hasBase ? *base : Role::foreground;
    qsizetype covered = 0; // the end of the text that runs describe so far
    auto push = [&](qsizetype start, qsizetype end, Role role) {
        if (!runs.empty() && runs.back().location + runs.back().length == start &&
            runs.back().role == role)
            runs.back().length = int(end - runs.back().location);
        else
            runs.push_back({int(start), int(end - start), role});
        covered = end;
    };
    // A run, after the base role over the gap before it.
    auto append = [&](qsizetype start, qsizetype end, Role role) {
        if (hasBase && start > covered)
            push(covered, start, baseRole);
        push(start, end, role);
    };
    // Is there one span that starts before the end of an earlier one?
    bool apart = true;
    qsizetype lastEnd = 0;
    for (const HighlightSpan& span : spans) {
        if (!inside(span, textLength))
            continue;
        if (span.location < lastEnd) {
            apart = false;
            break;
        }
        lastEnd = span.end();
    }
    if (apart) {
        runs.reserve(hasBase ? spans.size() * 2 + 1 : spans.size());
        for (const HighlightSpan& span : spans)
            if (inside(span, textLength))
                append(span.location, span.end(), span.role);
    } else {
        for (const auto& [start, piece] : paint(textLength, spans))
            append(start, piece.end, piece.role);
    }
    if (hasBase && covered < textLength)
        append(covered, textLength, baseRole);
    return runs;
}

std::vector<TemporaryColors::Run> colorRunList(qsizetype textLength,
                                               const std::optional<Role>& base,
                                               const std::vector<HighlightSpan>& spans) {
    std::vector<TemporaryColors::Run> runs;
    const std::vector<TemporaryColorSpan> painted = colorRuns(textLength, base, spans);
    runs.reserve(painted.size());
    for (const TemporaryColorSpan& s : painted)
        runs.push_back({s.location, s.location + s.length, s.role});
    return runs;
}

std::optional<std::vector<TemporaryColors::Run>>
splicedColorRuns(const std::vector<TemporaryColors::Run>& oldRuns, qsizetype textLength,
                 qsizetype from, qsizetype to, qsizetype delta, const std::optional<Role>& base,
                 const std::vector<HighlightSpan>& spans) {
    const qsizetype oldLength = textLength - delta;
    if (from < 0 || from > to || to > textLength || to - delta < from || oldLength < 0 ||
        (!oldRuns.empty() && oldRuns.back().end > oldLength))
        return std::nullopt;
    // The spans that meet [from, to), moved to the range's own offsets.
    auto first = std::upper_bound(
        spans.begin(), spans.end(), from,
        [](qsizetype value, const HighlightSpan& span) { return value < span.end(); });
    std::vector<HighlightSpan> inside;
    for (auto it = first; it != spans.end() && it->location < to; ++it) {
        if (it->length <= 0)
            continue;
        if (it->location < from || it->end() > to)
            return std::nullopt;
        HighlightSpan moved = *it;
        moved.location -= from;
        inside.push_back(moved);
    }
    // The spans must be in order for the search above to have found them all.
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i].end() < spans[i - 1].end())
            return std::nullopt;
    const std::vector<TemporaryColorSpan> middle = colorRuns(to - from, base, inside);

    std::vector<TemporaryColors::Run> runs;
    runs.reserve(oldRuns.size() + middle.size() + 2);
    // Neighbouring runs of one role are joined, as colorRuns does.
    auto push = [&runs](qsizetype start, qsizetype end, Role role) {
        if (start >= end)
            return;
        if (!runs.empty() && runs.back().end == start && runs.back().role == role)
            runs.back().end = int(end);
        else
            runs.push_back({int(start), int(end), role});
    };
    const qsizetype oldTo = to - delta;
    auto endingAfter = [&oldRuns](qsizetype position) {
        return std::upper_bound(
            oldRuns.begin(), oldRuns.end(), position,
            [](qsizetype value, const TemporaryColors::Run& r) { return value < r.end; });
    };
    // The runs before the range as they are; the one reaching into it cut.
    auto it = endingAfter(from);
    runs.assign(oldRuns.begin(), it);
    if (it != oldRuns.end() && it->start < from)
        push(it->start, from, it->role);
    for (const TemporaryColorSpan& s : middle)
        push(from + s.location, from + s.location + s.length, s.role);
    // The runs after it shifted; the first may join the last painted one.
    it = endingAfter(oldTo);
    if (it != oldRuns.end()) {
        push(std::max<qsizetype>(it->start, oldTo) + delta, it->end + delta, it->role);
        for (++it; it != oldRuns.end(); ++it)
            runs.push_back({int(it->start + delta), int(it->end + delta), it->role});
    }
    return runs;
}

} // namespace HighlightText

#pragma once

#include "TemporaryColors.h"

#include "syntax/HighlightSpan.h"

#include <QString>

#include <optional>
#include <vector>

// The widget-free arithmetic of a highlight pass: which text is coloured, what
// the script job sees, and the colour runs laid over the text.
namespace HighlightText {

// Texts of at most this many UTF-16 units are re-coloured at every edit; longer
// ones once editing pauses for deferredHighlightDelay milliseconds.
inline constexpr qsizetype immediateLimit = 65536;
inline constexpr int deferredHighlightDelay = 140;
// The script highlighter sees at most this many UTF-16 units of the text.
inline constexpr qsizetype snapshotLimit = 160000;

// The text a pass colours: the document's raw text (paragraph breaks stored as
// U+2029) with every paragraph break as a line feed. Same length, same offsets.
QString passText(const QString& rawText);

// The text handed to the script highlighter: the first `limit` units of
// `text` (all of it when shorter), with every unpaired surrogate, including
// the half of a pair cut at the limit, replaced by U+FFFD. Each replacement
// is one unit for one unit, so offsets are those of the whole text.
QString scriptSnapshot(const QString& text, qsizetype limit = snapshotLimit);

// Whether text is drawn in the colour of `role`: foreground and the syntax
// roles, not the colours of the window around the text.
bool isTextRole(Role role);

// The display roles of a text of `textLength` units: `base` over the whole
// text (when set), then each span's role over its range in list order, a
// later span replacing an earlier one where they overlap. A span that does not
// lie inside the text (negative start, empty, or ending past the text) or
// whose role is no text role is dropped. The result is sorted, without
// overlaps, and neighbouring runs of one role are joined.
std::vector<TemporaryColorSpan> colorRuns(qsizetype textLength, const std::optional<Role>& base,
                                          const std::vector<HighlightSpan>& spans);

// colorRuns as TemporaryColors runs.
std::vector<TemporaryColors::Run> colorRunList(qsizetype textLength,
                                               const std::optional<Role>& base,
                                               const std::vector<HighlightSpan>& spans);

// colorRunList(textLength, base, spans) from that of the text before an edit,
// `oldRuns`, when the spans of the new text are the old ones outside [from, to)
// (shifted by `delta` after it) and lie either inside that range or outside
// it: only the spans inside are painted, the rest of the runs are copied. Gives
// nothing (the caller then paints everything) when a span crosses an end of
// the range or the range does not fit the lengths.
std::optional<std::vector<TemporaryColors::Run>>
splicedColorRuns(const std::vector<TemporaryColors::Run>& oldRuns, qsizetype textLength,
                 qsizetype from, qsizetype to, qsizetype delta, const std::optional<Role>& base,
                 const std::vector<HighlightSpan>& spans);

} // namespace HighlightText

/*
 * Reads the text as a character-by-character state machine. Its state, gathered CSI parameters and
 * style live in members, so a sequence cut between two parse calls resumes where it stopped.
 * Ground hands each run of ordinary characters to the sink as one slice, control characters go to
 * execute, and ESC opens the escape states. A completed CSI goes to csiDispatch, and only its 'm'
 * case changes style_, through selectGraphicRendition, with readExtendedColor decoding the 256-
 * and 24-bit forms.
 */
#include "AnsiParser.h"

#include <algorithm>

namespace {

constexpr char16_t Esc = 0x1B;
constexpr char16_t Bel = 0x07;
constexpr char16_t Can = 0x18;
constexpr char16_t Sub = 0x1A;
constexpr char16_t StringTerminator = 0x9C;
// These cap the CSI groups, the sub-values per group and each number. Going past either count
// switches to CsiIgnore, which drops the whole sequence.
constexpr int MaximumGroups = 32;
constexpr int MaximumSubValues = 8;
// Digits saturate here, so a long run of digits never overflows int.
constexpr int MaximumValue = 65535;

constexpr char16_t LineSeparator = 0x2028;
constexpr char16_t ParagraphSeparator = 0x2029;

// Characters that end a run of plain text: C0 controls other than tab and
// line feed, DEL, the C1 controls, and the Unicode line and paragraph
// separators (a text document would start a line of its own at them).
bool isSpecial(char16_t c) {
    if (c >= 0x20 && c < 0x7F)
        return false; // printable ASCII, by far the most common
    if (c < 0x20)
        return c != u'\n' && c != u'\t';
    return c <= 0x9F || c == LineSeparator || c == ParagraphSeparator;
}

// Parser groups always start as {0}, so the fallback applies when a group is absent, as for the
// first group of a bare CSI K.
int valueOr(const std::vector<std::vector<int>>& params, size_t group, int fallback) {
    if (group >= params.size() || params[group].empty())
        return fallback;
    return params[group][0];
}

// The colour that follows 38, 48 in the semicolon form (5;n or 2;r;g;b,
// starting at params[at]) or in the colon form (its sub-values). Sets
// `consumed` to the number of extra groups used.
bool readExtendedColor(const std::vector<std::vector<int>>& params, size_t group, AnsiColor& color,
                       size_t& consumed) {
    consumed = 0;
    const std::vector<int>& first = params[group];
    std::vector<int> values;
    // Colon form: the colour is the group's own sub-values, so no following group is consumed.
    // 38:2::255:128:0 gives [2, 0, 255, 128, 0], and dropping the colour space leaves [2, 255,
    // 128, 0].
    if (first.size() > 1) {
        values.assign(first.begin() + 1, first.end());
        // 38:2:<colour space>:r:g:b names a colour space first.
        if (values.size() >= 5 && values[0] == 2)
            values.erase(values.begin() + 1);
    } else {
        // Semicolon form: takes the first value of each following group. It stops after 5;n, after
        // 2;r;g;b, or after one group when the selector is neither. For 38;5;208, consumed is 2;
        // for 38;2;10;20;30, it is 4.
        for (size_t g = group + 1; g < params.size() && values.size() < 4; ++g) {
            values.push_back(params[g].empty() ? 0 : params[g][0]);
            if (values[0] == 5 && values.size() == 2)
                break;
            if (values[0] != 2 && values[0] != 5)
                break;
        }
        consumed = values.size();
    }
    if (values.size() >= 2 && values[0] == 5) {
        // Values are capped at 65535, so only the upper end needs checking.
        if (values[1] > 255)
            return false;
        color = AnsiColor::indexed(values[1]);
        return true;
    }
    if (values.size() >= 4 && values[0] == 2) {
        auto channel = [](int v) { return std::uint32_t(std::clamp(v, 0, 255)); };
        color = AnsiColor::fromRgb(channel(values[1]) << 16 | channel(values[2]) << 8 |
                                   channel(values[3]));
        return true;
    }
    return false;
}

} // namespace

// Also drops any sequence that was half read.
void AnsiParser::reset() {
    state_ = State::Ground;
    style_ = {};
    params_.clear();
    privateMarker_ = false;
    intermediate_ = false;
    stringLength_ = 0;
}

void AnsiParser::beginCsi() {
    params_.clear();
    privateMarker_ = false;
    intermediate_ = false;
    state_ = State::Csi;
}

void AnsiParser::execute(char16_t c, AnsiSink& sink) {
    switch (c) {
    case u'\r':
        sink.carriageReturn();
        break;
    case u'\b':
        sink.moveCursor(-1);
        break;
    case u'\n':
    case u'\t':
    case LineSeparator:
    case ParagraphSeparator: {
        // The view points at this local array and is valid only during the call, so the sink must
        // copy whatever it keeps.
        const char16_t one[1] = {c == u'\t' ? u'\t' : u'\n'};
        sink.text(QStringView(one, 1), style_);
        break;
    }
    default:
        break; // every other control character is dropped
    }
}

void AnsiParser::parse(QStringView text, AnsiSink& sink) {
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        const char16_t c = text[i].unicode();
        switch (state_) {
        case State::Ground: {
            qsizetype end = i;
            // The whole run up to the next special character goes out as one slice of the caller's
            // text. The continue skips the ++i below because i has already moved.
            while (end < size && !isSpecial(text[end].unicode()))
                ++end;
            if (end > i) {
                sink.text(text.sliced(i, end - i), style_);
                i = end;
                continue;
            }
            if (c == Esc)
                state_ = State::Escape;
            else
                execute(c, sink);
            break;
        }
        case State::Escape:
            if (c == u'[') {
                beginCsi();
            } else if (c == u']' || c == u'P' || c == u'X' || c == u'^' || c == u'_') {
                state_ = State::String;
                stringLength_ = 0;
            } else if (c >= 0x20 && c <= 0x2F) {
                state_ = State::EscapeIntermediate;
            } else if (c == Esc) {
                // A new sequence starts.
            } else if (c == Can || c == Sub) {
                state_ = State::Ground;
            } else if (c < 0x20) {
                execute(c, sink);
            } else {
                state_ = State::Ground; // a two-character sequence, dropped
            }
            break;
        case State::EscapeIntermediate:
            // Further bytes 0x20–0x2F match no branch and keep this state, so any number of
            // intermediates can come before the final byte.
            if (c == Esc)
                state_ = State::Escape;
            else if (c == Can || c == Sub)
                state_ = State::Ground;
            else if (c < 0x20)
                execute(c, sink);
            else if (c >= 0x30 && c <= 0x7E)
                state_ = State::Ground;
            else if (c > 0x7E)
                state_ = State::Ground;
            break;
        case State::Csi:
        case State::CsiIgnore:
            // Digits add to the last sub-value of the last group; in CsiIgnore they are read and
            // discarded. CSI 1;31m builds [[1]], then [[1],[0]], then [[1],[31]] before
            // dispatching on m.
            if (c >= u'0' && c <= u'9') {
                if (state_ == State::Csi) {
                    if (params_.empty())
                        params_.push_back({0});
                    int& value = params_.back().back();
                    value = std::min(value * 10 + int(c - u'0'), MaximumValue);
                }
            } else if (c == u';') {
                // A leading ';' first records an empty group as 0, so CSI ;5m yields [[0],[5]].
                if (params_.empty())
                    params_.push_back({0});
                if (params_.size() >= MaximumGroups)
                    state_ = State::CsiIgnore;
                else
                    params_.push_back({0});
            } else if (c == u':') {
                if (params_.empty())
                    params_.push_back({0});
                if (params_.back().size() >= MaximumSubValues)
                    state_ = State::CsiIgnore;
                else
                    params_.back().push_back(0);
            } else if (c >= u'<' && c <= u'?') {
                // Any of '<', '=', '>' or '?', anywhere in the sequence, marks it private, and
                // csiDispatch then drops it.
                privateMarker_ = true;
            } else if (c >= 0x20 && c <= 0x2F) {
                intermediate_ = true;
            } else if (c >= 0x40 && c <= 0x7E) {
                // The final byte ends the sequence either way, but only a sequence that is not
                // being ignored is dispatched.
                if (state_ == State::Csi)
                    csiDispatch(c, sink);
                state_ = State::Ground;
            } else if (c == Esc) {
                state_ = State::Escape;
            } else if (c == Can || c == Sub) {
                state_ = State::Ground;
            } else if (c < 0x20) {
                execute(c, sink);
            } else {
                state_ = State::Ground; // not part of any sequence: abandon it
            }
            break;
        case State::String:
            if (c == Bel || c == StringTerminator || c == Can || c == Sub)
                state_ = State::Ground;
            else if (c == Esc)
                state_ = State::StringEscape;
            else if (++stringLength_ > MaximumStringLength)
                state_ = State::Ground;
            break;
        case State::StringEscape:
            if (c == u'\\') {
                state_ = State::Ground;
            } else {
                // Any other escape ends the string and starts a sequence.
                state_ = State::Escape;
                // Skipping ++i makes this character be read again in the Escape state, so in ESC ]
                // … ESC [ the '[' still starts a CSI.
                continue;
            }
            break;
        }
        ++i;
    }
}

void AnsiParser::csiDispatch(char16_t final, AnsiSink& sink) {
    if (privateMarker_ || intermediate_)
        return;
    switch (final) {
    case u'm':
        selectGraphicRendition();
        break;
    case u'K':
        // Modes outside 0–2 are clamped, so CSI 5K erases the whole line.
        sink.eraseInLine(std::clamp(valueOr(params_, 0, 0), 0, 2));
        break;
    case u'G':
        // The 1-based column becomes 0-based, with 0 and no value both meaning column 1. CSI 5G
        // moves to column 4.
        sink.cursorToColumn(std::max(valueOr(params_, 0, 1), 1) - 1);
        break;
    case u'C':
        // A count of 0 still moves one column, the same as no value.
        sink.moveCursor(std::max(valueOr(params_, 0, 1), 1));
        break;
    case u'D':
        sink.moveCursor(-std::max(valueOr(params_, 0, 1), 1));
        break;
    default:
        break; // every other control sequence is dropped
    }
}

void AnsiParser::selectGraphicRendition() {
    // Only a bare CSI m leaves params_ empty, and it resets like CSI 0m.
    if (params_.empty()) {
        style_ = {};
        return;
    }
    for (size_t g = 0; g < params_.size(); ++g) {
        // Only a group's first value names the code; sub-values matter only for 4 and the extended
        // colours.
        const int code = params_[g].empty() ? 0 : params_[g][0];
        if (code == 0) {
            style_ = {};
        } else if (code == 1) {
            style_.bold = true;
        } else if (code == 2) {
            style_.faint = true;
        } else if (code == 3) {
            style_.italic = true;
        } else if (code == 4) {
            // 4:0 turns underline off; 4 alone, or 4 with any other sub-value, turns it on.
            style_.underline = params_[g].size() < 2 || params_[g][1] != 0;
        } else if (code == 7) {
            style_.inverse = true;
        } else if (code == 21 || code == 22) {
            style_.bold = false;
            style_.faint = false;
        } else if (code == 23) {
            style_.italic = false;
        } else if (code == 24) {
            style_.underline = false;
        } else if (code == 27) {
            style_.inverse = false;
        } else if (code >= 30 && code <= 37) {
            style_.foreground = AnsiColor::indexed(code - 30);
        } else if (code >= 90 && code <= 97) {
            style_.foreground = AnsiColor::indexed(code - 90 + 8);
        } else if (code >= 40 && code <= 47) {
            style_.background = AnsiColor::indexed(code - 40);
        } else if (code >= 100 && code <= 107) {
            style_.background = AnsiColor::indexed(code - 100 + 8);
        } else if (code == 39) {
            style_.foreground = {};
        } else if (code == 49) {
            style_.background = {};
        } else if (code == 38 || code == 48 || code == 58) {
            AnsiColor color;
            size_t consumed = 0;
            const bool ok = readExtendedColor(params_, g, color, consumed);
            // This skips the groups the colour used, so the loop resumes after them. The colon
            // form consumes none.
            g += consumed;
            // The remaining groups are not read. In CSI 38;5;300;1m, the bad index stops the loop
            // before the 1, so bold stays unset.
            if (!ok)
                break; // a malformed colour ends the sequence, as terminals do
            if (code == 38)
                style_.foreground = color;
            else if (code == 48)
                style_.background = color;
            // 58 (underline colour) is read past and not shown.
        }
    }
}

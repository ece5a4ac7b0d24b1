#pragma once

#include <QStringView>

#include <cstdint>
#include <vector>

// A colour named by an escape sequence: the terminal's default, one of the
// 256 indexed colours (0–15 the basic and bright ones), or 24-bit RGB.
struct AnsiColor {
    enum class Kind : std::uint8_t { Default, Indexed, Rgb };
    Kind kind = Kind::Default;
    std::uint8_t index = 0;
    std::uint32_t rgb = 0; // 0xRRGGBB

    static AnsiColor indexed(int index) { return {Kind::Indexed, std::uint8_t(index), 0}; }
    static AnsiColor fromRgb(std::uint32_t rgb) { return {Kind::Rgb, 0, rgb & 0xFFFFFF}; }
    bool isDefault() const { return kind == Kind::Default; }
    bool operator==(const AnsiColor&) const = default;
};

// The graphic rendition that SGR sequences set.
struct AnsiStyle {
    AnsiColor foreground;
    AnsiColor background;
    bool bold = false;
    bool faint = false;
    bool italic = false;
    bool underline = false;
    bool inverse = false;

    bool operator==(const AnsiStyle&) const = default;
};

// What the parser found, in order. Text holds printable characters, tabs and
// line feeds only (the Unicode line and paragraph separators come as line
// feeds).
class AnsiSink {
public:
    virtual ~AnsiSink() = default;
    virtual void text(QStringView text, const AnsiStyle& style) = 0;
    virtual void carriageReturn() = 0;
    // Cursor movement within the current line: by `columns` (negative moves
    // left), or to an absolute 0-based column.
    virtual void moveCursor(int columns) = 0;
    virtual void cursorToColumn(int column) = 0;
    // Erase in line: 0 from the cursor to the end, 1 from the start to the
    // cursor, 2 the whole line.
    virtual void eraseInLine(int mode) = 0;
};

// A terminal's reading of a text stream: SGR sequences (basic, bright, 256
// and 24-bit colours, bold, faint, italic, underline, inverse) change the
// style, carriage return, backspace and the in-line cursor and erase
// sequences (CSI C, D, G, K) move within the current line, and every other
// control character and escape, OSC or device-control sequence is dropped.
// A sequence split between two calls is completed by the second. A string
// sequence that runs past a few thousand characters without its terminator
// is abandoned, so stray bytes never swallow the rest of the output.
class AnsiParser {
public:
    void parse(QStringView text, AnsiSink& sink);
    const AnsiStyle& style() const { return style_; }
    // Back to the plain style and the ground state.
    void reset();

    static constexpr int MaximumStringLength = 4096;

private:
    enum class State : std::uint8_t {
        Ground,
        Escape,
        EscapeIntermediate,
        Csi,
        CsiIgnore,
        String,       // OSC, DCS, SOS, PM, APC: skipped until their terminator
        StringEscape, // ESC seen inside a string: "\" ends it
    };
    void execute(char16_t c, AnsiSink& sink);
    void csiDispatch(char16_t final, AnsiSink& sink);
    void selectGraphicRendition();
    void beginCsi();

    State state_ = State::Ground;
    AnsiStyle style_;
    // CSI parameters: groups separated by ';', each with its ':' sub-values.
    std::vector<std::vector<int>> params_;
    bool privateMarker_ = false;
    bool intermediate_ = false;
    int stringLength_ = 0;
};

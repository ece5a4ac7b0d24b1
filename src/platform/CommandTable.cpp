/*
 * Declares every command once in a compile-time table: its id, action name, title, owner, key
 * context and up to two key bindings. Small constexpr helpers build each row, each one changing a
 * field of a copied row. static_asserts keep the rows in CommandId order, one per enumerator, so a
 * lookup by id is a plain array index. At run time the keys become QKeySequence values, with
 * Command mapped to Ctrl and Option to Alt, and commands can also be looked up by action name and
 * tag.
 */
#include "CommandTable.h"

#include <QLatin1StringView>

namespace {

// Modifier bit masks for the rows' keys; Cmd is key()'s default, so key("q") ends up as Ctrl+Q.
constexpr unsigned Cmd = CommandModifier::Command;
constexpr unsigned Opt = CommandModifier::Option;
constexpr unsigned CmdShift = CommandModifier::Command | CommandModifier::Shift;
constexpr unsigned CmdOpt = CommandModifier::Command | CommandModifier::Option;
constexpr unsigned CmdOptShift =
    CommandModifier::Command | CommandModifier::Option | CommandModifier::Shift;

// A key that is not marked shared.
constexpr CommandKey key(const char* name, unsigned modifiers = Cmd) {
    return CommandKey{name, modifiers, false};
}

// A key another command has too (CommandKey::shared).
constexpr CommandKey sharedKey(const char* name, unsigned modifiers = Cmd) {
    return CommandKey{name, modifiers, true};
}

constexpr CommandRow command(CommandId id, const char* name, const char* title,
                             CommandKey first = {}, CommandKey second = {}) {
    // The tag starts at 0; owner, context, alias and offered keep CommandRow's defaults until a
    // wrapping helper sets them.
    return CommandRow{id, name, 0, title, {first, second}};
}

// Rows are taken and returned by value, so the helpers nest inside the constexpr table, each
// returning a changed copy.
constexpr CommandRow ownedBy(CommandOwner owner, CommandRow row) {
    row.owner = owner;
    return row;
}

constexpr CommandRow appCommand(CommandRow row) {
    return ownedBy(CommandOwner::Application, row);
}

// A text-finder command: "performTextFinderAction:" with its tag.
constexpr CommandRow finder(CommandId id, int tag, const char* title, CommandKey first,
                            CommandKey second = {}) {
    // All finder rows share one action name and differ only by tag, which commandNamed uses to
    // tell them apart.
    CommandRow row = command(id, "performTextFinderAction:", title, first, second);
    row.tag = tag;
    return row;
}

// commandNamed checks an alias before the name and tag, so "find" yields ShowFindAndReplace
// whatever the tag.
constexpr CommandRow withAlias(const char* alias, CommandRow row) {
    row.alias = alias;
    return row;
}

constexpr CommandRow notOffered(CommandRow row) {
    row.offered = false;
    return row;
}

// A command of the find bar, whose key works while the bar has the focus.
constexpr CommandRow inFindBar(CommandRow row) {
    // Sets both the owner and the key context, overriding any owner given by an inner helper.
    row.owner = CommandOwner::FindBar;
    row.context = KeyContext::FindBar;
    return row;
}

using enum CommandId;
using enum CommandOwner;

// clang-format off
constexpr CommandRow Rows[] = {
    appCommand(command(About, "orderFrontStandardAboutPanel:", "About Quorvel+")),
    appCommand(command(ShowPreferences, "showPreferences", "Settings…", key(","))),
    // Ctrl+H is Replace on Linux desktops, and nothing would bring the
    // hidden windows back: Hide has no key.
    appCommand(command(Hide, "hide:", "Hide Quorvel+")),
    appCommand(command(Quit, "terminate:", "Quit Quorvel+", key("q"))),

    appCommand(command(NewDocument, "newDocument:", "New", key("n"))),
    appCommand(command(OpenDocument, "openDocument:", "Open…", key("o"))),
    ownedBy(Document, command(Close, "performClose:", "Close", key("w"))),
    ownedBy(Document, command(Save, "saveDocument:", "Save", key("s"))),
    ownedBy(Document, command(SaveAs, "saveDocumentAs:", "Save As…", key("s", CmdOptShift))),
    ownedBy(Document, command(Revert, "revertDocumentToSaved:", "Revert to Saved")),
    ownedBy(FileForm, command(ReopenWithEncoding, "reopenWithEncoding", "Reopen with Encoding…")),
    ownedBy(FileForm, command(ConvertLineEndings, "convertLineEndings", "Line Endings…")),
    command(ExportAsPdf, "exportAsPDF:", "Export as PDF…"),
    command(Print, "printDocument:", "Print…", key("p")),

    ownedBy(Text, command(Undo, "undo:", "Undo", key("z"))),
    ownedBy(Text, command(Redo, "redo:", "Redo", key("z", CmdShift))),
    ownedBy(Text, command(Cut, "cut:", "Cut", key("x"))),
    ownedBy(Text, command(Copy, "copy:", "Copy", key("c"))),
    ownedBy(Text, command(Paste, "paste:", "Paste", key("v"))),
    ownedBy(Text, command(PasteAsPlainText, "pasteAsPlainText:", "Paste and Match Style",
                          key("v", CmdOptShift))),
    ownedBy(Text, command(SelectAll, "selectAll:", "Select All", key("a"))),
    finder(ShowFind, 1, "Find…", key("f")),
    // Ctrl+H too, the Replace key of Linux desktops; the ribbon's find button
    // sends it as "find".
    withAlias("find", finder(ShowFindAndReplace, 12, "Find and Replace…", key("f", CmdOpt),
                             key("h"))),
    finder(FindNext, 2, "Find Next", key("g")),
    finder(FindPrevious, 3, "Find Previous", key("g", CmdShift)),
    command(ToggleComment, "toggleComment", "Toggle Comment", key("/")),
    command(DuplicateLine, "duplicateLine", "Duplicate Line", key("d", CmdShift)),
    command(DeleteLine, "deleteLine", "Delete Line", key("k", CmdShift)),
    command(MoveLineUp, "moveLineUp", "Move Line Up", key("Up", Opt)),
    command(MoveLineDown, "moveLineDown", "Move Line Down", key("Down", Opt)),
    command(ShiftRight, "shiftRight", "Shift Right", key("]")),
    command(ShiftLeft, "shiftLeft", "Shift Left", key("[")),
    command(GoToLine, "goToLine", "Go to Line…", key("l")),
    command(JumpToMatchingBracket, "jumpToMatchingBracket", "Jump to Matching Bracket",
            key("m", CmdShift)),

    command(Bold, "bold", "Bold", key("b")),
    command(Italic, "italic", "Italic", key("i")),
    // Ctrl+U is Underline's and Run Tests's.
    command(Underline, "underline", "Underline", sharedKey("u")),
    command(Strikethrough, "strike", "Strikethrough"),
    notOffered(command(ChangeFamily, "changeFamily", "Font Family")),
    notOffered(command(ChangeSize, "changeSize", "Font Size")),
    notOffered(command(ChangeBackground, "changeBackground:", "Highlight Color")),
    command(ClearFormatting, "clearFormatting", "Clear Formatting"),
    command(AlignLeft, "left", "Align Left"),
    command(AlignCenter, "center", "Align Center"),
    command(AlignRight, "right", "Align Right"),
    command(Justify, "justify", "Justify"),
    command(IncreaseIndent, "increaseIndent", "Increase Indent"),
    command(Outdent, "outdent", "Decrease Indent"),
    command(Bullets, "bullets", "Toggle Bullets"),
    command(Numbering, "numbering", "Toggle Numbering"),

    command(RunFile, "runFile", "Run File", key("r")),
    command(RunProject, "runProject", "Run Project", key("r", CmdShift)),
    command(RunTests, "runTests", "Run Tests", sharedKey("u")),
    command(RunCustom, "runCustom", "Custom Command…"),
    command(StopCode, "stopCode", "Stop", key(".")),
    command(ShowConsole, "showConsole", "Show Console"),

    // Ctrl+= too, where + needs Shift.
    command(ZoomIn, "zoomIn", "Zoom In", key("+"), key("=")),
    command(ZoomOut, "zoomOut", "Zoom Out", key("-")),
    command(ResetZoom, "resetZoom", "Actual Size", key("0")),
    command(ToggleProjectSidebar, "toggleProjectSidebar", "Hide Project Sidebar",
            key("s", CmdOpt)),
    notOffered(command(ToggleWrap, "toggleWrap", "Wrap")),

    notOffered(command(FitTextWidth, "scrolled", "Fit Text Width")),
    notOffered(command(ResizeRibbon, "resizeRibbon", "Resize Ribbon")),
    notOffered(command(RevealCurrentFile, "revealCurrentFile", "Reveal Current File")),

    appCommand(command(Minimize, "performMiniaturize:", "Minimize", key("m"))),
    appCommand(command(Zoom, "performZoom:", "Zoom")),
    appCommand(command(BringAllToFront, "arrangeInFront:", "Bring All to Front")),
    ownedBy(Frame, command(SelectPreviousTab, "selectPreviousTab:", "Show Previous Tab",
                           key("PgUp"), key("[", CmdShift))),
    ownedBy(Frame, command(SelectNextTab, "selectNextTab:", "Show Next Tab",
                           key("PgDown"), key("]", CmdShift))),
    ownedBy(Frame, command(MoveTabToNewWindow, "moveTabToNewWindow:", "Move Tab to New Window")),
    ownedBy(Frame, command(MergeAllWindows, "mergeAllWindows:", "Merge All Windows")),

    inFindBar(command(CloseFindBar, "closeFindBar", "Close Find Bar", key("Esc", 0))),
};
// clang-format on

static_assert(std::size(Rows) == CommandTable::CommandCount, "one row per CommandId");

// Row i must carry CommandId i, because row() indexes Rows directly by the enum's value; a row out
// of place would make row() return another command.
constexpr bool rowsInCommandOrder() {
    for (int i = 0; i < CommandTable::CommandCount; ++i)
        if (int(Rows[i].id) != i)
            return false;
    return true;
}
static_assert(rowsInCommandOrder(), "the rows follow the order of CommandId");

} // namespace

QKeySequence CommandKey::sequence() const {
    // A null key name gives an empty sequence, which shortcuts() skips and tooltip() treats as no
    // key.
    if (!key)
        return {};
    const QKeySequence keyOnly(QString::fromLatin1(key).toUpper());
    if (keyOnly.isEmpty())
        return {};
    int combination = 0;
    if (modifiers & CommandModifier::Command)
        combination |= Qt::CTRL;
    if (modifiers & CommandModifier::Option)
        combination |= Qt::ALT;
    if (modifiers & CommandModifier::Shift)
        combination |= Qt::SHIFT;
    // The name is upper-cased so that "q" parses as the Q key, and only the first key of the
    // parsed sequence is kept, with the modifiers OR-ed in: key("s", CmdOptShift) gives
    // Ctrl+Alt+Shift+S, and key("Esc", 0) gives Esc alone.
    return QKeySequence(keyOnly[0].key() | combination);
}

namespace CommandTable {

std::span<const CommandRow> rows() {
    return Rows;
}

const CommandRow& row(CommandId command) {
    // Valid for any CommandId, since the table has exactly one row per enumerator, in enum order.
    return Rows[int(command)];
}

QString name(CommandId command) {
    return QString::fromLatin1(row(command).name);
}

QString title(CommandId command) {
    // Titles are decoded as UTF-8 because some hold non-ASCII characters such as the ellipsis;
    // action names are read as Latin-1.
    return QString::fromUtf8(row(command).title);
}

// An alias match returns at once; next comes a row whose name and tag both match; otherwise the
// first row with that name. For "performTextFinderAction:", tag 2 gives FindNext, an unknown tag
// 99 gives ShowFind, and an unknown name gives nullopt.
std::optional<CommandId> commandNamed(QStringView name, int tag) {
    std::optional<CommandId> first;
    for (const CommandRow& r : Rows) {
        if (r.alias && name == QLatin1StringView(r.alias))
            return r.id;
        if (name != QLatin1StringView(r.name))
            continue;
        if (r.tag == tag)
            return r.id;
        if (!first)
            first = r.id;
    }
    return first;
}

// Both bindings in row order, skipping any that are absent or fail to parse; ZoomIn gives Ctrl++
// and Ctrl+=.
QList<QKeySequence> shortcuts(CommandId command) {
    QList<QKeySequence> out;
    for (const CommandKey& k : row(command).keys)
        if (const QKeySequence sequence = k.sequence(); !sequence.isEmpty())
            out.append(sequence);
    return out;
}

QKeySequence shortcut(CommandId command) {
    // Only the first binding counts here, so ShowFindAndReplace reports Ctrl+Alt+F, and its Ctrl+H
    // shows up only in shortcuts().
    return row(command).keys[0].sequence();
}

QString shortcutText(CommandId command) {
    // NativeText gives the platform's spelling of the key, such as "Ctrl+S" for Save on Linux.
    return shortcut(command).toString(QKeySequence::NativeText);
}

QString tooltip(const QString& text, CommandId command) {
    const QString key = shortcutText(command);
    // For example "Save (Ctrl+S)"; a command without a key keeps the text as it is.
    return key.isEmpty() ? text : text + QStringLiteral(" (") + key + u')';
}

} // namespace CommandTable

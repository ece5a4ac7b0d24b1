#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <span>

// Every command of the program, in the order of the menus. CommandTable.cpp
// holds one row per command: its stable name, title, keys and who answers it.
// The menu bar, the ribbon, the run toolbar and the tooltips that name keys
// read the rows; the responders (Responder.h) attach what a command does and
// whether it can run now. A key is written in the table and nowhere else.
enum class CommandId {
    // Application
    About,
    ShowPreferences,
    Hide,
    Quit,
    // File
    NewDocument,
    OpenDocument,
    Close,
    Save,
    SaveAs,
    Revert,
    ReopenWithEncoding,
    ConvertLineEndings,
    ExportAsPdf,
    Print,
    // Edit
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    PasteAsPlainText,
    SelectAll,
    ShowFind,
    ShowFindAndReplace,
    FindNext,
    FindPrevious,
    ToggleComment,
    DuplicateLine,
    DeleteLine,
    MoveLineUp,
    MoveLineDown,
    ShiftRight,
    ShiftLeft,
    GoToLine,
    JumpToMatchingBracket,
    // Format (menu and ribbon)
    Bold,
    Italic,
    Underline,
    Strikethrough,
    ChangeFamily,
    ChangeSize,
    ChangeBackground,
    ClearFormatting,
    AlignLeft,
    AlignCenter,
    AlignRight,
    Justify,
    IncreaseIndent,
    Outdent,
    Bullets,
    Numbering,
    // Run
    RunFile,
    RunProject,
    RunTests,
    RunCustom,
    StopCode,
    ShowConsole,
    // View
    ZoomIn,
    ZoomOut,
    ResetZoom,
    ToggleProjectSidebar,
    ToggleWrap,
    // What an editor window does when it scrolls, is resized or becomes key
    FitTextWidth,
    ResizeRibbon,
    RevealCurrentFile,
    // Window
    Minimize,
    Zoom,
    BringAllToFront,
    SelectPreviousTab,
    SelectNextTab,
    MoveTabToNewWindow,
    MergeAllWindows,
    // Find bar
    CloseFindBar, // the last command: CommandCount follows it
};

// Modifier masks of the keys in the table: Command becomes Ctrl, Option Alt.
namespace CommandModifier {
inline constexpr unsigned Shift = 0x20000;
inline constexpr unsigned Option = 0x80000;
inline constexpr unsigned Command = 0x100000;
} // namespace CommandModifier

// One key of a command: the key's name as QKeySequence reads it ("s", "Up",
// "PgDown", "Esc") and its modifier mask.
struct CommandKey {
    const char* key = nullptr; // none
    unsigned modifiers = 0;
    // Another command has this key too, on purpose: the menu hands it to the
    // first of them (in table order) that can run, the others show it only.
    bool shared = false;

    bool isEmpty() const { return key == nullptr; }
    QKeySequence sequence() const;
};

// Who answers a command along the responder chain.
enum class CommandOwner {
    Application, // the application's delegate
    Document,    // the page's window controller and its document
    Frame,       // the tab frame
    Text,        // the focused text widget
    FileForm,    // the status bar's encoding and line-ending buttons
    Editor,      // the editor window's controller
    FindBar,     // the find bar's own key, while it has the focus
};

// Where a command's keys work.
enum class KeyContext {
    Window,  // anywhere in a frame: menu items and the frame's own keys
    FindBar, // inside the find bar
};

// How many keys a command can have.
inline constexpr int MaxCommandKeys = 2;

struct CommandRow {
    CommandId id;
    // The stable name ("bold", "saveDocument:") that stored state, scripts
    // and tests use. The four text-finder commands share
    // "performTextFinderAction:" and differ by their tag.
    const char* name;
    int tag = 0;
    const char* title;
    // The primary key first.
    std::array<CommandKey, MaxCommandKeys> keys{};
    CommandOwner owner = CommandOwner::Editor;
    KeyContext context = KeyContext::Window;
    // False for a command sent by a control with its value (the font pop-up,
    // the size box, the colour well) or by the window itself; a list of
    // commands to choose from leaves it out.
    bool offered = true;
    // Another name the command answers to ("find", the ribbon's).
    const char* alias = nullptr;
};

namespace CommandTable {

inline constexpr int CommandCount = int(CommandId::CloseFindBar) + 1;

// The rows, in CommandId order.
std::span<const CommandRow> rows();
const CommandRow& row(CommandId command);

QString name(CommandId command);
QString title(CommandId command);

// The command of a stable name (or alias); for a name several commands
// share, the one with `tag`, or the first of them when no row has it.
std::optional<CommandId> commandNamed(QStringView name, int tag = 0);

// The command's keys, primary first; its primary key; the primary key as
// this desktop writes it ("Ctrl+Shift+R"), empty without one.
QList<QKeySequence> shortcuts(CommandId command);
QKeySequence shortcut(CommandId command);
QString shortcutText(CommandId command);
// A tooltip that names the command's key: "Run Project (Ctrl+Shift+R)";
// `text` alone for a command without a key.
QString tooltip(const QString& text, CommandId command);

} // namespace CommandTable

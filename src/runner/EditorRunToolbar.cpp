/*
 * Builds the run toolbar's buttons from the fixed table below, one QToolButton per entry, and tags
 * each button with its command id and, when its icon loaded, its symbol name as dynamic
 * properties. Those properties are what button(), setRunning() and applyPalette() read back, so
 * they tie a widget to its table row. The widths measured here with titles shown are handed to
 * RunToolbarLayout on every resize, which decides compact mode and each button's frame. A click
 * reaches the target only if it responds to the command at that moment.
 */
#include "EditorRunToolbar.h"

#include "RunToolbarLayout.h"

#include "themes/EditorPalette.h"

#include "platform/Responder.h"
#include "platform/SymbolIcons.h"

#include <QFontDatabase>
#include <QFrame>
#include <QToolButton>

#include <cmath>

namespace {

// The command is stored as an int property, so a button alone is enough to find its command again
// in button(CommandId) and setRunning().
const char* const CommandProperty = "quorvelCommand";
// Set only when the symbol icon loaded. An empty value marks a title-only button, which
// layoutButtons() never makes icon-only and applyPalette() never re-tints.
const char* const SymbolProperty = "quorvelSymbol";

// One row per button. The two text fields are null when the command table's texts are used.
struct ButtonSpec {
    CommandId command;
    const char* symbol;
    // The button's title when it is not the command's.
    const char* title;
    // The tooltip of a button whose command has no key, when it is not the
    // command's title.
    const char* tooltip;
};

// The order here is the order of buttons_ and labeledWidths_, and layoutButtons() pairs them by
// index with the frames RunToolbarLayout returns.
const ButtonSpec Buttons[] = {
    {CommandId::RunFile, "play.fill", nullptr, nullptr},
    {CommandId::RunProject, "folder", nullptr, nullptr},
    {CommandId::RunTests, "checkmark.diamond", nullptr, nullptr},
    {CommandId::RunCustom, "chevron.left.forwardslash.chevron.right", nullptr,
     "Run a custom command"},
    {CommandId::StopCode, "stop.fill", nullptr, nullptr},
    {CommandId::ShowConsole, "terminal", "Console", nullptr},
};

// For example, ShowConsole gets "Console" and every other row gets its command table title.
QString titleOf(const ButtonSpec& spec) {
    return spec.title ? QString::fromUtf8(spec.title) : CommandTable::title(spec.command);
}

// Tooltips name the keys as the menus show them on this desktop.
QString tooltipFor(const ButtonSpec& spec) {
    // With no key, the tooltip is the row's own text or else the command title (RunCustom gives
    // "Run a custom command"). With a key, the command table composes the tooltip from the
    // button's shown title and the command.
    if (CommandTable::shortcut(spec.command).isEmpty())
        return spec.tooltip ? QString::fromUtf8(spec.tooltip) : CommandTable::title(spec.command);
    return CommandTable::tooltip(titleOf(spec), spec.command);
}

// Set before any sizeHint() is read, so the labeled widths are measured in this font.
QFont smallSystemFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(11);
    return font;
}

} // namespace

EditorRunToolbar::EditorRunToolbar(Responder* target, QWidget* parent)
    : QWidget(parent)
    , target_(target)
    , divider_(new QFrame(this)) {
    setFixedHeight(Height);
    setAutoFillBackground(true);
    const QFont font = smallSystemFont();
    // The first icon tint comes from the widget's own palette. applyPalette() later redraws the
    // icons in the theme's foreground.
    const QColor tint = palette().color(QPalette::ButtonText);
    for (const ButtonSpec& spec : Buttons) {
        auto* button = new QToolButton(this);
        const QString title = titleOf(spec);
        const CommandId command = spec.command;
        button->setText(title);
        button->setAccessibleName(title);
        button->setToolTip(tooltipFor(spec));
        button->setFont(font);
        button->setFocusPolicy(Qt::NoFocus);
        button->setProperty(CommandProperty, int(command));
        const QIcon icon = SymbolIcons::symbolIcon(QString::fromLatin1(spec.symbol), tint);
        if (!icon.isNull()) {
            button->setProperty(SymbolProperty, QString::fromLatin1(spec.symbol));
            button->setIcon(icon);
            button->setIconSize(QSize(14, 14));
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        } else {
            // Without a symbol the button keeps its title, also when compact.
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        }
        // The command is captured by value. The target is checked on each click, so a null target
        // or one that declines the command makes the click do nothing.
        connect(button, &QToolButton::clicked, this, [this, command] {
            if (target_ && target_->respondsTo(command))
                target_->perform(command, nullptr);
        });
        // Measured once, while the button still shows its title, so this is the width it needs
        // uncompacted, rounded up to whole pixels.
        labeledWidths_.push_back(std::ceil(double(button->sizeHint().width())));
        buttons_.push_back(button);
    }
    divider_->setFrameShape(QFrame::NoFrame);
    divider_->setAutoFillBackground(true);
    // The toolbar starts idle: run buttons enabled, Stop disabled, Console always enabled.
    setRunning(false);
}

QToolButton* EditorRunToolbar::button(CommandId command) const {
    for (QToolButton* button : buttons_) {
        // A linear search over the buttons. A command with no button gives nullptr.
        if (CommandId(button->property(CommandProperty).toInt()) == command)
            return button;
    }
    return nullptr;
}

QToolButton* EditorRunToolbar::button(const QString& action) const {
    // A name the command table does not know gives nullptr rather than a lookup.
    const std::optional<CommandId> command = CommandTable::commandNamed(action);
    return command ? button(*command) : nullptr;
}

bool EditorRunToolbar::isCompact() const {
    // Compactness depends only on the measured widths and the current width, so it needs no stored
    // state.
    return RunToolbarLayout::isCompact(labeledWidths_, width());
}

void EditorRunToolbar::setRunning(bool running) {
    for (QToolButton* button : buttons_) {
        // Every command other than Stop and Console counts as a run command here.
        switch (CommandId(button->property(CommandProperty).toInt())) {
        case CommandId::StopCode:
            button->setEnabled(running);
            break;
        case CommandId::ShowConsole:
            button->setEnabled(true);
            break;
        default: // the run commands
            button->setEnabled(!running);
            break;
        }
    }
}

void EditorRunToolbar::applyPalette(const EditorPalette& palette) {
    QPalette own = this->palette();
    // The toolbar background takes the gutter colour, and the bottom line takes the divider
    // colour.
    own.setColor(QPalette::Window, colorForRole(palette, Role::gutter));
    setPalette(own);
    QPalette line = divider_->palette();
    line.setColor(QPalette::Window, colorForRole(palette, Role::divider));
    divider_->setPalette(line);
    const QColor foreground = colorForRole(palette, Role::foreground);
    for (QToolButton* button : buttons_) {
        QPalette pal = button->palette();
        pal.setColor(QPalette::ButtonText, foreground);
        button->setPalette(pal);
        const QString symbol = button->property(SymbolProperty).toString();
        // Only buttons that have a symbol get a new icon in the foreground colour.
        if (!symbol.isEmpty())
            button->setIcon(SymbolIcons::symbolIcon(symbol, foreground));
    }
}

void EditorRunToolbar::resizeEvent(QResizeEvent* event) {
    // Qt's handling runs first, then the buttons are placed in the new size.
    QWidget::resizeEvent(event);
    layoutButtons();
}

void EditorRunToolbar::layoutButtons() {
    const bool compact = isCompact();
    const auto frames = RunToolbarLayout::buttonFrames(labeledWidths_, size());
    // Bounded by both sizes, so a button without a frame keeps its old geometry.
    for (std::size_t i = 0; i < buttons_.size() && i < frames.size(); ++i) {
        QToolButton* button = buttons_[i];
        if (!button->property(SymbolProperty).toString().isEmpty()) {
            const auto style = compact ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon;
            // The style is changed only when it differs, so repeated resizes do not restyle every
            // button.
            if (button->toolButtonStyle() != style)
                button->setToolButtonStyle(style);
        }
        button->setGeometry(frames[i].toRect());
    }
    // The line along the bottom edge.
    divider_->setGeometry(0, height() - 1, width(), 1);
}

#include "EditorRunToolbar.h"

#include "RunToolbarLayout.h"

#include "themes/EditorPalette.h"

#include "platform/Responder.h"
#include "platform/SymbolIcons.h"

#include <QFontDatabase>
#include <QFrame>
#include <QKeySequence>
#include <QToolButton>

#include <cmath>

namespace {

const char* const ActionProperty = "quorvelAction";
const char* const SymbolProperty = "quorvelSymbol";

struct ButtonSpec {
    const char* title;
    const char* symbol;
    const char* action;
    // The key of the menu item that sends the same action, or nullptr.
    const char* key;
    const char* tooltip;
};

// Tooltips name the keys as the menus show them on this desktop.
const ButtonSpec Buttons[] = {
    {"Run File", "play.fill", "runFile", "Ctrl+R", nullptr},
    {"Run Project", "folder", "runProject", "Ctrl+Shift+R", nullptr},
    {"Run Tests", "checkmark.diamond", "runTests", "Ctrl+U", nullptr},
    {"Custom Command\u2026", "chevron.left.forwardslash.chevron.right", "runCustom", nullptr,
     "Run a custom command"},
    {"Stop", "stop.fill", "stopCode", "Ctrl+.", nullptr},
    {"Console", "terminal", "showConsole", nullptr, "Show Console"},
};

QString tooltipFor(const ButtonSpec& spec) {
    if (!spec.key)
        return QString::fromUtf8(spec.tooltip);
    const QString key =
        QKeySequence(QString::fromLatin1(spec.key)).toString(QKeySequence::NativeText);
    return QString::fromUtf8(spec.title) + QStringLiteral(" (") + key + QLatin1Char(')');
}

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
    const QColor tint = palette().color(QPalette::ButtonText);
    for (const ButtonSpec& spec : Buttons) {
        auto* button = new QToolButton(this);
        const QString title = QString::fromUtf8(spec.title);
        const QString action = QString::fromLatin1(spec.action);
        button->setText(title);
        button->setAccessibleName(title);
        button->setToolTip(tooltipFor(spec));
        button->setFont(font);
        button->setFocusPolicy(Qt::NoFocus);
        button->setProperty(ActionProperty, action);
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
        connect(button, &QToolButton::clicked, this, [this, action] {
            if (target_ && target_->respondsTo(action))
                target_->perform(action, nullptr);
        });
        labeledWidths_.push_back(std::ceil(double(button->sizeHint().width())));
        buttons_.push_back(button);
    }
    divider_->setFrameShape(QFrame::NoFrame);
    divider_->setAutoFillBackground(true);
    setRunning(false);
}

QToolButton* EditorRunToolbar::button(const QString& action) const {
    for (QToolButton* button : buttons_) {
        if (button->property(ActionProperty).toString() == action)
            return button;
    }
    return nullptr;
}

bool EditorRunToolbar::isCompact() const {
    return RunToolbarLayout::isCompact(labeledWidths_, width());
}

void EditorRunToolbar::setRunning(bool running) {
    for (QToolButton* button : buttons_) {
        const QString action = button->property(ActionProperty).toString();
        if (action == u"stopCode")
            button->setEnabled(running);
        else if (action == u"showConsole")
            button->setEnabled(true);
        else
            button->setEnabled(!running);
    }
}

void EditorRunToolbar::applyPalette(const EditorPalette& palette) {
    QPalette own = this->palette();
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
        if (!symbol.isEmpty())
            button->setIcon(SymbolIcons::symbolIcon(symbol, foreground));
    }
}

void EditorRunToolbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutButtons();
}

void EditorRunToolbar::layoutButtons() {
    const bool compact = isCompact();
    const auto frames = RunToolbarLayout::buttonFrames(labeledWidths_, size());
    for (std::size_t i = 0; i < buttons_.size() && i < frames.size(); ++i) {
        QToolButton* button = buttons_[i];
        if (!button->property(SymbolProperty).toString().isEmpty()) {
            const auto style = compact ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon;
            if (button->toolButtonStyle() != style)
                button->setToolButtonStyle(style);
        }
        button->setGeometry(frames[i].toRect());
    }
    // The line along the bottom edge.
    divider_->setGeometry(0, height() - 1, width(), 1);
}

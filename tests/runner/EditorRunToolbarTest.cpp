/*
 * Checks EditorRunToolbar, a row of six tool buttons that sends its commands to a Responder.
 * Buttons show titles while RunToolbarLayout::neededWidth fits and switch to symbols from one
 * point narrower. setRunning switches which buttons are enabled. Tooltips join each title with its
 * CommandTable shortcut, and applyPalette colours the background, divider and button text.
 * RecordingTarget accepts every command and records its name.
 */
#include "runner/EditorRunToolbar.h"
#include "runner/RunToolbarLayout.h"

#include "support/TestEnvironment.h"

#include "themes/BuiltInThemes.h"

#include "platform/Responder.h"

#include <QFrame>
#include <QToolButton>

#include <numeric>

namespace {

// Accepts every command and keeps the CommandTable name of each one performed, in order, so clicks
// can be checked.
class RecordingTarget : public Responder {
public:
    bool respondsTo(CommandId) const override { return true; }
    void perform(CommandId command, QAction*) override { actions << CommandTable::name(command); }
    QStringList actions;
};

class EditorRunToolbarTest : public QuorvelTest {};

TEST_F(EditorRunToolbarTest, TitlesWhileTheyFitSymbolsOnlyOnePointNarrower) {
    RecordingTarget target;
    EditorRunToolbar toolbar(&target);
    const auto& widths = toolbar.labeledWidths();
    ASSERT_EQ(widths.size(), 6u);
    // 25 is five gaps of 5 between six buttons, and 16 is the margins of 8 on each side, as the
    // geometry below confirms.
    const double needed = 25 + 16 + std::accumulate(widths.begin(), widths.end(), 0.0);
    EXPECT_EQ(RunToolbarLayout::neededWidth(widths), needed);

    toolbar.show();
    // Exactly the needed width still shows titles.
    toolbar.resize(int(needed), EditorRunToolbar::Height);
    EXPECT_FALSE(toolbar.isCompact());
    int x = 8;
    for (std::size_t i = 0; i < 6; ++i) {
        QToolButton* button = toolbar.buttons()[i];
        // Buttons sit at y 5, 24 high, each at its labeled width, starting at x 8 and 5 apart.
        EXPECT_EQ(button->geometry(), QRect(x, 5, int(widths[i]), 24)) << i;
        EXPECT_NE(button->toolButtonStyle(), Qt::ToolButtonIconOnly) << i;
        x += int(widths[i]) + 5;
    }

    // One point short puts every button in a 32-wide slot, so button i starts at 8 + 37·i.
    toolbar.resize(int(needed) - 1, EditorRunToolbar::Height);
    EXPECT_TRUE(toolbar.isCompact());
    for (std::size_t i = 0; i < 6; ++i) {
        QToolButton* button = toolbar.buttons()[i];
        EXPECT_EQ(button->geometry(), QRect(8 + int(i) * 37, 5, 32, 24)) << i;
        // A button without a symbol keeps its title.
        if (!button->icon().isNull()) {
            EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly) << i;
        }
    }
    // The divider spans the full width, one point high, at y 33, just below the buttons.
    EXPECT_EQ(toolbar.divider()->geometry(), QRect(0, 33, int(needed) - 1, 1));
}

TEST_F(EditorRunToolbarTest, OnlyStopAndConsoleWhileRunning) {
    RecordingTarget target;
    EditorRunToolbar toolbar(&target);
    const auto enabled = [&] {
        QStringList out;
        for (QToolButton* button : toolbar.buttons())
            if (button->isEnabled())
                out << button->text();
        return out;
    };
    // Stop is missing while idle; the order is that of buttons().
    const QStringList idle{QStringLiteral("Run File"), QStringLiteral("Run Project"),
                           QStringLiteral("Run Tests"), QStringLiteral("Custom Command\u2026"),
                           QStringLiteral("Console")};
    EXPECT_EQ(enabled(), idle);
    toolbar.setRunning(true);
    EXPECT_EQ(enabled(), (QStringList{QStringLiteral("Stop"), QStringLiteral("Console")}));
    toolbar.setRunning(false);
    EXPECT_EQ(enabled(), idle);
}

TEST_F(EditorRunToolbarTest, ButtonsSendTheirActionsAndNameTheirKeys) {
    RecordingTarget target;
    EditorRunToolbar toolbar(&target);
    toolbar.setRunning(true);
    // Stop is enabled only while running, so it is clicked first. After setRunning(false) the
    // disabled Stop sends nothing when clicked, so stopCode appears only once.
    toolbar.button(QStringLiteral("stopCode"))->click();
    toolbar.setRunning(false);
    for (QToolButton* button : toolbar.buttons())
        button->click();
    EXPECT_EQ(target.actions,
              (QStringList{QStringLiteral("stopCode"), QStringLiteral("runFile"),
                           QStringLiteral("runProject"), QStringLiteral("runTests"),
                           QStringLiteral("runCustom"), QStringLiteral("showConsole")}));
    // A tooltip is the title with the shortcut in parentheses. Run Custom has no shortcut, so its
    // tooltip is a sentence without keys.
    EXPECT_EQ(toolbar.button(QStringLiteral("runProject"))->toolTip(),
              QStringLiteral("Run Project (Ctrl+Shift+R)"));
    EXPECT_EQ(toolbar.button(QStringLiteral("stopCode"))->toolTip(),
              QStringLiteral("Stop (Ctrl+.)"));
    EXPECT_EQ(toolbar.button(QStringLiteral("runCustom"))->toolTip(),
              QStringLiteral("Run a custom command"));
}

TEST_F(EditorRunToolbarTest, TooltipsShowTheKeysOfTheCommandTable) {
    RecordingTarget target;
    EditorRunToolbar toolbar(&target);
    const CommandId commands[] = {CommandId::RunFile,  CommandId::RunProject,
                                  CommandId::RunTests, CommandId::RunCustom,
                                  CommandId::StopCode, CommandId::ShowConsole};
    ASSERT_EQ(toolbar.buttons().size(), std::size(commands));
    int named = 0;
    for (std::size_t i = 0; i < std::size(commands); ++i) {
        QToolButton* button = toolbar.buttons()[i];
        // buttons() follows the order of commands, and lookups by CommandId and by name agree.
        EXPECT_EQ(toolbar.button(commands[i]), button) << i;
        EXPECT_EQ(toolbar.button(CommandTable::name(commands[i])), button) << i;
        // NativeText renders the shortcut as the platform shows it. An empty result means no
        // shortcut, and then the tooltip has no parentheses.
        const QString key = CommandTable::shortcut(commands[i]).toString(QKeySequence::NativeText);
        if (key.isEmpty()) {
            EXPECT_FALSE(button->toolTip().contains(u'(')) << i;
            continue;
        }
        EXPECT_EQ(button->toolTip(), button->text() + QStringLiteral(" (") + key + u')') << i;
        ++named;
    }
    // Four of the six commands have a shortcut.
    EXPECT_EQ(named, 4);
}

TEST_F(EditorRunToolbarTest, PaletteColoursBackgroundDividerAndButtons) {
    RecordingTarget target;
    EditorRunToolbar toolbar(&target);
    for (const EditorTheme& theme : builtInThemes()) {
        toolbar.applyPalette(theme.palette);
        // For each built-in theme, the window takes the gutter role, the divider its own role and
        // button text the foreground.
        EXPECT_EQ(toolbar.palette().color(QPalette::Window),
                  colorForRole(theme.palette, Role::gutter));
        EXPECT_EQ(toolbar.divider()->palette().color(QPalette::Window),
                  colorForRole(theme.palette, Role::divider));
        EXPECT_EQ(toolbar.buttons().front()->palette().color(QPalette::ButtonText),
                  colorForRole(theme.palette, Role::foreground));
    }
}

} // namespace

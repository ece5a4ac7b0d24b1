#pragma once

#include "themes/EditorPalette.h"

#include "platform/CommandTable.h"

#include <QString>
#include <QWidget>

#include <vector>

class QFrame;
class QToolButton;
class Responder;

// The strip above the text with the six run buttons: Run File, Run Project,
// Run Tests, Custom Command…, Stop and Console. Each button sends its action to
// the window's controller. Titles, keys and the tooltips that name the keys come
// from the command table. The buttons show their symbol and title while the
// titles fit, and only their symbol, 32 wide, when the strip is narrower.
class EditorRunToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int Height = 34;

    // `target` receives the buttons' commands (RunFile, RunProject,
    // RunTests, RunCustom, StopCode, ShowConsole); it must outlive the
    // toolbar.
    explicit EditorRunToolbar(Responder* target, QWidget* parent = nullptr);

    const std::vector<QToolButton*>& buttons() const { return buttons_; }
    const std::vector<double>& labeledWidths() const { return labeledWidths_; }
    QFrame* divider() const { return divider_; }
    // The button that sends a command (by id or stable name), or nullptr.
    QToolButton* button(CommandId command) const;
    QToolButton* button(const QString& action) const;
    bool isCompact() const;

    // While a command runs only Stop and Console can be pressed.
    void setRunning(bool running);
    void applyPalette(const EditorPalette& palette);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutButtons();

    Responder* target_;
    std::vector<QToolButton*> buttons_;
    std::vector<double> labeledWidths_;
    QFrame* divider_;
};

#pragma once

#include <QPointer>
#include <QWidget>

// The window's content: from the bottom up the 29-point status bar, a
// 1-point separator, the run console when it is shown, and the body (the
// split view) filling the rest.
class EditorWorkspaceView : public QWidget {
    Q_OBJECT
public:
    EditorWorkspaceView(QWidget* body, QWidget* footer, QWidget* console, QSize size,
                        QWidget* parent = nullptr);

    QWidget* body() const { return body_; }
    QWidget* footer() const { return footer_; }
    QWidget* divider() const { return divider_; }
    QWidget* console() const { return console_; }
    // Puts a console in its place (hidden until shown).
    void setConsole(QWidget* console);

    bool isConsoleShown() const { return consoleShown_ && console_; }
    void setConsoleShown(bool shown);

    void layoutPanes();

    void setDividerColor(const QColor& color);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> body_;
    QPointer<QWidget> footer_;
    QWidget* divider_ = nullptr;
    QPointer<QWidget> console_;
    bool consoleShown_ = false;
};

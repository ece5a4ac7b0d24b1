/*
 * Wraps a body, footer and optional console in one widget, adds a divider it creates itself, and
 * places all four from PaneLayout's frames. Layout reruns whenever the size, the console or its
 * visibility changes, and each frame is flipped against the view's height before it becomes widget
 * geometry.
 */
#include "EditorWorkspaceView.h"

#include "EditorGeometry.h"

EditorWorkspaceView::EditorWorkspaceView(QWidget* body, QWidget* footer, QWidget* console,
                                         QSize size, QWidget* parent)
    : QWidget(parent)
    , body_(body)
    , footer_(footer)
    , console_(console) {
    divider_ = new QWidget;
    divider_->setAutoFillBackground(true);
    resize(size);
    if (console_)
        console_->hide();
    // Reparenting hides a widget in Qt, so body, footer and divider are shown again below, while
    // the console stays hidden until setConsoleShown.
    for (QWidget* w : {body_.data(), divider_, footer_.data(), console_.data()})
        if (w)
            w->setParent(this);
    if (body_)
        body_->show();
    if (footer_)
        footer_->show();
    divider_->show();
    layoutPanes();
}

void EditorWorkspaceView::setConsole(QWidget* console) {
    if (console_ == console)
        return;
    // The old console is deleted on replacement; with none, this deletes nullptr and does nothing.
    delete console_.data();
    console_ = console;
    if (console_) {
        console_->setParent(this);
        // A new console takes the current shown flag rather than resetting it.
        console_->setVisible(consoleShown_);
    }
    layoutPanes();
}

void EditorWorkspaceView::setConsoleShown(bool shown) {
    consoleShown_ = shown;
    if (console_)
        console_->setVisible(shown);
    layoutPanes();
}

void EditorWorkspaceView::layoutPanes() {
    const double h = height();
    const auto frames = PaneLayout::layoutPanes(QSizeF(size()), isConsoleShown());
    auto place = [h](QWidget* w, const QRectF& r) {
        if (w)
            w->setGeometry(PaneLayout::flipped(r, h).toRect());
    };
    place(body_, frames.body);
    place(divider_, frames.divider);
    place(footer_, frames.footer);
    // A hidden or absent console keeps its old geometry, since isConsoleShown also needs a
    // console.
    if (isConsoleShown())
        place(console_, frames.console);
}

void EditorWorkspaceView::setDividerColor(const QColor& color) {
    QPalette p = divider_->palette();
    p.setColor(QPalette::Window, color);
    divider_->setPalette(p);
}

void EditorWorkspaceView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPanes();
}

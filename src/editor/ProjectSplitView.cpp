/*
 * Places a sidebar and an editor side by side, split by a one-pixel divider whose frames come from
 * `SplitGeometry`. Construction, resizing, dragging and showing or hiding all go through `place`
 * and `apply`, and `apply` stores the sidebar width it set, so later resizes and a hidden
 * sidebar's return reuse it. A transparent `Handle` child covers the divider's wider hit rectangle
 * and turns left-button drags into `moveDivider` calls.
 */
#include "ProjectSplitView.h"

#include "themes/ThemeStore.h"

#include <QMouseEvent>
#include <QPainter>

// The transparent strip that grabs the divider.
class ProjectSplitView::Handle : public QWidget {
public:
    explicit Handle(ProjectSplitView* split)
        : QWidget(split)
        , split_(split) {
        setCursor(Qt::SplitHCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        // The offset between the press and the divider's left edge keeps the divider from jumping
        // on the first move: with the divider at 218 and the handle starting at 215, a press at
        // handle x 4 gives an offset of 1.
        grabOffset_ = e->position().x() - (split_->dividerRect().left() - geometry().left());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (e->buttons() & Qt::LeftButton)
            split_->moveDivider(mapToParent(e->position()).x() - grabOffset_);
    }

private:
    ProjectSplitView* split_;
    double grabOffset_ = 0;
};

ProjectSplitView::ProjectSplitView(QWidget* sidebar, QWidget* editor, QSize size, QWidget* parent)
    : QWidget(parent)
    , sidebar_(sidebar)
    , editor_(editor)
    , palette_(ThemeStore::currentTheme().palette) {
    resize(size);
    if (sidebar_)
        sidebar_->setParent(this);
    if (editor_)
        editor_->setParent(this);
    handle_ = new Handle(this);
    apply(SplitGeometry::initialFrames(QSizeF(size), DividerThickness));
    // Raised above both panes so that presses over their edges reach the handle.
    handle_->raise();
}

void ProjectSplitView::setSidebarShown(bool shown) {
    if (sidebarShown_ == shown)
        return;
    sidebarShown_ = shown;
    if (sidebar_)
        sidebar_->setVisible(shown);
    handle_->setVisible(shown);
    // The width kept while hidden brings the sidebar back as wide as it was.
    place(sidebarWidth_);
}

QRect ProjectSplitView::dividerRect() const {
    if (!sidebarShown_)
        return {};
    return QRect(int(sidebarWidth_), 0, DividerThickness, height());
}

QRect ProjectSplitView::dividerHitRect() const {
    return SplitGeometry::dividerHitRect(QRectF(dividerRect())).toRect();
}

void ProjectSplitView::moveDivider(double proposed) {
    if (!sidebarShown_)
        return;
    // The proposed position is constrained against the current view width.
    place(SplitGeometry::constrainedPosition(proposed, width(), DividerThickness));
}

void ProjectSplitView::place(double sidebarWidth) {
    if (sidebarShown_) {
        apply(SplitGeometry::resizedFrames(sidebarWidth, QSizeF(size()), DividerThickness));
    } else if (editor_) {
        // A hidden sidebar gives the editor the whole view, and `sidebarWidth_` keeps its last
        // value.
        editor_->setGeometry(rect());
    }
    update();
}

void ProjectSplitView::apply(const SplitGeometry::Frames& frames) {
    // The width recorded is the one the frames allow, which may differ from the width proposed.
    sidebarWidth_ = frames.sidebar.width();
    if (sidebar_)
        sidebar_->setGeometry(frames.sidebar.toRect());
    if (editor_)
        editor_->setGeometry(frames.editor.toRect());
    handle_->setGeometry(dividerHitRect());
}

void ProjectSplitView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place(sidebarWidth_);
}

void ProjectSplitView::setEditorPalette(const EditorPalette& palette) {
    palette_ = palette;
    update();
}

QColor ProjectSplitView::dividerColor() const {
    return colorForRole(palette_, Role::divider);
}

void ProjectSplitView::paintEvent(QPaintEvent*) {
    if (!sidebarShown_)
        return;
    QPainter p(this);
    p.fillRect(dividerRect(), dividerColor());
}

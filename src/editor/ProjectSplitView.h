#pragma once

#include "editor/EditorGeometry.h"
#include "themes/EditorPalette.h"

#include <QPointer>
#include <QWidget>

// The project sidebar and the editor pane side by side, split by a thin
// divider that the mouse grabs 3 points either side of it. The sidebar starts
// 218 wide, keeps its width while the editor keeps at least 300, and is never
// narrower than 180. The sidebar can be hidden: the editor then takes the
// whole width, and the sidebar comes back at the width it had.
class ProjectSplitView : public QWidget {
    Q_OBJECT
public:
    static constexpr int DividerThickness = 1;

    ProjectSplitView(QWidget* sidebar, QWidget* editor, QSize size, QWidget* parent = nullptr);

    QWidget* sidebar() const { return sidebar_; }
    QWidget* editor() const { return editor_; }
    bool isSidebarShown() const { return sidebarShown_; }
    void setSidebarShown(bool shown);

    QRect dividerRect() const;
    QRect dividerHitRect() const;
    // Moves the divider as a drag to x would, within its limits.
    void moveDivider(double proposed);

    const EditorPalette& editorPalette() const { return palette_; }
    void setEditorPalette(const EditorPalette& palette);
    QColor dividerColor() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class Handle;
    void place(double sidebarWidth);
    // Moves the panes and the divider's handle to `frames`.
    void apply(const SplitGeometry::Frames& frames);

    QPointer<QWidget> sidebar_;
    QPointer<QWidget> editor_;
    Handle* handle_ = nullptr;
    double sidebarWidth_ = 0;
    bool sidebarShown_ = true;
    EditorPalette palette_;
};

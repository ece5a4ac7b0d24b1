#pragma once

#include "themes/EditorPalette.h"

#include <QPersistentModelIndex>
#include <QTreeView>

#include <functional>

class ProjectRow;
class ProjectTreeModel;
class QMenu;
class QMimeData;

// The tree of the project sidebar: one column of 27-point rows indented 14
// points per level, the selection painted as a rounded rectangle, folders
// with a disclosure chevron. Rows are counted from the top as the tree shows
// them (children of collapsed folders have none). A secondary click selects
// the row under the pointer and shows the menu that `contextMenu` builds for
// it; items are moved by dragging them onto folders, as the drop hooks allow.
// A drag carries the row the mouse was pressed on, whatever is selected by
// the time the pointer has moved far enough to start it.
class ProjectOutlineView : public QTreeView {
    Q_OBJECT
public:
    // The type under which a dragged item carries its path.
    static inline const QString ItemType = QStringLiteral("ved.evorodazevi.project-item");
    static constexpr int Indentation = 14;

    ProjectOutlineView(ProjectTreeModel* model, ProjectRow* rows, QWidget* parent = nullptr);
    ~ProjectOutlineView() override;

    ProjectTreeModel* treeModel() const { return model_; }
    ProjectRow* rowPainter() const { return rows_; }

    // The menu for a secondary click on `row` (−1 for empty space), or null.
    std::function<QMenu*(int row)> contextMenu;
    // The data a drag of the item carries, or null when it cannot be dragged.
    std::function<QMimeData*(const QModelIndex& item)> pasteboardWriter;
    // The folder a drag from `source` onto `proposed` (invalid: the top level)
    // would drop into, or an invalid index when the drop is refused.
    std::function<QModelIndex(const QObject* source, const QModelIndex& proposed)> dropTarget;
    // Performs the drop; false when it failed.
    std::function<bool(const QObject* source, const QModelIndex& proposed)> acceptDrop;

    // Rows as shown, from the top.
    int numberOfRows() const;
    QModelIndex itemAtRow(int row) const;
    int rowForItem(const QModelIndex& item) const;
    // The item under the pointer at the last mouse press (invalid when there
    // was none).
    QModelIndex clickedItem() const { return clickedItem_; }
    // Whether an item is being dragged from or over the outline.
    bool isDragging() const { return state() == DraggingState; }
    // Selects `row` alone (none for −1) and scrolls it into view.
    void selectRow(int row);
    void selectItem(const QModelIndex& item);

    // The item a drop at `position` (viewport coordinates) proposes: the item
    // under the pointer, or between two rows the folder that holds them (an
    // expanded folder for the gap right below it). Invalid for the top level.
    QModelIndex proposedDropItem(const QPoint& position) const;

    // What a secondary click at `position` does before the menu shows: the
    // row under it becomes the only selected one. Returns the menu for it.
    QMenu* prepareContextMenu(const QPoint& position);

    // Colours the rows (through the row painter) and the view.
    void setEditorPalette(const EditorPalette& palette);

    // The full width of a row (the selection's bounds).
    QRect rowBounds(const QModelIndex& item) const;

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void drawBranches(QPainter* painter, const QRect& rect,
                      const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setDropHighlight(const QModelIndex& item);
    // The view's own colours, from the row painter's palette.
    void applyViewColors();

    ProjectTreeModel* model_;
    ProjectRow* rows_;
    QPersistentModelIndex clickedItem_;
    QPersistentModelIndex dropHighlight_;
};

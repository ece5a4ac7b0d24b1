/*
 * The sidebar's tree view. It paints the selection and the drop highlight across the whole row and
 * draws its own chevrons, and it leaves menus and drag decisions to the std::function hooks its
 * owner sets. Row numbers come from walking indexBelow from the first item, so they count only
 * shown rows. A press records the item under the pointer, and startDrag drags that item. During
 * the drag, dragMoveEvent asks dropTarget about the item proposedDropItem picks and highlights the
 * answer. dropEvent hands the item proposed at the drop point to acceptDrop. The row painter's
 * palette colours both the rows and the view.
 */
#include "ProjectOutlineView.h"

#include "ProjectRow.h"
#include "ProjectTreeModel.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <memory>

ProjectOutlineView::ProjectOutlineView(ProjectTreeModel* model, ProjectRow* rows, QWidget* parent)
    : QTreeView(parent)
    , model_(model)
    , rows_(rows) {
    setModel(model);
    setItemDelegate(rows);
    // From here the view owns the delegate as a QObject child.
    rows->setParent(this);
    header()->hide();
    header()->setStretchLastSection(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setIndentation(Indentation);
    setUniformRowHeights(true);
    setRootIsDecorated(true);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAnimated(false);
    setAccessibleName(QStringLiteral("Project folders and files"));
    // Moves inside the outline only; folders open while a drag hovers on them.
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setDropIndicatorShown(false);
    // Milliseconds a drag must hover over a collapsed folder before the tree opens it.
    setAutoExpandDelay(700);
    // The rows were made with their palette: only the view takes its colours.
    applyViewColors();
}

ProjectOutlineView::~ProjectOutlineView() = default;

void ProjectOutlineView::setEditorPalette(const EditorPalette& palette) {
    rows_->setEditorPalette(palette);
    applyViewColors();
}

void ProjectOutlineView::applyViewColors() {
    const EditorPalette& palette = rows_->editorPalette();
    // The rows paint the selection themselves; the style paints none.
    QPalette p = this->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Base, colorForRole(palette, Role::gutter));
        p.setColor(group, QPalette::Window, colorForRole(palette, Role::gutter));
        p.setColor(group, QPalette::Text, colorForRole(palette, Role::foreground));
        // Base and Window both take the gutter colour, so empty space below the last row matches
        // the rows.
        p.setColor(group, QPalette::Highlight, Qt::transparent);
        p.setColor(group, QPalette::HighlightedText, colorForRole(palette, Role::foreground));
    }
    setPalette(p);
    viewport()->update();
}

int ProjectOutlineView::numberOfRows() const {
    // Each call walks every shown row, so the cost grows with what is expanded; an empty model
    // gives 0.
    int count = 0;
    for (QModelIndex item = model_->index(0, 0); item.isValid(); item = indexBelow(item))
        ++count;
    return count;
}

QModelIndex ProjectOutlineView::itemAtRow(int row) const {
    if (row < 0)
        return {};
    QModelIndex item = model_->index(0, 0);
    // A row past the last one runs off the end and gives an invalid index, the same as a negative
    // row.
    for (int i = 0; i < row && item.isValid(); ++i)
        item = indexBelow(item);
    return item;
}

int ProjectOutlineView::rowForItem(const QModelIndex& item) const {
    if (!item.isValid())
        return -1;
    // A row exists only when every folder above the item is expanded.
    for (QModelIndex above = item.parent(); above.isValid(); above = above.parent())
        if (!isExpanded(above))
            return -1;
    // Only reached for an item whose ancestors are all expanded, so the walk is sure to meet it
    // unless it is not in the model.
    int row = 0;
    for (QModelIndex at = model_->index(0, 0); at.isValid(); at = indexBelow(at), ++row)
        if (at == item)
            return row;
    return -1;
}

void ProjectOutlineView::selectRow(int row) {
    selectItem(itemAtRow(row));
}

void ProjectOutlineView::selectItem(const QModelIndex& item) {
    if (!item.isValid()) {
        selectionModel()->clearSelection();
        return;
    }
    selectionModel()->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect |
                                                QItemSelectionModel::Rows);
    scrollTo(item);
}

QModelIndex ProjectOutlineView::proposedDropItem(const QPoint& position) const {
    const QModelIndex item = indexAt(position);
    if (!item.isValid())
        return {};
    const QRect bounds = visualRect(item);
    // For a 27-high row: 27 / 5.5 ≈ 4.9, rounded to 5. The top 5 pixels propose the parent folder,
    // the bottom 5 the item itself when expanded (its children start right below) or else its
    // parent, and the middle proposes the item. For a top-level item the parent is invalid, which
    // means the top level.
    const int margin = std::clamp(qRound(bounds.height() / 5.5), 2, 12);
    if (position.y() - bounds.top() < margin)
        return item.parent();
    if (bounds.bottom() - position.y() < margin)
        return isExpanded(item) ? item : item.parent();
    return item;
}

QMenu* ProjectOutlineView::prepareContextMenu(const QPoint& position) {
    const QModelIndex item = indexAt(position);
    // Empty space gives −1. The selection is then left as it is and the hook is asked for the menu
    // of row −1.
    const int row = rowForItem(item);
    if (row >= 0) {
        // The row is selected before the menu is built, so the menu's commands act on the clicked
        // row.
        setFocus(Qt::MouseFocusReason);
        selectItem(item);
    }
    return contextMenu ? contextMenu(row) : nullptr;
}

QRect ProjectOutlineView::rowBounds(const QModelIndex& item) const {
    const QRect cell = visualRect(item);
    // An item that is not shown has a null rect and gets an empty one.
    if (cell.isNull())
        return {};
    return QRect(0, cell.top(), viewport()->width(), cell.height());
}

void ProjectOutlineView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    // Starts at x 0 and spans the viewport, so the selection also lies under the indentation and
    // chevron, not just the cell.
    const QRect bounds(0, option.rect.top(), viewport()->width(), option.rect.height());
    if (selectionModel()->isSelected(index))
        rows_->drawSelection(painter, bounds);
    // The drop target is outlined, 2 wide in the keyword colour, 1 inside the selection's
    // rectangle, and can show together with a selection fill.
    if (dropHighlight_.isValid() && index == dropHighlight_) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QColor edge = colorForRole(rows_->editorPalette(), Role::keyword);
        painter->setPen(QPen(edge, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(ProjectRow::selectionRect(bounds).adjusted(1, 1, -1, -1),
                                 ProjectRow::SelectionRadius, ProjectRow::SelectionRadius);
        painter->restore();
    }
    // The base drawing comes after, so the chevron and the cell are painted over the selection.
    QTreeView::drawRow(painter, option, index);
}

void ProjectOutlineView::drawBranches(QPainter* painter, const QRect& rect,
                                      const QModelIndex& index) const {
    // Items without children get no chevron, and the style's own branch lines are never drawn.
    if (!model_->hasChildren(index))
        return;
    // A chevron in the last indentation step: right when collapsed, down when expanded.
    const QRectF box(rect.right() + 1 - Indentation, rect.top(), Indentation, rect.height());
    const QPointF c = box.center();
    // Half-size of the chevron: expanded it is a V 6 wide and 3 tall, collapsed a > 3 wide and 6
    // tall, both centred in the box.
    const double s = 3;
    QPainterPath chevron;
    if (isExpanded(index)) {
        chevron.moveTo(c.x() - s, c.y() - s / 2);
        chevron.lineTo(c.x(), c.y() + s / 2);
        chevron.lineTo(c.x() + s, c.y() - s / 2);
    } else {
        chevron.moveTo(c.x() - s / 2, c.y() - s);
        chevron.lineTo(c.x() + s / 2, c.y());
        chevron.lineTo(c.x() - s / 2, c.y() + s);
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(secondaryTextColor(rows_->editorPalette()), 1.5, Qt::SolidLine,
                         Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(chevron);
    painter->restore();
}

void ProjectOutlineView::mousePressEvent(QMouseEvent* event) {
    // Kept as a persistent index, so a rebuild that removes the row turns it invalid instead of
    // leaving it pointing elsewhere.
    clickedItem_ = indexAt(event->position().toPoint());
    QTreeView::mousePressEvent(event);
}

void ProjectOutlineView::contextMenuEvent(QContextMenuEvent* event) {
    // The event's position is in the view's coordinates; indexAt needs the viewport's. The menu is
    // deleted when exec returns; with no menu nothing shows but the event is still accepted.
    std::unique_ptr<QMenu> menu(prepareContextMenu(viewport()->mapFrom(this, event->pos())));
    if (menu)
        menu->exec(event->globalPos());
    event->accept();
}

void ProjectOutlineView::startDrag(Qt::DropActions) {
    // The row the drag began on: the window may have selected another row
    // (its document's) since the press. A rebuild since then leaves none.
    const QModelIndex item = clickedItem_;
    // Nothing starts without the writer hook, or for an item the model does not flag as draggable.
    if (!item.isValid() || !(model_->flags(item) & Qt::ItemIsDragEnabled) || !pasteboardWriter)
        return;
    QMimeData* data = pasteboardWriter(item);
    if (!data)
        return;
    // What moves is what is shown selected while it moves.
    selectionModel()->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect |
                                                QItemSelectionModel::Rows);
    auto* drag = new QDrag(this);
    // QDrag takes ownership of the mime data.
    drag->setMimeData(data);
    const QRect bounds = visualRect(item);
    if (!bounds.isEmpty()) {
        const QPixmap image = viewport()->grab(bounds);
        drag->setPixmap(image);
        // The pixmap is the row as painted. The hot spot keeps the pointer at the same place
        // within it.
        drag->setHotSpot(viewport()->mapFromGlobal(QCursor::pos()) - bounds.topLeft());
    }
    // Move is the only action offered, and it is the default.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
}

void ProjectOutlineView::dragEnterEvent(QDragEnterEvent* event) {
    // Only the outline's own items move here; anything else is the sidebar's.
    if (event->source() != this || !event->mimeData()->hasFormat(ItemType)) {
        event->ignore();
        return;
    }
    // DraggingState makes isDragging() true, which the sidebar checks before it applies outside
    // changes.
    setState(DraggingState);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void ProjectOutlineView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->source() != this) {
        event->ignore();
        return;
    }
    // The tree's own handling scrolls near the edges and opens hovered folders.
    QTreeView::dragMoveEvent(event);
    // With no dropTarget hook every position is refused.
    const QModelIndex target =
        dropTarget ? dropTarget(event->source(), proposedDropItem(event->position().toPoint()))
                   : QModelIndex();
    setDropHighlight(target);
    if (target.isValid()) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ProjectOutlineView::dragLeaveEvent(QDragLeaveEvent* event) {
    setDropHighlight({});
    QTreeView::dragLeaveEvent(event);
}

void ProjectOutlineView::dropEvent(QDropEvent* event) {
    // The highlight, auto-scroll and state are reset before the source check, so a refused drop
    // also leaves nothing behind.
    setDropHighlight({});
    stopAutoScroll();
    setState(NoState);
    if (event->source() != this) {
        event->ignore();
        return;
    }
    // The target is worked out again from the drop position rather than taken from the last
    // highlight.
    const QModelIndex proposed = proposedDropItem(event->position().toPoint());
    if (acceptDrop && acceptDrop(event->source(), proposed)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
    viewport()->update();
}

void ProjectOutlineView::setDropHighlight(const QModelIndex& item) {
    // Converted so the persistent index is compared as a plain index; an unchanged highlight
    // causes no repaint.
    if (QModelIndex(dropHighlight_) == item)
        return;
    dropHighlight_ = item;
    viewport()->update();
}

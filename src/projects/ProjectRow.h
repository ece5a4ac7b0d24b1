#pragma once

#include "themes/EditorPalette.h"

#include <QIcon>
#include <QStyledItemDelegate>

class Entry;

// Paints the outline's rows in the theme's colours: the selection as a
// rounded rectangle, and each item as its icon (a project folder in the
// keyword colour, other folders and files in the muted text colour) beside
// its name, shortened in the middle when it does not fit; project folders'
// names are semibold. Every row is 27 high.
class ProjectRow : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int RowHeight = 27;
    static constexpr int IconSize = 16;
    static constexpr int IconSpacing = 6;
    static constexpr double SelectionRadius = 5;

    explicit ProjectRow(const EditorPalette& palette, QObject* parent = nullptr);

    const EditorPalette& editorPalette() const { return palette_; }
    void setEditorPalette(const EditorPalette& palette);

    // The selection's rounded rectangle: the row's bounds inset 3 across and
    // 1 down.
    static QRectF selectionRect(const QRect& rowBounds);
    // Fills the selection of a row whose bounds are `rowBounds`.
    void drawSelection(QPainter* painter, const QRect& rowBounds) const;

    // What a row shows for `entry`.
    static QString symbolFor(const Entry& entry);
    QColor iconColorFor(const Entry& entry) const;
    static QFont nameFont(const Entry& entry);
    // The name as painted in `width` points: shortened in the middle with an
    // ellipsis when it does not fit.
    static QString displayedName(const Entry& entry, int width);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QIcon iconFor(const Entry& entry) const;

    EditorPalette palette_;
    // The three item icons in the palette's colours.
    QIcon rootIcon_;
    QIcon folderIcon_;
    QIcon fileIcon_;
};

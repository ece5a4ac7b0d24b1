/*
 * A delegate that paints each outline row as an icon and a name shortened in the middle. The three
 * icons are made once per palette in setEditorPalette and picked per entry by whether it is a
 * project root, a folder or a file. paint does not fill the selection; the outline calls
 * drawSelection across the full row. selectionRect is shared, so the outline's drop highlight
 * lines up with the fill. sizeHint gives a fixed height and the width the full name needs.
 */
#include "ProjectRow.h"

#include "Entry.h"
#include "ProjectTreeModel.h"
#include "platform/SymbolIcons.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

ProjectRow::ProjectRow(const EditorPalette& palette, QObject* parent)
    : QStyledItemDelegate(parent) {
    // Called here so the icons exist before the first paint.
    setEditorPalette(palette);
}

void ProjectRow::setEditorPalette(const EditorPalette& palette) {
    palette_ = palette;
    const QColor muted = secondaryTextColor(palette);
    rootIcon_ = SymbolIcons::symbolIcon(QStringLiteral("folder.fill"),
                                        colorForRole(palette, Role::keyword));
    folderIcon_ = SymbolIcons::symbolIcon(QStringLiteral("folder"), muted);
    fileIcon_ = SymbolIcons::symbolIcon(QStringLiteral("doc.text"), muted);
}

QRectF ProjectRow::selectionRect(const QRect& rowBounds) {
    // Example: row bounds (0, 10, 200, 27) give (3, 11, 194, 25).
    return QRectF(rowBounds).adjusted(3, 1, -3, -1);
}

void ProjectRow::drawSelection(QPainter* painter, const QRect& rowBounds) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(colorForRole(palette_, Role::selection));
    painter->drawRoundedRect(selectionRect(rowBounds), SelectionRadius, SelectionRadius);
    painter->restore();
}

QString ProjectRow::symbolFor(const Entry& entry) {
    if (entry.isRoot())
        return QStringLiteral("folder.fill");
    return entry.isFolder() ? QStringLiteral("folder") : QStringLiteral("doc.text");
}

QColor ProjectRow::iconColorFor(const Entry& entry) const {
    return entry.isRoot() ? colorForRole(palette_, Role::keyword) : secondaryTextColor(palette_);
}

QFont ProjectRow::nameFont(const Entry& entry) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // A pixel size, not a point size, so every row's name is the same height in pixels whatever
    // the system font's size.
    font.setPixelSize(12);
    font.setWeight(entry.isRoot() ? QFont::DemiBold : QFont::Normal);
    return font;
}

namespace {

QString elidedName(const Entry& entry, const QFont& font, int width) {
    return QFontMetrics(font).elidedText(entry.name(), Qt::ElideMiddle, width);
}

} // namespace

QString ProjectRow::displayedName(const Entry& entry, int width) {
    return elidedName(entry, nameFont(entry), width);
}

QIcon ProjectRow::iconFor(const Entry& entry) const {
    if (entry.isRoot())
        return rootIcon_;
    return entry.isFolder() ? folderIcon_ : fileIcon_;
}

void ProjectRow::paint(QPainter* painter, const QStyleOptionViewItem& option,
                       const QModelIndex& index) const {
    const auto* model = qobject_cast<const ProjectTreeModel*>(index.model());
    const Entry* entry = model ? model->entry(index) : nullptr;
    // An index from another model, or one with no entry, paints nothing.
    if (!entry)
        return;
    // The selection is the outline's to paint, across the whole row.
    const QRect cell = option.rect;
    // Centred vertically: (27 − 16) / 2 = 5 from the cell's top.
    const QRect iconRect(cell.left(), cell.top() + (cell.height() - IconSize) / 2, IconSize,
                         IconSize);
    const QIcon icon = iconFor(*entry);
    if (!icon.isNull())
        icon.paint(painter, iconRect);

    const int textLeft = iconRect.right() + 1 + IconSpacing;
    // Text starts 6 past the icon and stops 6 short of the cell's right edge; a cell too narrow
    // for that gets width 0 instead of a negative one. Example: cell left 28 puts the icon at
    // 28–43 and the text at 50.
    const QRect textRect(textLeft, cell.top(), std::max(cell.right() - 6 - textLeft, 0),
                         cell.height());
    const QFont font = nameFont(*entry);
    painter->save();
    painter->setFont(font);
    painter->setPen(colorForRole(palette_, Role::foreground));
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                      elidedName(*entry, font, textRect.width()));
    painter->restore();
}

QSize ProjectRow::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const ProjectTreeModel*>(index.model());
    const Entry* entry = model ? model->entry(index) : nullptr;
    // Width is icon 16 + gap 6 + the full name's advance + 6, the same margins paint uses; with no
    // entry it is 22.
    int width = IconSize + IconSpacing;
    if (entry)
        width += QFontMetrics(nameFont(*entry)).horizontalAdvance(entry->name()) + 6;
    (void)option;
    return QSize(width, RowHeight);
}

#pragma once

#include "RibbonLayout.h"

#include "themes/EditorPalette.h"

#include <QIcon>
#include <QWidget>

#include <vector>

class QAbstractButton;

// The strip of formatting controls under the menu bar. Its groups sit in one
// row when the width allows and otherwise in the best two rows; it reports
// the height it needs for a width, paints its background and thin separators
// between groups, and recolours its controls from a palette.
class EditingRibbon : public QWidget {
    Q_OBJECT
public:
    explicit EditingRibbon(const std::vector<std::vector<QWidget*>>& groups,
                           QWidget* parent = nullptr);

    const std::vector<QWidget*>& groups() const { return groups_; }
    // The fitting sizes of the groups, measured afresh.
    std::vector<QSizeF> groupSizes() const;
    std::vector<RibbonLayout::Row> rows(double width) const;
    double oneRowWidth() const;
    double preferredHeight(double width) const;
    double minimumWidth() const;

    const EditorPalette& editorPalette() const { return palette_; }
    void setEditorPalette(const EditorPalette& palette) { palette_ = palette; }
    // Recolours the controls from the stored palette.
    void applyPalette();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutGroups();

    EditorPalette palette_;
    std::vector<QWidget*> groups_;
    int laidOutWidth_ = -1;
};

// The ribbon's image for a system symbol name, drawn in `color`; a null icon
// for a symbol it does not know.
QIcon symbolIcon(const QString& symbol, const QColor& color);

// A small button with the tooltip and accessible name `text`: the symbol's
// icon alone at a fixed width of 27 when the icon exists, otherwise the text.
QAbstractButton* makeSymbolButton(const QString& symbol, const QString& text,
                                  QWidget* parent = nullptr);

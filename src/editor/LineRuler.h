#pragma once

#include "themes/EditorPalette.h"

#include <QPointer>
#include <QWidget>

#include <utility>
#include <vector>

class EditorTextView;

// The line-number gutter at the left of the text view. It keeps the start of
// every line of the text, widens itself with the digits of the line count and
// paints the numbers of the visible lines, the caret's line in `foreground`
// and the others in `comment`; wrapped continuation lines stay blank.
class LineRuler : public QWidget {
    Q_OBJECT
public:
    // Becomes a child of `editor`, which places it beside its viewport.
    explicit LineRuler(EditorTextView* editor);

    // Recomputes `starts` and the thickness from the editor's text.
    void rebuildLineStarts();
    // The same from text the caller already has (the editor's raw text).
    void rebuildLineStarts(QStringView text);

    // Follows one change of the editor's document (its contentsChange).
    void documentChanged(int position, int removed, int added);

    // 1-based line number of `offset` and the start of that line.
    std::pair<int, int> lineNumber(int offset) const;
    const std::vector<int>& starts() const { return starts_; }
    int lineCount() const { return int(starts_.size()); }
    int ruleThickness() const { return thickness_; }

    const EditorPalette& editorPalette() const { return palette_; }
    void setEditorPalette(const EditorPalette& palette);

    // The numbers drawn by the last paint, top to bottom, with their colours:
    // what a person sees in the gutter.
    struct DrawnNumber {
        int line;
        QRectF rect;
        QColor color;
    };
    const std::vector<DrawnNumber>& drawnNumbers() const { return drawn_; }

private:
    // Whether the line holding `position` starts below the visible text.
    bool isBelowView(int position) const;
    void updateThickness();

Q_SIGNALS:
    void thicknessChanged(int thickness);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<EditorTextView> editor_;
    std::vector<int> starts_{0};
    int thickness_ = 44;
    EditorPalette palette_;
    std::vector<DrawnNumber> drawn_;
};

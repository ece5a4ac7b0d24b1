#pragma once

#include "themes/EditorPalette.h"

#include <QPointer>
#include <QWidget>

#include <utility>
#include <vector>

class EditorSession;
class EditorTextView;

// The line-number gutter at the left of the text view. It shows the session's
// line table: it widens itself with the digits of the line count and paints
// the numbers of the visible lines, the caret's line in `foreground` and the
// others in `comment`; wrapped continuation lines stay blank.
class LineRuler : public QWidget {
    Q_OBJECT
public:
    // Becomes a child of `editor`, which places it beside its viewport. The
    // session (the editor's) must outlive the ruler.
    LineRuler(EditorTextView* editor, const EditorSession& session);

    // 1-based line number of `offset` and the start of that line.
    std::pair<int, int> lineNumber(int offset) const;
    int lineCount() const;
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
    // Follows a change of the line table (the session's lineStartsChanged).
    void linesChanged(int position, bool countChanged, bool appended);
    // Whether the line holding `position` starts below the visible text.
    bool isBelowView(int position) const;
    void updateThickness();

Q_SIGNALS:
    void thicknessChanged(int thickness);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<EditorTextView> editor_;
    const EditorSession& session_;
    int thickness_ = 44;
    EditorPalette palette_;
    std::vector<DrawnNumber> drawn_;
};

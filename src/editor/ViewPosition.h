#pragma once

#include <QPointer>

class EditorTextView;

// Where a text view's caret, selection and scroll position are, to be put
// back once its text was read again (as far as the new text reaches).
class ViewPosition {
public:
    explicit ViewPosition(EditorTextView* view);
    void restore() const;

private:
    QPointer<EditorTextView> view_;
    int anchor_ = 0;
    int position_ = 0;
    int horizontal_ = 0;
    int vertical_ = 0;
};

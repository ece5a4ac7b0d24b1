/*
 * Records a text view's selection anchor, caret and scroll bar values, then puts them back after
 * the view's text was replaced, clamping the offsets to the new document.
 */
#include "ViewPosition.h"

#include "EditorTextView.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

ViewPosition::ViewPosition(EditorTextView* view)
    : view_(view) {
    if (!view)
        return;
    const QTextCursor cursor = view->textCursor();
    anchor_ = cursor.anchor();
    position_ = cursor.position();
    horizontal_ = view->horizontalScrollBar()->value();
    vertical_ = view->verticalScrollBar()->value();
}

void ViewPosition::restore() const {
    EditorTextView* view = view_;
    if (!view)
        return;
    // characterCount includes the final paragraph separator, so the last caret position is one
    // less; an empty document gives 0.
    const int end = view->document()->characterCount() - 1;
    QTextCursor cursor(view->document());
    cursor.setPosition(std::clamp(anchor_, 0, end));
    cursor.setPosition(std::clamp(position_, 0, end), QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
    // The view is captured as a guarded pointer, so the deferred call does nothing if the view is
    // gone by then.
    auto scroll = [view = view_, horizontal = horizontal_, vertical = vertical_] {
        if (!view)
            return;
        view->horizontalScrollBar()->setValue(horizontal);
        view->verticalScrollBar()->setValue(vertical);
    };
    scroll();
    // The layout of the new text may still be growing the scroll range.
    QTimer::singleShot(0, view, scroll);
}

#pragma once

#include <QObject>

// What the user's input does to texts still coming in (DocumentTailLoader):
// the first key, click, drop or input-method event anywhere in the program
// that may edit or act on the whole text (a search, a move to the end, a
// menu, a drop) brings in the rest of every such text before it is handled.
// What only looks at a text or edits it where the caret is does not:
// scrolling, clicks of the main button in a text or on a scroll bar, keys that
// move the caret or the selection without Ctrl or Alt (arrows, pages, Home and
// End) or by words, and keys typed into a view of a text (characters,
// deleting, new lines, tabs, undo and redo, the clipboard) work on what is in
// of that text so far.
//
// One filter on the application, installed by the first text view.
class TailLoadingInput : public QObject {
    Q_OBJECT
public:
    // Installs the filter once; later calls do nothing.
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

#pragma once

class QTextDocument;

// While one of these lives, changes to its document are not recorded for
// undo, and the history recorded so far stays as it is: the undo and redo
// steps before the pause still apply afterwards. (QTextDocument's own
// setUndoRedoEnabled(false) empties the history.)
//
// Only for appending at the end of the document, which no recorded step
// reaches beyond, so every step keeps its positions. The pause must sit inside
// an edit block of the document that ends after it: the edited state is
// worked out when the block ends, from the history alone, so an unrecorded
// append leaves it as it was.
class UndoRecordingPause {
public:
    explicit UndoRecordingPause(QTextDocument& document);
    ~UndoRecordingPause();
    UndoRecordingPause(const UndoRecordingPause&) = delete;
    UndoRecordingPause& operator=(const UndoRecordingPause&) = delete;

private:
    QTextDocument& document_;
    bool wasRecording_;
};

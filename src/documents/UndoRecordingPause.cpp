#include "documents/UndoRecordingPause.h"

#include <QTextDocument>
#include <QtGui/private/qtextdocument_p.h>

namespace {

// The document's recording flag is not public. Qt turns it off and on itself
// around changes it does not record (when it sets up a document, and while it
// undoes); the public switch also throws the history away. An explicit
// instantiation may name a private member, and hands it out here through a
// friend function.
struct RecordingFlag {
    using Member = bool QTextDocumentPrivate::*;
    friend Member recordingFlag(RecordingFlag);
};

template <RecordingFlag::Member Flag> struct RecordingFlagAccess {
    friend RecordingFlag::Member recordingFlag(RecordingFlag) { return Flag; }
};

template struct RecordingFlagAccess<&QTextDocumentPrivate::undoEnabled>;

bool& recording(QTextDocument& document) {
    return QTextDocumentPrivate::get(&document)->*recordingFlag(RecordingFlag{});
}

} // namespace

UndoRecordingPause::UndoRecordingPause(QTextDocument& document)
    : document_(document)
    , wasRecording_(document.isUndoRedoEnabled()) {
    recording(document_) = false;
}

UndoRecordingPause::~UndoRecordingPause() {
    recording(document_) = wasRecording_;
}

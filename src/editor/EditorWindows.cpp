#include "EditorWindows.h"

#include "DocumentBar.h"
#include "EditorController.h"
#include "FileChangeFollower.h"
#include "FileFormStatus.h"

#include "documents/QuorvelDocument.h"
#include "platform/DocumentFileWatcher.h"

void installEditorWindows() {
    QuorvelDocument::setWindowControllerFactory([](QuorvelDocument* document) {
        auto* controller = new EditorController(document->contents(), document->displayName());
        QObject::connect(document, &QuorvelDocument::contentsReloaded, controller,
                         &EditorController::textReplaced);
        // The changed-on-disk bar comes first, above the losses bar: both can
        // show at once.
        if (DocumentBar* bar = controller->addDocumentBar())
            new FileChangeFollower(controller, document, bar, DocumentFileWatcher::shared());
        new FileFormStatus(controller, document);
        auto showLosses = [controller, document] {
            controller->showRichTextLosses(document->fields().richTextLosses);
        };
        showLosses();
        QObject::connect(document, &QuorvelDocument::richTextLossesChanged, controller, showLosses);
        return controller;
    });
}

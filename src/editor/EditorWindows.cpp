#include "EditorWindows.h"

#include "EditorController.h"

#include "documents/QuorvelDocument.h"

void installEditorWindows() {
    QuorvelDocument::setWindowControllerFactory([](QuorvelDocument* document) {
        auto* controller = new EditorController(document->contents(), document->displayName());
        QObject::connect(document, &QuorvelDocument::contentsReloaded, controller,
                         &EditorController::textReplaced);
        controller->showRichTextLosses(document->fields().richTextLosses);
        QObject::connect(document, &QuorvelDocument::contentsReloaded, controller,
                         [controller, document] {
                             controller->showRichTextLosses(document->fields().richTextLosses);
                         });
        return controller;
    });
}

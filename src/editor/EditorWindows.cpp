#include "EditorWindows.h"

#include "EditorController.h"
#include "PlainTextLayout.h"

#include "documents/DocumentTypes.h"
#include "documents/QuorvelDocument.h"

void installEditorWindows() {
    QuorvelDocument::setWindowControllerFactory([](QuorvelDocument* document) {
        // Text that is not rich is laid out only where it is looked at: such
        // files are the ones that grow to many megabytes.
        if (document->readingMode().isHex() || document->fileType() != DocumentTypes::RichText)
            PlainTextLayout::install(document->contents());
        auto* controller = new EditorController(document->contents(), document->displayName());
        QObject::connect(document, &QuorvelDocument::contentsReloaded, controller,
                         &EditorController::textReplaced);
        return controller;
    });
}

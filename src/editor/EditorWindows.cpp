#include "EditorWindows.h"

#include "DocumentBar.h"
#include "EditorController.h"
#include "FileChangeFollower.h"
#include "FileFormStatus.h"
#include "PlainTextLayout.h"

#include "documents/DocumentTypes.h"
#include "documents/QuorvelDocument.h"
#include "platform/DocumentFileWatcher.h"

void installEditorWindows() {
    QuorvelDocument::setWindowControllerFactory([](QuorvelDocument* document) {
        // Text that is not rich is laid out only where it is looked at: such
        // files are the ones that grow to many megabytes. So is rich text
        // too long for Qt's own layout to keep up with typing.
        if (document->readingMode().isHex() || document->fileType() != DocumentTypes::RichText ||
            PlainTextLayout::suitsRichText(document->contents()))
            PlainTextLayout::install(document->contents());
        auto* controller = new EditorController(document->contents(), document->displayName());
        QObject::connect(document, &QuorvelDocument::contentsReloaded, controller,
                         &EditorController::textReplaced);
        // The changed-on-disk bar comes first, above the losses bar: both can
        // show at once.
        if (DocumentBar* bar = controller->addDocumentBar())
            new FileChangeFollower(controller->textView(), document, bar,
                                   DocumentFileWatcher::shared(), controller);
        new FileFormStatus(controller, document);
        auto showLosses = [controller, document] {
            controller->showRichTextLosses(document->fields().richTextLosses);
        };
        showLosses();
        QObject::connect(document, &QuorvelDocument::richTextLossesChanged, controller, showLosses);
        return controller;
    });
}

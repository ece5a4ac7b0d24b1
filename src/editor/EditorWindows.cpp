#include "EditorWindows.h"

#include "DocumentBar.h"
#include "EditorController.h"
#include "EditorTextView.h"
#include "FileChangeFollower.h"
#include "FileFormStatus.h"
#include "PlainTextLayout.h"

#include "documents/DocumentTypes.h"
#include "documents/QuorvelDocument.h"
#include "platform/DocumentFileWatcher.h"
#include "themes/ThemeAppliers.h"

#include <QVBoxLayout>

namespace {

// The document bar goes right above the text, under the find bar.
DocumentBar* addDocumentBar(EditorController* controller) {
    QWidget* pane = controller->editorPane();
    auto* column = pane ? qobject_cast<QVBoxLayout*>(pane->layout()) : nullptr;
    if (!column)
        return nullptr;
    auto* bar = new DocumentBar;
    column->insertWidget(column->indexOf(controller->textView()), bar);
    auto colour = [bar](const EditorTheme& theme) {
        bar->setColors(colorForRole(theme.palette, Role::gutter),
                       colorForRole(theme.palette, Role::divider));
    };
    colour(controller->theme());
    ThemeAppliers::add(bar, colour);
    return bar;
}

} // namespace

void installEditorWindows() {
    QuorvelDocument::setWindowControllerFactory([](QuorvelDocument* document) {
        // Text that is not rich is laid out only where it is looked at: such
        // files are the ones that grow to many megabytes.
        if (document->readingMode().isHex() || document->fileType() != DocumentTypes::RichText)
            PlainTextLayout::install(document->contents());
        auto* controller = new EditorController(document->contents(), document->displayName());
        QObject::connect(document, &QuorvelDocument::contentsReloaded, controller,
                         &EditorController::textReplaced);
        if (DocumentBar* bar = addDocumentBar(controller))
            new FileChangeFollower(controller, document, bar, DocumentFileWatcher::shared());
        new FileFormStatus(controller, document);
        controller->showRichTextLosses(document->fields().richTextLosses);
        QObject::connect(document, &QuorvelDocument::contentsReloaded, controller,
                         [controller, document] {
                             controller->showRichTextLosses(document->fields().richTextLosses);
                         });
        return controller;
    });
}

/*
 * Builds the plain document window: a frameless rich-text QTextEdit over the document's contents,
 * in a margin-free page that passes its focus to the view and becomes this controller's window.
 */
#include "documents/TextPageController.h"

#include "documents/DocumentReading.h"
#include "documents/QuorvelDocument.h"

#include <QFrame>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

TextPageController::TextPageController(QuorvelDocument* document) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("DocumentPage"));
    textView_ = new QTextEdit(page);
    textView_->setFrameShape(QFrame::NoFrame);
    textView_->setAcceptRichText(true);
    // The view edits the document's own text object, so typing changes the document directly.
    textView_->setDocument(document->contents());
    // A new view types in the widget's font until told otherwise.
    textView_->setCurrentCharFormat(defaultTextAttributes());
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(textView_);
    page->setFocusProxy(textView_);
    setWindow(page);
}

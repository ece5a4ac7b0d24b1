#pragma once

#include "support/TestEnvironment.h"

#include "documents/DocumentTypes.h"
#include "documents/QuorvelDocument.h"
#include "editor/EditorController.h"
#include "editor/EditorWindows.h"

#include <QUrl>

#include <memory>

// A document read from `source` as `type`, with the file `name` in the test
// home, in its editor window, with everything derived from its text done.
// The document (which owns the window) goes into `document`. The fixture
// that calls it resets the window factory in its TearDown.
inline EditorController* openDocumentWindow(std::unique_ptr<QuorvelDocument>& document,
                                            const QByteArray& source, const QString& type,
                                            const QString& name) {
    installEditorWindows();
    document = std::make_unique<QuorvelDocument>();
    Error error;
    EXPECT_TRUE(document->readFromData(source, type, &error));
    document->setFileType(type);
    document->setFileURL(QUrl::fromLocalFile(testHome() + QLatin1Char('/') + name));
    document->makeWindowControllers();
    auto* controller = qobject_cast<EditorController*>(document->windowControllers().first());
    controller->textReplaced();
    return controller;
}

// A test of one plain-text document in its window.
class PlainDocumentWindowTest : public QuorvelTest {
protected:
    void TearDown() override {
        QuorvelDocument::setWindowControllerFactory({});
        QuorvelTest::TearDown();
    }
    // The plain text `source` in a window, read from the file `name`.
    EditorController* open(const QByteArray& source, const QString& name) {
        return openDocumentWindow(document, source, DocumentTypes::PlainText, name);
    }
    std::unique_ptr<QuorvelDocument> document;
};

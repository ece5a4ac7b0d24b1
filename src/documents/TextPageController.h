#pragma once

#include "platform/WindowController.h"

class QTextEdit;
class QuorvelDocument;

// The plain document window: an editable text view over the document's text.
// Used until the application installs its editor window factory.
class TextPageController : public WindowController {
    Q_OBJECT
public:
    explicit TextPageController(QuorvelDocument* document);

    QTextEdit* textView() const { return textView_; }

private:
    QTextEdit* textView_;
};

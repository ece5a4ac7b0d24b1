#pragma once

#include "documents/DocumentTypes.h"
#include "documents/QuorvelDocument.h"
#include "editor/EditorSession.h"
#include "editor/EditorTextView.h"
#include "editor/PlainTextLayout.h"
#include "editor/TemporaryColors.h"
#include "themes/ThemeStore.h"

#include <QApplication>
#include <QTest>
#include <QTextDocument>

#include <memory>

// An editor session without a window: the session over a text and a bare text
// view that shows it (what typing goes into, and what the lazy layout lays out
// for). As in an editor window, the colours are drawn in the current theme's
// palette, fresh text takes the text colour, and the text is coloured once as
// soon as it is shown.
class ShownSession {
public:
    // `text` (of `document`, when given) must outlive the object.
    explicit ShownSession(QTextDocument* text, Document* document = nullptr,
                          QSize size = QSize(900, 600)) {
        session_ = std::make_unique<EditorSession>(text);
        TemporaryColors& colors = session_->temporaryColors();
        colors.setDefaultRole(Role::foreground);
        colors.setPalette(ThemeStore::currentTheme().palette);
        session_->setDocument(document);
        view_ = std::make_unique<EditorTextView>(*session_);
        view_->resize(size);
        view_->show();
        QApplication::setActiveWindow(view_.get());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
        session_->highlight();
    }
    ~ShownSession() {
        view_.reset();
        session_.reset();
    }

    EditorSession& session() const { return *session_; }
    EditorTextView& view() const { return *view_; }

private:
    std::unique_ptr<EditorSession> session_;
    std::unique_ptr<EditorTextView> view_;
};

// A session for the text of a document read from its file, shown as its
// editor window would be: a text that is not rich, or rich and long, gets the
// layout of what is looked at, and the session reads its lines again and runs
// a pass whenever the document reads its file again.
inline std::unique_ptr<ShownSession> showDocumentSession(QuorvelDocument& document) {
    if (document.readingMode().isHex() || document.fileType() != DocumentTypes::RichText ||
        PlainTextLayout::suitsRichText(document.contents()))
        PlainTextLayout::install(document.contents());
    auto shown = std::make_unique<ShownSession>(document.contents(), &document);
    EditorSession* session = &shown->session();
    QObject::connect(&document, &QuorvelDocument::contentsReloaded, session, [session] {
        session->rebuildLineStarts();
        session->highlight();
    });
    return shown;
}

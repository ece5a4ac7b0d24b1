#pragma once

#include "documents/LineEndings.h"

#include "platform/Responder.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QToolButton>

class EditorController;
class QTimer;
class QuorvelDocument;

// The status bar's file-form items of a plain-text document: its encoding
// and its kind of line break, each a button with its menu. The encoding's
// menu reopens the file in another encoding (the encodings of the Open
// panel); the line breaks' menu converts every line break of the text, one
// undo step. Rich text shows neither, hex mode only the encoding. Also the
// responder of the menu commands reopenWithEncoding and convertLineEndings,
// which open those menus, for the window's workspace.
class FileFormStatus : public QObject, public Responder {
    Q_OBJECT
public:
    FileFormStatus(EditorController* controller, QuorvelDocument* document);
    ~FileFormStatus() override;

    QToolButton* encodingButton() const { return encodingButton_; }
    QToolButton* lineEndingButton() const { return lineEndingButton_; }
    QMenu* encodingMenu() const { return encodingMenu_; }
    QMenu* lineEndingMenu() const { return lineEndingMenu_; }

    // Brings both buttons up to date (the line breaks are recounted: every
    // line is looked at, so edits recount only a moment later, and in a large
    // text only after changes across several lines).
    void refresh();
    // Converts the text's line breaks (one undo step).
    void convert(LineEnding ending);

    bool respondsTo(CommandId command) const override;
    bool validate(CommandId command, QAction* item) const override;
    void perform(CommandId command, QAction* sender) override;

private:
    void refreshEncoding();
    void refreshLineEndings();
    void fillEncodingMenu();
    void fillLineEndingMenu();
    void textChanged(int position, int removed, int added);

    QPointer<EditorController> controller_;
    QPointer<QuorvelDocument> document_;
    QPointer<QToolButton> encodingButton_;
    QPointer<QToolButton> lineEndingButton_;
    QPointer<QMenu> encodingMenu_;
    QPointer<QMenu> lineEndingMenu_;
    QTimer* recount_;
    int blockCount_ = 0;
};

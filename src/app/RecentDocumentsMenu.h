#pragma once

#include <QObject>
#include <QPointer>

class DocumentController;
class QMenu;

// File › Open Recent: the files opened last, newest first, and "Clear Menu".
// Every document that opens from a file, or gets a file by Save As, is noted.
class RecentDocumentsMenu : public QObject {
    Q_OBJECT
public:
    // Adds the submenu to `fileMenu` after its "Open…" item.
    RecentDocumentsMenu(QMenu* fileMenu, DocumentController* documents, QObject* parent = nullptr);

    QMenu* menu() const { return menu_; }
    // Brings the items up to date with the stored list (also done when shown).
    void rebuild();

private:
    void watch(class Document* document);

    QPointer<QMenu> menu_;
    QPointer<DocumentController> documents_;
};

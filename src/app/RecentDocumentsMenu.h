#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

class QUrl;

class DocumentController;
class QMenu;

// File › Open Recent: the files opened last, newest first, and "Clear Menu".
// Every document that opens from a file, or gets a file by Save As, is noted.
class RecentDocumentsMenu : public QObject {
    Q_OBJECT
public:
    // Adds the submenu to `fileMenu` after its "Open…" item.
    RecentDocumentsMenu(QMenu* fileMenu, DocumentController* documents, QObject* parent = nullptr);
    // Files noted and not written yet are written.
    ~RecentDocumentsMenu() override;

    QMenu* menu() const { return menu_; }
    // Brings the items up to date with the stored list (also done when shown).
    void rebuild();
    // How long after the last file opened the lists are written.
    static constexpr int WriteDelay = 500;

private:
    void watch(class Document* document);
    // Notes a file that opened (or got its file by Save As).
    void note(const QUrl& url);
    // Writes the files noted since the last time.
    void writePending();

    QPointer<QMenu> menu_;
    QPointer<DocumentController> documents_;
    QStringList pending_;
    class QTimer* writeTimer_ = nullptr;
};

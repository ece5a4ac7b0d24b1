#include "RecentDocumentsMenu.h"

#include "platform/Defaults.h"
#include "platform/Document.h"
#include "platform/DocumentController.h"
#include "platform/PlainToolTip.h"
#include "platform/RecentFiles.h"

#include <QFileInfo>
#include <QMenu>
#include <QMimeDatabase>
#include <QUrl>

namespace {

void note(const QUrl& url) {
    if (!url.isLocalFile())
        return;
    const QString path = url.toLocalFile();
    RecentFiles::noteOpened(Defaults::standard(), path,
                            QMimeDatabase().mimeTypeForFile(path).name());
}

} // namespace

RecentDocumentsMenu::RecentDocumentsMenu(QMenu* fileMenu, DocumentController* documents,
                                         QObject* parent)
    : QObject(parent)
    , documents_(documents) {
    menu_ = new QMenu(QStringLiteral("Open Recent"), fileMenu);
    QAction* before = nullptr;
    const QList<QAction*> items = fileMenu->actions();
    for (int i = 0; i < items.size(); ++i) {
        if (items[i]->text().startsWith(QStringLiteral("Open\u2026")) && i + 1 < items.size()) {
            before = items[i + 1];
            break;
        }
    }
    fileMenu->insertMenu(before, menu_);
    connect(menu_, &QMenu::aboutToShow, this, &RecentDocumentsMenu::rebuild);
    if (documents) {
        for (Document* document : documents->documents())
            watch(document);
        connect(documents, &DocumentController::documentAdded, this, [this](Document* document) {
            watch(document);
            note(document->fileURL());
        });
    }
    rebuild();
}

void RecentDocumentsMenu::watch(Document* document) {
    // Save As gives an untitled document a file, or a document another one.
    connect(document, &Document::fileURLChanged, this, [](const QUrl& url) { note(url); });
}

void RecentDocumentsMenu::rebuild() {
    if (!menu_)
        return;
    menu_->clear();
    const QStringList paths = RecentFiles::list(Defaults::standard());
    // A name shown twice gets its folder too.
    QStringList names;
    for (const QString& path : paths)
        names.append(QFileInfo(path).fileName());
    for (int i = 0; i < paths.size(); ++i) {
        const QString& path = paths[i];
        QString title = names[i];
        if (names.count(title) > 1)
            title += QStringLiteral(" \u2014 ") + QFileInfo(path).path();
        // A file name's "&" is shown, not taken for a mnemonic.
        QAction* item = menu_->addAction(title.replace(u'&', QStringLiteral("&&")));
        item->setToolTip(plainToolTip(path));
        connect(item, &QAction::triggered, this, [this, path] {
            if (documents_)
                documents_->openURLs({QUrl::fromLocalFile(path)});
        });
    }
    menu_->addSeparator();
    QAction* clear = menu_->addAction(QStringLiteral("Clear Menu"));
    clear->setEnabled(!paths.isEmpty());
    connect(clear, &QAction::triggered, this, [this] {
        RecentFiles::clear(Defaults::standard());
        rebuild();
    });
}

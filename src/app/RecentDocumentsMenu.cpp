#include "RecentDocumentsMenu.h"

#include "platform/Defaults.h"
#include "platform/Document.h"
#include "platform/DocumentController.h"
#include "platform/PlainToolTip.h"
#include "platform/RecentFiles.h"

#include <QFileInfo>
#include <QMenu>
#include <QMimeDatabase>
#include <QTimer>
#include <QUrl>

#include <utility>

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
    writeTimer_ = new QTimer(this);
    writeTimer_->setSingleShot(true);
    writeTimer_->setInterval(WriteDelay);
    connect(writeTimer_, &QTimer::timeout, this, &RecentDocumentsMenu::writePending);
    connect(menu_, &QMenu::aboutToShow, this, &RecentDocumentsMenu::rebuild);
    if (documents) {
        for (Document* document : documents->documents())
            watch(document);
        // A request's files are written together as soon as it has opened them.
        connect(documents, &DocumentController::openingFinished, this, [this] {
            if (!pending_.isEmpty())
                writePending();
        });
        connect(documents, &DocumentController::documentAdded, this, [this](Document* document) {
            watch(document);
            note(document->fileURL());
        });
    }
    rebuild();
}

RecentDocumentsMenu::~RecentDocumentsMenu() {
    writePending();
}

void RecentDocumentsMenu::watch(Document* document) {
    // Save As gives an untitled document a file, or a document another one.
    connect(document, &Document::fileURLChanged, this, [this](const QUrl& url) { note(url); });
}

void RecentDocumentsMenu::note(const QUrl& url) {
    if (!url.isLocalFile())
        return;
    // Files opened together are written to the lists together, a moment
    // after the last of them (or when the menu is shown): each write rewrites
    // the desktop's whole list.
    pending_.append(url.toLocalFile());
    // A request still opening files writes them all when it ends.
    if (!documents_ || !documents_->isOpening())
        writeTimer_->start();
}

void RecentDocumentsMenu::writePending() {
    writeTimer_->stop();
    const QStringList paths = std::exchange(pending_, {});
    // Only the newest are kept: only their types are looked up.
    QList<RecentFiles::Opened> files;
    QStringList taken;
    for (auto path = paths.crbegin(); path != paths.crend() && taken.size() < RecentFiles::Limit;
         ++path) {
        if (taken.contains(*path))
            continue;
        taken.append(*path);
        files.prepend({*path, QMimeDatabase().mimeTypeForFile(*path).name()});
    }
    RecentFiles::noteOpened(Defaults::standard(), files);
}

void RecentDocumentsMenu::rebuild() {
    if (!menu_)
        return;
    writePending();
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

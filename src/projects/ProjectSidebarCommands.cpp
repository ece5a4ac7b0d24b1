// The commands of the project sidebar's buttons, menus and clicks.
#include "ProjectSidebar.h"

#include "Entry.h"
#include "ProjectOutlineView.h"
#include "ProjectTreeModel.h"
#include "ProjectWorkspace.h"

#include "platform/Alerts.h"
#include "platform/Document.h"
#include "platform/DocumentController.h"
#include "platform/FileViewer.h"
#include "platform/Panels.h"
#include "platform/TabFrame.h"
#include "platform/WindowController.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

namespace {

// The text after the last dot of a name.
QString pathExtension(const QString& name) {
    // lastIndexOf gives −1 when there is no dot, so "Makefile" has no extension, while
    // "archive.tar.gz" gives "gz".
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1);
}

// The name field of the new-item and rename dialogs, focused when they open.
QLineEdit* nameField(const QString& text) {
    auto* field = new QLineEdit(text);
    field->setFixedWidth(270);
    // The default name starts selected, so the first key typed replaces it.
    field->selectAll();
    return field;
}

} // namespace

void ProjectSidebar::refresh() {
    // Only asks the workspace to post a change; the tree is rebuilt by the sidebar's reaction to
    // workspace changes, not here.
    workspace_.postChange();
}

void ProjectSidebar::addFolder() {
    QWidget* window = hostWindow();
    if (!window)
        return;
    OpenPanelRequest request;
    request.choosesDirectories = true;
    request.allowsMultipleSelection = false;
    request.prompt = QStringLiteral("Choose");
    // The panel opens in the folder that holds the selected entry: for a selected root, that is
    // the folder next to it, not inside it.
    if (const Entry* entry = selectedEntry())
        request.directory = QFileInfo(entry->path()).absolutePath();
    request.window = window;
    Panels::current().runOpenPanel(
        request, [self = QPointer<ProjectSidebar>(this)](const OpenPanelResult& result) {
            if (!self || !result.accepted || result.urls.isEmpty())
                return;
            // Multiple selection is off, so only the first URL counts.
            const QUrl url = result.urls.first();
            Error error;
            if (!self->workspace_.addRoot(url, &error)) {
                self->presentError(error);
                return;
            }
            self->reveal(url);
        });
}

void ProjectSidebar::newFolder() {
    runNewItemDialog(selectedEntry(), true);
}

void ProjectSidebar::newFile() {
    runNewItemDialog(selectedEntry(), false);
}

void ProjectSidebar::createContextFolder(const Entry* entry) {
    if (entry)
        runNewItemDialog(entry, true);
}

void ProjectSidebar::createContextFile(const Entry* entry) {
    if (entry)
        runNewItemDialog(entry, false);
}

void ProjectSidebar::runNewItemDialog(const Entry* entry, bool isFolder) {
    QWidget* window = hostWindow();
    if (!window)
        return;
    // Into the folder itself, next to a file, else into the first project folder.
    std::optional<QUrl> parent;
    // A folder gets the new item inside it; a file gets it beside it. For example, a selected
    // /p/src/a.txt puts the item in /p/src.
    if (entry && entry->isFolder())
        parent = entry->url();
    else if (entry && entry->parent())
        parent = entry->parent()->url();
    if (!parent) {
        // With no selection and no roots there is nowhere to create the item, so no dialog
        // appears.
        if (roots().empty())
            return;
        parent = roots().front()->url();
    }
    auto* field =
        nameField(isFolder ? QStringLiteral("New Project") : QStringLiteral("Untitled.txt"));
    // The alert owns the name field and may delete it before the callback runs; the guarded
    // pointer reads its text only while it still exists.
    const QPointer<QLineEdit> fieldRef(field);
    AlertRequest request;
    request.messageText = isFolder ? QStringLiteral("New Folder") : QStringLiteral("New Text File");
    request.informativeText = parent->toLocalFile();
    request.buttons = {QStringLiteral("Create"), QStringLiteral("Cancel")};
    request.style = AlertStyle::Informational;
    request.window = window;
    request.accessoryView = field;
    Alerts::current().runAlert(request, [self = QPointer<ProjectSidebar>(this), fieldRef, isFolder,
                                         parent = *parent](int response) {
        // Response 0 is the first button, "Create"; "Cancel" or any other response does nothing.
        if (response != 0 || !self)
            return;
        QString name = fieldRef ? fieldRef->text().trimmed() : QString();
        // A file named without an extension is a text file.
        if (!isFolder && !name.isEmpty() && pathExtension(name).isEmpty())
            name += QStringLiteral(".txt");
        Error error;
        const QUrl created = self->workspace_.createItem(name, isFolder, parent, &error);
        // An empty URL from createItem means it failed and filled `error`.
        if (created.isEmpty()) {
            self->presentError(error);
            return;
        }
        self->reveal(created);
        if (!isFolder)
            self->openFile(created);
    });
}

void ProjectSidebar::renameContextItem(const Entry* entry) {
    QWidget* window = hostWindow();
    if (!entry || !window)
        return;
    // The entry's URL, name and kind are copied now, because the entry may not survive a rebuild
    // while the dialog is open.
    const Item item = itemOf(*entry);
    auto* field = nameField(item.name);
    const QPointer<QLineEdit> fieldRef(field);
    AlertRequest request;
    request.messageText =
        item.isFolder ? QStringLiteral("Rename Folder") : QStringLiteral("Rename File");
    request.buttons = {QStringLiteral("Rename"), QStringLiteral("Cancel")};
    request.style = AlertStyle::Informational;
    request.window = window;
    request.accessoryView = field;
    Alerts::current().runAlert(
        request, [self = QPointer<ProjectSidebar>(this), fieldRef, item](int response) {
            if (response != 0 || !self)
                return;
            self->renameItem(item, fieldRef ? fieldRef->text().trimmed() : QString());
        });
}

void ProjectSidebar::renameItem(const Item& item, const QString& name) {
    Error error;
    // The name is validated before it is compared with the old one, so an invalid name is reported
    // even if it is unchanged.
    if (!ProjectWorkspace::validateItemName(name, &error)) {
        presentError(error);
        return;
    }
    // An unchanged name moves nothing and only selects the item again.
    if (name == item.name) {
        reveal(item.url);
        return;
    }
    // A rename stays in the same folder: /p/a/old.txt renamed to new.txt moves to /p/a/new.txt.
    const QString folder = QFileInfo(item.url.toLocalFile()).absolutePath();
    const QUrl destination = QUrl::fromLocalFile(QDir(folder).filePath(name));
    // Without a way to ask for more access here, a refusal is shown as it is.
    if (!workspace_.moveItem(item.url, destination, &error)) {
        presentError(error);
        return;
    }
    reveal(destination);
}

void ProjectSidebar::trashContextItem(const Entry* entry) {
    if (!entry)
        return;
    Error error;
    // The item goes to the trash at once; only a failure is shown.
    if (!workspace_.trashItem(entry->url(), &error))
        presentError(error);
}

void ProjectSidebar::closeContextFolder(const Entry* entry) {
    if (entry)
        workspace_.closeRoot(entry->url());
}

void ProjectSidebar::showDefaultFolder() {
    workspace_.showDefaultRoot();
}

void ProjectSidebar::revealContextItem(const Entry* entry) {
    if (entry)
        FileViewer::current().showItems({entry->url()});
}

void ProjectSidebar::openContextItem(const Entry* entry) {
    if (entry && !entry->isFolder())
        openFile(entry->url());
}

void ProjectSidebar::openSelection() {
    // The row that was clicked is used, not the selection, which can differ.
    const Entry* entry = model_->entry(outline_->clickedItem());
    if (entry && !entry->isFolder())
        openFile(entry->url());
}

void ProjectSidebar::openFile(const QUrl& url) {
    QWidget* window = hostWindow();
    DocumentController* documents = DocumentController::shared();
    // Without a host window or a shared document controller, the file is not opened.
    if (!window || !documents)
        return;
    const QPointer<ProjectSidebar> self(this);
    const QPointer<QWidget> host(window);
    documents->openDocumentWithContentsOfURL(
        url, false, [self, host, url](Document* document, bool, const Error& error) {
            if (!document) {
                // A null error shows no alert, even though no document came back.
                if (self && !error.isNull())
                    self->presentError(error);
                return;
            }
            // A document that has just been opened may have no window yet; it gets its controllers
            // made here.
            if (document->windowControllers().isEmpty())
                document->makeWindowControllers();
            // The document's window must be a window with a project sidebar.
            const WindowController* controller = document->windowControllers().value(0);
            QWidget* page = controller ? controller->window() : nullptr;
            ProjectSidebar* pageSidebar = page ? page->findChild<ProjectSidebar*>() : nullptr;
            if (!pageSidebar)
                return;
            // Only a host that still exists can receive the page as a tab.
            if (host) {
                // Join the host's tab group right after its selected tab.
                TabFrame* frame = TabFrame::frameOf(host);
                QWidget* selected = frame ? frame->selectedWindow() : host.data();
                // The page joins the host's group only when the selected tab is visible, is not
                // the page itself, and the page is not already in the group.
                if (frame && selected && selected->isVisible() && selected != page &&
                    !frame->windows().contains(page))
                    frame->addTabbedWindow(page, selected);
            }
            // The new page's sidebar takes this sidebar's expanded folders, so the tree looks the
            // same in the new tab; this is skipped when both are the same sidebar.
            if (self && self != pageSidebar)
                pageSidebar->restoreExpanded(self->expandedFolderURLs());
            // A tabbed page is brought to the front and made key; a page in no tab group is simply
            // shown.
            if (TabFrame::frameOf(page))
                TabFrame::bringToFrontAndKey(page);
            else
                TabFrame::showWindow(page);
            // The opened file is expanded to and selected in the sidebar of the page that shows
            // it.
            pageSidebar->reveal(url);
        });
}

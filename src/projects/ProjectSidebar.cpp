/*
 * A sidebar widget that shows the workspace's project folders in an outline and keeps it in step
 * with the workspace and with changes made on disk. It also carries the header and footer buttons,
 * the context menu and drag and drop. reload rebuilds the model from the workspace's roots and
 * puts back expansion, selection and scroll position. restoreExpanded and reveal resume in
 * childrenListed when a big folder is still being listed. The roots and expanded folders go to the
 * shared folder watcher. Its signals collect in changedFolders_, and after a pause
 * applyOutsideChanges compares listings and reloads if one differs. While expanding_ is above
 * zero, watch updates wait.
 */
#include "ProjectSidebar.h"

#include "Entry.h"
#include "ProjectFolderWatcher.h"
#include "ProjectOutlineView.h"
#include "ProjectRow.h"
#include "ProjectTreeModel.h"
#include "ProjectWorkspace.h"

#include "platform/Alerts.h"
#include "platform/Defaults.h"
#include "platform/DocumentController.h"
#include "platform/Notifier.h"
#include "platform/SymbolIcons.h"
#include "platform/TabFrame.h"
#include "platform/WindowController.h"
#include "themes/ThemeStore.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

const char* const SymbolProperty = "quorvelSymbol";

QUrl standardized(const QUrl& url) {
    return DocumentController::standardizedURL(url);
}

// The components of an absolute path ("/" has none).
QStringList pathComponents(const QString& path) {
    return path.split(u'/', Qt::SkipEmptyParts);
}

} // namespace

ProjectSidebar::ProjectSidebar(QWidget* parent)
    : QWidget(parent)
    , workspace_(ProjectWorkspace::shared()) {
    title_ = new QLabel(QStringLiteral("Projects"));
    QFont titleFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    titleFont.setPixelSize(13);
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);

    model_ = new ProjectTreeModel(this);
    outline_ = new ProjectOutlineView(model_, new ProjectRow(ThemeStore::currentTheme().palette));
    // The hooks hold a QPointer: called after the sidebar is destroyed, they return null or false.
    const QPointer<ProjectSidebar> self(this);
    outline_->contextMenu = [self](int row) -> QMenu* {
        return self ? self->contextMenu(row) : nullptr;
    };
    outline_->pasteboardWriter = [self](const QModelIndex& item) -> QMimeData* {
        return self ? self->pasteboardWriterForItem(self->model_->entry(item)) : nullptr;
    };
    outline_->dropTarget = [self](const QObject* source, const QModelIndex& proposed) {
        if (!self)
            return QModelIndex();
        return self->model_->indexOf(self->dropTarget(source, self->model_->entry(proposed)));
    };
    outline_->acceptDrop = [self](const QObject* source, const QModelIndex& proposed) {
        return self && self->acceptDrop(source, self->model_->entry(proposed));
    };
    connect(outline_, &QAbstractItemView::clicked, this, [this] { openSelection(); });
    // Expanding lists the folder's children and may ask for a session save. The watches are
    // updated here only outside a batch of expansions.
    connect(outline_, &QTreeView::expanded, this, [this](const QModelIndex& folder) {
        model_->listChildren(folder);
        expansionChanged();
        if (expanding_ == 0)
            updateWatchedFolders();
    });
    connect(model_, &ProjectTreeModel::childrenListed, this, [this] { childrenListed(); });
    // The user's choice wins over a reveal that still waits.
    connect(outline_, &QAbstractItemView::pressed, this, [this] { pendingReveal_.reset(); });
    connect(outline_, &QTreeView::collapsed, this, [this] {
        expansionChanged();
        if (expanding_ == 0)
            updateWatchedFolders();
    });
    changeTimer_ = new QTimer(this);
    changeTimer_->setSingleShot(true);
    connect(changeTimer_, &QTimer::timeout, this, [this] { applyOutsideChanges(); });
    // The shared watcher signals every client's folders; folderChanged filters them.
    connect(&ProjectFolderWatcher::shared(), &ProjectFolderWatcher::folderChanged, this,
            [this](const QString& folder) { folderChanged(folder); });

    // Header: the title, free space, three buttons.
    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 10, 10, 5);
    headerRow->setSpacing(4);
    headerRow->addWidget(title_, 0, Qt::AlignVCenter);
    headerRow->addStretch(1);
    headerButtons_ = {
        makeButton(QStringLiteral("folder.badge.plus"), QStringLiteral("New Folder"),
                   &ProjectSidebar::newFolder),
        makeButton(QStringLiteral("doc.badge.plus"), QStringLiteral("New File"),
                   &ProjectSidebar::newFile),
        makeButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh Projects"),
                   &ProjectSidebar::refresh),
    };
    for (QToolButton* button : headerButtons_)
        headerRow->addWidget(button, 0, Qt::AlignVCenter);

    // Footer: the Add Folder… button with its icon and title.
    auto* footer = new QWidget;
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(10, 6, 10, 8);
    footerButton_ = makeButton(QStringLiteral("plus"), QStringLiteral("Add Folder…"),
                               &ProjectSidebar::addFolder);
    footerButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    footerRow->addWidget(footerButton_, 0, Qt::AlignVCenter);
    footerRow->addStretch(1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(outline_, 1);
    column->addWidget(footer);

    // Folders dropped from a file manager.
    setAcceptDrops(true);

    // Any change to the workspace rebuilds the tree.
    workspace_.observeChanges(this, [this] { reload(); });
    reload();
    // The folders open in the window the user last worked in.
    QStringList paths;
    // Values that are not strings are skipped.
    for (const QVariant& path : Defaults::standard().arrayForKey(ExpandedFoldersKey))
        if (path.typeId() == QMetaType::QString)
            paths.append(path.toString());
    setExpandedFolderPaths(paths);
    // The rows were made with their palette: only the sidebar takes its colours.
    applyOwnColors();
}

ProjectSidebar::~ProjectSidebar() = default;

const std::vector<std::unique_ptr<Entry>>& ProjectSidebar::roots() const {
    return model_->roots();
}

QToolButton* ProjectSidebar::makeButton(const QString& symbol, const QString& tip,
                                        void (ProjectSidebar::*action)()) {
    auto* button = new QToolButton;
    button->setText(tip);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    button->setIconSize(QSize(16, 16));
    button->setProperty(SymbolProperty, symbol);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setFocusPolicy(Qt::TabFocus);
    // Calls the member function the button was made for.
    connect(button, &QToolButton::clicked, this, [this, action] { (this->*action)(); });
    return button;
}

const EditorPalette& ProjectSidebar::editorPalette() const {
    return outline_->rowPainter()->editorPalette();
}

void ProjectSidebar::applyPalette(const EditorPalette& palette) {
    outline_->setEditorPalette(palette);
    applyOwnColors();
}

void ProjectSidebar::applyOwnColors() {
    const EditorPalette& palette = editorPalette();
    const QColor gutter = colorForRole(palette, Role::gutter);
    const QColor foreground = colorForRole(palette, Role::foreground);
    QPalette p = this->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, gutter);
        p.setColor(group, QPalette::WindowText, foreground);
        p.setColor(group, QPalette::ButtonText, foreground);
    }
    // Only the window colour is set for the disabled group.
    p.setColor(QPalette::Disabled, QPalette::Window, gutter);
    setPalette(p);
    setAutoFillBackground(true);

    // Buttons show their symbol in the text colour, or their title without one.
    QList<QToolButton*> buttons = headerButtons_;
    buttons.append(footerButton_);
    for (QToolButton* button : buttons) {
        const QIcon icon =
            SymbolIcons::symbolIcon(button->property(SymbolProperty).toString(), foreground);
        button->setIcon(icon);
        // A symbol with no icon leaves the button text only. The footer button otherwise keeps its
        // text beside the icon.
        if (icon.isNull())
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        else if (button != footerButton_)
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    QPalette titleColors = title_->palette();
    titleColors.setColor(QPalette::WindowText, foreground);
    title_->setPalette(titleColors);
}

// Tree.

void ProjectSidebar::reload() {
    // The rebuild replaces every Entry, so the state to restore is kept as URLs, not entry
    // pointers.
    QSet<QUrl> shownRoots;
    for (const auto& root : roots())
        shownRoots.insert(standardized(root->url()));
    std::optional<QUrl> selected;
    if (const Entry* entry = selectedEntry())
        selected = entry->url();
    const QSet<QUrl> expanded = expandedFolderURLs();
    // The row at the top stays there, wherever rows come or go above it.
    std::optional<QUrl> topItem;
    if (const Entry* top = model_->entry(outline_->indexAt(QPoint(0, 0))))
        topItem = top->url();
    const int scrolled = outline_->verticalScrollBar()->value();

    // The folders are listed afresh: what changed in them is seen now. What
    // is restored below was expanded already: no session save is asked for.
    reloading_ = true;
    ++expanding_;
    // Pending changes are dropped because every listing below is new.
    changedFolders_.clear();
    std::vector<std::unique_ptr<Entry>> fresh;
    for (const QUrl& url : workspace_.roots())
        fresh.push_back(Entry::makeRoot(url));
    model_->setRoots(std::move(fresh));

    // Roots that were not shown before open expanded; the others keep their state.
    for (const auto& root : roots())
        if (!shownRoots.contains(standardized(root->url())))
            outline_->expand(model_->indexOf(root.get()));
    restoreExpanded(expanded);
    if (selected)
        reveal(*selected);
    // If the old top item still has a row it goes back to the top. Otherwise the old scroll offset
    // is used.
    if (const Entry* top = topItem ? entryForURL(*topItem) : nullptr; top && rowForEntry(top) >= 0)
        outline_->scrollTo(model_->indexOf(top), QAbstractItemView::PositionAtTop);
    else
        outline_->verticalScrollBar()->setValue(scrolled);
    --expanding_;
    reloading_ = false;
    updateWatchedFolders();
    // Every listing is fresh.
    hiddenListings_.clear();
}

// Any earlier wait is forgotten first; the copy passed by childrenListed keeps its urls.
void ProjectSidebar::restoreExpanded(const QSet<QUrl>& urls) {
    pendingExpanded_.clear();
    if (urls.isEmpty())
        return;
    // Children of a folder expanded here come right below it and are visited next.
    ++expanding_;
    // The walk grows as it goes: indexBelow of a folder just expanded is its first child. Nested
    // folders in the set (/p, then /p/src) therefore open in one pass, provided their children
    // were listed at once.
    for (QModelIndex at = model_->index(0, 0); at.isValid(); at = outline_->indexBelow(at)) {
        const Entry* entry = model_->entry(at);
        if (entry && entry->isFolder() && !outline_->isExpanded(at) &&
            urls.contains(standardized(entry->url())))
            outline_->expand(at);
    }
    --expanding_;
    updateWatchedFolders();
    // Folders inside big ones are expanded when their listings arrive.
    if (model_->isListing())
        pendingExpanded_ = urls;
}

void ProjectSidebar::childrenListed() {
    // Both start by forgetting what waits: they get copies.
    if (!pendingExpanded_.isEmpty())
        restoreExpanded(QSet<QUrl>(pendingExpanded_));
    if (pendingReveal_)
        reveal(QUrl(*pendingReveal_));
    // Changes that waited for the listing are looked at now.
    if (!changedFolders_.isEmpty() && !model_->isListing() && !changeTimer_->isActive())
        changeTimer_->start(0);
}

// Watching.

QStringList ProjectSidebar::watchedFolderPaths() const {
    QStringList paths(watchedFolders_.begin(), watchedFolders_.end());
    std::sort(paths.begin(), paths.end());
    return paths;
}

void ProjectSidebar::updateWatchedFolders() {
    // Expansions in a batch end with one explicit call instead of one per folder.
    if (expanding_ > 0)
        return;
    QSet<QString> shown;
    for (QModelIndex at = model_->index(0, 0); at.isValid(); at = outline_->indexBelow(at))
        if (outline_->isExpanded(at))
            if (const Entry* entry = model_->entry(at))
                shown.insert(entry->path());
    // A collapsed folder keeps its listing, which nothing looks at while it
    // is hidden; shown again, it is looked at again at once.
    bool hiddenShown = false;
    // Folders collapsed since the last call join hiddenListings_. Example: collapse /p/src, and it
    // is added. Expand it again, and it is taken out, marked changed and compared at once through
    // the timer.
    for (const QString& folder : std::as_const(shownFolders_))
        if (!shown.contains(folder))
            hiddenListings_.insert(folder);
    for (const QString& folder : std::as_const(shown))
        if (!shownFolders_.contains(folder) && hiddenListings_.remove(folder)) {
            changedFolders_.insert(folder);
            hiddenShown = true;
        }
    shownFolders_ = shown;
    QSet<QString> folders = shown;
    // Roots are watched even when collapsed.
    for (const auto& root : roots())
        folders.insert(root->path());
    // The shared watcher is only told when the set differs from what it was last given.
    if (folders != watchedFolders_) {
        watchedFolders_ = folders;
        ProjectFolderWatcher::shared().setFolders(this, folders);
    }
    if (hiddenShown)
        changeTimer_->start(0);
}

void ProjectSidebar::folderChanged(const QString& folder) {
    // The shared watcher reports every client's folders, and only this sidebar's are kept.
    if (!watchedFolders_.contains(folder))
        return;
    changedFolders_.insert(folder);
    // A pause after each change, but no longer than the longest wait in all.
    if (!changeTimer_->isActive())
        firstChange_.start();
    // Each change restarts the timer for ChangePause, but never past LongestChangeWait from the
    // first change of the burst. Changes that keep arriving run the time left down to 0, clamped,
    // so the timer then fires at once.
    const qint64 left = LongestChangeWait - firstChange_.elapsed();
    changeTimer_->start(int(std::clamp<qint64>(left, 0, ChangePause)));
}

void ProjectSidebar::applyOutsideChanges() {
    // A sidebar not shown looks when it is shown again.
    if (changedFolders_.isEmpty() || !isVisible())
        return;
    // Not under a pressed mouse button or a drag (the rows pressed or
    // dragged would go), nor while a big folder is being listed.
    if (QGuiApplication::mouseButtons() != Qt::NoButton || outline_->isDragging() ||
        model_->isListing()) {
        // The changes stay queued and are looked at again after another pause.
        changeTimer_->start(ChangePause);
        return;
    }
    // Takes the changes and empties the queue, so changes arriving during the compare start a new
    // round.
    const QSet<QString> changed = std::exchange(changedFolders_, {});
    // Only folders shown expanded have rows to compare; a collapsed one is
    // looked at when it is shown again.
    for (QModelIndex at = model_->index(0, 0); at.isValid(); at = outline_->indexBelow(at)) {
        if (!outline_->isExpanded(at))
            continue;
        const Entry* folder = model_->entry(at);
        // Only folders whose children are loaded can be compared. The first that differs rebuilds
        // the whole tree and ends the pass.
        if (folder && folder->childrenLoaded() && changed.contains(folder->path()) &&
            listingDiffers(*folder)) {
            reload();
            return;
        }
    }
}

bool ProjectSidebar::listingDiffers(const Entry& folder) {
    // A big folder is listed again on a worker thread by the rebuild.
    if (folder.children().size() > std::size_t(ProjectTreeModel::SynchronousListingLimit))
        return true;
    // A fresh entry for the same URL is listed synchronously. The two listings are compared in
    // order by kind and name, and a different count also counts as a difference.
    const std::unique_ptr<Entry> now = Entry::makeRoot(folder.url());
    const std::vector<Entry>& items = now->loadChildren();
    const std::vector<Entry>& rows = folder.children();
    return !std::equal(items.begin(), items.end(), rows.begin(), rows.end(),
                       [](const Entry& a, const Entry& b) {
                           return a.isFolder() == b.isFolder() && a.name() == b.name();
                       });
}

void ProjectSidebar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Changes gathered while the sidebar was hidden are looked at once it shows.
    if (!changedFolders_.isEmpty() && !changeTimer_->isActive())
        changeTimer_->start(0);
}

QSet<QUrl> ProjectSidebar::expandedFolderURLs() const {
    QSet<QUrl> urls;
    for (QModelIndex at = model_->index(0, 0); at.isValid(); at = outline_->indexBelow(at))
        if (outline_->isExpanded(at))
            if (const Entry* entry = model_->entry(at))
                urls.insert(standardized(entry->url()));
    return urls;
}

QStringList ProjectSidebar::expandedFolderPaths() const {
    QStringList paths;
    // Local paths of the standardized URLs, sorted.
    for (const QUrl& url : expandedFolderURLs())
        paths.append(url.toLocalFile());
    std::sort(paths.begin(), paths.end());
    return paths;
}

void ProjectSidebar::setExpandedFolderPaths(const QStringList& paths) {
    QSet<QUrl> urls;
    for (const QString& path : paths)
        if (!path.isEmpty())
            urls.insert(standardized(QUrl::fromLocalFile(path)));
    restoreExpanded(urls);
}

void ProjectSidebar::reveal(const QUrl& url) {
    pendingReveal_.reset();
    // Any wait for an earlier reveal is dropped.
    const QString target = standardized(url).toLocalFile();
    if (target.isEmpty())
        return;
    // The innermost root that holds the target; the first of equals.
    const Entry* root = nullptr;
    qsizetype rootDepth = -1;
    for (const auto& candidate : roots()) {
        const QString path = standardized(candidate->url()).toLocalFile();
        // The slash keeps /ab from matching a root /a. Example: with roots /a and /a/b, the target
        // /a/b/c.txt matches both at depths 1 and 2, so /a/b wins and the walk starts at component
        // 2, "c.txt". Strict > keeps the first of equal depth.
        const QString prefix = path.endsWith(u'/') ? path : path + u'/';
        if (target != path && !target.startsWith(prefix))
            continue;
        const qsizetype depth = pathComponents(path).size();
        if (depth > rootDepth) {
            root = candidate.get();
            rootDepth = depth;
        }
    }
    if (!root)
        return;
    Entry* current = const_cast<Entry*>(root);
    const QStringList components = pathComponents(target);
    // Each folder on the way is expanded and listed. If a listing is not done yet, the URL is kept
    // and the walk is tried again in childrenListed. If a name is not found the walk stops with
    // nothing selected.
    for (qsizetype i = rootDepth; i < components.size(); ++i) {
        const QModelIndex folder = model_->indexOf(current);
        outline_->expand(folder);
        // A big folder is still being listed: go on when it is.
        if (!model_->listChildren(folder)) {
            if (current->isFolder())
                pendingReveal_ = url;
            return;
        }
        std::vector<Entry>& children = current->children();
        auto child = std::find_if(children.begin(), children.end(),
                                  [&](const Entry& e) { return e.name() == components[i]; });
        if (child == children.end())
            return;
        current = &*child;
    }
    // Selects the item alone and scrolls it into view.
    outline_->selectItem(model_->indexOf(current));
}

Entry* ProjectSidebar::entryAtRow(int row) const {
    return model_->entry(outline_->itemAtRow(row));
}

int ProjectSidebar::rowForEntry(const Entry* entry) const {
    return outline_->rowForItem(model_->indexOf(entry));
}

Entry* ProjectSidebar::selectedEntry() const {
    const QModelIndexList selected = outline_->selectionModel()->selectedRows();
    // Single selection, so the first selected row is the only one.
    return selected.isEmpty() ? nullptr : model_->entry(selected.first());
}

Entry* ProjectSidebar::entryForURL(const QUrl& url) const {
    // Descends only through folders whose children are loaded; a target below an unlisted folder
    // gives null. Example: from root /p, target /p/src/a.c takes prefix "/p/", name "src", then
    // "a.c".
    const QString target = standardized(url).toLocalFile();
    for (const auto& root : roots()) {
        // Down the listed folders whose path leads to the target.
        Entry* current = root.get();
        while (current) {
            const QString path = current->path();
            if (path == target)
                return current;
            const QString prefix = path.endsWith(u'/') ? path : path + u'/';
            if (!target.startsWith(prefix) || !current->childrenLoaded())
                break;
            const QString name = target.mid(prefix.size()).section(u'/', 0, 0);
            Entry* next = nullptr;
            for (Entry& child : current->children())
                if (child.name() == name)
                    next = &child;
            current = next;
        }
    }
    return nullptr;
}

void ProjectSidebar::expansionChanged() {
    // Expansions restored by reload are not user changes and ask for no save.
    if (reloading_)
        return;
    QWidget* window = hostWindow();
    // A save is asked for only when this sidebar's window is the key window.
    if (window && TabFrame::keyWindow() == window)
        Notifier::shared().post(SessionShouldSaveNotification);
}

QWidget* ProjectSidebar::hostWindow() const {
    // The nearest ancestor that has a WindowController.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (WindowController::forWindow(w))
            return w;
    return nullptr;
}

void ProjectSidebar::presentError(const Error& error) {
    // With no host window the error is not shown.
    if (QWidget* window = hostWindow())
        Alerts::current().presentError(error, window);
}

ProjectSidebar::Item ProjectSidebar::itemOf(const Entry& entry) {
    // A copy of the entry's values, so it stays usable after a rebuild replaces the entries.
    Item item;
    item.url = entry.url();
    item.name = entry.name();
    item.isFolder = entry.isFolder();
    if (entry.parent())
        item.parentURL = entry.parent()->url();
    return item;
}

// Context menu.

QMenu* ProjectSidebar::contextMenu(int row) {
    // The caller owns the menu; the outline deletes it after exec.
    auto* menu = new QMenu;
    const Entry* entry = entryAtRow(row);
    auto addItem = [&](const QString& title, const char* name) {
        QAction* action = menu->addAction(title);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    auto addCommand = [&](const QString& title, const char* name,
                          void (ProjectSidebar::*command)()) {
        connect(addItem(title, name), &QAction::triggered, this,
                [this, command] { (this->*command)(); });
    };
    // Entry items carry the entry's URL; the entry is looked up again when
    // the item is chosen.
    auto addEntryCommand = [&](const QString& title, const char* name,
                               void (ProjectSidebar::*command)(const Entry*)) {
        QAction* action = addItem(title, name);
        // The URL, not the entry pointer, is kept, since a reload between showing the menu and
        // choosing from it replaces the entries; entryForURL may then give null.
        const QUrl url = entry->url();
        action->setData(url);
        connect(action, &QAction::triggered, this,
                [this, url, command] { (this->*command)(entryForURL(url)); });
    };
    if (!entry) {
        addCommand(QStringLiteral("Add Folder…"), "addFolder", &ProjectSidebar::addFolder);
        const std::optional<QUrl>& defaultRoot = workspace_.defaultRoot();
        // Offered only when a default root exists and is not already shown.
        if (defaultRoot && !workspace_.roots().contains(*defaultRoot))
            addCommand(QStringLiteral("Show Default Projects Folder"), "showDefaultFolder",
                       &ProjectSidebar::showDefaultFolder);
        return menu;
    }
    // The default root gets no Rename or Move to Trash item.
    const bool isDefaultRoot =
        workspace_.defaultRoot() && entry->url() == *workspace_.defaultRoot();
    if (entry->isFolder()) {
        addEntryCommand(QStringLiteral("New Folder…"),
                        "createContextFolder:", &ProjectSidebar::createContextFolder);
        addEntryCommand(QStringLiteral("New File…"),
                        "createContextFile:", &ProjectSidebar::createContextFile);
    } else {
        addEntryCommand(QStringLiteral("Open"),
                        "openContextItem:", &ProjectSidebar::openContextItem);
    }
    addEntryCommand(QStringLiteral("Show in File Manager"),
                    "revealContextItem:", &ProjectSidebar::revealContextItem);
    menu->addSeparator();
    if (!isDefaultRoot) {
        addEntryCommand(QStringLiteral("Rename…"),
                        "renameContextItem:", &ProjectSidebar::renameContextItem);
        addEntryCommand(QStringLiteral("Move to Trash"),
                        "trashContextItem:", &ProjectSidebar::trashContextItem);
    }
    if (entry->isRoot())
        addEntryCommand(QStringLiteral("Close Project Folder"),
                        "closeContextFolder:", &ProjectSidebar::closeContextFolder);
    return menu;
}

// Drag and drop.

QMimeData* ProjectSidebar::pasteboardWriterForItem(const Entry* entry) {
    // Roots cannot be dragged. draggedEntry_ is set when a drag starts and read by dropTarget
    // throughout it.
    if (!entry || entry->isRoot())
        return nullptr;
    draggedEntry_ = itemOf(*entry);
    auto* data = new QMimeData;
    // The payload is the UTF-8 path under ItemType, the format the outline's dragEnterEvent checks
    // for.
    data->setData(ProjectOutlineView::ItemType, entry->path().toUtf8());
    return data;
}

Entry* ProjectSidebar::dropTarget(const QObject* source, const Entry* proposed) const {
    // Only drags from this outline, onto a folder, while a dragged item is recorded.
    if (source != outline_ || !draggedEntry_ || !proposed || !proposed->isFolder())
        return nullptr;
    const QUrl folder = proposed->url();
    // Already there, or onto itself.
    if (folder == draggedEntry_->parentURL || folder == draggedEntry_->url)
        return nullptr;
    // Into its own subtree.
    if (proposed->path().startsWith(draggedEntry_->url.toLocalFile() + u'/'))
        return nullptr;
    return const_cast<Entry*>(proposed);
}

Qt::DropAction ProjectSidebar::validateDrop(const QObject* source, const Entry* proposed) const {
    return dropTarget(source, proposed) ? Qt::MoveAction : Qt::IgnoreAction;
}

bool ProjectSidebar::acceptDrop(const QObject* source, const Entry* proposed) {
    const Entry* target = dropTarget(source, proposed);
    if (!target)
        return false;
    const QUrl from = draggedEntry_->url;
    // The item keeps its name in the target folder.
    const QUrl to = QUrl::fromLocalFile(QDir(target->path()).filePath(draggedEntry_->name));
    // The move rebuilds the tree: `target` is gone afterwards.
    Error error;
    if (!workspace_.moveItem(from, to, &error)) {
        presentError(error);
        return false;
    }
    // Selects the moved item in the rebuilt tree.
    reveal(to);
    return true;
}

QList<QUrl> ProjectSidebar::droppedFolders(const QMimeData* data) {
    QList<QUrl> folders;
    if (!data || !data->hasUrls())
        return folders;
    // Keeps only local URLs that are folders now; files and remote URLs are dropped.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir())
            folders.append(url);
    return folders;
}

void ProjectSidebar::addFolders(const QList<QUrl>& urls) {
    for (const QUrl& url : urls) {
        Error error;
        // The first failure is shown and the remaining folders are not added; each folder added is
        // revealed as it goes.
        if (!workspace_.addRoot(url, &error)) {
            presentError(error);
            return;
        }
        reveal(url);
    }
}

void ProjectSidebar::dragEnterEvent(QDragEnterEvent* event) {
    // A null source means the drag comes from another application; drags from the outline carry a
    // source and are left to it.
    if (event->source() == nullptr && !droppedFolders(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void ProjectSidebar::dragMoveEvent(QDragMoveEvent* event) {
    if (event->source() == nullptr && !droppedFolders(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void ProjectSidebar::dropEvent(QDropEvent* event) {
    const QList<QUrl> folders =
        event->source() == nullptr ? droppedFolders(event->mimeData()) : QList<QUrl>();
    if (folders.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    addFolders(folders);
}

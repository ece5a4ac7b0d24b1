/*
 * Presents the root entries and their folder contents as a one-column item model. Each index's
 * internal pointer points straight at an Entry, owned either by `roots_` or by a folder's children
 * vector. A folder's contents are loaded lazily through fetchMore/listChildren. A folder with few
 * items is listed on the calling thread, and a larger one on a QtConcurrent worker. Either way the
 * result is adopted into the folder on the main thread between beginInsertRows and endInsertRows.
 * `listing_` and `generation_` are shared with the worker callbacks, so the same folder is not
 * listed twice at once and a listing that finishes after setRoots is discarded.
 */
#include "ProjectTreeModel.h"

#include "platform/PlainToolTip.h"

#include <QFile>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <dirent.h>

namespace {

// Whether the folder holds at most `limit` items (hidden ones included).
// Counting names is cheap next to listing and ordering them.
bool holdsAtMost(const QString& path, int limit) {
    // If the folder cannot be opened, this answers true, so the caller lists it on the calling
    // thread.
    DIR* dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir)
        return true;
    int count = 0;
    while (const dirent* item = ::readdir(dir)) {
        // Only "." and ".." are skipped; other dot names such as ".git" count toward the limit.
        if (item->d_name[0] == '.' &&
            (item->d_name[1] == 0 || (item->d_name[1] == '.' && item->d_name[2] == 0)))
            continue;
        // Reading stops early: with limit 2000, the 2001st item makes count 2001, the loop breaks
        // and the result is false.
        if (++count > limit)
            break;
    }
    ::closedir(dir);
    // A folder with exactly `limit` items still counts as small.
    return count <= limit;
}

} // namespace

ProjectTreeModel::ProjectTreeModel(QObject* parent)
    : QAbstractItemModel(parent) {
}

ProjectTreeModel::~ProjectTreeModel() = default;

void ProjectTreeModel::setRoots(std::vector<std::unique_ptr<Entry>> roots) {
    // Old entries are destroyed by the move assignment. Clearing `listing_` and bumping
    // `generation_` makes a worker still running for the old tree find a stale generation when it
    // finishes, so it never touches a freed folder.
    beginResetModel();
    roots_ = std::move(roots);
    listing_.clear();
    ++generation_;
    endResetModel();
}

Entry* ProjectTreeModel::entry(const QModelIndex& index) const {
    // Indexes of other models are rejected, so their internal pointer is never read as an Entry.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<Entry*>(index.internalPointer());
}

QModelIndex ProjectTreeModel::indexOf(const Entry* entry) const {
    if (!entry)
        return {};
    // A root has no parent entry to ask for its row, so it is found by a linear search of
    // `roots_`. An entry that is no longer a root gives an invalid index.
    if (entry->isRoot()) {
        for (std::size_t i = 0; i < roots_.size(); ++i)
            if (roots_[i].get() == entry)
                return createIndex(int(i), 0, const_cast<Entry*>(entry));
        return {};
    }
    return createIndex(entry->row(), 0, const_cast<Entry*>(entry));
}

QModelIndex ProjectTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column != 0)
        return {};
    if (!parent.isValid()) {
        if (std::size_t(row) >= roots_.size())
            return {};
        return createIndex(row, 0, roots_[std::size_t(row)].get());
    }
    Entry* folder = entry(parent);
    if (!folder || !folder->isFolder())
        return {};
    std::vector<Entry>& children = folder->children();
    if (std::size_t(row) >= children.size())
        return {};
    // The internal pointer is the address of the element inside the folder's children vector.
    return createIndex(row, 0, &children[std::size_t(row)]);
}

QModelIndex ProjectTreeModel::parent(const QModelIndex& index) const {
    const Entry* child = entry(index);
    if (!child || child->isRoot())
        return {};
    // Builds the parent's index with indexOf, which also covers the case where the parent is a
    // root.
    return indexOf(child->parent());
}

int ProjectTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return int(roots_.size());
    const Entry* folder = entry(parent);
    if (!folder || !folder->isFolder())
        return 0;
    // Counts only children already listed; a folder not yet listed has 0 rows until fetchMore
    // fills it.
    return int(folder->children().size());
}

bool ProjectTreeModel::canFetchMore(const QModelIndex& parent) const {
    const Entry* folder = entry(parent);
    // False while a worker is listing the folder, so views do not call fetchMore for it again.
    return folder && folder->isFolder() && !folder->childrenLoaded() && !listing_.contains(folder);
}

void ProjectTreeModel::fetchMore(const QModelIndex& parent) {
    // The result is ignored here; the worker path reports through childrenListed instead.
    listChildren(parent);
}

bool ProjectTreeModel::listChildren(const QModelIndex& index) {
    Entry* folder = entry(index);
    if (!folder || !folder->isFolder())
        return false;
    if (folder->childrenLoaded())
        return true;
    if (listing_.contains(folder))
        return false;
    const QUrl url = folder->url();
    // The worker lambda captures only a copy of the URL, not `folder`. It builds a separate root
    // entry and loads its children there, so the worker never touches entries the model owns.
    auto list = [url] {
        std::shared_ptr<Entry> listed(Entry::makeRoot(url));
        listed->loadChildren();
        return listed;
    };
    // Runs on the main thread. The folder's index is computed again at adoption time. Rows are
    // announced only when there are some, because an empty listing would give a last row below the
    // first, for example count 3 inserts rows 0 to 2.
    auto adopt = [this, folder](const std::shared_ptr<Entry>& listed) {
        const QModelIndex parent = indexOf(folder);
        const int count = int(listed->children().size());
        if (count > 0)
            beginInsertRows(parent, 0, count - 1);
        folder->adoptListing(std::move(*listed));
        if (count > 0)
            endInsertRows();
        return parent;
    };
    if (holdsAtMost(folder->path(), SynchronousListingLimit)) {
        adopt(list());
        return true;
    }
    // Marked before the worker starts, so canFetchMore and a second listChildren refuse this
    // folder until it finishes.
    listing_.insert(folder);
    auto* watcher = new QFutureWatcher<std::shared_ptr<Entry>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, folder, adopt, generation = generation_] {
                // deleteLater is used because the watcher is still inside its own finished
                // emission here.
                watcher->deleteLater();
                // The tree it was listed for may be gone, and `folder` with it.
                if (generation != generation_ || !listing_.remove(folder))
                    return;
                Q_EMIT childrenListed(adopt(watcher->result()));
            });
    // The connection is made before setFuture, so the finished signal cannot be missed.
    watcher->setFuture(QtConcurrent::run(list));
    return false;
}

int ProjectTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

// True for every folder, listed or not and even if empty, so views offer an expander before any
// listing.
bool ProjectTreeModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid())
        return !roots_.empty();
    const Entry* folder = entry(parent);
    return folder && folder->isFolder();
}

QVariant ProjectTreeModel::data(const QModelIndex& index, int role) const {
    const Entry* item = entry(index);
    if (!item)
        return {};
    // Only the name and tooltip roles carry data; every other role gets an empty QVariant.
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return item->name();
    case Qt::ToolTipRole:
        return plainToolTip(item->path());
    default:
        return {};
    }
}

Qt::ItemFlags ProjectTreeModel::flags(const QModelIndex& index) const {
    const Entry* item = entry(index);
    if (!item)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Roots stay where they are; folders take drops.
    if (!item->isRoot())
        flags |= Qt::ItemIsDragEnabled;
    if (item->isFolder())
        flags |= Qt::ItemIsDropEnabled;
    // Lets views skip asking a plain file for children.
    if (!item->isFolder())
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}

#include "ProjectTreeModel.h"

ProjectTreeModel::ProjectTreeModel(QObject* parent)
    : QAbstractItemModel(parent) {
}

ProjectTreeModel::~ProjectTreeModel() = default;

void ProjectTreeModel::setRoots(std::vector<std::unique_ptr<Entry>> roots) {
    beginResetModel();
    roots_ = std::move(roots);
    endResetModel();
}

Entry* ProjectTreeModel::entry(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<Entry*>(index.internalPointer());
}

QModelIndex ProjectTreeModel::indexOf(const Entry* entry) const {
    if (!entry)
        return {};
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
    std::vector<Entry>& children = folder->loadChildren();
    if (std::size_t(row) >= children.size())
        return {};
    return createIndex(row, 0, &children[std::size_t(row)]);
}

QModelIndex ProjectTreeModel::parent(const QModelIndex& index) const {
    const Entry* child = entry(index);
    if (!child || child->isRoot())
        return {};
    return indexOf(child->parent());
}

int ProjectTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return int(roots_.size());
    Entry* folder = entry(parent);
    if (!folder || !folder->isFolder())
        return 0;
    return int(folder->loadChildren().size());
}

int ProjectTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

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
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return item->name();
    case Qt::ToolTipRole:
        return item->path();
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
    if (!item->isFolder())
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}

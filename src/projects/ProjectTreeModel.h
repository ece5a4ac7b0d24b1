#pragma once

#include "Entry.h"

#include <QAbstractItemModel>
#include <QSet>

#include <memory>
#include <vector>

// The outline's rows: the root entries at the top level and, below each
// folder, its children once the folder is listed (when it is first expanded).
// A small folder is listed at once; a big one on a worker thread, so that the
// window never waits for it: its children appear when the listing is done.
// One column. Indexes point at the entries, which stay valid until the roots
// are replaced.
class ProjectTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit ProjectTreeModel(QObject* parent = nullptr);
    ~ProjectTreeModel() override;

    // Throws the whole tree away and shows `roots` instead.
    void setRoots(std::vector<std::unique_ptr<Entry>> roots);
    const std::vector<std::unique_ptr<Entry>>& roots() const { return roots_; }

    // The entry of `index`, or null for the top level.
    Entry* entry(const QModelIndex& index) const;
    QModelIndex indexOf(const Entry* entry) const;

    // Folders with more items than this are listed on a worker thread.
    static constexpr int SynchronousListingLimit = 2000;
    // Lists the folder of `index` unless it is listed or being listed. True
    // when its children are there now.
    bool listChildren(const QModelIndex& index);
    // Whether some folder is being listed on a worker thread.
    bool isListing() const { return !listing_.isEmpty(); }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // True exactly for folders, without listing them.
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

Q_SIGNALS:
    // A folder listed on a worker thread has its children now.
    void childrenListed(const QModelIndex& folder);

private:
    std::vector<std::unique_ptr<Entry>> roots_;
    // Folders being listed on worker threads, of the tree of `generation_`;
    // listings of an earlier tree are dropped when they arrive.
    QSet<const Entry*> listing_;
    quint64 generation_ = 0;
};

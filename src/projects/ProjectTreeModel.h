#pragma once

#include "Entry.h"

#include <QAbstractItemModel>

#include <memory>
#include <vector>

// The outline's rows: the root entries at the top level and, below each
// folder, its children, listed when the outline first asks for them (when
// the folder is expanded). One column. Indexes point at the entries, which
// stay valid until the roots are replaced.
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

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // True exactly for folders, without listing them.
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<std::unique_ptr<Entry>> roots_;
};

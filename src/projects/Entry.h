#pragma once

#include <QString>
#include <QUrl>

#include <memory>
#include <vector>

// One node of a project tree: a root folder or an item listed below one. A
// root is made with makeRoot and owned by whoever shows it; every entry owns
// its children, which are listed once, on the first loadChildren, and then
// kept as listed (a tree is rebuilt, never refreshed in place). A child's
// parent always outlives it.
//
// Children are stored by value: an entry's address stays the same as long as
// its parent's listing lives, so views may keep raw pointers to entries (as
// item-model internal pointers) until they throw the tree away.
class Entry {
public:
    // A root: a folder with no parent, listed lazily like any other folder.
    static std::unique_ptr<Entry> makeRoot(const QUrl& url);

    Entry(Entry&& other) noexcept;
    Entry& operator=(Entry&& other) noexcept;
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    ~Entry();

    // The item as a local file URL, and its absolute path (built from the parents' names).
    QUrl url() const;
    QString path() const;
    // The last path component (a root's folder name).
    QString name() const;

    // True for every root and for listed items that are directories.
    bool isFolder() const { return isFolder_; }
    // A root has no parent.
    bool isRoot() const { return parent_ == nullptr; }
    Entry* parent() const { return parent_; }
    // The position among the parent's children (0 for a root).
    int row() const;

    // Whether loadChildren has listed the folder.
    bool childrenLoaded() const { return loaded_; }
    // The listed children (empty until loadChildren ran).
    const std::vector<Entry>& children() const { return children_; }
    std::vector<Entry>& children() { return children_; }

    // The cached children; lists the folder on the first call. The listing
    // leaves out hidden names (beginning with a dot) and symbolic links, puts
    // folders first and orders each group by naturalCompare of the names
    // (a2 before a10), keeping the listing order of names that compare equal.
    // A folder that cannot be listed has no children; nothing is reported.
    std::vector<Entry>& loadChildren();
    // Takes over the listing of `listed`, an entry of the same folder that was
    // listed elsewhere (a root made for it on a worker thread, so a huge folder
    // is listed without holding up the window).
    void adoptListing(Entry&& listed);

    // Folders before files, then naturalCompare of the names.
    static bool entryOrder(const Entry& a, const Entry& b);

private:
    Entry(QString name, bool isFolder, Entry* parent);
    void adoptChildren();

    // A root keeps its whole path here, any other entry its file name.
    QString name_;
    Entry* parent_ = nullptr;
    std::vector<Entry> children_;
    bool isFolder_ = false;
    bool loaded_ = false;
};

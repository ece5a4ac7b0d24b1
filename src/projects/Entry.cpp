/*
 * Builds a project tree lazily from the file system. Each Entry keeps its name and parent and
 * lists its folder once with opendir and readdir, storing the children by value in a vector.
 * Because a move carries the vector's buffer, moves and adoptListing only have to repoint the
 * children's parent pointers.
 */
#include "projects/Entry.h"

#include "platform/NaturalCompare.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

Entry::Entry(QString name, bool isFolder, Entry* parent)
    : name_(std::move(name))
    , parent_(parent)
    , isFolder_(isFolder) {
}

Entry::Entry(Entry&& other) noexcept
    : name_(std::move(other.name_))
    , parent_(other.parent_)
    , children_(std::move(other.children_))
    , isFolder_(other.isFolder_)
    , loaded_(other.loaded_) {
    adoptChildren();
}

Entry& Entry::operator=(Entry&& other) noexcept {
    name_ = std::move(other.name_);
    parent_ = other.parent_;
    children_ = std::move(other.children_);
    isFolder_ = other.isFolder_;
    loaded_ = other.loaded_;
    adoptChildren();
    return *this;
}

Entry::~Entry() = default;

// Moving an entry moves its children's vector buffer, not the children, so
// only their back pointers need to follow.
void Entry::adoptChildren() {
    for (Entry& child : children_)
        child.parent_ = this;
}

void Entry::adoptListing(Entry&& listed) {
    children_ = std::move(listed.children_);
    loaded_ = listed.loaded_;
    adoptChildren();
}

std::unique_ptr<Entry> Entry::makeRoot(const QUrl& url) {
    const QString path = QDir::cleanPath(QFileInfo(url.toLocalFile()).absoluteFilePath());
    return std::unique_ptr<Entry>(new Entry(path, true, nullptr));
}

QString Entry::path() const {
    if (!parent_)
        return name_;
    const QString folder = parent_->path();
    // Example: root "/home/u/p", child "src" and grandchild "main.c" give "/home/u/p/src/main.c".
    // A root of "/" gets no doubled slash.
    return folder.endsWith(u'/') ? QString(folder + name_) : QString(folder + u'/' + name_);
}

QUrl Entry::url() const {
    return QUrl::fromLocalFile(path());
}

QString Entry::name() const {
    if (parent_)
        return name_;
    const QString fileName = QFileInfo(name_).fileName();
    // A root of "/" has an empty file name, so its whole path is returned.
    return fileName.isEmpty() ? name_ : fileName;
}

int Entry::row() const {
    if (!parent_)
        return 0;
    // The pointer difference within the parent's contiguous children vector.
    return int(this - parent_->children_.data());
}

bool Entry::entryOrder(const Entry& a, const Entry& b) {
    if (a.isFolder_ != b.isFolder_)
        return a.isFolder_;
    return naturalCompare(a.name_, b.name_) < 0;
}

std::vector<Entry>& Entry::loadChildren() {
    if (loaded_)
        return children_;
    // loaded_ is set before listing, so a folder that fails to open is not tried again.
    loaded_ = true;
    const QByteArray folder = QFile::encodeName(path());
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return children_;
    const int folderFd = ::dirfd(dir);
    std::vector<Entry> listed;
    while (const dirent* item = ::readdir(dir)) {
        // Hidden names, and with them "." and "..".
        if (item->d_name[0] == '.')
            continue;
        bool isDirectory = item->d_type == DT_DIR;
        if (item->d_type == DT_LNK)
            continue;
        // Some file systems report DT_UNKNOWN. fstatat on the folder's descriptor, without
        // following links, then gives the real type.
        if (item->d_type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(folderFd, item->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISLNK(st.st_mode))
                continue;
            isDirectory = S_ISDIR(st.st_mode);
        }
        // Each child gets this entry as its parent from the start. Moving the vector into
        // children_ keeps its buffer, so those pointers stay right.
        listed.push_back(Entry(QFile::decodeName(item->d_name), isDirectory, this));
    }
    ::closedir(dir);
    // stable_sort keeps readdir order among names that naturalCompare finds equal.
    std::stable_sort(listed.begin(), listed.end(), entryOrder);
    listed.shrink_to_fit();
    children_ = std::move(listed);
    return children_;
}

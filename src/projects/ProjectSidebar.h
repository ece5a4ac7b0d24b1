#pragma once

#include "themes/EditorPalette.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class Entry;
class Error;
class ProjectOutlineView;
class ProjectTreeModel;
class ProjectWorkspace;
class QLabel;
class QMenu;
class QMimeData;
class QTimer;
class QToolButton;

// The view at the left of every editor window: a header with the title
// "Projects" and the New Folder, New File and Refresh buttons, the tree of the
// shared workspace's project folders, and an "Add Folder…" button below it.
// It rebuilds the tree whenever the workspace changes, keeping expanded
// folders, the selection and the scroll position; offers context menus; moves
// items dragged onto folders; adds folders dropped from a file manager; and
// runs the commands of its buttons and menus. Errors are shown as alerts on
// its window.
//
// It sees what other programs do in the folders it shows: it watches its
// roots and its expanded folders (no others: a folder's watch goes when it is
// collapsed), gathers the changes of a burst, and after a pause looks at the
// changed folders again; when what they hold differs from their rows, it
// rebuilds the tree once. A sidebar that is not shown does this when it is
// shown again.
class ProjectSidebar : public QWidget {
    Q_OBJECT
public:
    // The expanded folders a new sidebar starts with (sorted paths).
    static inline const QString ExpandedFoldersKey = QStringLiteral("ExpandedProjectFolders");
    // Posted on the notifier when a folder is expanded or collapsed in the
    // key window: the session is worth saving.
    static inline const QString SessionShouldSaveNotification =
        QStringLiteral("QuorvelSessionShouldSave");

    explicit ProjectSidebar(QWidget* parent = nullptr);
    ~ProjectSidebar() override;

    ProjectWorkspace& workspace() const { return workspace_; }
    QLabel* title() const { return title_; }
    // The palette the rows are painted in.
    const EditorPalette& editorPalette() const;
    ProjectOutlineView* outline() const { return outline_; }
    const std::vector<std::unique_ptr<Entry>>& roots() const;
    // The header's New Folder, New File and Refresh buttons, and the footer's Add Folder….
    QList<QToolButton*> headerButtons() const { return headerButtons_; }
    QToolButton* footerButton() const { return footerButton_; }

    // Rebuilds the tree from the workspace's roots: folders are listed again
    // as they expand; expanded folders and the selection are kept, and roots
    // that were not shown before open expanded.
    void reload();
    // Expands the folders down to `url`'s item and selects it; selects
    // nothing when the item is outside every root or not found.
    void reveal(const QUrl& url);
    // The standardized URLs of the expanded folders that have rows.
    QSet<QUrl> expandedFolderURLs() const;
    // Expands, from the top down, every folder whose URL is in `urls`.
    void restoreExpanded(const QSet<QUrl>& urls);
    // The folders watched for changes by other programs: the roots and the
    // expanded folders that have rows, sorted.
    QStringList watchedFolderPaths() const;
    // How long the tree waits after a change by another program for more
    // (milliseconds), and at most after the first change of a burst.
    static constexpr int ChangePause = 150;
    static constexpr int LongestChangeWait = 1000;

    // The expanded folders' paths, sorted, as kept in ExpandedFoldersKey.
    QStringList expandedFolderPaths() const;
    void setExpandedFolderPaths(const QStringList& paths);
    void applyPalette(const EditorPalette& palette);

    // Rows.
    Entry* entryAtRow(int row) const;
    int rowForEntry(const Entry* entry) const;
    Entry* selectedEntry() const;
    // The entry of a listed item with this URL, or null.
    Entry* entryForURL(const QUrl& url) const;

    // The context menu for `row` (−1 for empty space); the caller owns it.
    QMenu* contextMenu(int row);

    // Drag and drop inside the outline. A drag of a non-root entry carries
    // its path under ProjectOutlineView::ItemType.
    QMimeData* pasteboardWriterForItem(const Entry* entry);
    // The folder a drag from `source` onto `proposed` (null: the top level)
    // moves the dragged item into, or null when the drop is refused.
    Entry* dropTarget(const QObject* source, const Entry* proposed) const;
    // Qt::MoveAction with a target, Qt::IgnoreAction without.
    Qt::DropAction validateDrop(const QObject* source, const Entry* proposed) const;
    bool acceptDrop(const QObject* source, const Entry* proposed);
    // Folders dropped from outside become project folders.
    void addFolders(const QList<QUrl>& urls);

    // Commands of the buttons and menus.
    void refresh();
    void addFolder();
    void newFolder();
    void newFile();
    void showDefaultFolder();
    void createContextFolder(const Entry* entry);
    void createContextFile(const Entry* entry);
    void closeContextFolder(const Entry* entry);
    void openContextItem(const Entry* entry);
    void revealContextItem(const Entry* entry);
    void renameContextItem(const Entry* entry);
    void trashContextItem(const Entry* entry);
    // A click: opens the clicked row's file; a folder does nothing.
    void openSelection();
    // Opens the file as a tab of this sidebar's window and selects it there.
    void openFile(const QUrl& url);

    // The document window (page) the sidebar belongs to, or null.
    QWidget* hostWindow() const;

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The colours of the sidebar itself (background, title, buttons) from the
    // rows' palette.
    void applyOwnColors();
    // What commands that wait for a dialog keep of an entry: the tree may be
    // rebuilt before the dialog ends.
    struct Item {
        QUrl url;
        QString name;
        bool isFolder = false;
        std::optional<QUrl> parentURL;
    };
    static Item itemOf(const Entry& entry);

    QToolButton* makeButton(const QString& symbol, const QString& tip,
                            void (ProjectSidebar::*action)());
    void expansionChanged();
    // A big folder's listing arrived: expansions and a reveal that waited
    // for it go on.
    void childrenListed();
    // Watches the roots and the expanded folders with rows; a folder shown
    // again with the listing it kept while hidden is looked at again.
    void updateWatchedFolders();
    // Another program changed `folder`: looked at after a pause.
    void folderChanged(const QString& folder);
    // Rebuilds the tree when a changed folder shown expanded holds other
    // items than its rows.
    void applyOutsideChanges();
    // Whether the folder holds other items than `folder`'s rows show.
    static bool listingDiffers(const Entry& folder);
    void presentError(const Error& error);
    void runNewItemDialog(const Entry* entry, bool isFolder);
    void renameItem(const Item& item, const QString& name);
    // The folders below a drop that come from outside.
    static QList<QUrl> droppedFolders(const QMimeData* data);

    ProjectWorkspace& workspace_;
    QLabel* title_ = nullptr;
    ProjectOutlineView* outline_ = nullptr;
    ProjectTreeModel* model_ = nullptr;
    std::optional<Item> draggedEntry_;
    // What waits for folders that are being listed.
    QSet<QUrl> pendingExpanded_;
    std::optional<QUrl> pendingReveal_;
    // Watching: the folders watched, the expanded ones with rows, the ones
    // changed since they were last looked at, and the ones whose listings are
    // kept while they are hidden (a collapsed folder), not looked at since.
    QSet<QString> watchedFolders_;
    QSet<QString> shownFolders_;
    QSet<QString> changedFolders_;
    QSet<QString> hiddenListings_;
    QTimer* changeTimer_ = nullptr;
    QElapsedTimer firstChange_;
    // Nonzero while several folders are expanded at once (the watches are
    // updated after them); `reloading_` while the tree is rebuilt.
    int expanding_ = 0;
    bool reloading_ = false;
    QList<QToolButton*> headerButtons_;
    QToolButton* footerButton_ = nullptr;
};

/*
 * Checks ProjectWorkspace's file operations on a real folder tree with real open documents. It
 * covers createItem, moveItem and trashItem, their ProjectFileError results, and how roots, stored
 * bookmarks and open documents follow a move or trash. Each test gets a fresh workspace built on
 * the standard defaults, with the app's data folder removed first, and counts the workspace's
 * change notifications in changes. A successful operation is expected to notify once, and a
 * failure leaves files, roots, bookmarks, document URLs and the count as they were.
 */
#include "ProjectTestSupport.h"

#include "platform/AsOrdinaryUser.h"
#include "platform/DocumentControllerFixture.h"
#include "platform/OtherVolume.h"

#include "documents/QuorvelDocument.h"
#include "documents/QuorvelDocumentController.h"
#include "platform/Trash.h"
#include "projects/ProjectError.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

class ProjectFileOperationsTest : public DocumentControllerFixture<QuorvelDocumentController> {
protected:
    void SetUp() override {
        DocumentControllerFixture::SetUp();
        // Removing the app's data folder makes the default project folder absent at the start,
        // which the first-item test relies on.
        QDir(qEnvironmentVariable("XDG_DATA_HOME") + u"/Quorvel+").removeRecursively();
        // The shared workspace is reset before and after each test, so no state from another test
        // reaches this one.
        ProjectWorkspace::resetShared();
        workspace = std::make_unique<ProjectWorkspace>(Defaults::standard());
        // observer only scopes the callback; changes counts each change the workspace reports.
        workspace->observeChanges(&observer, [this] { ++changes; });
    }
    void TearDown() override {
        // The workspace is destroyed before the shared state and the home trash are cleared.
        workspace.reset();
        ProjectWorkspace::resetShared();
        QDir(Trash::homeTrashFolder()).removeRecursively();
        DocumentControllerFixture::TearDown();
    }

    static QString folder(const QString& relative) {
        const QString path = testHome() + u'/' + relative;
        QDir().mkpath(path);
        return path;
    }
    // Opens the file through the fixture's controller in automatic mode; the result may be null,
    // which tests check.
    Document* open(const QString& path) {
        return controller->openDocumentWithMode(url(path), DocumentOpeningMode::automatic());
    }
    // Reads the bookmarks as stored in the defaults, so tests see what was saved and not only what
    // the workspace holds in memory.
    static QList<QByteArray> storedBookmarks() {
        QList<QByteArray> out;
        for (const QVariant& v : Defaults::standard().arrayForKey(ProjectWorkspace::BookmarksKey))
            out.append(v.toByteArray());
        return out;
    }
    // In the tests below, the default project folder comes first, followed by the added roots in
    // their order.
    QStringList rootPaths() const {
        QStringList paths;
        for (const QUrl& root : workspace->roots())
            paths.append(root.toLocalFile());
        return paths;
    }
    static QString defaultFolderPath() {
        return qEnvironmentVariable("XDG_DATA_HOME") + u"/Quorvel+/Projects";
    }

    // Context object for observeChanges; declared before workspace, so it is destroyed after it.
    QObject observer;
    std::unique_ptr<ProjectWorkspace> workspace;
    int changes = 0;
};

TEST_F(ProjectFileOperationsTest, ItemNamesFollowTheRule) {
    struct Case {
        const char* name;
        bool valid;
    };
    // Names that are empty, are dot or dot-dot, start with a dot, or hold a slash or colon are
    // refused; a trailing dot and non-ASCII letters are allowed.
    const Case cases[] = {
        {"", false},         {".", false},       {"..", false},    {".hidden", false},
        {"a/b", false},      {"/", false},       {"a:b", false},   {":", false},
        {"notes.txt", true}, {"my notes", true}, {"v1.2.3", true}, {"Makefile", true},
        {"trailing.", true}, {"ü ñ 日本", true},
    };
    for (const Case& c : cases) {
        Error error;
        EXPECT_EQ(ProjectWorkspace::validateItemName(QString::fromUtf8(c.name), &error), c.valid)
            << c.name;
        if (!c.valid) {
            // All refusals share one message, in ProjectError::Domain.
            EXPECT_EQ(error.localizedDescription(),
                      u"Enter a visible name with no slashes or colons.");
            EXPECT_EQ(error.domain(), ProjectError::Domain);
        }
    }
    // A rejected name creates nothing.
    Error error;
    // A name with a path separator is refused before anything touches disk, so nothing appears
    // beside p.
    EXPECT_TRUE(
        workspace->createItem(u"../escape"_qs, false, url(folder(u"p"_qs)), &error).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(testHome() + u"/escape"));
}

TEST_F(ProjectFileOperationsTest, CreatingTwiceFailsWithTheFileSystemsError) {
    const QString parent = folder(u"p"_qs);
    // createItem returns the new item's URL, or an empty URL on failure.
    const QUrl file = workspace->createItem(u"README"_qs, false, url(parent));
    EXPECT_EQ(file, url(parent + u"/README"));
    EXPECT_TRUE(QFileInfo(parent + u"/README").isFile());
    EXPECT_EQ(QFileInfo(parent + u"/README").size(), 0);
    const QUrl sub = workspace->createItem(u"src"_qs, true, url(parent));
    EXPECT_TRUE(QFileInfo(sub.toLocalFile()).isDir());
    // One change notification per successful creation.
    EXPECT_EQ(changes, 2);

    QFile existing(parent + u"/README");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep");
    existing.close();
    // Each of the four file and folder pairings collides with an existing item of either kind and
    // gets WriteFileExists.
    for (const auto& [name, isFolder] :
         {std::pair{u"README"_qs, false}, std::pair{u"README"_qs, true}, std::pair{u"src"_qs, true},
          std::pair{u"src"_qs, false}}) {
        Error error;
        EXPECT_TRUE(workspace->createItem(name, isFolder, url(parent), &error).isEmpty());
        EXPECT_EQ(error.domain(), Error::CocoaDomain);
        EXPECT_EQ(error.code(), ProjectFileError::WriteFileExists);
        EXPECT_TRUE(error.localizedDescription().contains(u"\u201C" + name + u"\u201D"))
            << error.localizedDescription().toStdString();
        EXPECT_TRUE(error.localizedDescription().contains(u"already exists"));
    }
    // A failed creation must not truncate the existing file.
    EXPECT_EQ(DocumentControllerFixture::contentsOf(parent + u"/README"), "keep");
    EXPECT_EQ(changes, 2);
}

TEST_F(ProjectFileOperationsTest, FirstItemInTheDefaultFolderCreatesTheFolder) {
    ASSERT_FALSE(QFileInfo::exists(defaultFolderPath()));
    // Creating in the default root makes the missing default folder first.
    const QUrl made = workspace->createItem(u"hello.py"_qs, false, *workspace->defaultRoot());
    EXPECT_EQ(made, url(defaultFolderPath() + u"/hello.py"));
    EXPECT_TRUE(QFileInfo(made.toLocalFile()).isFile());
    // Elsewhere a missing parent is an error, not a reason to make folders.
    Error error;
    EXPECT_TRUE(
        workspace->createItem(u"x"_qs, false, url(testHome() + u"/missing"), &error).isEmpty());
    // A missing parent gives NoSuchFile, and no folder is made for it.
    EXPECT_EQ(error.code(), ProjectFileError::NoSuchFile);
    EXPECT_FALSE(QFileInfo::exists(testHome() + u"/missing"));
}

TEST_F(ProjectFileOperationsTest, CreatingWithoutPermissionNamesTheCause) {
    // Mode 0555 makes the folder read-only for anyone without privileges; the test home is opened
    // to 0755 so it can be reached.
    const QString parent = folder(u"readonly"_qs);
    ::chmod(QFile::encodeName(testHome()).constData(), 0755);
    ::chmod(QFile::encodeName(parent).constData(), 0555);
    Error error;
    QUrl made;
    {
        AsOrdinaryUser ordinary;
        // Without dropped privileges the write would succeed, so the test is skipped;
        // AsOrdinaryUser ends with the block.
        if (::geteuid() == 0)
            GTEST_SKIP() << "permissions do not apply to this user";
        made = workspace->createItem(u"new.txt"_qs, false, url(parent), &error);
    }
    EXPECT_TRUE(made.isEmpty());
    EXPECT_EQ(error.code(), ProjectFileError::WriteNoPermission);
    EXPECT_TRUE(error.localizedDescription().contains(u"permission"));
}

TEST_F(ProjectFileOperationsTest, RenamingARootKeepsItsPlaceAndCarriesItsDocuments) {
    const QString a = folder(u"A"_qs);
    const QString b = folder(u"B"_qs);
    const QString file = writeFile(u"A/src/main.c"_qs, "int main;");
    ASSERT_TRUE(workspace->addRoot(url(a)));
    ASSERT_TRUE(workspace->addRoot(url(b)));
    Document* document = open(file);
    ASSERT_TRUE(document);
    Document* outside = open(writeFile(u"B/other.c"_qs, "x"));
    // Counting starts here so that only the rename's notifications are seen.
    changes = 0;

    const QString renamed = testHome() + u"/A renamed";
    Error error;
    ASSERT_TRUE(workspace->moveItem(url(a), url(renamed), &error))
        << error.localizedDescription().toStdString();
    // The renamed root keeps its place between the default folder and B instead of moving to the
    // end.
    EXPECT_EQ(rootPaths(), (QStringList{defaultFolderPath(), renamed, b}));
    EXPECT_EQ(document->fileURL(), url(renamed + u"/src/main.c"));
    // A document outside the moved folder keeps its URL.
    EXPECT_EQ(outside->fileURL(), url(b + u"/other.c"));
    EXPECT_FALSE(workspace->bookmarks().contains(url(a)));
    // The bookmark under the old URL is replaced by bookmark data made for the new path.
    EXPECT_EQ(workspace->bookmarks().value(url(renamed)), Bookmark::dataForPath(renamed));
    EXPECT_EQ(storedBookmarks(),
              (QList<QByteArray>{Bookmark::dataForPath(renamed), Bookmark::dataForPath(b)}));
    // The whole rename reports one change.
    EXPECT_EQ(changes, 1);
    // The document saves into its new place.
    Error saveError;
    // Saving to the updated URL writes into the renamed folder.
    EXPECT_TRUE(document->saveToURL(document->fileURL(), document->fileType(), SaveOperation::Save,
                                    &saveError));
    EXPECT_EQ(DocumentControllerFixture::contentsOf(renamed + u"/src/main.c"), "int main;");
}

TEST_F(ProjectFileOperationsTest, MovingAFolderCarriesTheRootsAndDocumentsInsideIt) {
    const QString outer = folder(u"outer"_qs);
    const QString nested = folder(u"outer/libs/nested"_qs);
    const QString target = folder(u"target"_qs);
    ASSERT_TRUE(workspace->addRoot(url(nested)));
    ASSERT_TRUE(workspace->addRoot(url(target)));
    Document* document = open(writeFile(u"outer/libs/nested/lib.rs"_qs, "fn x() {}"));
    ASSERT_TRUE(document);

    const QString moved = target + u"/outer";
    ASSERT_TRUE(workspace->moveItem(url(outer), url(moved)));
    // A root inside the moved folder gets its new path and keeps its place before target.
    EXPECT_EQ(rootPaths(), (QStringList{defaultFolderPath(), moved + u"/libs/nested", target}));
    EXPECT_EQ(document->fileURL(), url(moved + u"/libs/nested/lib.rs"));
    EXPECT_EQ(storedBookmarks(), (QList<QByteArray>{Bookmark::dataForPath(moved + u"/libs/nested"),
                                                    Bookmark::dataForPath(target)}));
}

TEST_F(ProjectFileOperationsTest, MovingToAnotherVolumeCarriesDocumentsAndRoots) {
    OtherVolume volume;
    if (!volume.usable())
        GTEST_SKIP() << "no second file system at /dev/shm";
    const QString a = folder(u"A"_qs);
    // The document is opened before its folder becomes a root, and the move still carries it.
    Document* document = open(writeFile(u"A/notes.md"_qs, "# notes"));
    ASSERT_TRUE(workspace->addRoot(url(a)));
    const QString moved = volume.path() + u"/A";
    Error error;
    ASSERT_TRUE(workspace->moveItem(url(a), url(moved), &error))
        << error.localizedDescription().toStdString();
    // A move to another file system must still end with the source gone, as a rename would.
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_EQ(document->fileURL(), url(moved + u"/notes.md"));
    EXPECT_EQ(rootPaths(), (QStringList{defaultFolderPath(), moved}));
    EXPECT_EQ(storedBookmarks(), QList<QByteArray>{Bookmark::dataForPath(moved)});
    EXPECT_EQ(DocumentControllerFixture::contentsOf(moved + u"/notes.md"), "# notes");
}

TEST_F(ProjectFileOperationsTest, FailedMoveChangesNothing) {
    const QString a = folder(u"A"_qs);
    writeFile(u"A/one.txt"_qs, "one");
    writeFile(u"A/two.txt"_qs, "two");
    folder(u"A/full/x"_qs);
    ASSERT_TRUE(workspace->addRoot(url(a)));
    Document* document = open(a + u"/one.txt");
    const QList<QUrl> roots = workspace->roots();
    const QList<QByteArray> stored = storedBookmarks();
    // The snapshots above are compared at the end to show that nothing changed.
    changes = 0;

    struct Case {
        QString from;
        QString to;
        int code;
    };
    // A move onto a folder that holds x counts as existing, and moving A into its own subfolder is
    // WriteUnknown. A missing source and a missing target parent both give NoSuchFile.
    const Case cases[] = {
        {a + u"/one.txt", a + u"/two.txt", ProjectFileError::WriteFileExists}, // onto a file
        {a + u"/one.txt", a + u"/full", ProjectFileError::WriteFileExists},    // onto a folder
        {a, a + u"/full/x/inside", ProjectFileError::WriteUnknown},            // into itself
        {a + u"/missing", a + u"/found", ProjectFileError::NoSuchFile},
        {a + u"/one.txt", a + u"/nowhere/one.txt", ProjectFileError::NoSuchFile},
    };
    for (const Case& c : cases) {
        Error error;
        EXPECT_FALSE(workspace->moveItem(url(c.from), url(c.to), &error)) << c.to.toStdString();
        EXPECT_EQ(error.code(), c.code) << error.localizedDescription().toStdString();
        // Descriptions name the source item, not the target.
        EXPECT_TRUE(error.localizedDescription().startsWith(
            u"\u201C" + QFileInfo(c.from).fileName() + u"\u201D couldn\u2019t be moved"))
            << error.localizedDescription().toStdString();
    }
    EXPECT_EQ(DocumentControllerFixture::contentsOf(a + u"/one.txt"), "one");
    EXPECT_EQ(DocumentControllerFixture::contentsOf(a + u"/two.txt"), "two");
    EXPECT_TRUE(QFileInfo(a + u"/full/x").isDir());
    EXPECT_EQ(document->fileURL(), url(a + u"/one.txt"));
    EXPECT_EQ(workspace->roots(), roots);
    EXPECT_EQ(storedBookmarks(), stored);
    // None of the five failures sent a notification.
    EXPECT_EQ(changes, 0);
}

TEST_F(ProjectFileOperationsTest, TrashIsRefusedWhileADocumentInsideIsEdited) {
    const QString a = folder(u"A"_qs);
    const QString file = writeFile(u"A/notes.txt"_qs, "notes");
    ASSERT_TRUE(workspace->addRoot(url(a)));
    auto* document = static_cast<QuorvelDocument*>(open(file));
    ASSERT_TRUE(document);
    // Marks the document as edited, which blocks trashing the file and the folder that holds it.
    document->updateChangeCount(Document::ChangeKind::Done);
    changes = 0;

    // The file itself and its root are both refused with the same message.
    for (const QString& item : {file, a}) {
        Error error;
        EXPECT_FALSE(workspace->trashItem(url(item), &error));
        EXPECT_EQ(error.localizedDescription(),
                  u"Save or close the documents with unsaved changes in this item before moving "
                  u"it to the Trash.");
        EXPECT_TRUE(QFileInfo::exists(item));
    }
    // The refusal leaves the edited document open.
    EXPECT_EQ(controller->documents(), QList<Document*>{document});
    EXPECT_EQ(changes, 0);

    Error saveError;
    ASSERT_TRUE(document->saveToURL(document->fileURL(), document->fileType(), SaveOperation::Save,
                                    &saveError));
    // QPointer shows the document object is deleted, not just removed from the controller's list.
    QPointer<Document> watched = document;
    Error error;
    ASSERT_TRUE(workspace->trashItem(url(a), &error)) << error.localizedDescription().toStdString();
    // settle() lets any deferred closing finish before the checks.
    settle();
    EXPECT_TRUE(controller->documents().isEmpty());
    EXPECT_FALSE(watched);
    EXPECT_FALSE(QFileInfo::exists(a));
    // Trashing a root removes it from the roots and the stored bookmarks, and reports one change.
    EXPECT_EQ(rootPaths(), QStringList{defaultFolderPath()});
    EXPECT_TRUE(storedBookmarks().isEmpty());
    EXPECT_EQ(changes, 1);
}

TEST_F(ProjectFileOperationsTest, TrashedRootCanBeRestoredFromTheTrash) {
    const QString a = folder(u"A"_qs);
    const QString b = folder(u"B"_qs);
    writeFile(u"A/keep.txt"_qs, "keep");
    ASSERT_TRUE(workspace->addRoot(url(a)));
    ASSERT_TRUE(workspace->addRoot(url(b)));
    ASSERT_TRUE(workspace->trashItem(url(a)));
    EXPECT_EQ(rootPaths(), (QStringList{defaultFolderPath(), b}));
    EXPECT_EQ(storedBookmarks(), QList<QByteArray>{Bookmark::dataForPath(b)});

    // A file manager finds it by its information file and puts it back.
    const QString info = Trash::homeTrashFolder() + u"/info/A.trashinfo";
    // The info file starts with the header and the path, percent-encoded with slashes kept, as
    // QUrl::toPercentEncoding(a, "/") gives it.
    const QByteArray contents = DocumentControllerFixture::contentsOf(info);
    EXPECT_TRUE(contents.startsWith(
        QByteArray("[Trash Info]\nPath=" + QUrl::toPercentEncoding(a, "/") + '\n')))
        << contents.toStdString();
    // Putting the item back is one rename out of the home trash's files folder.
    ASSERT_TRUE(QDir().rename(Trash::homeTrashFolder() + u"/files/A", a));
    EXPECT_EQ(DocumentControllerFixture::contentsOf(a + u"/keep.txt"), "keep");
}

TEST_F(ProjectFileOperationsTest, TrashingWhatIsGoneReportsIt) {
    Error error;
    EXPECT_FALSE(workspace->trashItem(url(testHome() + u"/gone.txt"), &error));
    // A missing item gives NoSuchFile, with the item's name quoted.
    EXPECT_EQ(error.code(), ProjectFileError::NoSuchFile);
    EXPECT_TRUE(error.localizedDescription().contains(u"\u201Cgone.txt\u201D"));

    // A URL that names no local item is never taken for the current folder.
    const QString here = QDir::currentPath();
    // Both URLs have an empty local path; each operation must refuse them rather than act on the
    // current folder.
    for (const QUrl& nothing : {QUrl(), QUrl(u"https://example.invalid/x"_qs)}) {
        EXPECT_FALSE(workspace->trashItem(nothing, &error));
        EXPECT_FALSE(workspace->moveItem(nothing, url(testHome() + u"/x"), &error));
        EXPECT_TRUE(workspace->createItem(u"x"_qs, true, nothing, &error).isEmpty());
    }
    // The current folder still exists, and no x was created.
    EXPECT_TRUE(QFileInfo(here).isDir());
    EXPECT_FALSE(QFileInfo::exists(testHome() + u"/x"));
}

TEST_F(ProjectFileOperationsTest, DocumentsInsideAndPathPrefixes) {
    const QString a = folder(u"A"_qs);
    Document* inside = open(writeFile(u"A/x/in.txt"_qs, "1"));
    Document* sibling = open(writeFile(u"AB/out.txt"_qs, "2"));
    Document* self = open(writeFile(u"A.txt"_qs, "3"));
    ASSERT_TRUE(inside && sibling && self);
    // Containment goes by path components: AB/out.txt is not inside A, though its path starts with
    // the same letter.
    EXPECT_EQ(ProjectWorkspace::documentsInside(url(a)), QList<Document*>{inside});
    // For a file URL, the document of that file itself counts as inside.
    EXPECT_EQ(ProjectWorkspace::documentsInside(url(testHome() + u"/A.txt")),
              QList<Document*>{self});
    EXPECT_TRUE(ProjectWorkspace::isPrefixPath(url(a), url(a)));
    // The trailing slash and .. are resolved first, so A/x/../y becomes A/y, which lies in A.
    EXPECT_TRUE(ProjectWorkspace::isPrefixPath(url(a + u"/"), url(a + u"/x/../y")));
    // A is not a prefix of AB, and a child is not a prefix of its parent.
    EXPECT_FALSE(ProjectWorkspace::isPrefixPath(url(a), url(testHome() + u"/AB")));
    EXPECT_FALSE(ProjectWorkspace::isPrefixPath(url(a + u"/x"), url(a)));
}

} // namespace

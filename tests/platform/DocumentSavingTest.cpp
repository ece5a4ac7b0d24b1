/*
 * Drives the document layer against real files under the fixture's test home. Each test writes
 * files with writeFile, opens them, edits the text, and then saves, reverts, opens or closes them,
 * checking the bytes on disk, the file metadata and the alerts and panels requested. Alert answers
 * and panel choices are queued with alerts->answer and the panels helpers before the call that
 * shows them. alerts->shown() and the panels' lists record requests in order, so a count taken
 * before a call gives what that call added. Write failures are forced by lowering RLIMIT_FSIZE
 * while SIGXFSZ is ignored.
 */
#include "DocumentTestSupport.h"

#include <QFileInfo>
#include <QSet>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace {

// Adds nothing to DocumentFixture; it gives the tests below their own suite name.
class DocumentSavingTest : public DocumentFixture {};

TEST_F(DocumentSavingTest, SaveReplacesTheFileAtomicallyAndKeepsItsPermissions) {
    const QString path = writeFile(QStringLiteral("notes/todo.txt"), "old contents\n");
    // The mode set here is 0640, and the save must carry it over to the file that replaces this
    // one.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadGroup);
    NoteDocument* document = open(path);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->text, QStringLiteral("old contents\n"));

    // Someone holding the old file open still reads all of it after the save:
    // the old file was replaced, never truncated or rewritten in place.
    QFile held(path);
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));

    document->edit(QStringLiteral("new contents, longer than before\n"));
    EXPECT_TRUE(document->isDocumentEdited());
    bool saved = false;
    // The callback's value is checked on the next line, so the save is expected to finish before
    // saveDocument returns; saved stays false if the callback never runs.
    document->saveDocument([&](bool ok) { saved = ok; });
    EXPECT_TRUE(saved);
    EXPECT_TRUE(alerts->shown().isEmpty());
    // A successful save clears the edited flag.
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(contentsOf(path), QByteArray("new contents, longer than before\n"));
    // held is first read here, after the save, so all 13 old bytes must still come from the inode
    // it opened; an in-place rewrite would show the new text instead.
    EXPECT_EQ(held.readAll(), QByteArray("old contents\n"));
    // QFile::permissions also reports ReadUser and WriteUser for the running user, who owns the
    // file, so the expected value is the 0640 set above plus those two flags.
    EXPECT_EQ(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadGroup | QFileDevice::ReadUser |
                                            QFileDevice::WriteUser);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("todo.txt")});
}

TEST_F(DocumentSavingTest, SavingThroughASymbolicLinkWritesTheTargetAndKeepsTheLink) {
    const QString target = writeFile(QStringLiteral("real/target.txt"), "before");
    const QString link = testHome() + QStringLiteral("/link.txt");
    // A relative link target is resolved from the link's folder, the test home, so it names the
    // file writeFile created under real/.
    ASSERT_TRUE(QFile::link(QStringLiteral("real/target.txt"), link)); // a relative link
    NoteDocument* document = open(link);
    ASSERT_TRUE(document);
    document->edit(QStringLiteral("after"));
    document->saveDocument();
    EXPECT_TRUE(alerts->shown().isEmpty());
    // The path is still a link, so the save did not put a regular file in its place.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // symLinkTarget gives the target's absolute path, which is why this compares against
    // absoluteFilePath rather than the relative text given to QFile::link.
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), QFileInfo(target).absoluteFilePath());
    EXPECT_EQ(contentsOf(target), QByteArray("after"));
    // The document keeps the link's URL, not the resolved target's.
    EXPECT_EQ(document->fileURL(), url(link));
}

TEST_F(DocumentSavingTest, AWriteThatRunsOutOfSpaceLeavesTheOldFileWhole) {
    // 4096 bytes stay well under the 64 KiB limit set below, so the old file itself is never over
    // the limit.
    const QByteArray old(4096, 'o');
    const QString path = writeFile(QStringLiteral("big.txt"), old);
    NoteDocument* document = open(path);
    ASSERT_TRUE(document);
    // Many short lines: one long line would make the text view slow.
    document->edit(QStringLiteral("a line of new text that is long enough\n").repeated(24 * 1024));

    // A file size limit makes the write fail half-way, as a full disk would.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default, a write past RLIMIT_FSIZE raises SIGXFSZ, which ends the process. With the
    // signal ignored, the write fails with EFBIG instead, and the save sees an error.
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // The new text is 39 bytes times 24 576 lines, 958 464 bytes in all, so writing it stops at 65
    // 536 bytes, part-way through.
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    bool saved_ok = true;
    document->saveDocument([&](bool ok) { saved_ok = ok; });
    // The limit and the handler are restored straight after the save and before any check, so the
    // rest of the test writes without a limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(saved_ok);
    // The old 4096 bytes are whole, and the document still counts as edited because nothing was
    // saved.
    EXPECT_EQ(contentsOf(path), old);
    EXPECT_TRUE(document->isDocumentEdited());
    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_TRUE(alerts->shown()[0].messageText.contains(QStringLiteral("enough space")))
        << alerts->shown()[0].messageText.toStdString();
    // The alert is attached to the document's own window.
    EXPECT_EQ(alerts->shown()[0].window, document->window());
    // Hidden is included so that a dot-named temporary file would also show up; only big.txt may
    // remain.
    EXPECT_EQ(QDir(testHome()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("big.txt")});
}

TEST_F(DocumentSavingTest, SavingKeepsHardLinksOwnerAndSetIdBits) {
    auto statusOf = [](const QString& path) {
        struct stat status {};
        // EXPECT is used rather than ASSERT because gtest's ASSERT macros need a function
        // returning void; on failure, the zeroed stat is returned.
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
        return status;
    };
    // Hard links: every name shows the saved text, and it is still one file.
    const QString path = writeFile(QStringLiteral("linked/a.txt"), "old text");
    const QString other = testHome() + QStringLiteral("/linked/b.txt");
    // Creates a second name for the same inode, which raises its link count to 2.
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    const struct stat before = statusOf(path);
    NoteDocument* document = open(path);
    ASSERT_TRUE(document);
    document->edit(QStringLiteral("new"));
    bool saved = false;
    document->saveDocument([&](bool ok) { saved = ok; });
    EXPECT_TRUE(saved);
    EXPECT_EQ(contentsOf(path), QByteArray("new"));
    EXPECT_EQ(contentsOf(other), QByteArray("new"));
    const struct stat after = statusOf(path);
    // The inode is the same after the save, so the bytes were written into the existing file.
    // Replacing it with a new one would leave b.txt on the old inode with the old text.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    // No copy of the old text is left behind.
    EXPECT_EQ(QDir(testHome() + QStringLiteral("/linked")).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));

    // A failed write into a linked file puts the old bytes back.
    struct rlimit limit {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = limit;
    // The limit is 16 KiB against 64 KiB of new text, so this write also fails part-way.
    limited.rlim_cur = 16 * 1024;
    // The edit is made before the limit is set, so only the save runs under it.
    document->edit(QStringLiteral("x").repeated(64 * 1024));
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    saved = true;
    document->saveDocument([&](bool ok) { saved = ok; });
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(saved);
    // Both names read the 3 old bytes again, so the part-written bytes were replaced by the old
    // ones.
    EXPECT_EQ(contentsOf(path), QByteArray("new"));
    EXPECT_EQ(contentsOf(other), QByteArray("new"));
    EXPECT_TRUE(document->isDocumentEdited());
    // Putting the old bytes back left no copy of the old text next to the files.
    EXPECT_EQ(QDir(testHome() + QStringLiteral("/linked")).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));

    // Set-user-id and set-group-id bits survive a save.
    const QString tool = writeFile(QStringLiteral("tool.sh"), "#!/bin/sh\n");
    // 06755 adds set-user-id and set-group-id to rwxr-xr-x.
    ASSERT_EQ(::chmod(QFile::encodeName(tool).constData(), 06755), 0);
    NoteDocument* script = open(tool);
    ASSERT_TRUE(script);
    script->edit(QStringLiteral("#!/bin/sh\necho hi\n"));
    script->saveDocument();
    // Masking with 07777 keeps the permission and set-id bits and drops the file type bits of
    // st_mode.
    EXPECT_EQ(statusOf(tool).st_mode & 07777, 06755u);
    EXPECT_EQ(contentsOf(tool), QByteArray("#!/bin/sh\necho hi\n"));

    // A file of another user stays that user's: root saving it keeps the
    // owner; a user who may write it but could not own a new copy writes in place.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another user";
    const QString shared = writeFile(QStringLiteral("shared/notes.txt"), "theirs");
    // Uid and gid 65534 differ from root's 0, so if they are still there after root's save, the
    // owner was kept.
    ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), 65534, 65534), 0);
    // World-writable, so the later save by an ordinary user is allowed to write the file.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0666), 0);
    NoteDocument* notes = open(shared);
    ASSERT_TRUE(notes);
    notes->edit(QStringLiteral("root's edit"));
    notes->saveDocument();
    struct stat sharedStatus = statusOf(shared);
    EXPECT_EQ(sharedStatus.st_uid, 65534u);
    EXPECT_EQ(sharedStatus.st_gid, 65534u);
    EXPECT_EQ(contentsOf(shared), QByteArray("root's edit"));

    // Now the file belongs to root but is still 0666.
    ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), 0, 0), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0666), 0);
    notes->edit(QStringLiteral("nobody's edit"));
    saved = false;
    {
        // The save runs inside this scope, and the scope ends before the checks below.
        AsOrdinaryUser user;
        notes->saveDocument([&](bool ok) { saved = ok; });
    }
    EXPECT_TRUE(saved);
    sharedStatus = statusOf(shared);
    // The file is still root's with mode 0666, so it was written in place rather than replaced by
    // a copy that the saving user would own.
    EXPECT_EQ(sharedStatus.st_uid, 0u);
    EXPECT_EQ(sharedStatus.st_gid, 0u);
    EXPECT_EQ(sharedStatus.st_mode & 07777, 0666u);
    EXPECT_EQ(contentsOf(shared), QByteArray("nobody's edit"));
}

TEST_F(DocumentSavingTest, SaveFailuresKeepTheFileAndTheEditedDocument) {
    // One failure case: a name for the trace, a hook that makes the write fail, and a piece of the
    // expected alert text.
    struct Case {
        const char* name;
        // Runs after the document is opened and edited; it is empty for the case that uses
        // refuseToWrite instead.
        std::function<void(const QString& folder, const QString& file)> prepare;
        const char* message;
    };
    const Case cases[] = {
        {"read-only folder",
         [](const QString& folder, const QString& file) {
             // The saver's own file: a file of another user would be written in place.
             if (geteuid() == 0) [[maybe_unused]]
                 const int given = ::chown(QFile::encodeName(file).constData(), 65534, 65534);
             // 0555 leaves the folder without write permission for anyone, so no new file can be
             // made beside file.txt even though the file itself is 0666.
             QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                               QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                               QFileDevice::ReadOther | QFileDevice::ExeOther);
         },
         "permission"},
        {"read-only file in a writable folder",
         [](const QString& folder, const QString& file) {
             ::chmod(QFile::encodeName(folder).constData(), 0777);
             ::chmod(QFile::encodeName(file).constData(), 0444);
         },
         "permission"},
        {"the writer refuses", {}, "cannot be written"},
    };
    // Each case gets its own folder, case0, case1 and case2, so a mode set by one case does not
    // affect the next.
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = testHome() + QStringLiteral("/case%1").arg(index++);
        // writeFile takes a path relative to the test home, so the folder is given by its last
        // name only.
        const QString path =
            writeFile(QFileInfo(folder).fileName() + QStringLiteral("/file.txt"), "kept");
        ::chmod(QFile::encodeName(path).constData(), 0666);
        NoteDocument* document = open(path);
        ASSERT_TRUE(document);
        document->edit(QStringLiteral("lost?"));
        // Set on each new document, and true only for the case with no hook.
        document->refuseToWrite = c.prepare == nullptr;
        if (c.prepare)
            c.prepare(folder, path);
        // Alerts pile up over the cases, so the count before the save picks out the one this save
        // adds.
        const int before = int(alerts->shown().size());
        bool result = true;
        {
            AsOrdinaryUser user;
            document->saveDocument([&](bool ok) { result = ok; });
        }
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        EXPECT_FALSE(result);
        EXPECT_EQ(contentsOf(path), QByteArray("kept"));
        EXPECT_TRUE(document->isDocumentEdited());
        ASSERT_EQ(alerts->shown().size(), before + 1);
        const AlertRequest& shown = alerts->shown().last();
        EXPECT_EQ(shown.window, document->window());
        EXPECT_TRUE(shown.messageText.contains(QString::fromUtf8(c.message)))
            << shown.messageText.toStdString();
        // Only file.txt remains, so no temporary or backup file was left in the folder.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("file.txt")});
    }
}

TEST_F(DocumentSavingTest, AFileChangedByAnotherProgramIsNotOverwrittenWithoutAsking) {
    const QString path = writeFile(QStringLiteral("shared.txt"), "original");
    NoteDocument* document = open(path);
    ASSERT_TRUE(document);
    document->edit(QStringLiteral("mine"));

    // Another program writes the file.
    writeFile(QStringLiteral("shared.txt"), "theirs!");
    QFile touched(path);
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    // The time is pushed 30 seconds ahead so it clearly differs from the one the file had when
    // opened, even where timestamps are coarse.
    touched.setFileTime(QDateTime::currentDateTime().addSecs(30),
                        QFileDevice::FileModificationTime);
    touched.close();
    EXPECT_TRUE(document->fileChangedOnDisk());

    // Queued before the save, so the question the save shows is answered with Cancel.
    alerts->answer(QStringLiteral("Cancel"));
    bool saved = true;
    document->saveDocument([&](bool ok) { saved = ok; });
    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_TRUE(alerts->shown()[0].messageText.contains(QStringLiteral("changed by another")));
    // Cancel comes first, then Save Anyway.
    EXPECT_EQ(alerts->shown()[0].buttons,
              (QStringList{QStringLiteral("Cancel"), QStringLiteral("Save Anyway")}));
    EXPECT_FALSE(saved);
    // The other program's text is untouched after the cancel.
    EXPECT_EQ(contentsOf(path), QByteArray("theirs!"));
    EXPECT_TRUE(document->isDocumentEdited());

    alerts->answer(QStringLiteral("Save Anyway"));
    document->saveDocument([&](bool ok) { saved = ok; });
    EXPECT_TRUE(saved);
    EXPECT_EQ(contentsOf(path), QByteArray("mine"));
    // After the forced save, the file on disk no longer counts as changed elsewhere.
    EXPECT_FALSE(document->fileChangedOnDisk());

    // Our own save is not a change by another program.
    document->edit(QStringLiteral("mine again"));
    document->saveDocument();
    // There are still 2 alerts, one for each earlier save, so the third save asked nothing.
    EXPECT_EQ(alerts->shown().size(), 2);
    EXPECT_EQ(contentsOf(path), QByteArray("mine again"));
}

TEST_F(DocumentSavingTest, SaveAsOffersTheWritableTypesWithTheCurrentOnePreselected) {
    Error error;
    Document* untitled = controller->openUntitledDocumentAndDisplay(true, &error);
    ASSERT_TRUE(untitled);
    auto* document = static_cast<NoteDocument*>(untitled);
    document->edit(QStringLiteral("draft"));
    EXPECT_EQ(document->displayName(), QStringLiteral("Untitled"));

    // Save of an untitled document asks where, with its own type preselected.
    const QString folder = testHome() + QStringLiteral("/out");
    QDir().mkpath(folder);
    // A bare name with no extension, chosen before the save shows the panel.
    panels->chooseSaveLocation(url(folder + QStringLiteral("/draft")));
    document->saveDocument();
    ASSERT_EQ(panels->savePanelsShown().size(), 1);
    const SavePanelRequest& request = panels->savePanelsShown()[0];
    // Letter is at index 0 and Note at index 1.
    ASSERT_EQ(request.fileTypes.size(), 2);
    EXPECT_EQ(request.fileTypes[0].displayName, QStringLiteral("Letter"));
    EXPECT_EQ(request.fileTypes[1].displayName, QStringLiteral("Note"));
    // Index 1 is Note, the untitled document's type.
    EXPECT_EQ(request.selectedFileType, 1);
    EXPECT_EQ(request.nameFieldValue, QStringLiteral("Untitled"));
    EXPECT_EQ(request.window, document->window());
    // A bare name gets the type's extension.
    const QString saved = folder + QStringLiteral("/draft.txt");
    // The bare name "draft" got Note's .txt extension.
    EXPECT_EQ(contentsOf(saved), QByteArray("draft"));
    EXPECT_EQ(document->fileURL(), url(saved));
    EXPECT_EQ(document->displayName(), QStringLiteral("draft.txt"));
    EXPECT_FALSE(document->isDocumentEdited());
    // "[*]" is Qt's placeholder for the unsaved-changes mark in a window title, so the saved name
    // appears with it.
    EXPECT_EQ(document->window()->windowTitle(), QStringLiteral("draft.txt[*]"));
    EXPECT_EQ(TabFrame::frameOf(document->window())->windowTitle(), QStringLiteral("draft.txt[*]"));

    // Save As in the other type: the panel preselects the current one, the
    // file is written in the chosen one, which the document adopts.
    panels->chooseSaveLocation(url(folder + QStringLiteral("/letter")), LetterType);
    document->saveDocumentAs();
    // Still index 1: the panel preselects the type the document has before this save, which is
    // Note.
    EXPECT_EQ(panels->savePanelsShown()[1].selectedFileType, 1);
    // The panel opens in the folder of the file saved last.
    EXPECT_EQ(panels->savePanelsShown()[1].directory, folder);
    // Saved as Letter, the bytes start with a LETTER line, followed by the text.
    EXPECT_EQ(contentsOf(folder + QStringLiteral("/letter.rtf")), QByteArray("LETTER\ndraft"));
    // The document takes the type the file was written in.
    EXPECT_EQ(document->fileType(), LetterType);
    EXPECT_EQ(document->displayName(), QStringLiteral("letter.rtf"));

    // Saving over a file that another open document shows is refused.
    const QString taken = writeFile(QStringLiteral("out/taken.txt"), "the other one");
    NoteDocument* other = open(taken);
    ASSERT_TRUE(other);
    panels->chooseSaveLocation(url(taken), NoteType);
    const int alertsBefore = int(alerts->shown().size());
    document->saveDocumentAs();
    // One alert is added, and nothing is written over the other document's file.
    ASSERT_EQ(alerts->shown().size(), alertsBefore + 1);
    EXPECT_TRUE(alerts->shown().last().messageText.contains(QStringLiteral("is open")));
    EXPECT_EQ(contentsOf(taken), QByteArray("the other one"));
    // The document keeps its name and its file.
    EXPECT_EQ(document->displayName(), QStringLiteral("letter.rtf"));

    // A cancelled panel changes nothing.
    document->edit(QStringLiteral("more"));
    // Queued so that the panel of the next Save As is cancelled.
    panels->cancelSavePanel();
    bool result = true;
    document->saveDocumentAs([&](bool ok) { result = ok; });
    // The callback reports false, and the name and the edited flag are unchanged.
    EXPECT_FALSE(result);
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(document->displayName(), QStringLiteral("letter.rtf"));
}

TEST_F(DocumentSavingTest, SaveAsTakesTheFormatFromATypedExtensionOrAsks) {
    struct Case {
        const char* name;    // typed in the panel
        QString chosen;      // the panel's format
        const char* answer;  // the question's answer; empty when none is expected
        const char* file;    // the file written; empty when nothing is
        QByteArray contents; // what it holds
        QString type;        // the document's type afterwards
    };
    // .rtf belongs to Letter and .txt to Note, while .py is a name that opens as Note.
    const Case cases[] = {
        // An extension that is a format's own decides, without a question.
        {"a.rtf", NoteType, "", "a.rtf", "LETTER\ndraft", LetterType},
        {"b.txt", LetterType, "", "b.txt", "draft", NoteType},
        // A bare name takes the chosen format's extension.
        {"c", LetterType, "", "c.rtf", "LETTER\ndraft", LetterType},
        // A name that opens as the chosen format needs no question.
        {"d.py", NoteType, "", "d.py", "draft", NoteType},
        // A name that would open as another format: the user decides.
        {"e.py", LetterType, "Save as Note", "e.py", "draft", NoteType},
        {"f.py", LetterType, "Save as Letter", "f.py", "LETTER\ndraft", LetterType},
        {"g.py", LetterType, "Cancel", "", "", NoteType},
    };
    const QString folder = testHome() + QStringLiteral("/typed");
    QDir().mkpath(folder);
    for (const Case& c : cases) {
        Error error;
        auto* document =
            static_cast<NoteDocument*>(controller->openUntitledDocumentAndDisplay(true, &error));
        ASSERT_TRUE(document);
        document->edit(QStringLiteral("draft"));
        const int alertsBefore = int(alerts->shown().size());
        // An answer is queued only for the cases that expect a question.
        if (*c.answer)
            alerts->answer(QString::fromUtf8(c.answer));
        // The name typed in the panel and the format chosen there.
        panels->chooseSaveLocation(url(folder + u'/' + QString::fromUtf8(c.name)), c.chosen);
        bool saved = false;
        document->saveDocumentAs([&](bool ok) { saved = ok; });
        // One alert for the cases with a question, none for the others.
        EXPECT_EQ(alerts->shown().size(), alertsBefore + (*c.answer ? 1 : 0)) << c.name;
        if (*c.answer) {
            const AlertRequest& asked = alerts->shown().last();
            EXPECT_TRUE(asked.messageText.contains(QString::fromUtf8(c.name))) << c.name;
            // The question offers both formats and Cancel, in that order.
            EXPECT_EQ(asked.buttons,
                      (QStringList{QStringLiteral("Save as Note"), QStringLiteral("Save as Letter"),
                                   QStringLiteral("Cancel")}));
        }
        // The save reports success exactly when a file is expected.
        EXPECT_EQ(saved, *c.file != 0) << c.name;
        EXPECT_EQ(document->fileType(), c.type) << c.name;
        if (*c.file) {
            EXPECT_EQ(contentsOf(folder + u'/' + QString::fromUtf8(c.file)), c.contents) << c.name;
        } else {
            // The cancelled case writes nothing under the typed name and keeps the edits.
            EXPECT_FALSE(QFileInfo::exists(folder + u'/' + QString::fromUtf8(c.name))) << c.name;
            EXPECT_TRUE(document->isDocumentEdited());
        }
        document->close();
    }
}

TEST_F(DocumentSavingTest, RevertAsksFirstAndKeepsTheTextWhenTheReadFails) {
    const QString path = writeFile(QStringLiteral("revert.txt"), "on disk");
    NoteDocument* document = open(path);
    ASSERT_TRUE(document);
    document->edit(QStringLiteral("edited"));

    // Queued for the confirmation that revert shows first.
    alerts->answer(QStringLiteral("Cancel"));
    document->revertDocumentToSaved();
    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_TRUE(alerts->shown()[0].messageText.contains(QStringLiteral("revert")));
    // Cancel leaves the edited text in place.
    EXPECT_EQ(document->text, QStringLiteral("edited"));
    EXPECT_TRUE(document->isDocumentEdited());

    alerts->answer(QStringLiteral("Revert"));
    bool reverted = false;
    document->revertDocumentToSaved([&](bool ok) { reverted = ok; });
    EXPECT_TRUE(reverted);
    EXPECT_EQ(document->text, QStringLiteral("on disk"));
    // Both the document's text and its page widget show the file's contents.
    EXPECT_EQ(document->page->toPlainText(), QStringLiteral("on disk"));
    EXPECT_FALSE(document->isDocumentEdited());

    // The file vanished: the error is shown and the edits stay.
    document->edit(QStringLiteral("edited again"));
    QFile::remove(path);
    alerts->answer(QStringLiteral("Revert"));
    document->revertDocumentToSaved([&](bool ok) { reverted = ok; });
    EXPECT_FALSE(reverted);
    // 4 alerts in all: the cancelled question, the accepted question, this third question and the
    // read error at index 3.
    ASSERT_EQ(alerts->shown().size(), 4);
    EXPECT_EQ(alerts->shown()[3].informativeText,
              QStringLiteral("It may have been moved, renamed or deleted."));
    // The failed read leaves the edits as they were.
    EXPECT_EQ(document->text, QStringLiteral("edited again"));
    EXPECT_TRUE(document->isDocumentEdited());
}

TEST_F(DocumentSavingTest, ClosingAnEditedDocumentAsksSaveDontSaveCancel) {
    const QString path = writeFile(QStringLiteral("close.txt"), "saved text");
    NoteDocument* document = open(path);
    ASSERT_TRUE(document);
    // QPointer turns null when its object is destroyed, which is how the checks below tell whether
    // the document and its window were deleted.
    QPointer<NoteDocument> alive(document);
    QPointer<QWidget> page(document->window());
    document->edit(QStringLiteral("unsaved text"));

    // Cancel keeps everything.
    alerts->answer(QStringLiteral("Cancel"));
    bool closed = true;
    document->performClose([&](bool ok) { closed = ok; });
    // The close result and any destruction are read only after settle(), not straight after
    // performClose returns.
    settle();
    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_EQ(alerts->shown()[0].buttons,
              (QStringList{QStringLiteral("Save"), QStringLiteral("Don't Save"),
                           QStringLiteral("Cancel")}));
    // The question names the file.
    EXPECT_TRUE(alerts->shown()[0].messageText.contains(QStringLiteral("close.txt")));
    EXPECT_FALSE(closed);
    ASSERT_TRUE(alive);
    EXPECT_TRUE(page && TabFrame::frameOf(page));
    EXPECT_EQ(document->page->toPlainText(), QStringLiteral("unsaved text"));
    EXPECT_TRUE(document->isDocumentEdited());
    // After Cancel, the document is still registered with the controller.
    EXPECT_EQ(controller->documents().size(), 1);

    // Save writes, then closes.
    alerts->answer(QStringLiteral("Save"));
    document->performClose([&](bool ok) { closed = ok; });
    settle();
    EXPECT_TRUE(closed);
    // Both pointers are null, so the document and its window were destroyed.
    EXPECT_FALSE(alive);
    EXPECT_FALSE(page);
    EXPECT_EQ(contentsOf(path), QByteArray("unsaved text"));
    EXPECT_TRUE(controller->documents().isEmpty());
    // The window's tab frame is gone too.
    EXPECT_TRUE(TabFrame::tabFrames().isEmpty());

    // Don't Save closes without writing.
    document = open(path);
    ASSERT_TRUE(document);
    alive = document;
    document->edit(QStringLiteral("thrown away"));
    alerts->answer(QStringLiteral("Don't Save"));
    document->performClose([&](bool ok) { closed = ok; });
    settle();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(alive);
    // The file still holds the text written by the earlier Save.
    EXPECT_EQ(contentsOf(path), QByteArray("unsaved text"));
}

TEST_F(DocumentSavingTest, SaveOnCloseOfAnUntitledDocumentThatIsCancelledKeepsItOpen) {
    Error error;
    auto* document =
        static_cast<NoteDocument*>(controller->openUntitledDocumentAndDisplay(true, &error));
    ASSERT_TRUE(document);
    QPointer<NoteDocument> alive(document);
    document->edit(QStringLiteral("precious"));
    alerts->answer(QStringLiteral("Save"));
    // Answering Save leads to a save panel for the untitled document, and cancelling that panel
    // must stop the close.
    panels->cancelSavePanel();
    bool closed = true;
    document->performClose([&](bool ok) { closed = ok; });
    settle();
    EXPECT_FALSE(closed);
    ASSERT_TRUE(alive);
    // Exactly one panel was shown.
    EXPECT_EQ(panels->savePanelsShown().size(), 1);
    EXPECT_EQ(document->text, QStringLiteral("precious"));
}

TEST_F(DocumentSavingTest, FilesThatCannotBeReadOpenNothing) {
    const QString folder = testHome() + QStringLiteral("/a folder");
    QDir().mkpath(folder);
    const QString secret = writeFile(QStringLiteral("secret.txt"), "no peeking");
    ::chmod(QFile::encodeName(secret).constData(), 0600);
    const QString fifo = testHome() + QStringLiteral("/pipe");
    // A named pipe, which is not a regular file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    // 2048 bytes, over the 1024-byte limit set below.
    const QString large = writeFile(QStringLiteral("large.txt"), QByteArray(2048, 'x'));
    // A name in Latin-1, not UTF-8: "café.txt" with the byte E9.
    const QByteArray latinName = QFile::encodeName(testHome()) + QByteArray("/caf\xE9.txt");
    // Created through the C API because the name is raw bytes rather than a QString.
    const int latinFile = ::open(latinName.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(latinFile, 0);
    ::close(latinFile);

    struct Case {
        QString path;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {folder, 256, "is a folder"},
        {testHome() + QStringLiteral("/missing.txt"), 260, "no such file"},
        {secret, 257, "permission"},
        {fifo, 256, "not a regular file"},
        {large, 263, "too large"},
        {QFile::decodeName(latinName), 256, "name cannot be handled"},
    };
    // Files over 1024 bytes are refused, so large.txt's 2048 bytes fail.
    Document::setMaximumReadSize(1024);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        Error error;
        // A non-null value that no callback would pass, so a null after the call shows that the
        // callback ran and reported no document.
        Document* opened = reinterpret_cast<Document*>(1);
        {
            AsOrdinaryUser user;
            controller->openDocumentWithContentsOfURL(
                url(c.path), true, [&](Document* document, bool, const Error& e) {
                    opened = document;
                    error = e;
                });
        }
        EXPECT_EQ(opened, nullptr);
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.domain(), Error::CocoaDomain);
        EXPECT_TRUE(error.localizedDescription().contains(QString::fromUtf8(c.message)))
            << error.localizedDescription().toStdString();
        // A failed open leaves no document and no tab frame behind.
        EXPECT_TRUE(controller->documents().isEmpty());
        EXPECT_TRUE(TabFrame::tabFrames().isEmpty());
    }
    // Qt cannot remove a file whose name is not UTF-8 with the test folder.
    ::unlink(latinName.constData());
}

TEST_F(DocumentSavingTest, OpenShowsEachErrorOnTheKeyWindowAndOpensTheRest) {
    const QString good = writeFile(QStringLiteral("good.txt"), "fine");
    const QString vanishing = writeFile(QStringLiteral("vanishing.txt"), "soon gone");
    const QString other = writeFile(QStringLiteral("other.txt"), "also fine");
    NoteDocument* first = open(good);
    ASSERT_TRUE(first);

    // The file disappears between the choice in the panel and the read.
    panels->chooseFiles({url(vanishing), url(other)}, [&](QWidget*) { QFile::remove(vanishing); });
    controller->openDocument();
    ASSERT_EQ(panels->openPanelsShown().size(), 1);
    // The open panel is attached to the window of the document already open.
    EXPECT_EQ(panels->openPanelsShown()[0].window, first->window());
    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_TRUE(alerts->shown()[0].messageText.contains(QStringLiteral("vanishing.txt")));
    // Same informative text as for the failed revert read.
    EXPECT_EQ(alerts->shown()[0].informativeText,
              QStringLiteral("It may have been moved, renamed or deleted."));
    EXPECT_EQ(alerts->shown()[0].window, first->window());
    // The first document and other.txt are open; the missing file added none.
    ASSERT_EQ(controller->documents().size(), 2);
    // The new document comes after the first one.
    EXPECT_EQ(controller->documents()[1]->fileURL(), url(other));

    // Opening a file that is open already shows its window; no second document.
    Document* again = nullptr;
    bool wasOpen = false;
    // The "/./" path still names good.txt, so the open finds the existing document.
    controller->openDocumentWithContentsOfURL(
        url(testHome() + QStringLiteral("/./good.txt")), true,
        [&](Document* document, bool alreadyOpen, const Error&) {
            again = document;
            wasOpen = alreadyOpen;
        });
    EXPECT_EQ(again, first);
    EXPECT_TRUE(wasOpen);
    // The window of the document already open becomes the key window.
    EXPECT_EQ(TabFrame::keyWindow(), first->window());
    EXPECT_EQ(controller->documents().size(), 2);
}

TEST_F(DocumentSavingTest, UntitledDocumentsAreNumberedAndNumbersAreReused) {
    Error error;
    // The first untitled document has no number.
    Document* a = controller->openUntitledDocumentAndDisplay(false, &error);
    Document* b = controller->openUntitledDocumentAndDisplay(false, &error);
    Document* c = controller->openUntitledDocumentAndDisplay(false, &error);
    EXPECT_EQ(a->displayName(), QStringLiteral("Untitled"));
    EXPECT_EQ(b->displayName(), QStringLiteral("Untitled 2"));
    EXPECT_EQ(c->displayName(), QStringLiteral("Untitled 3"));
    b->close();
    settle();
    Document* d = controller->openUntitledDocumentAndDisplay(false, &error);
    // The freed number 2 is taken again before 4.
    EXPECT_EQ(d->displayName(), QStringLiteral("Untitled 2"));
    // Untitled documents get the Note type.
    EXPECT_EQ(a->fileType(), NoteType);
}

TEST_F(DocumentSavingTest, CloseAllDocumentsAsksAboutEveryEditedOneBeforeClosingAny) {
    NoteDocument* a = open(writeFile(QStringLiteral("a.txt"), "a"));
    NoteDocument* b = open(writeFile(QStringLiteral("b.txt"), "b"));
    NoteDocument* c = open(writeFile(QStringLiteral("c.txt"), "c"));
    QPointer<NoteDocument> pa(a), pb(b), pc(c);
    a->edit(QStringLiteral("a2"));
    c->edit(QStringLiteral("c2"));
    // Two of the three documents are edited.
    EXPECT_TRUE(controller->hasEditedDocuments());

    // Answers are used in question order: Don't Save for a, then Cancel for c.
    alerts->answer(QStringLiteral("Don't Save"));
    alerts->answer(QStringLiteral("Cancel"));
    bool all = true;
    controller->closeAllDocuments([&](bool didCloseAll) { all = didCloseAll; });
    settle();
    EXPECT_FALSE(all);
    ASSERT_TRUE(pa); // not saved, and not closed: a later answer cancelled
    EXPECT_TRUE(a->isDocumentEdited());
    EXPECT_EQ(a->text, QStringLiteral("a2"));
    EXPECT_TRUE(pb); // not edited: never asked about, and not closed either
    ASSERT_TRUE(pc); // cancelled: stays with its edits
    EXPECT_EQ(c->text, QStringLiteral("c2"));
    // Only the two edited documents were asked about.
    EXPECT_EQ(alerts->shown().size(), 2);
    EXPECT_EQ(controller->documents().size(), 3);
    // Don't Save wrote nothing for a.
    EXPECT_EQ(contentsOf(testHome() + QStringLiteral("/a.txt")), QByteArray("a"));

    // A save that does not happen (the file refuses to be written) is a cancel too.
    a->refuseToWrite = true;
    // Save for a, whose write is refused, then OK for the error alert.
    alerts->answer(QStringLiteral("Save"));
    alerts->answer(QStringLiteral("OK")); // the error
    controller->closeAllDocuments([&](bool didCloseAll) { all = didCloseAll; });
    settle();
    // The refused save counts as a cancel, and no document is closed.
    EXPECT_FALSE(all);
    EXPECT_EQ(controller->documents().size(), 3);
    a->refuseToWrite = false;

    // Save for a, then Don't Save for c; b, which is unedited, closes as well.
    alerts->answer(QStringLiteral("Save"));
    alerts->answer(QStringLiteral("Don't Save"));
    controller->closeAllDocuments([&](bool didCloseAll) { all = didCloseAll; });
    settle();
    EXPECT_TRUE(all);
    EXPECT_TRUE(controller->documents().isEmpty());
    EXPECT_EQ(contentsOf(testHome() + QStringLiteral("/a.txt")), QByteArray("a2"));
    // c.txt keeps its original text.
    EXPECT_EQ(contentsOf(testHome() + QStringLiteral("/c.txt")), QByteArray("c"));
}

} // namespace

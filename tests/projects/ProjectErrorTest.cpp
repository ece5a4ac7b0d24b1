/*
 * Checks how project errors become Error values. ProjectError carries a given message unchanged in
 * its own domain. ProjectFileError::fromErrno maps an operation and an errno value to a code and a
 * description. Each description opens with the quoted item name, then a cause chosen by both
 * values, so one errno can map differently per operation.
 */
#include <gtest/gtest.h>

#include "projects/ProjectError.h"

#include <cerrno>

namespace {

using ProjectFileError::Operation;

TEST(ProjectError, ShowsItsMessageAsItStands) {
    const Error error = ProjectError{QStringLiteral("Any words at all.")}.error();
    EXPECT_EQ(error.localizedDescription(), u"Any words at all.");
    EXPECT_EQ(error.domain(), ProjectError::Domain);
    // A plain message gets no recovery suggestion.
    EXPECT_TRUE(error.recoverySuggestion().isEmpty());
}

TEST(ProjectError, FileSystemFailuresNameTheItemAndTheCause) {
    struct Case {
        Operation operation;
        int errnoCode;
        int code;
        const char* words; // part of the description after the item's name
    };
    // The same errno gives different results by operation: EACCES is a write error for Create but
    // a read error for Bookmark, and ENOENT on Create names the missing parent folder, work,
    // rather than the item.
    const Case cases[] = {
        {Operation::Create, EEXIST, ProjectFileError::WriteFileExists, "already exists"},
        {Operation::Move, ENOTEMPTY, ProjectFileError::WriteFileExists, "already exists"},
        {Operation::Create, EACCES, ProjectFileError::WriteNoPermission, "permission"},
        {Operation::Trash, EPERM, ProjectFileError::WriteNoPermission, "permission"},
        {Operation::Bookmark, EACCES, ProjectFileError::ReadNoPermission, "permission"},
        {Operation::Create, ENOSPC, ProjectFileError::WriteOutOfSpace, "enough space"},
        {Operation::Move, EDQUOT, ProjectFileError::WriteOutOfSpace, "enough space"},
        {Operation::Create, ENOENT, ProjectFileError::NoSuchFile, "folder \u201Cwork\u201D"},
        {Operation::Trash, ENOENT, ProjectFileError::NoSuchFile, "doesn\u2019t exist"},
        {Operation::Bookmark, ENOENT, ProjectFileError::ReadNoSuchFile, "doesn\u2019t exist"},
        {Operation::Create, EROFS, ProjectFileError::WriteVolumeReadOnly, "read only"},
        {Operation::Trash, EXDEV, ProjectFileError::WriteUnknown, "no Trash"},
        {Operation::Move, EINVAL, ProjectFileError::WriteUnknown, "into itself"},
        {Operation::Create, ENAMETOOLONG, ProjectFileError::WriteInvalidFileName, "too long"},
        {Operation::Move, ENOTSUP, ProjectFileError::FeatureUnsupported, "special files"},
        {Operation::Create, EIO, ProjectFileError::WriteUnknown, "couldn\u2019t be created."},
    };
    // Descriptions are checked against notes.txt, the last part of path.
    const QString path = QStringLiteral("/home/someone/work/notes.txt");
    const QString target = QStringLiteral("/home/someone/other/notes.txt");
    for (const Case& c : cases) {
        const Error error = ProjectFileError::fromErrno(c.operation, c.errnoCode, path, target);
        const QString description = error.localizedDescription();
        // Every file-system failure uses Error::CocoaDomain, not ProjectError::Domain.
        EXPECT_EQ(error.domain(), Error::CocoaDomain);
        EXPECT_EQ(error.code(), c.code) << description.toStdString();
        EXPECT_TRUE(description.startsWith(u"\u201Cnotes.txt\u201D couldn\u2019t be "))
            << description.toStdString();
        EXPECT_TRUE(description.contains(QString::fromUtf8(c.words))) << description.toStdString();
    }
    // An unknown cause keeps the system's own words.
    EXPECT_FALSE(
        ProjectFileError::fromErrno(Operation::Create, EIO, path).recoverySuggestion().isEmpty());
}

} // namespace

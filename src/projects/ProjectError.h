#pragma once

#include "platform/Error.h"

#include <QString>

// A refusal of the project workspace's own checks (a bad item name, unsaved
// documents in an item to be trashed). Its message is shown to the user as it
// stands; error() wraps it in the platform's error value for the alerts.
struct ProjectError {
    static inline const QString Domain = QStringLiteral("QuorvelProjectError");

    QString message;

    // An error of `Domain` (code 1) whose description is exactly `message`.
    Error error() const;
};

// File-system failures of the project operations, as the platform's error
// values (Error::CocoaDomain) whose description names the item and the cause.
namespace ProjectFileError {
// The codes are those of CocoaError, the same numbers documents report.
using enum CocoaError::Code;

// What was being done to the item; it picks the wording of the description.
enum class Operation { Create, Move, Trash, Bookmark };

// The error for `errnoCode` (an errno value) while doing `operation` to the item
// at `path`; `target` is the destination of a move. `detail`, when given, is the
// system's own text, kept as the recovery suggestion where no better one exists.
Error fromErrno(Operation operation, int errnoCode, const QString& path, const QString& target = {},
                const QString& detail = {});
// A move across volumes that copied the item to `target` in full but could not
// remove all of the original at `path` (errno `errnoCode`).
Error originalRemains(int errnoCode, const QString& path, const QString& target);
} // namespace ProjectFileError

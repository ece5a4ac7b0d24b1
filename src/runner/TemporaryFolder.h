#pragma once

#include "platform/Result.h"

#include <QString>

// A run's temporary folder: the system's temporary directory joined with a
// new UUID in upper case, created owner-only and removed with all it holds
// when the run is over.
namespace TemporaryFolder {

// Creates a fresh folder in `parent` (the system's temporary directory when
// empty); the error names the folder and the reason when it cannot be made.
Result<QString> create(const QString& parent = {});
// Removes the folder and everything in it, symbolic links as links, also
// where the run left folders without permissions. Returns whether nothing of
// it is left.
bool remove(const QString& path);

} // namespace TemporaryFolder

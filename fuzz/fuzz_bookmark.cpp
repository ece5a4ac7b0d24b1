// Resolution of stored bookmark bytes: any bytes either resolve to an existing
// item, whose fresh bookmark then resolves to it unchanged, or to nothing.
#include "platform/Bookmark.h"

#include <QDir>

#include <cstdint>
#include <cstdlib>
#include <sys/stat.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<BookmarkResolution> resolved = Bookmark::resolve(bytes);
    if (!resolved)
        return 0;
    if (!QDir::isAbsolutePath(resolved->path))
        std::abort();
    const QByteArray fresh = Bookmark::dataForPath(resolved->path);
    if (fresh.isEmpty())
        return 0; // the item went away meanwhile
    const std::optional<BookmarkResolution> again = Bookmark::resolve(fresh);
    if (!again || again->stale || again->path != QDir::cleanPath(resolved->path))
        std::abort();
    return 0;
}

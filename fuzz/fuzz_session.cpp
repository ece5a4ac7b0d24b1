// Decoding of the stored session: any bytes must either decode into groups
// that encode and decode to the same groups, or fail cleanly.
#include "app/SessionRecords.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto groups = SessionRecords::decodeSession(bytes);
    if (!groups)
        return 0;
    const auto again = SessionRecords::decodeSession(SessionRecords::encodeSession(*groups));
    if (!again || *again != *groups)
        std::abort();
    return 0;
}

// Recovery records left on disk: any bytes must either decode into a record
// that encodes and decodes to the same record, or fail cleanly.
#include "app/RecoveryStore.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto record = RecoveryStore::decode(bytes);
    if (!record)
        return 0;
    const auto again = RecoveryStore::decode(RecoveryStore::encode(*record));
    if (!again || *again != *record)
        std::abort();
    return 0;
}

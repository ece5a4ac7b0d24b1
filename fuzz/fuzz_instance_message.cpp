// Messages that reach the running instance over its socket: any bytes must
// either decode into a request that encodes to the same bytes' meaning, or
// fail cleanly.
#include "platform/SingleInstance.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto request = SingleInstance::decodeRequest(bytes);
    if (!request)
        return 0;
    const auto again = SingleInstance::decodeRequest(SingleInstance::encodeRequest(*request));
    if (!again || *again != *request)
        std::abort();
    return 0;
}

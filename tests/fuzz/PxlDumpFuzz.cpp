#include "tests/fuzz/PxlDumpFuzz.h"

#include "tools/pxldump/PxlDecoder.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace kv::fuzz {

void fuzzPxlDump(const uint8_t* data, size_t size)
{
    // A copy of exactly the input's size, so that the sanitizers see any read
    // past its end.
    const std::vector<uint8_t> bytes(data, data + size);
    std::string listing;
    pxldump::DecodeError error;
    if (pxldump::decode(bytes.data(), bytes.size(), listing, error)) {
        if (listing.rfind("StreamHeader \"", 0) != 0 || listing.back() != '\n') std::abort();
    } else {
        if (error.offset > size || error.message.empty()) std::abort();
        if (!listing.empty() && listing.back() != '\n') std::abort();
    }
}

}  // namespace kv::fuzz

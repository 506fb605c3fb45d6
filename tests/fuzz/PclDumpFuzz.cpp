#include "tests/fuzz/PclDumpFuzz.h"

#include "tools/pcldump/PclDecoder.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace kv::fuzz {

void fuzzPclDump(const uint8_t* data, size_t size)
{
    // A copy of exactly the input's size, so that the sanitizers see any read
    // past its end.
    const std::vector<uint8_t> bytes(data, data + size);
    bool decoded[2] = {false, false};
    for (const bool check : {false, true}) {
        pcldump::DecodeOptions options;
        options.check = check;
        options.summary = check;
        std::string listing;
        pcldump::DecodeError error;
        decoded[check] = pcldump::decode(bytes.data(), bytes.size(), options, listing, error);
        if (decoded[check]) {
            if ((listing.find("Summary: escapes ") != std::string::npos) != check) std::abort();
        } else if (error.offset > size || error.message.empty()) {
            std::abort();
        }
        if (!listing.empty() && listing.back() != '\n') std::abort();
    }
    if (decoded[true] && !decoded[false]) std::abort();
}

}  // namespace kv::fuzz

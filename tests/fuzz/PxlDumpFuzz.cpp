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
    bool decoded[2] = {false, false};
    for (const bool check : {false, true}) {
        pxldump::DecodeOptions options;
        options.check = check;
        options.summary = check;
        std::string listing;
        pxldump::DecodeError error;
        decoded[check] = pxldump::decode(bytes.data(), bytes.size(), options, listing, error);
        if (decoded[check]) {
            if (listing.rfind("StreamHeader \"", 0) != 0 || listing.back() != '\n') std::abort();
            if ((listing.find("\nSummary: fonts ") != std::string::npos) != check) std::abort();
        } else {
            if (error.offset > size || error.message.empty()) std::abort();
            if (!listing.empty() && listing.back() != '\n') std::abort();
        }
    }
    // Checking only adds faults: a job it passes decodes without it too.
    if (decoded[true] && !decoded[false]) std::abort();
}

}  // namespace kv::fuzz

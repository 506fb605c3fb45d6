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
            // The job's own text can spell the summary's words too, so only
            // the checked listing's last line is held to them.
            const size_t lastLine = listing.rfind('\n', listing.size() >= 2 ? listing.size() - 2 : 0);
            const size_t lineStart = lastLine == std::string::npos ? 0 : lastLine + 1;
            if (check && listing.compare(lineStart, 17, "Summary: escapes ") != 0) std::abort();
        } else if (error.offset > size || error.message.empty()) {
            std::abort();
        }
        if (!listing.empty() && listing.back() != '\n') std::abort();
    }
    if (decoded[true] && !decoded[false]) std::abort();
}

}  // namespace kv::fuzz

/*
 * Splits arbitrary bytes as an address and aborts when the parts break the rules for host and
 * path.
 */
#include "tests/fuzz/HttpAddressFuzz.h"

#include "toolbox/app/HttpDownload.h"

#include <cstdlib>
#include <string>

namespace kv::fuzz {

void fuzzHttpAddress(const uint8_t* data, size_t size)
{
    std::string address(reinterpret_cast<const char*>(data), size);
    std::string host, path;
    if (!SplitHttpAddress(address, host, path)) {
        // A refused address must leave both outputs empty.
        if (!host.empty() || !path.empty()) std::abort();
        return;
    }
    if (host.size() > 255 || path.size() > 255 || path.empty()) std::abort();
    if (path[0] != '/' && path[0] != '\\') std::abort();
    if (host.find_first_of("/\\") != std::string::npos) std::abort();
    // Both parts must occur literally in the input, so a rewritten or decoded part fails.
    if (address.find("http://" + host) == std::string::npos || address.find(path) == std::string::npos) std::abort();
}

}  // namespace kv::fuzz

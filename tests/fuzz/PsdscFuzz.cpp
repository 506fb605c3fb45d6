#include "tests/fuzz/PsdscFuzz.h"

#include "tools/psdsc/PsdscReader.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace kv::fuzz {

void fuzzPsdsc(const uint8_t* data, size_t size)
{
    // A copy of exactly the input's size, so that the sanitizers see any read
    // past its end.
    const std::vector<char> bytes(data, data + size);
    const std::string_view job(bytes.data(), bytes.size());
    std::string postscript;
    psdsc::Framing framing;
    psdsc::Problem problem;
    if (!psdsc::extract(job, postscript, framing, problem)) {
        if (problem.message.empty()) std::abort();
        return;
    }
    // Taking the framing off never adds bytes.
    if (postscript.size() > size || postscript.empty()) std::abort();
    const size_t lines = static_cast<size_t>(std::count(postscript.begin(), postscript.end(), '\n')) +
        static_cast<size_t>(std::count(postscript.begin(), postscript.end(), '\r')) + 1;
    bool read[2] = {false, false};
    for (const bool check : {false, true}) {
        psdsc::Options options;
        options.check = check;
        std::string listing;
        read[check] = psdsc::read(postscript, options, listing, problem);
        if (!read[check]) {
            if (problem.message.empty() || problem.line == 0 || problem.line > lines) std::abort();
        } else if (listing.empty() || listing.back() != '\n') {
            std::abort();
        }
    }
    // Checking only adds faults.
    if (read[true] && !read[false]) std::abort();
}

}  // namespace kv::fuzz

/*
 * Walks a printer description line by line and returns the quoted value of its first file-version
 * line, cut to a given length.
 */
#include "platform/files/PpdVersion.h"

namespace kv::platform {

std::string PpdFileVersion(std::string_view description, size_t maxChars)
{
    size_t start = 0;
    while (start < description.size()) {
        size_t end = description.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = description.size();
        std::string_view line = description.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line.front() != '*' || line.find("FileVersion") == std::string_view::npos) continue;
        size_t open = line.find('"');
        size_t close = open == std::string_view::npos ? open : line.find('"', open + 1);
        // The first matching line decides: without two quotes the search ends here and later lines
        // aren't tried.
        if (close == std::string_view::npos) return {};
        return std::string(line.substr(open + 1, std::min(close - open - 1, maxChars)));
    }
    return {};
}

}  // namespace kv::platform

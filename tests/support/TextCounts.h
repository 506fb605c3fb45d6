#pragma once
#include <cstddef>
#include <string>

namespace kv::test {

// How often `part` appears in `text`, counting from the end of each match;
// 0 for an empty part.
inline size_t occurrences(const std::string& text, const std::string& part)
{
    if (part.empty()) return 0;
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

}  // namespace kv::test

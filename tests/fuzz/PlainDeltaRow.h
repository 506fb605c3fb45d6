#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv::test {

// Delta-row commands as a byte-at-a-time loop writes them: up to 8 changed
// bytes a command, after the count of unchanged bytes before them (31 and
// more take extension bytes). The plain encoding the delta-row stage's word
// loops are checked against.
inline std::vector<uint8_t> plainDeltaRow(const std::vector<uint8_t>& row, const std::vector<uint8_t>& seed)
{
    std::vector<uint8_t> out;
    size_t offset = 0;
    for (size_t j = 0; j < row.size();) {
        if (row[j] == seed[j]) {
            ++offset;
            ++j;
            continue;
        }
        size_t k = 0;
        while (j + k < row.size() && k < 8 && row[j + k] != seed[j + k])
            ++k;
        if (offset < 31) {
            out.push_back(static_cast<uint8_t>(((k - 1) << 5) + offset));
        } else {
            out.push_back(static_cast<uint8_t>(((k - 1) << 5) | 31));
            size_t rest = offset - 31;
            for (; rest >= 255; rest -= 255)
                out.push_back(0xFF);
            out.push_back(static_cast<uint8_t>(rest));
        }
        out.insert(out.end(), row.begin() + static_cast<long>(j), row.begin() + static_cast<long>(j + k));
        j += k;
        offset = 0;
    }
    return out;
}

}  // namespace kv::test

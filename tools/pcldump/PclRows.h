#pragma once
#include <cstddef>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The PCL raster row codecs pcldump decodes: 0 unencoded, 1 run-length, 2
// packed bits, 3 delta row against the seed row, 5 adaptive (blocks of rows
// in the other modes, empty and duplicated rows). Each decoder reads only
// the bytes it is given.
namespace pcldump {

struct RowResult {
    bool ok = true;
    std::string problem;  // when not ok
    size_t offset = 0;    // of the fault, from the block's start
};

// Decodes one row of mode 0 to 3 from `data` into `row`; `row` holds the
// seed row on entry (mode 3 changes it in place).
RowResult decodeRow(int mode, const uint8_t* data, size_t size, std::vector<uint8_t>& row);

// Decodes a mode 5 block: calls `each` with every row in order. `seed` is
// the row before the block and ends as the last row. With `entries`, adds
// one to the count of each entry's command (0 to 5).
RowResult decodeAdaptive(const uint8_t* data, size_t size, std::vector<uint8_t>& seed,
    const std::function<void(const std::vector<uint8_t>&)>& each, std::array<size_t, 6>* entries = nullptr);

}  // namespace pcldump

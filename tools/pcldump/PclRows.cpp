#include "tools/pcldump/PclRows.h"

namespace pcldump {

RowResult decodeRow(int mode, const uint8_t* data, size_t size, std::vector<uint8_t>& row)
{
    switch (mode) {
    case 0:
        row.assign(data, data + size);
        return {};
    case 1:
        // Pairs of a repeat count (one less than the bytes) and a byte.
        row.clear();
        if (size % 2 != 0) return {false, "run-length row ends inside a pair", size - 1};
        for (size_t at = 0; at < size; at += 2)
            row.insert(row.end(), static_cast<size_t>(data[at]) + 1, data[at + 1]);
        return {};
    case 2: {
        // A control byte n: 0 to 127 copies n + 1 literal bytes, 129 to 255
        // repeats the next byte 257 - n times, 128 does nothing.
        row.clear();
        size_t at = 0;
        while (at < size) {
            const uint8_t control = data[at];
            if (control < 128) {
                const size_t literal = static_cast<size_t>(control) + 1;
                if (literal > size - at - 1) return {false, "literal run past the row's data", at};
                row.insert(row.end(), data + at + 1, data + at + 1 + literal);
                at += 1 + literal;
            } else if (control > 128) {
                if (size - at < 2) return {false, "repeat run without its byte", at};
                row.insert(row.end(), 257 - static_cast<size_t>(control), data[at + 1]);
                at += 2;
            } else {
                ++at;
            }
        }
        return {};
    }
    case 3: {
        // A command byte: the top three bits one less than the bytes to
        // replace, the low five the offset from the last replaced byte (31:
        // more offset bytes follow, while they are 255).
        size_t position = 0;
        size_t at = 0;
        while (at < size) {
            const uint8_t command = data[at++];
            const size_t count = (command >> 5) + 1;
            size_t offset = command & 31;
            if (offset == 31) {
                uint8_t more = 255;
                while (more == 255) {
                    if (at >= size) return {false, "delta offset cut off", at};
                    more = data[at++];
                    offset += more;
                }
            }
            if (count > size - at) return {false, "delta bytes past the row's data", at};
            position += offset;
            if (row.size() < position + count) row.resize(position + count, 0);
            for (size_t k = 0; k < count; ++k)
                row[position + k] = data[at + k];
            position += count;
            at += count;
        }
        return {};
    }
    default:
        return {false, "no row decoder for compression mode " + std::to_string(mode), 0};
    }
}

// Each entry: a command byte, a big-endian 16-bit count, then for commands
// 0 to 3 that many bytes of one row in that mode; command 4 is count empty
// rows and 5 count copies of the last row.
RowResult decodeAdaptive(const uint8_t* data, size_t size, std::vector<uint8_t>& seed,
    const std::function<void(const std::vector<uint8_t>&)>& each, std::array<size_t, 6>* entries)
{
    size_t at = 0;
    while (at < size) {
        if (size - at < 3) return {false, "adaptive entry cut off", at};
        const uint8_t command = data[at];
        const size_t count = static_cast<size_t>(data[at + 1]) << 8 | data[at + 2];
        const size_t entry = at;
        at += 3;
        if (entries != nullptr && command <= 5) ++(*entries)[command];
        if (command <= 3) {
            if (count > size - at) return {false, "adaptive row runs past its block", entry};
            std::vector<uint8_t> row = command == 3 ? seed : std::vector<uint8_t>();
            RowResult result = decodeRow(command, data + at, count, row);
            if (!result.ok) return {false, result.problem, at + result.offset};
            seed = row;
            each(seed);
            at += count;
        } else if (command == 4 || command == 5) {
            if (command == 4) seed.clear();
            for (size_t i = 0; i < count; ++i)
                each(seed);
        } else {
            return {false, "unknown adaptive command " + std::to_string(command), entry};
        }
    }
    return {};
}

}  // namespace pcldump

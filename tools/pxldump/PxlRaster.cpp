/*
 * Decodes run-length image rows in two passes that walk the packets alike: checkRunLengthRows
 * throws at the first fault, and appendRunLengthRows then expands data that has passed. Both start
 * the decoded count afresh for each row, so a packet belongs to one row only. The row size they
 * take is the padded one, as paddedRowBytes computes it.
 */
#include "tools/pxldump/PxlRaster.h"

#include <algorithm>
#include <string>

namespace pxldump {

unsigned bitsOfColorDepth(uint32_t colorDepth)
{
    switch (colorDepth) {
    case 0:
        return 1;
    case 1:
        return 4;
    case 2:
        return 8;
    default:
        return 0;
    }
}

uint64_t paddedRowBytes(uint32_t width, unsigned bitsPerPixel)
{
    // Widened before the multiplication, so a large width cannot wrap in 32 bits. For 10 pixels of
    // 24 bits, 240 + 31 is 271, 271 / 32 is 8, and 8 x 4 gives 32 bytes.
    return (static_cast<uint64_t>(width) * bitsPerPixel + 31) / 32 * 4;
}

void checkRunLengthRows(const Gathered& data, uint32_t rows, uint64_t rowBytes, size_t endOffset)
{
    const uint8_t* p = data.data();
    const size_t size = data.size();
    size_t pos = 0;
    for (uint32_t row = 0; row < rows; ++row) {
        uint64_t decoded = 0;
        while (decoded < rowBytes) {
            // Kept so that a bad packet is reported at its count byte, not at the position after
            // it.
            const size_t packet = pos;
            if (pos == size)
                throw Failure {data.inputOffset(pos, endOffset),
                    "run-length data ends in row " + std::to_string(row) + " after " + std::to_string(decoded) +
                        " of its " + std::to_string(rowBytes) + " bytes"};
            const uint8_t count = p[pos++];
            if (count == 128) continue;
            // `bytes` is what the packet decodes to, `taken` what it occupies after the count: a
            // count of 2 gives 3 and 3, a count of 254 gives 3 and 1.
            const uint64_t bytes = count < 128 ? count + 1u : 257u - count;
            const size_t taken = count < 128 ? count + 1u : 1u;
            // pos never exceeds size, so the subtraction cannot wrap.
            if (size - pos < taken)
                throw Failure {data.inputOffset(packet, endOffset), "run-length packet runs past the end of its block"};
            pos += taken;
            decoded += bytes;
            if (decoded > rowBytes)
                throw Failure {data.inputOffset(packet, endOffset),
                    "run-length row " + std::to_string(row) + " decodes past its " + std::to_string(rowBytes) +
                        " bytes"};
        }
    }
    // A row ends as soon as it is full, so even a lone 128 after the last row counts as extra
    // data.
    if (pos != size)
        throw Failure {
            data.inputOffset(pos, endOffset), "run-length data goes on after its " + std::to_string(rows) + " rows"};
}

void appendRunLengthRows(const Gathered& data, uint32_t rows, uint64_t rowBytes, std::vector<uint8_t>& out)
{
    const uint8_t* p = data.data();
    const size_t size = data.size();
    size_t pos = 0;
    for (uint32_t row = 0; row < rows; ++row) {
        uint64_t decoded = 0;
        // Without a throw here, the tests against size keep reads inside the block; data that runs
        // out just leaves the rows short.
        while (decoded < rowBytes && pos < size) {
            const uint8_t count = p[pos++];
            if (count == 128) continue;
            if (count < 128) {
                const size_t n = std::min<size_t>(count + 1u, size - pos);
                out.insert(out.end(), p + pos, p + pos + n);
                pos += n;
                decoded += n;
            } else if (pos < size) {
                out.insert(out.end(), 257u - count, p[pos++]);
                decoded += 257u - count;
            }
        }
    }
}

}  // namespace pxldump

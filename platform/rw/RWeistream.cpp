/*
 * Consumes the nine header bytes during construction, so the first value read afterwards starts
 * right behind them.
 */
#include "platform/rw/RWeistream.h"

#include <cstring>

namespace {

constexpr unsigned char kMagic[3] = {0x65, 0x73, 0x01};
constexpr unsigned char kWidths[5] = {0x02, 0x04, 0x04, 0x02, 0x04};

}  // namespace

RWeistream::RWeistream(std::istream& in) : RWbistream(in)
{
    unsigned char header[9] = {};
    if (!readRaw(reinterpret_cast<char*>(header), sizeof header)) return;
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0) {
        setFail("not an endian stream header");
        return;
    }
    if (std::memcmp(header + 4, kWidths, sizeof kWidths) != 0) {
        setFail("unsupported type widths in endian stream header");
        return;
    }
    // Reached only when the magic and widths match. Any nonzero byte means big-endian; the base
    // decodes by its own flag, so it is told too.
    m_bigEndian = header[3] != 0;
    setBigEndian(m_bigEndian);
}

#include "platform/rw/RWeostream.h"

namespace {

// "es", header version 1, byte order 0 (little-endian), then the widths of the
// 16-bit, int, long, wide-character and size types.
constexpr char kHeader[9] = {0x65, 0x73, 0x01, 0x00, 0x02, 0x04, 0x04, 0x02, 0x04};

}  // namespace

RWeostream::RWeostream(std::ostream& out) : RWbostream(out) { putBytes(kHeader, sizeof kHeader); }

#pragma once
#include "platform/rw/RWbistream.h"

// The endian input stream: checks the 9-byte header and then reads binary
// values in the byte order it declares. Only the widths the system writes
// (2, 4, 4, 2, 4) are accepted; others fail the stream.
class RWeistream final : public RWbistream {
public:
    explicit RWeistream(std::istream& in);

    bool isBigEndian() const { return m_bigEndian; }

private:
    bool m_bigEndian = false;
};

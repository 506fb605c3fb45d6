#pragma once
#include "platform/rw/RWbostream.h"

// The endian output stream: a 9-byte header declaring the byte order and the
// type widths, then the values as the binary stream writes them. It always
// declares the host order, little-endian.
class RWeostream final : public RWbostream {
public:
    explicit RWeostream(std::ostream& out);
};

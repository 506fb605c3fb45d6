#pragma once
#include <cstdint>

class RWvistream;

// A virtual input stream together with the byte stream under it, as the
// platform services hand it out; deleting the wrapper deletes both.
class GInputStreamWrapper {
public:
    virtual ~GInputStreamWrapper() = default;
    // Null when the wrapper was made for an unknown stream kind.
    virtual RWvistream* stream() = 0;
    // The read position of the byte stream, -1 when it has failed.
    virtual int32_t position() = 0;
};

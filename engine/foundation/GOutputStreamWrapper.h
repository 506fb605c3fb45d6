#pragma once
#include <cstdint>

class RWvostream;

// A virtual output stream together with the byte stream under it, as the
// platform services hand it out; deleting the wrapper deletes both.
class GOutputStreamWrapper {
public:
    virtual ~GOutputStreamWrapper() = default;
    // Null when the wrapper was made for an unknown stream kind.
    virtual RWvostream* stream() = 0;
    // The write position of the byte stream, -1 when it has failed.
    virtual int32_t position() = 0;
};

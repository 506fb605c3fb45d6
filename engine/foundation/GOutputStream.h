#pragma once
#include "engine/foundation/GOutputStreamWrapper.h"

#include <cstddef>
#include <memory>
#include <ostream>

class RWWString;
class GMemoryStreamBuffer;

// The output wrapper over a caller's memory block of fixed capacity (a write
// past it fails the stream) or a named file, truncated when opened. Kinds: 0
// portable, 1 binary, 2 endian (host byte order, with its header); any other
// kind gives no virtual stream. The block is borrowed.
class GOutputStream final : public GOutputStreamWrapper {
public:
    GOutputStream(void* block, std::size_t capacity, int kind);
    // A name in Windows form goes through the platform's path mapping.
    GOutputStream(const RWWString& fileName, int kind);
    ~GOutputStream() override;

    RWvostream* stream() override { return m_stream.get(); }
    int32_t position() override;

private:
    void makeStream(int kind);

    std::unique_ptr<GMemoryStreamBuffer> m_buffer;
    std::unique_ptr<std::ostream> m_out;
    std::unique_ptr<RWvostream> m_stream;
};

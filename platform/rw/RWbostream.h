#pragma once
#include "platform/rw/RWvostream.h"

// The binary output stream: every value in little-endian order, the host order
// of the supported platform, so that the bytes are the same on every host.
class RWbostream : public RWvostream {
public:
    explicit RWbostream(std::ostream& out);

    void putChar(char c) override;
    void put(int16_t value) override;
    void put(uint16_t value) override;
    void put(int32_t value) override;
    void put(uint32_t value) override;
    void putBytes(const char* data, size_t n) override;
    // A 4-byte length prefix, then the n bytes.
    void putString(const char* data, size_t n) override;
    void putWide(const char16_t* data, size_t n) override;

private:
    void putWord(uint16_t value);
    void putLong(uint32_t value);
};

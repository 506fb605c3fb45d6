#pragma once
#include "engine/foundation/GOutputChannel.h"

#include <cstdint>
#include <vector>

namespace bench {

// An output channel that keeps everything written in one growing buffer,
// its own or a given one.
class MemoryChannel final : public GOutputChannel {
public:
    MemoryChannel() : MemoryChannel(own) { }
    explicit MemoryChannel(std::vector<uint8_t>& sink) : GOutputChannel(u"memory"), data(sink)
    {
        data.reserve(1 << 20);
    }
    uint16_t write(const void* bytes, uint32_t length, uint32_t& written) override
    {
        const auto* p = static_cast<const uint8_t*>(bytes);
        data.insert(data.end(), p, p + length);
        written = length;
        countWritten(length);
        return 0;
    }
    bool isGood() const override { return true; }

private:
    std::vector<uint8_t> own;

public:
    std::vector<uint8_t>& data;
};

}  // namespace bench

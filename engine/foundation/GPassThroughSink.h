#pragma once
#include "engine/foundation/GOutputSink.h"

#include <array>

// Gathers pass-through data (raw bytes meant for one page description
// language) into blocks of up to 11264 bytes, one class and with-state flag
// at a time. Blocks above 5631 bytes bypass the buffer; the target takes at
// most 65535 bytes a call, so longer ones are handed on in parts.
class GPassThroughSink final : public GOutputSink {
public:
    static constexpr uint32_t kBufferSize = 11264;
    static constexpr uint32_t kLargestBuffered = 5631;
    static constexpr uint32_t kLargestHandOn = 0xFFFF;

    [[nodiscard]] uint16_t flush() override;
    [[nodiscard]] uint16_t write(const void* bytes, uint32_t length, RWClassID classID, int withState) override;
    bool accepts(RWClassID classID) const override;
    bool hasPending() const override { return m_count != 0; }

private:
    [[nodiscard]] uint16_t handOn(const uint8_t* bytes, uint32_t length, RWClassID classID, int withState);

    std::array<uint8_t, kBufferSize> m_buffer {};
    uint32_t m_count = 0;
    RWClassID m_classID = 0;
    int m_withState = 0;
};

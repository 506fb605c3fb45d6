#pragma once
#include "engine/foundation/GCodeRemapTable.h"

#include <array>
#include <cstdint>
#include <memory>

// The PCL 5e generator's character code allocator: codes 0 to 127 pass
// unchanged, every other 16-bit code gets a new code on first use, kept until
// the allocator is cleared. New codes come from a counter that starts at 260:
// with the high-range flag set (the default) a code is the counter + 0x7F00,
// so the first ones are 0x8004, 0x8005, ...; with it clear the counter - 128,
// so 132, 133, .... The counter also numbers font IDs (nextFontID).
class GPcl5eFontIDAllocator : public GCodeRemapTable {
public:
    static constexpr uint16_t kFirstCounter = kFirstCode + 4;
    static constexpr uint16_t kHighRangeOffset = 0x7F00;
    static constexpr uint16_t kLowRangeOffset = 128;

    GPcl5eFontIDAllocator();
    ~GPcl5eFontIDAllocator() override;

    uint16_t remap(uint16_t code) override;
    // Forgets every code; the counter goes back to 256.
    void clear() override;
    // Adds 1 to the counter and answers it; with the high-range flag set the
    // answer 128 moves the counter on to 0x8000.
    uint16_t nextFontID();
    int32_t setHighRange(int32_t flag) { return m_highRange = flag; }
    int32_t highRange() const { return m_highRange; }

protected:
    void codeAssigned() override { (void)nextFontID(); }

private:
    using Block = std::array<uint16_t, 256>;  // 0: no code yet
    using Table = std::array<std::unique_ptr<Block>, 256>;

    std::unique_ptr<Table> m_table;
    int32_t m_highRange = 1;
};

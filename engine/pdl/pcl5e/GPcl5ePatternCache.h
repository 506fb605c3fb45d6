#pragma once
#include <array>
#include <cstdint>

// The user-defined patterns a PCL 5e generator has downloaded: 256 entries
// in a ring, pattern ID = entry index + 1. Taking an entry downloads a new
// pattern under its ID, which replaces the one the printer held for it, so
// a grey shade is found again only while its entry has not come round.
class GPcl5ePatternCache {
public:
    static constexpr uint16_t kEntries = 256;
    enum Kind : uint8_t {
        eKind_Free = 0,
        eKind_Shade = 1,
        eKind_Bitmap = 2
    };

    // The ID of a shade entry among those used so far whose bounds hold
    // `grey` (lower <= grey < upper); 0 when none does.
    int16_t findShade(uint8_t grey) const;
    // Takes the entry at the ring index, marks it free and answers its
    // index; the ring moves on and the high-water count covers it.
    uint16_t nextSlot();
    // For a shade `first` and `second` are the grey bounds; for a bitmap
    // pattern `first` is the entry's own index.
    void setEntry(uint16_t index, Kind kind, uint8_t palette, uint8_t first, uint8_t second);
    // The palette to select for pattern `id` (1 to 256); 0 for another ID.
    uint8_t entryPalette(int16_t id) const;
    uint16_t highWater() const { return m_highWater; }

private:
    struct Entry {
        Kind kind = eKind_Free;
        uint8_t palette = 0;
        uint8_t first = 0;
        uint8_t second = 0;
    };
    std::array<Entry, kEntries> m_entries {};
    uint16_t m_ring = 0;
    uint16_t m_highWater = 0;
};

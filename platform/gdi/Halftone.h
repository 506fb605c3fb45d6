#pragma once
// The halftone of colours onto one palette and format. On an indexed format
// each colour is an ordered 4 x 4 dither between the entry nearest it and the
// entry nearest its mirror image about that one, so the cell averages to the
// colour along the line between them; on a direct format it is the colour's
// own pixel value.
#include "platform/gdi/EngineObjects.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace kv::gdi {

// The threshold of an ordered 4 x 4 dither at (x, y), 8 to 248.
int ditherThreshold(LONG x, LONG y);

// A halftone onto one palette and format, for the many pixels of one call:
// the palette's entries are read once, and the entries each colour dithers
// between are kept by colour, so the palette is searched once per distinct
// colour rather than twice per pixel. Holds no reference to the palette.
class Halftone {
public:
    Halftone(const Palette& palette, ULONG format);

    // A halftone for the palette and format, lent to one caller at a time:
    // the one last given back when it was made for the same ones, else a new
    // one. Given back when released, so the bands of a page, each halftoning
    // the same image, share what each colour chose. Kept in a plain static,
    // not per thread, so a driver library that holds this code can be
    // unloaded with no thread-local data left behind.
    static std::shared_ptr<Halftone> forPalette(const Palette& palette, ULONG format);

    // The pixel value at (x, y) of the cell for a colour (0x00RRGGBB).
    ULONG pixel(ULONG colour, LONG x, LONG y);

private:
    using Channels = std::array<int, 3>;

    // The two entries a colour dithers between and the second one's share
    // of the cell, 0 to 256, packed as share << 16 | other << 8 | nearest.
    uint32_t choose(ULONG colour);
    uint32_t chosen(ULONG colour);
    // The entry nearest channels that may lie outside the colour cube (as a
    // colour's mirror image does); the lowest index among equally near ones.
    ULONG nearest(const Channels& wanted);
    // The entries that may be nearest to some point of a cell, in index order.
    struct Candidates {
        uint32_t first = 0;
        uint16_t count = kUnmade;
        static constexpr uint16_t kUnmade = 0xFFFF;
    };
    const Candidates& candidates(size_t cell, const Channels& low);

    Palette m_palette;  // for a direct format
    ULONG m_format;
    bool m_indexed;
    std::vector<Channels> m_entries;
    std::vector<Candidates> m_cells;  // each made as the search first meets it
    std::vector<uint8_t> m_candidates;
    // Open addressing by colour: colour << 32 | choice, all ones when empty.
    std::vector<uint64_t> m_memo;
    size_t m_used = 0;
    ULONG m_lastColour = 0xFFFFFFFF;
    uint32_t m_lastChoice = 0;
};

}  // namespace kv::gdi

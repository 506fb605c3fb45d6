/*
 * Turns colours into pixel values for one palette and format, dithering where pixels are indexes
 * of 8 bits or fewer. Calls to pixel() reuse the last colour's choice or ask chosen(), which looks
 * in a hash memo before choose() works out two entries and a share. That takes two searches by
 * nearest(), which normally measures just the entries candidates() lists for one cube of colour
 * space. Memo and lists grow during these calls without a lock, so a Halftone serves one thread at
 * a time; the mutex guards only its handover between callers.
 */
#include "platform/gdi/Halftone.h"

#include <algorithm>
#include <limits>
#include <mutex>

namespace kv::gdi {

namespace {

// No stored word can equal this: pixel() masks colours to 24 bits, so the upper half never becomes
// 0xFFFFFFFF.
constexpr uint64_t kEmpty = ~uint64_t {0};
constexpr size_t kFirstMemo = 1024;            // slots; a power of two
constexpr size_t kMostMemo = size_t(1) << 20;  // slots; full, the memo starts again

// The search divides the channel values a wanted colour or its mirror image
// may take, -255 to 510, into cubic cells.
constexpr int kCellBits = 5;
constexpr int kCellLow = -256;
// 768 / 32 = 24 cells. Mirror channels, once offset by 256, run from 1 to 766 and so land in cells
// 0 to 23.
constexpr size_t kCells = size_t(768) >> kCellBits;  // along each channel
constexpr size_t kOutside = ~size_t {0};

// The product wraps at 32 bits and the shift keeps its upper 24, enough for the largest memo's
// 20-bit slot numbers. The mask needs a power of two.
size_t slotOf(ULONG colour, size_t slots) { return (uint32_t(colour) * 2654435761u >> 8) & (slots - 1); }

}  // namespace

int ditherThreshold(LONG x, LONG y)
{
    static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    // The masks tile negative coordinates too: -1 gives 3.
    return kBayer[y & 3][x & 3] * 16 + 8;
}

Halftone::Halftone(const Palette& palette, ULONG format)
    : m_palette(palette), m_format(format), m_indexed(bitsPerPixel(format) != 0 && bitsPerPixel(format) <= 8)
{
    if (!m_indexed) return;
    // The entries pixelOf chooses among: the palette's own when it is
    // indexed, else the format's default, as far as the format reaches.
    const ULONG bits = bitsPerPixel(format);
    // At most 256 entries result, so an index fits the 8-bit fields of a packed choice and the
    // bytes of m_candidates.
    const size_t count =
        palette.mode & PAL_INDEXED ? std::min<size_t>(palette.colours.size(), size_t(1) << bits) : size_t(1) << bits;
    m_entries.reserve(count);
    for (ULONG i = 0; i < count; ++i) {
        const ULONG colour = colourOf(palette, format, i);
        m_entries.push_back({int(colour >> 16 & 0xFF), int(colour >> 8 & 0xFF), int(colour & 0xFF)});
    }
    m_memo.assign(kFirstMemo, kEmpty);
}

namespace {

std::mutex& keptLock()
{
    static std::mutex lock;
    return lock;
}

// Null until a halftone is first given back, and again while that one is lent out.
std::unique_ptr<Halftone>& keptHalftone()
{
    static std::unique_ptr<Halftone> kept;
    return kept;
}

}  // namespace

std::shared_ptr<Halftone> Halftone::forPalette(const Palette& palette, ULONG format)
{
    std::unique_ptr<Halftone> halftone;
    {
        std::lock_guard guard(keptLock());
        // Moving it out under the lock makes the loan exclusive: a second caller meanwhile finds
        // null and builds its own.
        halftone = std::move(keptHalftone());
    }
    if (!halftone || halftone->m_format != format || halftone->m_palette.mode != palette.mode ||
        halftone->m_palette.colours != palette.colours)
        halftone = std::make_unique<Halftone>(palette, format);
    // The deleter gives the object back instead of freeing it. It replaces whatever was given back
    // in the meantime, so at most one is kept.
    return {halftone.release(), [](Halftone* used) {
                std::lock_guard guard(keptLock());
                keptHalftone().reset(used);
            }};
}

ULONG Halftone::pixel(ULONG colour, LONG x, LONG y)
{
    if (!m_indexed) return pixelOf(m_palette, m_format, colour);
    colour &= 0xFFFFFF;
    // The initial m_lastColour has its top byte set, which no masked colour has, so the first call
    // always fills m_lastChoice.
    if (colour != m_lastColour) {
        m_lastChoice = chosen(colour);
        m_lastColour = colour;
    }
    const int share = int(m_lastChoice >> 16);
    // A share of 64 exceeds the thresholds 8, 24, 40 and 56, so 4 of the 16 positions take the
    // second entry.
    return share > ditherThreshold(x, y) ? m_lastChoice >> 8 & 0xFF : m_lastChoice & 0xFF;
}

uint32_t Halftone::chosen(ULONG colour)
{
    size_t slot = slotOf(colour, m_memo.size());
    for (;; slot = (slot + 1) & (m_memo.size() - 1)) {
        const uint64_t held = m_memo[slot];
        if (held == kEmpty) break;
        if (held >> 32 == colour) return uint32_t(held);
    }
    // The probe stopped at an empty slot, and choose() leaves the memo alone, so slot stays right
    // unless the memo is rebuilt below.
    const uint32_t choice = choose(colour);
    // Kept at most half full; past the largest size it starts again empty.
    if (2 * (m_used + 1) > m_memo.size()) {
        std::vector<uint64_t> held;
        held.swap(m_memo);
        m_used = 0;
        // With 1024 slots, the 513th colour leads here. A new size means a new mask, so kept words
        // are placed afresh and the colour's own slot is searched for again.
        m_memo.assign(held.size() < kMostMemo ? 2 * held.size() : kFirstMemo, kEmpty);
        if (held.size() < kMostMemo)
            for (const uint64_t each : held)
                if (each != kEmpty) {
                    size_t at = slotOf(ULONG(each >> 32), m_memo.size());
                    while (m_memo[at] != kEmpty)
                        at = (at + 1) & (m_memo.size() - 1);
                    m_memo[at] = each;
                    ++m_used;
                }
        slot = slotOf(colour, m_memo.size());
        while (m_memo[slot] != kEmpty)
            slot = (slot + 1) & (m_memo.size() - 1);
    }
    m_memo[slot] = uint64_t(colour) << 32 | choice;
    ++m_used;
    return choice;
}

uint32_t Halftone::choose(ULONG colour)
{
    // An indexed palette without entries: pixel value 0 throughout.
    if (m_entries.empty()) return 0;
    const Channels wanted {int(colour >> 16 & 0xFF), int(colour >> 8 & 0xFF), int(colour & 0xFF)};
    const ULONG near = nearest(wanted);
    const Channels& n = m_entries[near];
    Channels mirror {};
    for (size_t c = 0; c < 3; ++c)
        mirror[c] = 2 * wanted[c] - n[c];
    // With only black and white entries, grey 64 is nearest black and its mirror 128 is nearest
    // white, giving share 64 * 256 / 255 = 64. Grey 48 mirrors to 96, still nearest black, and
    // stays solid.
    const ULONG other = nearest(mirror);
    const Channels& f = m_entries[other];
    long along = 0, length = 0;
    for (size_t c = 0; c < 3; ++c) {
        along += long(wanted[c] - n[c]) * (f[c] - n[c]);
        length += long(f[c] - n[c]) * (f[c] - n[c]);
    }
    // No second entry: the nearest one throughout the cell.
    if (length == 0) return near << 8 | near;
    // The two searches bound this: the second entry is no farther from the mirror than the first,
    // and no nearer to the colour, so along is a quarter to a half of length and share 64 to 128.
    const long share = std::clamp(along * 256 / length, 0L, 256L);
    return uint32_t(share) << 16 | other << 8 | near;
}

ULONG Halftone::nearest(const Channels& wanted)
{
    size_t cell = 0;
    Channels low {};
    for (size_t c = 0; c < 3; ++c) {
        const int at = (wanted[c] - kCellLow) >> kCellBits;
        if (at < 0 || size_t(at) >= kCells) {
            cell = kOutside;
            break;
        }
        cell = cell * kCells + size_t(at);
        low[c] = kCellLow + (at << kCellBits);
    }
    ULONG best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    const auto consider = [&](ULONG i) {
        const Channels& entry = m_entries[i];
        const int dr = entry[0] - wanted[0], dg = entry[1] - wanted[1], db = entry[2] - wanted[2];
        const int distance = dr * dr + dg * dg + db * db;
        // Strictly less, with indexes visited in ascending order, lets the lowest index win a tie.
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    };
    if (cell == kOutside) {
        for (ULONG i = 0; i < m_entries.size(); ++i)
            consider(i);
        return best;
    }
    if (m_cells.empty()) m_cells.resize(kCells * kCells * kCells);
    const Candidates& some = candidates(cell, low);
    for (uint32_t k = some.first; k < some.first + some.count; ++k)
        consider(m_candidates[k]);
    return best;
}

const Halftone::Candidates& Halftone::candidates(size_t cell, const Channels& low)
{
    // The lists never go stale, because m_entries is fixed once constructed.
    Candidates& some = m_cells[cell];
    if (some.count != Candidates::kUnmade) return some;
    // Every point of the cell lies within `reach` of some entry, so an entry
    // farther than that from the whole cell is never the nearest to a point
    // of it; one that ties the nearest at some point stays in.
    const auto span = [&](const Channels& entry, bool farthest) {
        // Squared distance from an entry to the cell's farthest or closest point, taken channel by
        // channel; the closest gap is 0 where the entry lies within the cell's range.
        int distance = 0;
        for (size_t c = 0; c < 3; ++c) {
            const int high = low[c] + (1 << kCellBits) - 1;
            const int below = low[c] - entry[c], above = entry[c] - high;
            const int gap = farthest ? std::max(entry[c] - low[c], high - entry[c]) : std::max({below, above, 0});
            distance += gap * gap;
        }
        return distance;
    };
    // For the cell 64 to 95 on each channel, black's farthest point gives 3 * 95 * 95 = 27075.
    // White's closest gives 3 * 160 * 160 = 76800, so white is left out.
    int reach = std::numeric_limits<int>::max();
    for (const Channels& entry : m_entries)
        reach = std::min(reach, span(entry, true));
    // Each cell's list is one contiguous run, held as an index because m_candidates may reallocate
    // as later cells append.
    some.first = uint32_t(m_candidates.size());
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (span(m_entries[i], false) <= reach) m_candidates.push_back(uint8_t(i));
    some.count = uint16_t(m_candidates.size() - some.first);
    return some;
}

}  // namespace kv::gdi

/*
 * Looks up glyph numbers straight from the raw bytes of font tables, keeping no state between
 * calls. The offset that selectCmapSubtable finds is what lookupCmap takes to turn a character
 * code into a glyph, through the reader for the subtable's format. mortVertical and gsubVertical
 * take a glyph number instead and exchange it for its vertical form. Offsets are widened to 64
 * bits before they are added, so a sum of table values cannot wrap round and pass a length check.
 */
#include "engine/fonts/TrueTypeTables.h"

#include "platform/bytes/BigEndian.h"

#include <array>
#include <unordered_set>
#include <utility>
#include <vector>

namespace TrueTypeTables {

namespace {

// Encoding numbers, best first. Only the first count entries mean anything; the rest is filler, so
// {{0, 0}, 1} lists encoding 0 once.
struct Preference {
    std::array<uint16_t, 2> encodings;
    uint32_t count;
};

// The East Asian sets name their own encoding first and then 1, the Unicode one, so a font with
// only a Unicode subtable still gets a listed match.
Preference preferenceOf(int32_t characterSet)
{
    switch (characterSet) {
    case 3:
        return {{0, 0}, 1};
    case 17:
        return {{2, 1}, 2};
    case 18:
    case 19:
        return {{3, 1}, 2};
    case 20:
    case 21:
        return {{5, 1}, 2};
    case 22:
        return {{6, 1}, 2};
    case 23:
        return {{4, 1}, 2};
    default:
        return {{1, 0}, 1};
    }
}

// The rank of an encoding in the preference, count when it is not listed.
uint32_t rankOf(const Preference& preference, uint16_t encoding)
{
    for (uint32_t i = 0; i < preference.count; ++i)
        if (preference.encodings[i] == encoding) return i;
    return preference.count;
}

// The high byte of a code picks an 8-byte subheader through 256 keys, and the subheader gives the
// range of low bytes that have glyphs.
uint16_t lookupFormat2(Bytes cmap, uint32_t offset, uint16_t code)
{
    const uint64_t keys = static_cast<uint64_t>(offset) + 6;
    const uint64_t headers = keys + 512;
    if (!cmap.has(keys, 512)) return 0;
    uint8_t byte = 0;
    uint32_t header = 0;
    if (code < 256) {
        // A key holds the subheader's index times 8, hence the division.
        header = cmap.u16(keys + 2u * code) / 8u;
        byte = static_cast<uint8_t>(code);
    } else {
        header = cmap.u16(keys + 2u * (code >> 8)) / 8u;
        // Subheader 0 serves single bytes, so a high byte that leads to it is looked up by itself
        // and the low byte is ignored. With key 8 for 0x81, code 0x8140 uses subheader 1 and byte
        // 0x40.
        byte = header != 0 ? static_cast<uint8_t>(code & 0xFF) : static_cast<uint8_t>(code >> 8);
    }
    const uint64_t at = headers + 8ull * header;
    if (!cmap.has(at, 8)) return 0;
    const uint16_t firstCode = cmap.u16(at);
    const uint16_t entryCount = cmap.u16(at + 2);
    const auto idDelta = static_cast<int16_t>(cmap.u16(at + 4));
    const uint16_t idRangeOffset = cmap.u16(at + 6);
    // The sum is taken in 32 bits, so a range reaching past 65535 does not wrap.
    if (byte < firstCode || byte >= static_cast<uint32_t>(firstCode) + entryCount) return 0;
    // idRangeOffset counts from its own position, which is at + 6. With firstCode 0x40, byte 0x42
    // and idRangeOffset 10, the glyph is read at at + 6 + 10 + 4 = at + 20.
    const uint64_t glyphAt = at + 6 + idRangeOffset + 2ull * (byte - firstCode);
    if (!cmap.has(glyphAt, 2)) return 0;
    const uint16_t glyph = cmap.u16(glyphAt);
    // 0 means no glyph and has to be answered before the delta is added, or it would turn into
    // some real glyph's number.
    if (glyph == 0) return 0;
    return static_cast<uint16_t>(glyph + idDelta);
}

// Finds the segment holding the code, then gets the glyph either by adding the segment's delta to
// the code or through a glyph array.
uint16_t lookupFormat4(Bytes cmap, uint32_t offset, uint16_t code)
{
    const uint64_t base = offset;
    if (!cmap.has(base, 14)) return 0;
    const uint16_t segCountX2 = cmap.u16(base + 6);
    const uint32_t segments = segCountX2 / 2u;
    if (segments == 0) return 0;
    const uint64_t ends = base + 14;
    // The extra 2 skips the padding word between the end codes and the start codes.
    const uint64_t starts = ends + segCountX2 + 2;
    const uint64_t deltas = starts + segCountX2;
    const uint64_t ranges = deltas + segCountX2;
    // Covers all four parallel arrays and the padding at once, so the segment reads below cannot
    // leave the table.
    if (!cmap.has(ends, 4ull * segCountX2 + 2)) return 0;
    // The first segment whose end is not below the code.
    uint32_t first = 0;
    // From 8 segments on, a binary search finds the segment and the loop after it stops at once.
    // With fewer, first stays 0 and that loop does the whole search.
    if (segCountX2 > 15) {
        uint32_t low = 0, high = segments;
        while (low < high) {
            const uint32_t middle = (low + high) / 2;
            if (cmap.u16(ends + 2ull * middle) < code)
                low = middle + 1;
            else
                high = middle;
        }
        first = low;
    }
    uint32_t segment = first;
    while (segment < segments && cmap.u16(ends + 2ull * segment) < code)
        ++segment;
    if (segment >= segments) return 0;
    const uint16_t start = cmap.u16(starts + 2ull * segment);
    // The code falls in the gap before this segment.
    if (code < start) return 0;
    const uint16_t delta = cmap.u16(deltas + 2ull * segment);
    const uint64_t rangeAt = ranges + 2ull * segment;
    const uint16_t rangeOffset = cmap.u16(rangeAt);
    // The sum is kept to 16 bits, which lets a delta act as a negative number: code 65 with delta
    // 0xFFE3 gives glyph 36.
    if (rangeOffset == 0) return static_cast<uint16_t>(code + delta);
    // The range offset counts from its own entry, not from the start of the subtable. With start
    // 0x20, code 0x22 and rangeOffset 8, the glyph is at rangeAt + 12.
    const uint64_t glyphAt = rangeAt + rangeOffset + 2ull * (code - start);
    if (!cmap.has(glyphAt, 2)) return 0;
    const uint16_t glyph = cmap.u16(glyphAt);
    if (glyph == 0) return 0;
    return static_cast<uint16_t>(glyph + delta);
}

// The index of `glyph` in the coverage table at `at`; -1 when not covered,
// -2 for a coverage format the lookup does not read.
int32_t coverageIndex(Bytes gsub, uint64_t at, uint16_t glyph)
{
    if (!gsub.has(at, 4)) return -1;
    const uint16_t format = gsub.u16(at);
    const uint16_t count = gsub.u16(at + 2);
    // Format 1 lists single glyphs, and the position in the list is the coverage index.
    if (format == 1) {
        if (!gsub.has(at + 4, 2ull * count)) return -1;
        for (uint32_t i = 0; i < count; ++i)
            if (gsub.u16(at + 4 + 2ull * i) == glyph) return static_cast<int32_t>(i);
        return -1;
    }
    if (format == 2) {
        if (!gsub.has(at + 4, 6ull * count)) return -1;
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t range = at + 4 + 6ull * i;
            const uint16_t start = gsub.u16(range);
            const uint16_t end = gsub.u16(range + 2);
            // The third word of a range is the coverage index of its first glyph: for glyphs 10 to
            // 14 starting at index 3, glyph 12 gives 5.
            if (glyph >= start && glyph <= end) return static_cast<int32_t>(gsub.u16(range + 4) + (glyph - start));
        }
        return -1;
    }
    return -2;
}

}  // namespace

uint16_t Bytes::u16(uint64_t offset) const
{
    if (!has(offset, 2)) return 0;
    return kv::platform::ReadBigEndian16(data + offset);
}

uint32_t Bytes::u32(uint64_t offset) const
{
    if (!has(offset, 4)) return 0;
    return kv::platform::ReadBigEndian32(data + offset);
}

// Takes the first platform-3 record whatever its encoding, then replaces it only by one of
// strictly better rank, so the earlier of two equals stays. For character set 17, records with
// encodings 10, 1 and 2 rank 2, 1 and 0, and the last one wins.
CmapChoice selectCmapSubtable(Bytes cmap, int32_t characterSet)
{
    CmapChoice choice;
    if (!cmap.has(0, 4)) return choice;
    const Preference preference = preferenceOf(characterSet);
    const uint16_t count = cmap.u16(2);
    uint32_t chosenRank = preference.count;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t record = 4 + 8ull * i;
        // A directory cut short still yields the best record read so far.
        if (!cmap.has(record, 8)) break;
        const uint16_t platform = cmap.u16(record);
        if (platform != 3) continue;
        const uint16_t encoding = cmap.u16(record + 2);
        const uint32_t rank = rankOf(preference, encoding);
        // The chosen test is needed because an unlisted encoding ranks equal to the starting
        // chosenRank and would never be taken as a last resort.
        if (!choice.chosen || rank < chosenRank) {
            choice.chosen = true;
            choice.platform = platform;
            choice.encoding = encoding;
            choice.offset = cmap.u32(record + 4);
            chosenRank = rank;
        }
        if (chosenRank == 0) break;
    }
    // An offset outside the table leaves the format 0, which lookupCmap does not read.
    if (choice.chosen) choice.format = cmap.u16(choice.offset);
    return choice;
}

uint16_t lookupCmap(Bytes cmap, uint32_t offset, uint16_t code)
{
    if (!cmap.has(offset, 2)) return 0;
    switch (cmap.u16(offset)) {
    case 2:
        return lookupFormat2(cmap, offset, code);
    case 4:
        return lookupFormat4(cmap, offset, code);
    default:
        return 0;
    }
}

// Compares the table's head byte by byte with one known layout instead of interpreting it, then
// searches the glyph pairs that follow.
uint16_t mortVertical(Bytes mort, uint16_t glyph)
{
    // Pairs of offset and required byte. Offsets left out, such as 12 to 15, may hold anything.
    static constexpr std::pair<uint32_t, uint8_t> kLayout[] = {{0, 0x00}, {1, 0x01}, {2, 0x00}, {3, 0x00}, {4, 0x00},
        {5, 0x00}, {6, 0x00}, {7, 0x01}, {8, 0x00}, {9, 0x00}, {10, 0x00}, {11, 0x01}, {16, 0x00}, {17, 0x03},
        {18, 0x00}, {19, 0x01}, {20, 0x00}, {21, 0x03}, {22, 0x00}, {23, 0x00}, {24, 0x00}, {25, 0x00}, {26, 0x00},
        {27, 0x01}, {28, 0xFF}, {29, 0xFF}, {30, 0xFF}, {31, 0xFF}, {32, 0x00}, {33, 0x03}, {34, 0x00}, {35, 0x01},
        {36, 0x00}, {37, 0x00}, {38, 0x00}, {39, 0x00}, {40, 0xFF}, {41, 0xFF}, {42, 0xFF}, {43, 0xFE}, {44, 0x00},
        {45, 0x08}, {46, 0x00}, {47, 0x00}, {48, 0x00}, {49, 0x00}, {50, 0x00}, {51, 0x00}, {52, 0x00}, {53, 0x00},
        {54, 0x00}, {55, 0x00}, {58, 0x80}, {59, 0x04}, {60, 0x00}, {61, 0x00}, {62, 0x00}, {63, 0x01}, {64, 0x00},
        {65, 0x06}, {66, 0x00}, {67, 0x04}};
    // The loop below indexes data directly, without has, so this check is what keeps its offsets,
    // up to 67, inside the table.
    if (mort.length < 77) return glyph;
    for (const auto& [offset, value] : kLayout)
        if (mort.data[offset] != value) return glyph;
    const uint16_t pairs = mort.u16(68);
    if (!mort.has(76, 4ull * pairs)) return glyph;
    for (uint32_t i = 0; i < pairs; ++i) {
        const uint64_t at = 76 + 4ull * i;
        // Each pair is a glyph and its replacement. The search is linear, so the pairs need no
        // order.
        if (mort.u16(at) == glyph) return mort.u16(at + 2);
    }
    return glyph;
}

// Walks from the feature list to the feature, its lookups, their subtables and their coverage
// tables, and answers from the first subtable that covers the glyph. The script list is not
// consulted. A malformed step ends the search with the glyph unchanged, even if later lookups
// could have matched.
uint16_t gsubVertical(Bytes gsub, uint16_t glyph)
{
    if (gsub.length < 10) return glyph;
    const uint32_t version = gsub.u32(0);
    if (version != 0x00010000 && version != 0x00001000) return glyph;
    const uint64_t features = gsub.u16(6);
    const uint64_t lookups = gsub.u16(8);
    if (!gsub.has(features, 2) || !gsub.has(lookups, 2)) return glyph;
    const uint16_t featureCount = gsub.u16(features);
    if (!gsub.has(features + 2, 6ull * featureCount)) return glyph;
    uint64_t feature = 0;
    bool found = false;
    for (uint32_t i = 0; i < featureCount && !found; ++i) {
        const uint64_t record = features + 2 + 6ull * i;
        if (gsub.u32(record) == tag('v', 'e', 'r', 't')) {
            // Feature offsets count from the start of the feature list, as lookup offsets do from
            // the lookup list.
            feature = features + gsub.u16(record + 4);
            found = true;
        }
    }
    if (!found || !gsub.has(feature, 4)) return glyph;
    const uint16_t indexCount = gsub.u16(feature + 2);
    if (!gsub.has(feature + 4, 2ull * indexCount)) return glyph;
    const uint16_t lookupCount = gsub.u16(lookups);
    if (!gsub.has(lookups + 2, 2ull * lookupCount)) return glyph;
    // Indices, subtables and coverage tables may be shared and repeated; each
    // lookup, subtable and coverage table is read once, so the search is
    // linear in the table whatever its references. One read already found
    // the glyph uncovered, so a repeated one is skipped.
    std::vector<bool> lookupSeen(lookupCount, false);
    std::unordered_set<uint64_t> subtablesSeen;
    std::unordered_set<uint64_t> coveragesSeen;
    for (uint32_t i = 0; i < indexCount; ++i) {
        const uint16_t index = gsub.u16(feature + 4 + 2ull * i);
        if (index >= lookupCount) return glyph;
        if (lookupSeen[index]) continue;
        lookupSeen[index] = true;
        const uint64_t lookup = lookups + gsub.u16(lookups + 2 + 2ull * index);
        // Only lookup type 1, which replaces one glyph by one other, is followed.
        if (!gsub.has(lookup, 6) || gsub.u16(lookup) != 1) return glyph;
        const uint16_t subtables = gsub.u16(lookup + 4);
        if (!gsub.has(lookup + 6, 2ull * subtables)) return glyph;
        for (uint32_t s = 0; s < subtables; ++s) {
            const uint64_t subtable = lookup + gsub.u16(lookup + 6 + 2ull * s);
            // Keyed by position in the table, because different lookups can lead to the same
            // subtable.
            if (!subtablesSeen.insert(subtable).second) continue;
            if (!gsub.has(subtable, 6)) return glyph;
            const uint16_t format = gsub.u16(subtable);
            if (format != 1 && format != 2) return glyph;
            const uint64_t coverage = subtable + gsub.u16(subtable + 2);
            if (!coveragesSeen.insert(coverage).second) continue;
            const int32_t covered = coverageIndex(gsub, coverage, glyph);
            // Takes in both negative answers, so an unreadable coverage format is passed over like
            // an uncovered glyph.
            if (covered < 0) continue;
            // Format 1 has one delta for all its glyphs, added modulo 65536: glyph 100 with 0xFFF6
            // gives 90.
            if (format == 1) return static_cast<uint16_t>(glyph + gsub.u16(subtable + 4));
            const uint16_t count = gsub.u16(subtable + 4);
            // The coverage index selects the entry in the substitute array, and the two tables can
            // disagree on how many there are.
            if (static_cast<uint32_t>(covered) >= count || !gsub.has(subtable + 6 + 2ull * covered, 2)) return glyph;
            return gsub.u16(subtable + 6 + 2ull * covered);
        }
    }
    return glyph;
}

}  // namespace TrueTypeTables

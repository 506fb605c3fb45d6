#include "platform/gdi/Halftone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

namespace kv::test {
namespace {

using namespace kv::gdi;

using Channels = std::array<long, 3>;

Channels channelsOf(ULONG colour) { return {long(colour >> 16 & 0xFF), long(colour >> 8 & 0xFF), long(colour & 0xFF)}; }

// The halftone searched out afresh for each pixel, from the entries as
// colourOf gives them: the answer any faster way must match exactly.
ULONG referenceNearest(const Palette& palette, ULONG format, const Channels& wanted)
{
    const size_t count = palette.mode & PAL_INDEXED
        ? std::min<size_t>(palette.colours.size(), size_t(1) << bitsPerPixel(format))
        : size_t(1) << bitsPerPixel(format);
    ULONG best = 0;
    long bestDistance = -1;
    for (ULONG i = 0; i < count; ++i) {
        const Channels entry = channelsOf(colourOf(palette, format, i));
        long distance = 0;
        for (size_t c = 0; c < 3; ++c)
            distance += (entry[c] - wanted[c]) * (entry[c] - wanted[c]);
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

ULONG referencePixel(const Palette& palette, ULONG format, ULONG colour, LONG x, LONG y)
{
    static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    const ULONG bits = bitsPerPixel(format);
    if (bits == 0 || bits > 8) return pixelOf(palette, format, colour);
    const Channels wanted = channelsOf(colour);
    const ULONG nearest = referenceNearest(palette, format, wanted);
    const Channels near = channelsOf(colourOf(palette, format, nearest));
    Channels mirror {};
    for (size_t c = 0; c < 3; ++c)
        mirror[c] = 2 * wanted[c] - near[c];
    const ULONG other = referenceNearest(palette, format, mirror);
    const Channels far = channelsOf(colourOf(palette, format, other));
    long along = 0, length = 0;
    for (size_t c = 0; c < 3; ++c) {
        along += (wanted[c] - near[c]) * (far[c] - near[c]);
        length += (far[c] - near[c]) * (far[c] - near[c]);
    }
    if (length == 0) return nearest;
    const long share = std::clamp(along * 256 / length, 0L, 256L);
    return share > kBayer[y & 3][x & 3] * 16 + 8 ? other : nearest;
}

std::vector<ULONG> randomColours(std::mt19937& random, size_t count, ULONG mask)
{
    std::vector<ULONG> colours(count);
    for (ULONG& colour : colours)
        colour = ULONG(random()) & mask;
    return colours;
}

std::vector<ULONG> cube()
{
    std::vector<ULONG> colours;
    for (ULONG r = 0; r < 6; ++r)
        for (ULONG g = 0; g < 6; ++g)
            for (ULONG b = 0; b < 6; ++b)
                colours.push_back((r * 51) << 16 | (g * 51) << 8 | b * 51);
    for (ULONG grey = 0; colours.size() < 256; grey += 6)
        colours.push_back(grey * 0x010101);
    return colours;
}

// The halftone of one call matches the reference pixel for pixel: each
// palette's entries, colours near and far from them, colours a step apart,
// colours met again (from the memo), twice in a row (from the last colour)
// and in a stream of more distinct colours than the memo keeps at once, with
// the top byte set, at cell positions either side of zero.
TEST(HalftoneTest, EveryPixelIsThePlainSearchsChoice)
{
    std::mt19937 random(20261216);
    const struct {
        std::string name;
        ULONG format;
        Palette palette;
        size_t distinct;  // random colours beyond the entries and corners
    } cases[] = {
        {"default grey", BMF_8BPP, {PAL_BGR, {}}, 4000},
        {"default 16 colours", BMF_4BPP, {PAL_BGR, {}}, 4000},
        {"default two colours", BMF_1BPP, {PAL_BGR, {}}, 4000},
        {"random 256", BMF_8BPP, {PAL_INDEXED, randomColours(random, 256, 0xFFFFFF)}, 4000},
        {"cube and greys", BMF_8BPP, {PAL_INDEXED, cube()}, 4000},
        // Many entries alike: among equally near entries the first one.
        {"repeated entries", BMF_8BPP, {PAL_INDEXED, randomColours(random, 256, 0xC0C0C0)}, 4000},
        {"top byte set in entries", BMF_8BPP, {PAL_INDEXED, randomColours(random, 256, 0xFFFFFFFF)}, 4000},
        {"fewer entries than the format", BMF_8BPP, {PAL_INDEXED, {0x000000, 0xFF0000, 0x00FF00, 0xFFFFFF, 0x808080}},
            4000},
        {"more entries than the format", BMF_4BPP, {PAL_INDEXED, randomColours(random, 300, 0xFFFFFF)}, 4000},
        {"one entry", BMF_8BPP, {PAL_INDEXED, {0x336699}}, 4000},
        {"no entries", BMF_8BPP, {PAL_INDEXED, {}}, 100},
        {"past the memo", BMF_4BPP, {PAL_INDEXED, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF}}, 1200000},
        {"direct 24 bits", BMF_24BPP, {PAL_BGR, {}}, 4000},
        {"direct 16 bits", BMF_16BPP, {PAL_BGR, {}}, 4000},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        std::vector<ULONG> colours {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x808080};
        for (const ULONG entry : each.palette.colours) {
            colours.push_back(entry);
            colours.push_back(entry ^ 0x010001);
        }
        const std::vector<ULONG> more = randomColours(random, each.distinct, 0xFFFFFFFF);
        colours.insert(colours.end(), more.begin(), more.end());
        // Colours a step apart, which a cache by coarser colour would mix up.
        for (size_t i = 0; i < 1000 && i < more.size(); ++i)
            for (const ULONG step : {0x000001u, 0x000100u, 0x010000u, 0x030303u})
                colours.push_back(more[i] ^ step);
        // Again in another order, and some twice in a row.
        std::vector<ULONG> again = colours;
        std::shuffle(again.begin(), again.end(), random);
        colours.insert(colours.end(), again.begin(), again.begin() + std::min<size_t>(again.size(), 20000));
        for (size_t i = 0; i < 2000 && i < again.size(); ++i)
            colours.insert(colours.end(), 2, again[i]);

        Halftone halftone(each.palette, each.format);
        std::uniform_int_distribution<LONG> position(-9, 9);
        size_t wrong = 0;
        for (const ULONG colour : colours) {
            const LONG x = position(random), y = position(random);
            const ULONG expected = referencePixel(each.palette, each.format, colour, x, y);
            const ULONG got = halftone.pixel(colour, x, y);
            if (got != expected && ++wrong <= 5)
                ADD_FAILURE() << std::hex << "colour " << colour << " at " << std::dec << x << "," << y << ": got "
                              << got << ", expected " << expected;
        }
        EXPECT_EQ(wrong, 0u);
    }
}

// The halftone a thread keeps from one call serves the next only for the
// same palette and format: a palette with one entry changed, another mode or
// another format gets its own, and going back gives the first one's pixels.
TEST(HalftoneTest, AKeptHalftoneServesOnlyItsOwnPaletteAndFormat)
{
    std::mt19937 random(5);
    const std::vector<ULONG> entries = randomColours(random, 256, 0xFFFFFF);
    std::vector<ULONG> changed = entries;
    changed[200] ^= 0x804020;
    const struct {
        std::string name;
        ULONG format;
        Palette palette;
    } calls[] = {
        {"first", BMF_8BPP, {PAL_INDEXED, entries}},
        {"one entry changed", BMF_8BPP, {PAL_INDEXED, changed}},
        {"first again", BMF_8BPP, {PAL_INDEXED, entries}},
        {"four bits", BMF_4BPP, {PAL_INDEXED, entries}},
        {"default palette", BMF_8BPP, {PAL_BGR, entries}},
        {"first once more", BMF_8BPP, {PAL_INDEXED, entries}},
    };
    std::vector<ULONG> colours = randomColours(random, 3000, 0xFFFFFF);
    // Colours nearest the changed entry, where the two palettes differ.
    for (ULONG step = 0; step < 64; ++step)
        colours.push_back(changed[200] ^ step * 0x010101 % 0x080808);
    for (const auto& call : calls) {
        SCOPED_TRACE(call.name);
        const std::shared_ptr<Halftone> lent = Halftone::forPalette(call.palette, call.format);
        Halftone& halftone = *lent;
        size_t wrong = 0;
        for (size_t i = 0; i < colours.size(); ++i) {
            const LONG x = LONG(i % 7), y = LONG(i % 5);
            wrong += halftone.pixel(colours[i], x, y) != referencePixel(call.palette, call.format, colours[i], x, y);
        }
        EXPECT_EQ(wrong, 0u);
    }
}

// The threshold covers the cell evenly: the sixteen positions of a cell take
// every threshold once, so a share of n/16 lights n of them, whichever
// corner the cell starts at.
TEST(HalftoneTest, ThresholdsTileTheCellOncePerLevel)
{
    for (const LONG start : {-4, 0, 3, 1000001}) {
        std::vector<int> seen;
        for (LONG y = start; y < start + 4; ++y)
            for (LONG x = start; x < start + 4; ++x)
                seen.push_back(ditherThreshold(x, y));
        std::sort(seen.begin(), seen.end());
        for (int level = 0; level < 16; ++level)
            EXPECT_EQ(seen[level], level * 16 + 8) << "from " << start;
    }
}

}  // namespace
}  // namespace kv::test

/*
 * Tests GStreamCompressor against zlib in both directions: zlib unpacks what it packs, and it
 * unpacks what zlib packed. pack() runs compress() into a fixed area prefilled with 0xAA, so the
 * tests can see which bytes were written. Refusals matter as much as round trips: compress() must
 * leave the area untouched, and uncompress() must report failure for damaged, empty or oversized
 * data.
 */
#include "engine/foundation/GStreamCompressor.h"

#include "tests/support/FixedBuffer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Packs `text` into a fixed area of `capacity` bytes filled with 0xAA; answers
// the result and leaves the area and the packed length behind.
struct Packed {
    bool ok;
    std::vector<char> area;
    size_t length;
};

Packed pack(const std::string& text, size_t capacity)
{
    Packed p {false, std::vector<char>(capacity, '\xAA'), 0};
    std::istringstream in(text);
    kv::test::FixedBuffer buffer(p.area.data(), capacity);
    std::ostream out(&buffer);
    p.ok = GStreamCompressor::compress(in, out);
    p.length = buffer.written();
    return p;
}

std::string randomBytes(size_t n, unsigned seed)
{
    // The fixed seed yields the same bytes on every run, so the packed sizes do not vary.
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(gen());
    return s;
}

std::string zlibPacked(const std::string& text)
{
    // compressBound() gives the worst-case size; compress() then sets n to the real one, to which
    // the string is cut. The check is an EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    uLongf n = compressBound(text.size());
    std::string out(n, '\0');
    EXPECT_EQ(
        compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(text.data()), text.size()),
        Z_OK);
    out.resize(n);
    return out;
}

TEST(GStreamCompressorTest, PacksIntoTheAreaAndZlibUnpacksIt)
{
    std::string settings;
    // The 200 records come to 3490 bytes, so fitting them into 902 requires real packing.
    for (int i = 0; i < 200; ++i)
        settings += ":1101\n\\[1\n" + std::to_string(i) + "\n7\n\\]";
    const Packed p = pack(settings, 902);
    ASSERT_TRUE(p.ok);
    ASSERT_GT(p.length, 2u);
    EXPECT_EQ(static_cast<unsigned char>(p.area[0]), 0x78);  // zlib header, default level
    // The byte just after the packed data still holds the filler, so nothing was written past the
    // reported length.
    EXPECT_EQ(p.area[p.length], '\xAA');

    std::string unpacked(settings.size(), '\0');
    uLongf n = unpacked.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(unpacked.data()), &n, reinterpret_cast<const Bytef*>(p.area.data()),
                  p.length),
        Z_OK);
    EXPECT_EQ(unpacked, settings);

    std::istringstream in(std::string(p.area.data(), p.length));
    std::ostringstream out;
    ASSERT_TRUE(GStreamCompressor::uncompress(in, out));
    EXPECT_EQ(out.str(), settings);
}

TEST(GStreamCompressorTest, RefusesWhatDoesNotFitAndLeavesTheAreaAlone)
{
    const struct {
        const char* name;
        std::string text;
        size_t capacity;
    } cases[] = {
        {"packed form of 903 bytes or more in a 902-byte area", randomBytes(900, 1) + std::string(2000, 'x'), 902},
        {"incompressible data", randomBytes(500, 2), 902},
        {"empty input", "", 902},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Packed p = pack(c.text, c.capacity);
        EXPECT_FALSE(p.ok);
        // The whole area is compared, so even a partial write before the refusal would show.
        EXPECT_EQ(p.area, std::vector<char>(c.capacity, '\xAA'));
    }
}

TEST(GStreamCompressorTest, UnpacksAtMostSixteenThousandBytes)
{
    const struct {
        size_t size;
        // The limit applies to the unpacked size and is inclusive: 16000 passes and one byte more
        // fails.
        bool ok;
    } cases[] = {{16000, true}, {16001, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        std::istringstream in(zlibPacked(std::string(c.size, 'z')));
        std::ostringstream out;
        EXPECT_EQ(GStreamCompressor::uncompress(in, out), c.ok);
        if (c.ok) {
            EXPECT_EQ(out.str(), std::string(c.size, 'z'));
        }
    }
}

TEST(GStreamCompressorTest, UncompressFailsOnDamageAndOnAFullOutput)
{
    std::string packed = zlibPacked(std::string(100, 'q'));
    {
        std::string damaged = packed;
        // Only the checksum is altered; the data still unpacks, so the failure must come from
        // comparing the checksum.
        damaged[damaged.size() - 1] ^= 0x55;  // Adler-32 trailer
        std::istringstream in(damaged);
        std::ostringstream out;
        EXPECT_FALSE(GStreamCompressor::uncompress(in, out));
    }
    {
        // Empty input is a failure, not an empty result.
        std::istringstream in("");
        std::ostringstream out;
        EXPECT_FALSE(GStreamCompressor::uncompress(in, out));
    }
    {
        // The output block takes 10 of the 100 bytes.
        char block[10];
        kv::test::FixedBuffer buffer(block, sizeof block);
        std::ostream out(&buffer);
        std::istringstream in(packed);
        EXPECT_FALSE(GStreamCompressor::uncompress(in, out));
    }
}

}  // namespace

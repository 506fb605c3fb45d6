/*
 * Feeds run-length streams to GBitmap and checks the plain rows it makes of them. The tests build
 * their bitmaps through expand(), which fills a GBitmapDescription; the expansion has taken place
 * by the time the constructor returns, so the tests go straight on to query the result.
 * Well-formed streams are compared byte for byte, malformed ones must set expansionFailed(), and
 * the last test compares the pixels with ImageMagick's reading of the same BMP. That comparison
 * needs the convert program and a writable temporary directory.
 */
#include "engine/raster/GBitmap.h"
#include "engine/raster/GBitmapImp.h"
#include "tests/support/RunProgram.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A negative compression picks the code by depth: RLE4 for 4 bits, RLE8 for any other. Passing one
// explicitly lets a test pair a code with a depth it does not fit. Width and height are narrowed
// to 16 bits, so keep them within int16_t.
GBitmap expand(const Bytes& stream, int width, int height, uint8_t bits, uint8_t alignment, int32_t bottomUp = 0,
    int32_t compression = -1, uint8_t planes = 1)
{
    GBitmapDescription d;
    d.owned = 1;
    // The buffer goes to the bitmap with owned = 1, and nothing here deletes it. dataSize leaves
    // out the extra byte, so the decoder is told the stream's exact length.
    d.data = new uint8_t[stream.size() + 1];
    std::memcpy(d.data, stream.data(), stream.size());
    d.dataSize = static_cast<uint32_t>(stream.size());
    d.rowAlignment = alignment;
    d.bounds = GRect(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
    d.bitsPerPixel = bits;
    d.compression = compression >= 0 ? compression : bits == 4 ? eCompression_RLE4 : eCompression_RLE8;
    d.planes = planes;
    d.bottomUp = bottomUp;
    return GBitmap(d);
}

TEST(BitmapRunLengthTest, StreamsExpandIntoPaddedRows)
{
    struct Case {
        const char* what;
        uint8_t bits;
        int width, height;
        uint8_t alignment;
        Bytes stream;
        Bytes data;  // padded rows x (height + 1)
    };
    // In the first case a run of 5 with 0x12 gives pixels 1, 2, 1, 2, 1. Three fill row 0 as 0x12
    // 0x10, and the other two start row 1 as 0x21; alignment 4 pads each row to four bytes. The
    // expected data ends with one more row of zeros, since the buffer holds height + 1 rows.
    const Case cases[] = {
        {"4-bit run longer than an odd width wraps", 4, 3, 2, 4, {5, 0x12},
            {0x12, 0x10, 0, 0, 0x21, 0, 0, 0, 0, 0, 0, 0}},
        {"end of line at pixel 0 skips no row", 8, 2, 2, 1, {0, 0, 2, 7, 0, 0, 1, 8}, {7, 7, 8, 0, 0, 0}},
        {"end of line inside a row moves to the next", 8, 2, 2, 1, {1, 7, 0, 0, 1, 8}, {7, 0, 8, 0, 0, 0}},
        {"absolute run pads its input to an even offset", 8, 4, 1, 1, {0, 3, 1, 2, 3, 0, 1, 9},
            {1, 2, 3, 9, 0, 0, 0, 0}},
        {"4-bit absolute run", 4, 4, 1, 1, {0, 3, 0x12, 0x30, 1, 0x90}, {0x12, 0x39, 0, 0}},
        {"delta moves right and down", 8, 3, 2, 1, {0, 2, 1, 1, 1, 5}, {0, 0, 0, 0, 5, 0, 0, 0, 0}},
        {"delta to the end of a row wraps", 8, 2, 2, 1, {0, 2, 2, 0, 1, 5}, {0, 0, 5, 0, 0, 0}},
        {"end of bitmap stops", 8, 2, 1, 1, {1, 4, 0, 1, 1, 5}, {4, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const GBitmap bitmap = expand(c.stream, c.width, c.height, c.bits, c.alignment);
        EXPECT_FALSE(bitmap.body()->expansionFailed()) << c.what;
        EXPECT_EQ(bitmap.compression(), eCompression_None) << c.what;
        ASSERT_EQ(bitmap.dataSize(), c.data.size()) << c.what;
        EXPECT_EQ(Bytes(bitmap.data(), bitmap.data() + bitmap.dataSize()), c.data) << c.what;
    }
}

TEST(BitmapRunLengthTest, MalformedStreamsFailWithoutWritingOutside)
{
    struct Case {
        const char* what;
        uint8_t bits;
        int width, height;
        Bytes stream;
        int32_t compression = -1;  // by the depth
        uint8_t planes = 1;
    };
    // A count of 16 is exactly the 8 x 2 pixels of the image, so those cases can fail only because
    // the code does not match the depth or the planes. The later cases match the depth and break
    // one bound each: {9, 1} asks for nine pixels where 2 x 2 holds four, and {0, 5, 1, 2}
    // promises five and brings two.
    const Case cases[] = {
        // The rows are sized by the depth: these used to write past them.
        {"8-bit codes in a 1-bit description", 1, 8, 2, {255, 7}, eCompression_RLE8},
        {"8-bit codes in a 4-bit description", 4, 8, 2, {16, 7}, eCompression_RLE8},
        {"4-bit codes in a 1-bit description", 1, 8, 2, {16, 0x77}, eCompression_RLE4},
        {"4-bit codes in an 8-bit description", 8, 8, 2, {16, 0x77}, eCompression_RLE4},
        {"8-bit codes in three planes", 8, 8, 2, {16, 7}, eCompression_RLE8, 3},
        {"run past the last row", 8, 2, 2, {9, 1}},
        {"4-bit run past the last row", 4, 3, 1, {255, 0x11}},
        {"absolute run past the last row", 8, 2, 1, {0, 3, 1, 2, 3, 0}},
        {"delta past the end of a row", 8, 3, 2, {0, 2, 5, 0}},
        {"delta past the last row", 8, 3, 2, {0, 2, 1, 3}},
        {"delta cut short", 8, 3, 2, {0, 2, 1}},
        {"absolute run cut short", 8, 8, 1, {0, 5, 1, 2}},
        {"pair cut short", 8, 8, 1, {1, 1, 7}},
        {"no width", 8, 0, 4, {1, 1}},
        {"negative height", 8, 4, -2, {1, 1}},
    };
    for (const Case& c : cases) {
        const GBitmap bitmap = expand(c.stream, c.width, c.height, c.bits, 1, 0, c.compression, c.planes);
        EXPECT_TRUE(bitmap.body()->expansionFailed()) << c.what;
        // Even after a failure the bitmap reports itself as uncompressed, so callers must ask
        // expansionFailed() to learn of it.
        EXPECT_EQ(bitmap.compression(), eCompression_None) << c.what;
        uint8_t row[16];
        // A failed bitmap must still answer a row request, with a byte count that fits the 16-byte
        // buffer. The widest case asks for 8 pixels, and a zero width asks for an empty span.
        EXPECT_LE(bitmap.getScanLine(row, 0, std::max(c.width, 0), 0, eRowFormat_Gray), 16u) << c.what;
    }
}

// --- Cross-check against ImageMagick's BMP reader -------------------------

void put16(Bytes& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(Bytes& out, uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

uint32_t get32(const Bytes& in, size_t at)
{
    // Only the top byte needs the cast: a uint8_t promotes to int, and a value of 128 or more
    // shifted by 24 would not fit there. The caller must make sure that four bytes exist at the
    // offset.
    return in[at] | (in[at + 1] << 8) | (in[at + 2] << 16) | (uint32_t(in[at + 3]) << 24);
}

// A bottom-up BMP with a run-length image; palette entries are grays i x 16.
// Two zero bytes follow the image: ImageMagick's 4-bit reader looks past the
// end-of-bitmap escape.
Bytes bmpFile(const Bytes& stream, int width, int height, uint16_t bits)
{
    const uint32_t colors = bits == 4 ? 16 : 256;
    // The pixels follow the 14-byte file header, the 40-byte info header and four bytes per
    // palette entry: at 118 for 4 bits, at 1078 for 8.
    const uint32_t offset = 14 + 40 + 4 * colors;
    Bytes out {'B', 'M'};
    // The file size counts the two trailing zero bytes, while the image size written further down
    // covers the stream alone; ourReds() cuts the stream out by that second figure.
    put32(out, offset + static_cast<uint32_t>(stream.size()) + 2);
    put32(out, 0);
    put32(out, offset);
    put32(out, 40);
    put32(out, static_cast<uint32_t>(width));
    put32(out, static_cast<uint32_t>(height));
    put16(out, 1);
    put16(out, bits);
    put32(out, bits == 4 ? 2 : 1);
    put32(out, static_cast<uint32_t>(stream.size()));
    put32(out, 2835);
    put32(out, 2835);
    put32(out, colors);
    put32(out, 0);
    for (uint32_t i = 0; i < colors; ++i) {
        // The cast wraps above index 15, so entry 17 has the same gray as entry 1. The hand-made
        // 8-bit stream stays at indices up to 9, where the grays differ.
        const auto g = static_cast<uint8_t>(i * 16);
        out.insert(out.end(), {g, g, g, 0});
    }
    out.insert(out.end(), stream.begin(), stream.end());
    out.insert(out.end(), {0, 0});
    return out;
}

// Named for the process: the same test may run in two processes at once.
std::string tempPath(const std::string& name)
{
    return testing::TempDir() + "/kv_rle_" + std::to_string(getpid()) + "_" + name;
}

void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ImageMagick's decoding of a BMP, top row first, one red byte per pixel.
Bytes imageMagickReds(const std::string& bmp)
{
    const std::string out = tempPath("decoded.rgb");
    int status = 0;
    const std::string log = kv::test::runProgram("convert '" + bmp + "' -depth 8 rgb:'" + out + "'", &status);
    // EXPECT, because ASSERT needs a function that returns void. If convert wrote nothing,
    // readFile() gives an empty vector and the caller's comparison fails as well.
    EXPECT_EQ(status, 0) << log;
    const Bytes rgb = readFile(out);
    std::remove(out.c_str());
    Bytes reds;
    for (size_t i = 0; i < rgb.size(); i += 3)
        reds.push_back(rgb[i]);
    return reds;
}

// Our decoding of the BMP's stream, top row first, each pixel through the
// file's palette to its red byte.
Bytes ourReds(const Bytes& file)
{
    // These offsets mirror the order in which bmpFile() writes its fields: 10 pixel offset, 18
    // width, 22 height, 28 depth, 34 image size. Change both together.
    const uint32_t offset = get32(file, 10);
    const int width = static_cast<int>(get32(file, 18));
    const int height = static_cast<int>(get32(file, 22));
    const uint16_t bits = static_cast<uint16_t>(file[28] | (file[29] << 8));
    const Bytes stream(file.begin() + offset, file.begin() + offset + get32(file, 34));
    // bottomUp = 1 makes y = 0 the top row, matching the order of ImageMagick's output.
    const GBitmap bitmap = expand(stream, width, height, static_cast<uint8_t>(bits), 4, 1);
    EXPECT_FALSE(bitmap.body()->expansionFailed());
    Bytes reds;
    Bytes row(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        EXPECT_EQ(bitmap.getScanLine(row.data(), 0, width, y, eRowFormat_Gray), bitmap.bytesForSpan(0, width));
        for (int x = 0; x < width; ++x) {
            // 4-bit rows hold two pixels a byte, the even one in the high half: x = 3 is the low
            // half of row[1].
            const uint8_t index = bits == 8 ? row[x] : ((x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0f));
            // Palette entries start at 54 and hold blue, green, red and a zero, hence + 2; index 9
            // reads byte 92.
            reds.push_back(file[54 + 4 * index + 2]);
        }
    }
    return reds;
}

TEST(BitmapRunLengthTest, DecodesLikeImageMagick)
{
    int status = 0;
    kv::test::runProgram("convert -version", &status);
    ASSERT_EQ(status, 0) << "ImageMagick's convert is needed (scripts/install-deps.sh)";

    // An 8-bit run-length BMP written by ImageMagick itself, its rows a whole
    // number of words long (ImageMagick runs cover the row padding too).
    const std::string made = tempPath("made.bmp");
    const std::string log = kv::test::runProgram(
        "convert -size 20x9 gradient:black-white -colors 7 -type palette -compress RLE BMP3:'" + made + "'", &status);
    ASSERT_EQ(status, 0) << log;
    const Bytes madeFile = readFile(made);
    // The header must be there before get32() reads from it, as that does no bounds check.
    ASSERT_GT(madeFile.size(), 54u);
    ASSERT_EQ(get32(madeFile, 30), 1u) << "ImageMagick wrote no run-length data";
    EXPECT_EQ(ourReds(madeFile), imageMagickReds(made));
    std::remove(made.c_str());

    // Hand-made streams with every escape (bottom row first in the file).
    struct Case {
        const char* name;
        uint16_t bits;
        int width, height;
        Bytes stream;
    };
    // The first stream fills its bottom row with 3 + 4 pixels and wraps, so the end of line that
    // follows skips nothing. The delta (2, 1) then leaves the second row empty and puts two 9s at
    // x = 2 of the third.
    const Case cases[] = {
        {"rle8.bmp", 8, 7, 4, {3, 1, 0, 4, 2, 3, 4, 5, 0, 0, 0, 2, 2, 1, 2, 9, 0, 0, 7, 6, 0, 1}},
        {"rle4.bmp", 4, 7, 4, {7, 0x12, 0, 5, 0x34, 0x56, 0x70, 0, 0, 2, 0, 1, 2, 0x9a, 3, 0xbc, 0, 1}},
    };
    for (const Case& c : cases) {
        const std::string path = tempPath(c.name);
        const Bytes file = bmpFile(c.stream, c.width, c.height, c.bits);
        writeFile(path, file);
        // ourReds() works on the bytes in memory and ImageMagick on the file, so the file must be
        // written first and removed only afterwards.
        EXPECT_EQ(ourReds(file), imageMagickReds(path)) << c.name;
        std::remove(path.c_str());
    }
}

}  // namespace

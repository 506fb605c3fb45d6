// Icon and cursor files read as bitmaps, byte for byte and damaged, and the
// one mapping mode of the device contexts.
#include "platform/dc/DeviceContext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first, as icon files store their numbers: 0x1234 becomes 34 12.
void put16(Bytes& out, uint16_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void put32(Bytes& out, uint32_t v)
{
    put16(out, static_cast<uint16_t>(v));
    put16(out, static_cast<uint16_t>(v >> 16));
}

// A file of one 2 by 2 image, 32 bits: red and green over blue and white.
Bytes iconFile(uint16_t kind)
{
    // The image is built before the directory because the directory entry states its size: 40
    // header + 16 pixel + 8 mask bytes = 64.
    Bytes image;
    put32(image, 40);
    put32(image, 2);
    put32(image, 4);  // twice the height: the picture and its mask
    put16(image, 1);
    put16(image, 32);
    // The fields so far take 16 bytes; the rest of the 40-byte header is filled with zeros.
    image.resize(40);
    for (uint32_t pixel : {0xFF0000FFu, 0xFFFFFFFFu, 0xFFFF0000u, 0xFF00FF00u})  // BGRA, rows bottom-up
        put32(image, pixel);
    // One bit a pixel, each row padded to four bytes: 2 rows make 8.
    image.resize(image.size() + 8);  // the mask
    Bytes file;
    put16(file, 0);
    put16(file, kind);
    put16(file, 1);
    file.insert(file.end(), {2, 2, 0, 0});
    put16(file, 1);
    put16(file, 32);
    put32(file, static_cast<uint32_t>(image.size()));
    // The image starts after the 6-byte file header and one 16-byte directory entry.
    put32(file, 22);
    file.insert(file.end(), image.begin(), image.end());
    return file;
}

TEST(IconAndMappingTest, AnIconOrCursorFileGivesItsFirstPicture)
{
    for (uint16_t kind : {1, 2}) {
        SCOPED_TRACE(kind);
        Bytes file = iconFile(kind);
        HBITMAP bitmap = kv::dc::bitmapFromIcon(file.data(), file.size());
        ASSERT_NE(bitmap, nullptr);
        // The pixels come out top row first and without their alpha byte.
        EXPECT_EQ(kv::dc::imageOf(bitmap).pixels, (std::vector<uint32_t> {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}));
        DeleteObject(bitmap);
    }
}

TEST(IconAndMappingTest, DamagedIconFilesGiveNoBitmap)
{
    Bytes good = iconFile(1);
    // Tries each cut that ends inside the directory or the image header, 0 to 61 bytes.
    for (size_t length = 0; length < 22 + 40; ++length)
        EXPECT_EQ(kv::dc::bitmapFromIcon(good.data(), length), nullptr) << length;
    // Each case changes one byte of the 86-byte file. At 14 the image size falls from 64 to 16,
    // below the 40-byte header; at 15 it grows to 320; at 18 the image's offset becomes 240.
    const struct {
        size_t at;
        uint8_t value;
        const char* why;
    } damages[] = {
        {2, 3, "a kind that is neither icon nor cursor"},
        {4, 0, "no image"},
        {18, 0xF0, "an image past the file's end"},
        {15, 1, "an image size past the file's end"},
        {14, 0x10, "an image shorter than its header"},
        {22 + 8, 3, "an odd doubled height"},
        {22 + 14, 16, "an unknown pixel depth"},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.why);
        Bytes bad = good;
        bad[d.at] = d.value;
        EXPECT_EQ(kv::dc::bitmapFromIcon(bad.data(), bad.size()), nullptr);
    }
}

TEST(IconAndMappingTest, DevicePointsAreLogicalPointsInTheTextMode)
{
    HDC dc = kv::dc::createImageDC(10, 10);
    EXPECT_EQ(GetMapMode(dc), MM_TEXT);
    EXPECT_EQ(SetMapMode(dc, MM_TEXT), MM_TEXT);
    EXPECT_EQ(SetMapMode(dc, 2), 0) << "no other mode is kept";
    POINT points[2] = {{3, 4}, {-5, 6}};
    EXPECT_TRUE(DPtoLP(dc, points, 2));
    EXPECT_EQ(points[0].x, 3);
    EXPECT_EQ(points[1].y, 6);
    EXPECT_FALSE(DPtoLP(dc, nullptr, 1));
    DeleteDC(dc);
    // The handle is dead after DeleteDC, and 0 is the answer for no context.
    EXPECT_EQ(GetMapMode(dc), 0);
}

}  // namespace

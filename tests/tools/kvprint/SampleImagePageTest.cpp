// The image page's pictures carry the pixels their formulas give, on every
// image page of a document, and each page's bitmaps own their pixels.
#include "tools/kvprint/SampleImagePage.h"

#include "engine/commands/GRasterGraphic.h"
#include "engine/foundation/GRect.h"
#include "engine/raster/GBitmap.h"
#include "tools/kvprint/SampleDocument.h"
#include "tools/kvprint/SampleFonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kImagePage = 3;

// The bytes of a bitmap of `width` x `height` with rows padded to 4 bytes,
// each pixel's bits or bytes written by `pixel` from plain floating-point
// formulas, pixel by pixel.
std::vector<uint8_t> expectedBytes(
    int width, int height, int bits, const std::function<void(int x, int y, uint8_t* row)>& pixel)
{
    const size_t rowBytes = ((static_cast<size_t>(width) * static_cast<size_t>(bits) + 31) / 32) * 4;
    std::vector<uint8_t> bytes(rowBytes * static_cast<size_t>(height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixel(x, y, bytes.data() + rowBytes * static_cast<size_t>(y));
    return bytes;
}

std::vector<uint8_t> ringsBytes()
{
    constexpr int size = 256;
    return expectedBytes(size, size, 1, [](int x, int y, uint8_t* row) {
        const double r = std::hypot(x - size / 2.0, y - size / 2.0);
        const bool on =
            (x < size / 4 && y < size / 4) ? ((x / 8 + y / 8) % 2 == 0) : (static_cast<int>(r / 10) % 2 == 0);
        if (on) row[x / 8] = static_cast<uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
    });
}

std::vector<uint8_t> grayBytes()
{
    constexpr int width = 320;
    constexpr int height = 240;
    return expectedBytes(width, height, 8, [](int x, int y, uint8_t* row) {
        const double ripple = 40 * std::sin(std::hypot(x - width / 3.0, y - height / 2.0) / 9.0);
        row[x] = static_cast<uint8_t>(std::lround(std::clamp(x * 215.0 / width + 20 + ripple, 0.0, 255.0)));
    });
}

std::vector<uint8_t> colorBytes()
{
    constexpr int width = 400;
    constexpr int height = 300;
    return expectedBytes(width, height, 24, [](int x, int y, uint8_t* row) {
        const double hue = 6.0 * x / width;
        const double white = static_cast<double>(y) / height;
        for (int c = 0; c < 3; ++c) {
            const double distance = std::fabs(std::fmod(hue - 2.0 * c + 6.0, 6.0) - 3.0);
            const double channel = std::clamp(distance - 1.0, 0.0, 1.0);
            row[3 * x + 2 - c] = static_cast<uint8_t>(std::lround(255 * (channel + (1 - channel) * white)));
        }
    });
}

// The bitmaps of the page's pictures, in drawing order.
std::vector<GBitmap> picturesOf(const kvprint::PageCommands& page)
{
    std::vector<GBitmap> pictures;
    for (const MHandle<GCommand>& command : page.commands())
        if (const auto* picture = dynamic_cast<const GRasterGraphic*>(command.get()); picture != nullptr)
            pictures.push_back(picture->bitmap());
    return pictures;
}

std::vector<uint8_t> bytesOf(const GBitmap& bitmap) { return {bitmap.data(), bitmap.data() + bitmap.dataSize()}; }

TEST(SampleImagePageTest, PicturesCarryTheirFormulasPixelsOnEveryImagePage)
{
    const kvprint::FontServices services;
    kvprint::SampleDocument document(nullptr);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int width;
        int height;
        // The pictures of the page drawn from this bitmap.
        std::vector<size_t> uses;
    } cases[] = {
        {"rings, 1 bit a pixel", ringsBytes(), 256, 256, {0, 1}},
        {"gray ramp with ripples, 8 bits a pixel", grayBytes(), 320, 240, {2}},
        {"hues fading to white, 24 bits a pixel", colorBytes(), 400, 300, {3, 4, 5}},
    };
    // The first image page makes the pixels; later ones are given the same.
    for (const int n : {kImagePage, kImagePage + kvprint::SampleDocument::kPageKinds}) {
        SCOPED_TRACE(n);
        const std::unique_ptr<kvprint::PageCommands> page = document.page(n);
        const std::vector<GBitmap> pictures = picturesOf(*page);
        ASSERT_EQ(pictures.size(), 6u);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            for (const size_t use : c.uses) {
                GRect bounds;
                pictures[use].bounds(bounds);
                EXPECT_EQ(bounds, GRect(0, 0, static_cast<int16_t>(c.width), static_cast<int16_t>(c.height)));
                const std::vector<uint8_t> bytes = bytesOf(pictures[use]);
                ASSERT_EQ(bytes.size(), c.bytes.size());
                const auto differs = std::mismatch(bytes.begin(), bytes.end(), c.bytes.begin());
                EXPECT_TRUE(differs.first == bytes.end())
                    << "first differing byte at " << (differs.first - bytes.begin());
            }
        }
    }
}

TEST(SampleImagePageTest, EachPageOwnsItsPixels)
{
    // The device model marks what it has sent on a page's commands, and a
    // page's memory goes when it has been printed: another page's bitmaps
    // share nothing with it and outlive it whole.
    const kvprint::FontServices services;
    kvprint::SampleDocument document(nullptr);
    const int step = kvprint::SampleDocument::kPageKinds;
    std::unique_ptr<kvprint::PageCommands> first = document.page(kImagePage);
    const std::unique_ptr<kvprint::PageCommands> second = document.page(kImagePage + step);
    const std::vector<GBitmap> before = picturesOf(*first);
    const std::vector<GBitmap> after = picturesOf(*second);
    ASSERT_EQ(before.size(), after.size());
    std::vector<std::vector<uint8_t>> kept;
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_NE(before[i].body(), after[i].body()) << i;
        EXPECT_NE(before[i].data(), after[i].data()) << i;
        kept.push_back(bytesOf(after[i]));
    }
    // Scribbling on the first page's pixels changes neither the second
    // page's nor those of a page made after it.
    for (const GBitmap& picture : before)
        std::fill_n(picture.data(), picture.dataSize(), uint8_t {0x5A});
    first.reset();
    const std::unique_ptr<kvprint::PageCommands> third = document.page(kImagePage + 2 * step);
    const std::vector<GBitmap> later = picturesOf(*third);
    ASSERT_EQ(later.size(), kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(bytesOf(after[i]), kept[i]) << i;
        EXPECT_EQ(bytesOf(later[i]), kept[i]) << i;
    }
}

}  // namespace

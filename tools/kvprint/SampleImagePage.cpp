#include "tools/kvprint/SampleImagePage.h"

#include "engine/commands/GEllipseGraphic.h"
#include "engine/commands/GRasterGraphic.h"
#include "engine/commands/GRectangleGraphic.h"
#include "engine/graphics/GClipToRectangle.h"
#include "engine/graphics/GColorVector.h"
#include "engine/raster/GBitmap.h"
#include "engine/raster/GPaletteTable.h"
#include "engine/raster/GRasterPaint.h"
#include "tools/kvprint/TextSetter.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace kvprint {

namespace {

constexpr double kPi = 3.14159265358979;

GPaletteTable* paletteOf(std::initializer_list<GRGBColor> colors)
{
    std::vector<GRGBColor> kept(colors);
    GColorVector vector;
    for (GRGBColor& color : kept)
        vector.append(&color);
    return new GPaletteTable(vector);
}

// The whole number nearest to `value`, halves rounded up, as std::lround
// gives it for a value from 0 to 255: the fraction is found exactly.
uint8_t roundedLevel(double value)
{
    const auto whole = static_cast<int>(value);
    return static_cast<uint8_t>(value - whole >= 0.5 ? whole + 1 : whole);
}

// The bytes of a bitmap whose rows are padded to 4 bytes, as a
// device-independent bitmap of an application; `pixel` gives the bits or
// bytes of each row, from a zeroed one.
template <class Pixel>
std::vector<uint8_t> pixelsOf(int width, int height, uint8_t bits, Pixel pixel)
{
    const uint32_t rowBytes = ((static_cast<uint32_t>(width) * bits + 31) / 32) * 4;
    std::vector<uint8_t> bytes(rowBytes * static_cast<uint32_t>(height), 0);
    for (int y = 0; y < height; ++y)
        pixel(y, bytes.data() + rowBytes * static_cast<uint32_t>(y));
    return bytes;
}

// A bitmap over a copy of `pixels` of its own.
GBitmap makeBitmap(int width, int height, uint8_t bits, GPaletteTable* palette, const std::vector<uint8_t>& pixels)
{
    GBitmapDescription d;
    d.owned = 1;
    d.dataSize = static_cast<uint32_t>(pixels.size());
    d.data = new uint8_t[d.dataSize];
    std::memcpy(d.data, pixels.data(), d.dataSize);
    d.rowAlignment = 4;
    d.bounds = GRect(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
    d.bitsPerPixel = bits;
    d.palette = palette;
    return GBitmap(d);
}

// The pictures' sizes. Every image page draws the same pictures, so their
// pixels are made once for the process and each page's bitmaps copy them.
constexpr int kRingsSize = 256;
constexpr int kGrayWidth = 320;
constexpr int kGrayHeight = 240;
constexpr int kColorWidth = 400;
constexpr int kColorHeight = 300;

// Rings 10 pixels wide around the centre with a chequered corner: 1 bit a
// pixel. A pixel at distance r from the centre is in ring floor(r / 10),
// found in whole numbers from the square of twice the distance: ring k holds
// the squares from 400 k^2 on.
std::vector<uint8_t> ringsPixels(int size)
{
    return pixelsOf(size, size, 1, [size](int y, uint8_t* row) {
        const int dy = 2 * y - size;
        for (int x = 0; x < size; ++x) {
            bool on = false;
            if (x < size / 4 && y < size / 4) {
                on = (x / 8 + y / 8) % 2 == 0;
            } else {
                const int dx = 2 * x - size;
                const int square = dx * dx + dy * dy;
                auto ring = static_cast<int>(std::sqrt(static_cast<double>(square)) / 20);
                while (400 * (ring + 1) * (ring + 1) <= square)
                    ++ring;
                while (ring > 0 && 400 * ring * ring > square)
                    --ring;
                on = ring % 2 == 0;
            }
            if (on) row[x / 8] = static_cast<uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
        }
    });
}

GBitmap ringsBitmap()
{
    static const std::vector<uint8_t> pixels = ringsPixels(kRingsSize);
    return makeBitmap(kRingsSize, kRingsSize, 1, paletteOf({{255, 255, 255, 255}, {0, 0, 0, 255}}), pixels);
}

// The 256 grays of an 8-bit gray bitmap, black first.
GPaletteTable* grayPalette()
{
    std::vector<GRGBColor> grays;
    for (int level = 0; level < 256; ++level) {
        const auto v = static_cast<uint8_t>(level);
        grays.emplace_back(v, v, v, 255);
    }
    GColorVector vector;
    for (GRGBColor& gray : grays)
        vector.append(&gray);
    return new GPaletteTable(vector);
}

// A horizontal ramp with soft ripples around a point on the middle row: 8
// bits of gray a pixel. Rows as far below that point as others are above it
// are the same, so the lower ones are copied.
std::vector<uint8_t> grayPixels(int width, int height)
{
    const uint32_t rowBytes = (static_cast<uint32_t>(width) + 3) / 4 * 4;
    return pixelsOf(width, height, 8, [=](int y, uint8_t* row) {
        if (2 * y > height) {
            std::memcpy(row, row - rowBytes * static_cast<uint32_t>(2 * y - height), rowBytes);
            return;
        }
        for (int x = 0; x < width; ++x) {
            const double ripple = 40 * std::sin(std::hypot(x - width / 3.0, y - height / 2.0) / 9.0);
            row[x] = roundedLevel(std::clamp(x * 215.0 / width + 20 + ripple, 0.0, 255.0));
        }
    });
}

// With the gray colour table an application's 8-bit bitmap carries.
GBitmap grayBitmap()
{
    static const std::vector<uint8_t> pixels = grayPixels(kGrayWidth, kGrayHeight);
    return makeBitmap(kGrayWidth, kGrayHeight, 8, grayPalette(), pixels);
}

// Hues across, fading to white downwards: 24 bits a pixel, blue first. How
// much of each primary a column holds is the same on every row; two thirds
// of them hold none or all of it, which gives one value along a row.
std::vector<uint8_t> colorPixels(int width, int height)
{
    std::vector<double> channels(3 * static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) {
        const double hue = 6.0 * x / width;
        for (int c = 0; c < 3; ++c) {
            const double distance = std::fabs(std::fmod(hue - 2.0 * c + 6.0, 6.0) - 3.0);
            channels[3 * static_cast<size_t>(x) + static_cast<size_t>(c)] = std::clamp(distance - 1.0, 0.0, 1.0);
        }
    }
    return pixelsOf(width, height, 24, [&](int y, uint8_t* row) {
        const double white = static_cast<double>(y) / height;
        const auto level = [white](double channel) { return roundedLevel(255 * (channel + (1 - channel) * white)); };
        const uint8_t none = level(0.0);
        const uint8_t all = level(1.0);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const double channel = channels[3 * static_cast<size_t>(x) + static_cast<size_t>(c)];
                row[3 * x + 2 - c] = channel == 0.0 ? none : channel == 1.0 ? all : level(channel);
            }
    });
}

GBitmap colorBitmap()
{
    static const std::vector<uint8_t> pixels = colorPixels(kColorWidth, kColorHeight);
    return makeBitmap(kColorWidth, kColorHeight, 24, nullptr, pixels);
}

// An 8 x 8 pattern from its rows' bits, in two colours.
GBitmap patternBitmap(const uint8_t (&rows)[8], GRGBColor background, GRGBColor ink)
{
    return makeBitmap(
        8, 8, 1, paletteOf({background, ink}), pixelsOf(8, 8, 1, [&rows](int y, uint8_t* row) { row[0] = rows[y]; }));
}

GGraphicBundle* patternFill(const GBitmap& pattern)
{
    auto* bundle = new GGraphicBundle;
    bundle->setBrush(new GBrush(new GRasterPaint(pattern, 0, 0), 0));
    bundle->setPen(new GPen(4, bundles::paint(0, 0, 0), 0));
    return bundle;
}

GRect rectOf(int left, int top, int width, int height)
{
    return GRect(static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(left + width),
        static_cast<int16_t>(top + height));
}

GRect boundsOf(const GBitmap& bitmap)
{
    GRect bounds;
    bitmap.bounds(bounds);
    return bounds;
}

}  // namespace

SampleImagePage::SampleImagePage(TextSetter& setter)
{
    const FontStyle caption {Family::Sans};
    const int16_t em = emOfPoints(9);
    const auto image = [&](const GBitmap& bitmap, const GRect& destination, GGraphicBundle* bundle) {
        add(new GRasterGraphic(bitmap, bundle, boundsOf(bitmap), destination, GBitmap()));
    };
    const auto label = [&](const char16_t* text, int x, int y) { add(setter.run(caption, em, text, x, y + 90)); };

    const GBitmap rings = ringsBitmap();
    image(rings, rectOf(300, 400, 1024, 1024), new GGraphicBundle);
    label(u"1 bit a pixel, 256 × 256 scaled to 1024 × 1024", 300, 1424);
    image(rings, rectOf(1500, 400, 256, 256), new GGraphicBundle);
    label(u"at its own size", 1500, 656);

    const GBitmap gray = grayBitmap();
    image(gray, rectOf(2400, 400, 1600, 1200), new GGraphicBundle);
    label(u"8 bits of gray, 320 × 240 scaled five times", 2400, 1600);

    const GBitmap color = colorBitmap();
    image(color, rectOf(300, 1900, 1600, 1200), new GGraphicBundle);
    label(u"24-bit colour, 400 × 300 scaled four times", 300, 3100);
    auto* clipped = new GGraphicBundle;
    const GRect window = rectOf(2700, 2150, 1000, 700);
    clipped->setClip(new GClipToRectangle(window, 0, 0, 0));
    image(color, rectOf(2400, 1900, 1600, 1200), clipped);
    label(u"the same, cut by a clip rectangle", 2400, 3100);
    add(new GRectangleGraphic(window, bundles::stroke(3, 200, 0, 0), 0));
    image(color, rectOf(300, 3450, 400, 300), new GGraphicBundle);
    label(u"at its own size", 300, 3750);

    static const uint8_t kBricks[8] = {0xFF, 0x80, 0x80, 0x80, 0xFF, 0x08, 0x08, 0x08};
    static const uint8_t kDiagonal[8] = {0x81, 0x03, 0x06, 0x0C, 0x18, 0x30, 0x60, 0xC0};
    add(new GRectangleGraphic(rectOf(1000, 3450, 1400, 1000),
        patternFill(patternBitmap(kBricks, {255, 255, 255, 255}, {170, 40, 20, 255})), 0));
    label(u"a rectangle filled with an 8 × 8 pattern", 1000, 4450);
    add(new GEllipseGraphic(rectOf(2700, 3450, 1600, 1000), 2,
        patternFill(patternBitmap(kDiagonal, {230, 240, 255, 255}, {0, 70, 160, 255})), 0));
    label(u"an ellipse with another pattern", 2700, 4450);
}

}  // namespace kvprint

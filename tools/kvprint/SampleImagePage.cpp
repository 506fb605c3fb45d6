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

// A bitmap whose rows are padded to 4 bytes, as a device-independent bitmap
// of an application; `pixel` gives the bits or bytes of each pixel.
template <class Pixel>
GBitmap makeBitmap(int width, int height, uint8_t bits, GPaletteTable* palette, Pixel pixel)
{
    const uint32_t rowBytes = ((static_cast<uint32_t>(width) * bits + 31) / 32) * 4;
    GBitmapDescription d;
    d.owned = 1;
    d.dataSize = rowBytes * static_cast<uint32_t>(height);
    d.data = new uint8_t[d.dataSize];
    std::memset(d.data, 0, d.dataSize);
    d.rowAlignment = 4;
    d.bounds = GRect(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
    d.bitsPerPixel = bits;
    d.palette = palette;
    for (int y = 0; y < height; ++y)
        pixel(y, d.data + rowBytes * static_cast<uint32_t>(y));
    return GBitmap(d);
}

// Rings around the centre with a chequered corner: 1 bit a pixel.
GBitmap ringsBitmap(int size)
{
    return makeBitmap(size, size, 1, paletteOf({{255, 255, 255, 255}, {0, 0, 0, 255}}), [size](int y, uint8_t* row) {
        for (int x = 0; x < size; ++x) {
            const double r = std::hypot(x - size / 2.0, y - size / 2.0);
            const bool on =
                (x < size / 4 && y < size / 4) ? ((x / 8 + y / 8) % 2 == 0) : (static_cast<int>(r / 10) % 2 == 0);
            if (on) row[x / 8] = static_cast<uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
        }
    });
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

// A horizontal ramp with soft ripples: 8 bits of gray a pixel, with the
// gray colour table an application's 8-bit bitmap carries.
GBitmap grayBitmap(int width, int height)
{
    return makeBitmap(width, height, 8, grayPalette(), [=](int y, uint8_t* row) {
        for (int x = 0; x < width; ++x) {
            const double ripple = 40 * std::sin(std::hypot(x - width / 3.0, y - height / 2.0) / 9.0);
            row[x] = static_cast<uint8_t>(std::lround(std::clamp(x * 215.0 / width + 20 + ripple, 0.0, 255.0)));
        }
    });
}

// Hues across, fading to white downwards: 24 bits a pixel, blue first.
GBitmap colorBitmap(int width, int height)
{
    return makeBitmap(width, height, 24, nullptr, [=](int y, uint8_t* row) {
        for (int x = 0; x < width; ++x) {
            const double hue = 6.0 * x / width;
            const double white = static_cast<double>(y) / height;
            double rgb[3];
            for (int c = 0; c < 3; ++c) {
                const double distance = std::fabs(std::fmod(hue - 2.0 * c + 6.0, 6.0) - 3.0);
                const double channel = std::clamp(distance - 1.0, 0.0, 1.0);
                rgb[c] = 255 * (channel + (1 - channel) * white);
            }
            row[3 * x] = static_cast<uint8_t>(std::lround(rgb[2]));
            row[3 * x + 1] = static_cast<uint8_t>(std::lround(rgb[1]));
            row[3 * x + 2] = static_cast<uint8_t>(std::lround(rgb[0]));
        }
    });
}

// An 8 x 8 pattern from its rows' bits, in two colours.
GBitmap patternBitmap(const uint8_t (&rows)[8], GRGBColor background, GRGBColor ink)
{
    return makeBitmap(8, 8, 1, paletteOf({background, ink}), [&rows](int y, uint8_t* row) { row[0] = rows[y]; });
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

    const GBitmap rings = ringsBitmap(256);
    image(rings, rectOf(300, 400, 1024, 1024), new GGraphicBundle);
    label(u"1 bit a pixel, 256 × 256 scaled to 1024 × 1024", 300, 1424);
    image(rings, rectOf(1500, 400, 256, 256), new GGraphicBundle);
    label(u"at its own size", 1500, 656);

    const GBitmap gray = grayBitmap(320, 240);
    image(gray, rectOf(2400, 400, 1600, 1200), new GGraphicBundle);
    label(u"8 bits of gray, 320 × 240 scaled five times", 2400, 1600);

    const GBitmap color = colorBitmap(400, 300);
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

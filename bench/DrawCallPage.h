#pragma once
// A page of the simulated graphics engine's drawing calls made directly as
// the engine's drawing commands, the way the rendering driver turns each call
// into one, so that the same page can be printed through the driver's
// entries and straight into a job context and the two times compared:
// - a stroke is a poly-line (or poly-Bezier) in a pen of the call's width and
//   colour, dashed where the call has a style (its dashes in device units);
// - a fill is a polygon, or a path of one polygon a figure when the call has
//   several, in a brush of the call's colour; a hatched or patterned brush is
//   an 8 x 8 raster paint of the hatch or of the checker in the call's format;
// - an ellipse is an ellipse in the figure's box;
// - a block transfer is a raster graphic of a bitmap of the call's pixels at
//   the call's depth (indexed ones grey, as the simulated engine draws them),
//   its rows padded to 4 bytes as a surface's are, stretched from the source
//   rectangle for a stretch; the rows are made once, before the documents,
//   and each page's bitmap copies them;
// - a call's clip rectangles are the bundle's clip.
// Text calls are not drawn here: a text twin needs the job's fonts (see the
// text benchmark's own twin).
#include "engine/commands/GEllipseGraphic.h"
#include "engine/commands/GPathGraphic.h"
#include "engine/commands/GPolyBezierGraphic.h"
#include "engine/commands/GPolyLineGraphic.h"
#include "engine/commands/GPolygonGraphic.h"
#include "engine/commands/GRasterGraphic.h"
#include "engine/graphics/GClipToRectangle.h"
#include "engine/graphics/GColorVector.h"
#include "engine/graphics/GDashedPen.h"
#include "engine/raster/GBitmap.h"
#include "engine/raster/GPaletteTable.h"
#include "engine/raster/GRasterPaint.h"
#include "platform/gdi/DriverHost.h"
#include "platform/gdi/Winddi.h"
#include "tools/kvprint/PageCommands.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace bench {

class DrawCallPage final : public kvprint::PageCommands {
public:
    using DrawCall = kv::gdi::DrawCall;
    // The rows of each block transfer's source, by call: an application
    // holds its pictures before it draws them, as the simulated engine keeps
    // the surface rows of a source it was given before.
    using SourceRows = std::map<const DrawCall*, std::vector<uint8_t>>;

    DrawCallPage(const std::vector<DrawCall>& calls, const SourceRows& rows) : m_rows(rows)
    {
        for (const auto& call : calls)
            draw(call);
    }

    static SourceRows sourceRowsOf(const std::vector<DrawCall>& calls)
    {
        SourceRows rows;
        for (const auto& call : calls)
            if (call.kind == DrawCall::Kind::eBitBlt || call.kind == DrawCall::Kind::eStretchBlt)
                rows.emplace(&call, rowsOf(call.sourcePixels, call.sourceSize, bitsOf(call.sourceFormat)));
        return rows;
    }

    // The rows of 0xRRGGBB pixels at `bits` a pixel, padded to 4 bytes and
    // top row first; indexed depths hold the pixel's grey level.
    static std::vector<uint8_t> rowsOf(const std::vector<uint32_t>& pixels, SIZEL size, uint8_t bits)
    {
        const auto width = static_cast<uint32_t>(size.cx);
        const auto height = static_cast<uint32_t>(size.cy);
        const uint32_t stride = (width * bits + 31) / 32 * 4;
        std::vector<uint8_t> rows(size_t(stride) * height);
        for (uint32_t y = 0; y < height; ++y) {
            uint8_t* row = rows.data() + size_t(stride) * y;
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t p = pixels[size_t(y) * width + x];
                const auto r = static_cast<uint8_t>(p >> 16), g = static_cast<uint8_t>(p >> 8),
                           b = static_cast<uint8_t>(p);
                const auto grey = static_cast<uint8_t>((r * 30 + g * 59 + b * 11) / 100);
                if (bits == 24) {
                    row[3 * x] = b;
                    row[3 * x + 1] = g;
                    row[3 * x + 2] = r;
                } else if (bits == 8) {
                    row[x] = grey;
                } else if (bits == 4) {
                    row[x / 2] = static_cast<uint8_t>(row[x / 2] | (grey >> 4) << (x % 2 == 0 ? 4 : 0));
                } else if (grey >= 128) {
                    row[x / 8] = static_cast<uint8_t>(row[x / 8] | 0x80 >> (x % 8));
                }
            }
        }
        return rows;
    }

private:
    static int16_t coordinate(LONG v) { return static_cast<int16_t>(std::clamp<LONG>(v, -32768, 32767)); }
    static GPoint pointOf(const POINTL& p) { return GPoint(coordinate(p.x), coordinate(p.y)); }
    static GRect rectOf(const RECTL& r)
    {
        return GRect(coordinate(r.left), coordinate(r.top), coordinate(r.right), coordinate(r.bottom));
    }
    static GColorPaint* paintOf(ULONG colour)
    {
        return kvprint::bundles::paint(
            static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour));
    }

    // The points stay with the page: a command keeps its own copy once added.
    GPointList listOf(const std::vector<POINTL>& figure)
    {
        std::vector<GPoint>& points = m_points.emplace_back();
        for (const POINTL& p : figure)
            points.push_back(pointOf(p));
        return GPointList(points.data(), static_cast<uint32_t>(points.size()));
    }

    static GPaletteTable* greyPalette(int levels)
    {
        std::vector<GRGBColor> greys;
        for (int i = 0; i < levels; ++i) {
            const auto v = static_cast<uint8_t>(i * 255 / (levels - 1));
            greys.emplace_back(v, v, v, 255);
        }
        GColorVector vector;
        for (GRGBColor& grey : greys)
            vector.append(&grey);
        return new GPaletteTable(vector);
    }

    // A bitmap over a copy of `rows`, rows padded to 4 bytes and top row
    // first; indexed depths hold grey levels.
    static GBitmap bitmapOf(const std::vector<uint8_t>& rows, SIZEL size, uint8_t bits)
    {
        GBitmapDescription d;
        d.owned = 1;
        d.dataSize = static_cast<uint32_t>(rows.size());
        d.data = new uint8_t[d.dataSize];
        std::memcpy(d.data, rows.data(), rows.size());
        d.rowAlignment = 4;
        d.bounds = GRect(0, 0, coordinate(size.cx), coordinate(size.cy));
        d.bitsPerPixel = bits;
        d.palette = bits <= 8 ? greyPalette(1 << bits) : nullptr;
        return GBitmap(d);
    }

    static uint8_t bitsOf(ULONG format)
    {
        switch (format) {
        case BMF_1BPP:
            return 1;
        case BMF_4BPP:
            return 4;
        case BMF_8BPP:
            return 8;
        default:
            return 24;
        }
    }

    // The 8 x 8 pattern of a hatched or patterned brush: the hatch's lines,
    // or a checker of the colour and white.
    static GBitmap patternOf(const DrawCall& call)
    {
        std::vector<uint32_t> pixels(64, 0xFFFFFF);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                bool ink = false;
                if (call.hatch) {
                    const ULONG h = *call.hatch;
                    ink = ((h == HS_HORIZONTAL || h == HS_CROSS) && y == 0) ||
                        ((h == HS_VERTICAL || h == HS_CROSS) && x == 0) ||
                        ((h == HS_FDIAGONAL || h == HS_DIAGCROSS) && x == y) ||
                        ((h == HS_BDIAGONAL || h == HS_DIAGCROSS) && x == 7 - y);
                } else {
                    ink = (x + y) % 2 == 0;
                }
                if (ink) pixels[size_t(y * 8 + x)] = call.colour;
            }
        const uint8_t bits = call.hatch ? 1 : bitsOf(*call.patternFormat);
        return bitmapOf(rowsOf(pixels, {8, 8}, bits), {8, 8}, bits);
    }

    static GGraphicBundle* bundleOf(const DrawCall& call)
    {
        auto* bundle = new GGraphicBundle;
        if (call.kind == DrawCall::Kind::eStroke) {
            const auto width = static_cast<int16_t>(std::max(1.0f, call.width));
            if (call.style.empty()) {
                kvprint::addNew(*bundle, eAttr_GraphicPen, new GPen(width, paintOf(call.colour), 0));
            } else {
                auto* dashes = new int16_t[call.style.size()];
                for (size_t i = 0; i < call.style.size(); ++i)
                    dashes[i] = static_cast<int16_t>(call.style[i]);
                kvprint::addNew(*bundle, eAttr_GraphicPen,
                    new GDashedPen(
                        dashes, static_cast<uint32_t>(call.style.size()), width, paintOf(call.colour), 0, 0));
            }
            kvprint::addNew(*bundle, eAttr_GraphicBrush, new GNoBrush(0));
        } else if (call.kind == DrawCall::Kind::eFill) {
            GPaint* paint = call.hatch || call.patternFormat
                ? static_cast<GPaint*>(new GRasterPaint(patternOf(call), 0, 0))
                : paintOf(call.colour);
            kvprint::addNew(*bundle, eAttr_GraphicBrush, new GBrush(paint, 0));
            kvprint::addNew(*bundle, eAttr_GraphicPen, new GNoPen(0));
        }
        if (!call.clip.empty()) {
            std::vector<GRect> rectangles;
            for (const RECTL& r : call.clip)
                rectangles.push_back(rectOf(r));
            bundle->setClip(new GClipToRectangle(rectangles, 0, 0, 0));
        }
        return bundle;
    }

    void draw(const DrawCall& call)
    {
        switch (call.kind) {
        case DrawCall::Kind::eStroke:
            for (const auto& figure : call.figures)
                if (call.bezier)
                    add(new GPolyBezierGraphic(listOf(figure), bundleOf(call), 0));
                else
                    add(new GPolyLineGraphic(listOf(figure), bundleOf(call), 0));
            return;
        case DrawCall::Kind::eFill: {
            if (call.ellipse && !call.figures.empty()) {
                RECTL box {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
                for (const POINTL& p : call.figures.front()) {
                    box.left = std::min(box.left, p.x);
                    box.top = std::min(box.top, p.y);
                    box.right = std::max(box.right, p.x);
                    box.bottom = std::max(box.bottom, p.y);
                }
                add(new GEllipseGraphic(rectOf(box), 2, bundleOf(call), 0));
                return;
            }
            if (call.figures.size() == 1) {
                add(new GPolygonGraphic(listOf(call.figures.front()), bundleOf(call), 0));
                return;
            }
            auto* path = new GPathGraphic(bundleOf(call), 0);
            for (const auto& figure : call.figures)
                path->insert(new GPolygonGraphic(listOf(figure), nullptr, 0));
            add(path);
            return;
        }
        case DrawCall::Kind::eBitBlt:
        case DrawCall::Kind::eStretchBlt: {
            const uint8_t bits = bitsOf(call.sourceFormat);
            const auto kept = m_rows.find(&call);
            const GBitmap bitmap =
                bitmapOf(kept != m_rows.end() ? kept->second : rowsOf(call.sourcePixels, call.sourceSize, bits),
                    call.sourceSize, bits);
            const GRect source = call.kind == DrawCall::Kind::eStretchBlt
                ? rectOf(call.sourceRect)
                : GRect(
                      0, 0, coordinate(call.rect.right - call.rect.left), coordinate(call.rect.bottom - call.rect.top));
            add(new GRasterGraphic(bitmap, bundleOf(call), source, rectOf(call.rect), GBitmap()));
            return;
        }
        default:
            return;
        }
    }

    const SourceRows& m_rows;
    std::vector<std::vector<GPoint>> m_points;
};

}  // namespace bench

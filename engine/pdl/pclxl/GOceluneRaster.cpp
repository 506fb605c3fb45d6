// The PCL XL generator's raster output: raster blocks as images, pattern
// pens and brushes as raster patterns, and scan-line bands.
#include "engine/pdl/pclxl/GOcelune.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/commands/GEndScanLine.h"
#include "engine/commands/GRasterGraphic.h"
#include "engine/commands/GScanLineGraphic.h"
#include "engine/commands/GStartScanLine.h"
#include "engine/graphics/GClip.h"
#include "engine/graphics/GClipToSingleRectangle.h"
#include "engine/graphics/GColor.h"
#include "engine/graphics/GRGBColor.h"
#include "engine/pdl/pclxl/XLOperators.h"
#include "engine/pdl/pclxl/XLStream.h"
#include "engine/raster/GBitmap.h"
#include "engine/raster/GBitmapRowPipeline.h"
#include "engine/raster/GInvertPadStage.h"
#include "engine/raster/GPaletteTable.h"
#include "engine/raster/GRasterPaint.h"
#include "engine/raster/GRunLengthStage.h"
#include "engine/raster/LZWBitmap.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

// Image data goes out in blocks of whole rows below this many bytes.
constexpr uint32_t kRasterBlockLimit = 16384;
// Rows are padded to whole 32-bit words, before any compression.
constexpr uint16_t kRasterRowPad = 4;
constexpr uint8_t kRasterCompressNone = 0;
constexpr uint8_t kRasterCompressRunLength = 1;
// The document's key 297 value that asks for run-length image rows.
constexpr int16_t kRasterRunLengthSetting = 3;
constexpr uint8_t kRasterGraySpace = 1;
constexpr uint8_t kRasterRGBSpace = 2;
// Palette components of eight bits.
constexpr uint8_t kRasterPaletteDepth = 2;
constexpr uint8_t kRasterDirectMapping = 0;
constexpr uint8_t kRasterIndexedMapping = 1;
// Pipeline dither modes.
constexpr int32_t kRasterNoDither = 0;
constexpr int32_t kRasterDither = 2;
// Sessions at this resolution print gray rows without dithering.
constexpr int16_t kRasterUnditheredResolution = 1200;
// Patterns asking for it are scaled as if drawn for 150 dpi.
constexpr int16_t kRasterPatternResolution = 150;
constexpr uint8_t kRasterPatternPersistence = 0;
// The largest page extent; also the extent of a page without a medium.
constexpr int32_t kLargestPageExtent = 0x7FFF;
// ScanLineRel counts its pairs in 16 bits.
constexpr uint32_t kRasterMaxScanPairs = 0xFFFF;

}  // namespace

uint16_t GOcelune::visitRasterGraphic(GRasterGraphic* object)
{
    GRect visible;
    if (object == nullptr || !rasterClipRectangle(m_currentMedia, visible)) return takePendingError();
    const GClipToSingleRectangle clip(visible, GClip::eRegion_Interior, GClip::eRule_Winding, 0);
    GRect source;
    GRect destination;
    (void)object->clipRects(&clip, source, destination);
    uint16_t status = 0;
    if (!source.isEmpty() && !destination.isEmpty())
        status = drawImage(object->bitmap(), source, destination, false, 0);
    const uint16_t pending = takePendingError();
    return pending != 0 ? pending : status;
}

uint16_t GOcelune::visitStartScanLine(GStartScanLine*)
{
    setScanLineBlockOpen(1);
    writeBrushTxModes(true);
    XLBeginScan(m_stream);
    return takePendingError();
}

uint16_t GOcelune::visitScanLineGraphic(GScanLineGraphic* object)
{
    const uint32_t count = object != nullptr ? object->pointCount() : 0;
    if (count <= 1) return takePendingError();
    // Point 0 carries the line's y; each later point is a run from x to y.
    const auto y = static_cast<uint16_t>(object->point(0).y());
    for (uint32_t first = 1; first < count;) {
        const uint32_t pairs = std::min(count - first, kRasterMaxScanPairs);
        int16_t previousEnd = object->point(first).x();
        XLScanLineRel(m_stream, y, static_cast<uint16_t>(previousEnd), static_cast<uint16_t>(pairs));
        for (uint32_t i = first; i < first + pairs; ++i) {
            const GPoint& run = object->point(i);
            XLWriteRawUInt16(m_stream, static_cast<uint16_t>(run.x() - previousEnd));
            XLWriteRawUInt16(m_stream, static_cast<uint16_t>(run.y() - run.x()));
            previousEnd = run.y();
        }
        first += pairs;
    }
    return takePendingError();
}

uint16_t GOcelune::visitEndScanLine(GEndScanLine*)
{
    setScanLineBlockOpen(0);
    XLEndScan(m_stream);
    writeBrushTxModes(false);
    return takePendingError();
}

uint16_t GOcelune::drawImage(
    const GBitmap& bitmap, const GRect& source, const GRect& destination, bool pattern, int16_t patternId)
{
    if (bitmap.isNull() || !hasArea(source) || !hasArea(destination)) return 0;
    GBitmap pixels = bitmap;
    if (bitmap.isCompressed()) {
        GBitmap expanded;
        if (ExpandLZWBitmap(bitmap, expanded)) pixels = expanded;
    }

    const bool colour = m_colorOutput == 1;
    int32_t dither = colour ? kRasterNoDither : kRasterDither;
    if (m_twoBitsPerPixel == 1 || m_xResolution == kRasterUnditheredResolution ||
        m_yResolution == kRasterUnditheredResolution)
        dither = kRasterNoDither;
    const bool runLength = !pattern && m_rasterEncoding == kRasterRunLengthSetting;

    GRect target = destination;
    GBitmapRowRequest request;
    request.sourceRect = source;
    request.destination = &target;
    request.bitmap = pixels;
    request.rowFormat = colour ? eRowFormat_RGB : eRowFormat_Gray;
    request.scalingMode = dither;
    // The dither stage only reads the matrix.
    request.ditherMatrix = dither != kRasterNoDither ? const_cast<GDitherMatrix*>(m_ditherMatrix) : nullptr;
    if (runLength)
        request.finalStage = new GRunLengthStage(kRasterRowPad, 0);
    else
        request.finalStage = new GInvertPadStage(kRasterRowPad, 0);
    GBitmapRowPipeline pipeline(request);

    const uint8_t bits = pipeline.bitsPerPixel();
    const std::optional<uint8_t> componentBits = rasterComponentBits(bits);
    if (!componentBits) return kImageDepthStatus;
    // The ColorDepth: 0, 1 and 2 for components of 1, 4 and 8 bits.
    const uint8_t depth = *componentBits == 1 ? 0 : (*componentBits == 4 ? 1 : 2);
    GRect rows;
    pipeline.bounds(rows);
    if (!hasArea(rows)) return 0;
    const auto width = static_cast<uint16_t>(rows.width());
    const auto height = static_cast<uint16_t>(rows.height());

    const uint8_t mapping = writeImageColorSpace(pipeline, colour, bits);
    XLSetCursor(m_stream, destination.left(), destination.top());
    const auto destinationWidth = static_cast<uint16_t>(destination.width());
    const auto destinationHeight = static_cast<uint16_t>(destination.height());
    if (pattern)
        XLBeginRastPattern(m_stream, mapping, depth, width, height, destinationWidth, destinationHeight, patternId,
            kRasterPatternPersistence);
    else
        XLBeginImage(m_stream, mapping, depth, width, height, destinationWidth, destinationHeight);
    writeImageRows(pipeline, pattern, runLength ? kRasterCompressRunLength : kRasterCompressNone, width, height, bits);
    if (pattern)
        XLEndRastPattern(m_stream);
    else
        XLEndImage(m_stream);
    return 0;
}

bool GOcelune::downloadPattern(GRasterPaint* paint, int16_t patternId)
{
    GBitmap* bitmap = paint != nullptr ? paint->bitmap() : nullptr;
    if (bitmap == nullptr || bitmap->isNull()) return false;
    GRect bounds;
    bitmap->bounds(bounds);
    if (!hasArea(bounds)) return false;
    // Hatches, and application patterns in colour mode 1, are drawn for
    // 150 dpi and scaled up to the session; a factor below 1 would leave
    // nothing to draw.
    int32_t factor = 1;
    if (paint->hatched() != 0 || (m_colorModeOne == 1 && paint->builtIn() == 0))
        factor = std::max(1, m_yResolution / kRasterPatternResolution);
    const int32_t side = std::min({bounds.width() * factor, bounds.height() * factor, kLargestPageExtent});
    const GRect square(0, 0, static_cast<int16_t>(side), static_cast<int16_t>(side));
    return drawImage(*bitmap, bounds, square, true, patternId) == 0;
}

uint8_t GOcelune::writeImageColorSpace(GBitmapRowPipeline& pipeline, bool colour, uint8_t bitsPerPixel)
{
    const GPaletteTable* palette = pipeline.palette();
    // Rows of fewer than 24 bits without a palette hold one gray level per
    // pixel even in colour output; declared as RGB they would be read as
    // a third as many pixels as were sent.
    const bool rgbRows = colour && (palette != nullptr || bitsPerPixel >= 24);
    const uint8_t space = rgbRows ? kRasterRGBSpace : kRasterGraySpace;
    if (palette == nullptr || bitsPerPixel >= 24) {
        XLSetColorSpace(m_stream, space);
        return kRasterDirectMapping;
    }
    // One entry per pixel value, zeros where the palette is shorter.
    const uint32_t slots = 1u << bitsPerPixel;
    const uint32_t components = rgbRows ? 3 : 1;
    std::vector<uint8_t> data(slots * components, 0);
    const uint32_t used = std::min(palette->entries(), slots);
    for (uint32_t i = 0; i < used; ++i) {
        const GColor* color = palette->at(i);
        if (color == nullptr) continue;
        GRGBColor rgb;
        color->toRGB(rgb);
        if (rgbRows) {
            data[3 * i] = rgb.red();
            data[3 * i + 1] = rgb.green();
            data[3 * i + 2] = rgb.blue();
        } else {
            data[i] = LuminanceOf(rgb.red(), rgb.green(), rgb.blue());
        }
    }
    XLSetColorSpacePalette(m_stream, space, kRasterPaletteDepth, data.data(), static_cast<uint16_t>(data.size()));
    return kRasterIndexedMapping;
}

void GOcelune::writeImageRows(GBitmapRowPipeline& pipeline, bool pattern, uint8_t compressMode, uint16_t width,
    uint16_t height, uint8_t bitsPerPixel)
{
    std::vector<uint8_t> block;
    block.reserve(kRasterBlockLimit);
    uint32_t startLine = 0;  // the first row of the block
    uint32_t blockRows = 0;
    auto append = [&](const uint8_t* unit, uint32_t length, uint32_t rows) {
        // A unit joins the block only while any unit still fits below the
        // limit; a block always takes its first unit, however long.
        if (!block.empty() && block.size() + pipeline.bytesPerRow() >= kRasterBlockLimit) {
            writeImageBlock(
                block, pattern, static_cast<uint16_t>(startLine), static_cast<uint16_t>(blockRows), compressMode);
            startLine += blockRows;
            blockRows = 0;
            block.clear();
        }
        block.insert(block.end(), unit, unit + length);
        blockRows += rows;
    };

    std::vector<uint8_t> row;
    while (startLine + blockRows < height) {
        // The pipeline writes up to its bytes per row, which may grow.
        if (pipeline.bytesPerRow() > row.size()) row.resize(pipeline.bytesPerRow());
        int16_t number = 0;
        uint32_t length = 0;
        uint8_t repeat = 1;
        uint8_t covered = 1;
        (void)pipeline.getRow(row.data(), number, length, repeat, covered);
        if (length == 0) break;
        length = std::min<uint32_t>(length, static_cast<uint32_t>(row.size()));
        const uint32_t unitRows = std::max<uint32_t>(covered, 1);
        for (uint32_t r = 0; r < std::max<uint32_t>(repeat, 1) && startLine + blockRows < height; ++r)
            append(row.data(), length, std::min(unitRows, height - (startLine + blockRows)));
    }
    if (startLine + blockRows < height) {
        // Rows a damaged bitmap could not give: zero rows, encoded alike.
        const uint32_t raw =
            ((static_cast<uint32_t>(bitsPerPixel) * width + 7) / 8 + kRasterRowPad - 1) / kRasterRowPad * kRasterRowPad;
        std::vector<uint8_t> zeros(raw, 0);
        std::vector<uint8_t> unit = zeros;
        if (compressMode == kRasterCompressRunLength) {
            unit.resize(raw + (raw + 126) / 127 + 2);
            unit.resize(GRunLengthStage::packBits(zeros.data(), raw, unit.data()));
        }
        while (startLine + blockRows < height)
            append(unit.data(), static_cast<uint32_t>(unit.size()), 1);
    }
    if (!block.empty())
        writeImageBlock(
            block, pattern, static_cast<uint16_t>(startLine), static_cast<uint16_t>(blockRows), compressMode);
}

void GOcelune::writeImageBlock(
    const std::vector<uint8_t>& block, bool pattern, uint16_t startLine, uint16_t rows, uint8_t compressMode)
{
    if (pattern)
        XLReadRastPattern(m_stream, startLine, rows, compressMode);
    else
        XLReadImage(m_stream, startLine, rows, compressMode);
    const auto size = static_cast<uint32_t>(block.size());
    XLWriteDataLength(m_stream, size);
    XLWriteRawBytes(m_stream, block.data(), size);
}

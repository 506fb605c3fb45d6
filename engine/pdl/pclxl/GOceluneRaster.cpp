// The PCL XL generator's raster output: raster blocks as images, pattern
// pens and brushes as raster patterns, and scan-line bands.
#include "engine/pdl/pclxl/GOcelune.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/commands/GEndScanLine.h"
#include "engine/commands/GRasterGraphic.h"
#include "engine/commands/GScanLineGraphic.h"
#include "engine/commands/GStartScanLine.h"
#include "engine/pdl/pclxl/XLOperators.h"
#include "engine/pdl/pclxl/XLStream.h"
#include "engine/raster/GBitmap.h"
#include "engine/raster/GBitmapRowPipeline.h"
#include "engine/raster/GPaletteTable.h"
#include "engine/raster/GRasterPaint.h"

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
constexpr uint8_t kRasterPatternPersistence = 0;
// ScanLineRel counts its pairs in 16 bits.
constexpr uint32_t kRasterMaxScanPairs = 0xFFFF;

}  // namespace

// The block at the page scale, clipped to the printable area of the
// current medium and to the graphic state's clip box, as an image; a
// block with nothing visible writes nothing. On a page without a medium
// only the clip box limits the block.
uint16_t GOcelune::visitRasterGraphic(GRasterGraphic* object)
{
    return drawClippedRaster(
        object, m_currentMedia, [this](const GBitmap& bitmap, const GRect& source, const GRect& destination) {
            return drawImage(bitmap, source, destination, false, 0);
        });
}

// The scan-line band: BeginScan, one ScanLineRel per scan-line graphic,
// EndScan; a transparent raster operation over a colour or pattern brush
// is made opaque for the band.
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
    const bool colour = m_colorOutput == 1;
    const bool runLength = !pattern && m_rasterEncoding == kRasterRunLengthSetting;
    const bool dither = dithersImages(colour, m_twoBitsPerPixel == 1, m_xResolution, m_yResolution);
    const ImageRowForm form {colour, dither, runLength, kRasterRowPad, m_ditherMatrix};
    return sendImage(bitmap, source, destination, form,
        [&](GBitmapRowPipeline& pipeline, uint8_t componentBits, uint16_t width, uint16_t height) {
            // The ColorDepth: 0, 1 and 2 for components of 1, 4 and 8 bits.
            const uint8_t depth = componentBits == 1 ? 0 : (componentBits == 4 ? 1 : 2);
            const uint8_t bits = pipeline.bitsPerPixel();
            const uint8_t mapping = writeImageColorSpace(pipeline, colour, bits);
            XLSetCursor(m_stream, destination.left(), destination.top());
            const auto destinationWidth = static_cast<uint16_t>(destination.width());
            const auto destinationHeight = static_cast<uint16_t>(destination.height());
            if (pattern)
                XLBeginRastPattern(m_stream, mapping, depth, width, height, destinationWidth, destinationHeight,
                    patternId, kRasterPatternPersistence);
            else
                XLBeginImage(m_stream, mapping, depth, width, height, destinationWidth, destinationHeight);
            const uint8_t compressMode = runLength ? kRasterCompressRunLength : kRasterCompressNone;
            // A unit joins a block only while any unit still fits below the
            // limit.
            writeImageBlocks(pipeline, {width, height, bits, kRasterRowPad, runLength, kRasterBlockLimit, true},
                [&](const std::vector<uint8_t>& block, uint16_t startLine, uint16_t rows) {
                    writeImageBlock(block, pattern, startLine, rows, compressMode);
                });
            if (pattern)
                XLEndRastPattern(m_stream);
            else
                XLEndImage(m_stream);
            return 0;
        });
}

bool GOcelune::downloadPattern(GRasterPaint* paint, int16_t patternId)
{
    // Hatches, and application patterns in colour mode 1, are drawn for
    // 150 dpi and scaled up to the session.
    GRect bounds;
    GRect square;
    GBitmap* bitmap = patternCell(paint, m_colorModeOne == 1, m_yResolution, bounds, square);
    return bitmap != nullptr && drawImage(*bitmap, bounds, square, true, patternId) == 0;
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
    const std::vector<uint8_t> data = paletteTable(*palette, bitsPerPixel, !rgbRows);
    XLSetColorSpacePalette(m_stream, space, kRasterPaletteDepth, data.data(), static_cast<uint16_t>(data.size()));
    return kRasterIndexedMapping;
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

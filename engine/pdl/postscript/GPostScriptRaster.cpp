// The PostScript generator's raster output: raster blocks as images, pattern
// pens and brushes as patterns, and the raster operation.
#include "engine/pdl/postscript/GPostScript.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/commands/GRasterGraphic.h"
#include "engine/graphics/GClip.h"
#include "engine/graphics/GClipToSingleRectangle.h"
#include "engine/graphics/GColor.h"
#include "engine/graphics/GRGBColor.h"
#include "engine/graphics/GRasterOperation.h"
#include "engine/pdl/postscript/PSLIB.h"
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

// Image data goes out in blocks of whole rows of at most this many bytes.
constexpr uint32_t kImageBlockLimit = 16384;
// PostScript rows end on a byte: no padding.
constexpr uint16_t kImageRowPad = 1;
constexpr int32_t kImageCompressNone = 0;
constexpr int32_t kImageCompressRunLength = 1;
// The image compression setting that asks for run-length rows.
constexpr int16_t kImageRunLengthSetting = 3;
// Pipeline dither modes.
constexpr int32_t kImageNoDither = 0;
constexpr int32_t kImageDither = 2;
// Jobs at this resolution print grey images without dithering.
constexpr int16_t kImageUnditheredResolution = 1200;
// Patterns that ask for it are scaled as if drawn for 150 dpi.
constexpr int16_t kPatternResolution = 150;
// The largest page extent; also the extent of a page without a medium.
constexpr int32_t kLargestPageExtent = 0x7FFF;
// Colour spaces of the writer.
constexpr int32_t kImageGraySpace = 0;
constexpr int32_t kImageRgbSpace = 1;
constexpr int32_t kPaletteComponentBits = 8;
// A transparent extended raster operation has these bits in its high byte.
constexpr uint16_t kTransparentRopBits = 0xA0;

}  // namespace

uint16_t GPostScript::visitRasterGraphic(GRasterGraphic* object)
{
    setCoordinateMode(eCoordinate_Device);
    GRect visible;
    if (object == nullptr || !rasterClipRectangle(m_pageMedia, visible)) return takePendingError();
    const GClipToSingleRectangle clip(visible, GClip::eRegion_Interior, GClip::eRule_Winding, 0);
    GRect source;
    GRect destination;
    (void)object->clipRects(&clip, source, destination);
    uint16_t status = 0;
    if (hasArea(source) && hasArea(destination)) status = drawImage(object->bitmap(), source, destination, false, 0);
    const uint16_t pending = takePendingError();
    return pending != 0 ? pending : status;
}

uint16_t GPostScript::visitRasterOperation(GRasterOperation* object)
{
    object->setChanged(0);
    if (object->codeKind() == 1) {
        const uint16_t code = object->code();
        (void)m_writer->setRop(code);
        (void)m_writer->setTransparency(((code >> 8) & 0xF0) == kTransparentRopBits ? 1 : 0);
    }
    return takePendingError();
}

uint16_t GPostScript::drawImage(
    const GBitmap& bitmap, const GRect& source, const GRect& destination, bool pattern, int32_t transparent)
{
    bool written = false;
    return writeImage(bitmap, source, destination, pattern, transparent, written);
}

uint16_t GPostScript::writeImage(const GBitmap& bitmap, const GRect& source, const GRect& destination, bool pattern,
    int32_t transparent, bool& written)
{
    written = false;
    if (bitmap.isNull() || !hasArea(source) || !hasArea(destination)) return 0;
    GBitmap pixels = bitmap;
    if (bitmap.isCompressed()) {
        GBitmap expanded;
        if (ExpandLZWBitmap(bitmap, expanded)) pixels = expanded;
    }

    const bool colour = m_colorOutput == 1;
    int32_t dither = colour ? kImageNoDither : kImageDither;
    if (m_twoBitOutput == 1 || m_xResolution == kImageUnditheredResolution ||
        m_yResolution == kImageUnditheredResolution)
        dither = kImageNoDither;
    const bool runLength = !pattern && m_imageCompression == kImageRunLengthSetting;

    GRect target = destination;
    GBitmapRowRequest request;
    request.sourceRect = source;
    request.destination = &target;
    request.bitmap = pixels;
    request.rowFormat = colour ? eRowFormat_RGB : eRowFormat_Gray;
    request.scalingMode = dither;
    // The dither stage only reads the matrix.
    request.ditherMatrix = dither != kImageNoDither ? const_cast<GDitherMatrix*>(halftoneMatrix()) : nullptr;
    if (runLength)
        request.finalStage = new GRunLengthStage(kImageRowPad, 0);
    else
        request.finalStage = new GInvertPadStage(kImageRowPad, 0);
    GBitmapRowPipeline pipeline(request);

    const uint8_t bits = pipeline.bitsPerPixel();
    const std::optional<uint8_t> component = rasterComponentBits(bits);
    if (!component) return kImageDepthStatus;
    GRect rows;
    pipeline.bounds(rows);
    if (!hasArea(rows)) return 0;
    const auto width = static_cast<uint16_t>(rows.width());
    const auto height = static_cast<uint16_t>(rows.height());
    const int32_t compression = runLength ? kImageCompressRunLength : kImageCompressNone;

    const int32_t mapping = writeImageColorSpace(pipeline, colour, bits);
    (void)m_writer->moveTo(destination.left(), destination.top());
    if (pattern) {
        (void)m_writer->beginPatternImage(
            mapping, *component, width, height, destination.width(), destination.height(), transparent);
    } else {
        (void)m_writer->beginImage(mapping, *component, width, height, destination.width(), destination.height());
        m_writer->setDataLength(0);
        (void)m_writer->imageBlockHeader(0, height, compression);
        (void)m_writer->beginImageData(compression, 0);
    }
    writeImageRows(pipeline, pattern, compression, width, height, bits);
    if (pattern) {
        (void)m_writer->endPatternImage();
    } else {
        (void)m_writer->endImageData(compression, 1);
        (void)m_writer->endImage();
    }
    written = true;
    return 0;
}

bool GPostScript::downloadPattern(GRasterPaint* paint, int32_t /*use*/)
{
    GBitmap* bitmap = paint != nullptr ? paint->bitmap() : nullptr;
    if (bitmap == nullptr || bitmap->isNull()) return false;
    GRect bounds;
    bitmap->bounds(bounds);
    if (!hasArea(bounds)) return false;
    int32_t magnification = 1;
    if (paint->hatched() != 0 || (m_grayscaleOutput == 1 && paint->builtIn() == 0))
        magnification = std::max(1, m_yResolution / kPatternResolution);
    const int32_t side =
        std::min({bounds.height() * magnification, bounds.width() * magnification, kLargestPageExtent});
    const GRect cell(0, 0, static_cast<int16_t>(side), static_cast<int16_t>(side));
    bool written = false;
    return writeImage(*bitmap, bounds, cell, true, paint->builtIn(), written) == 0 && written;
}

// Rows below 24 bits without a palette hold one grey level a pixel even in
// colour output: declared as RGB they would be read as a third as many
// pixels as were sent, and the image would read on into the job.
int32_t GPostScript::writeImageColorSpace(GBitmapRowPipeline& pipeline, bool colour, uint8_t bitsPerPixel)
{
    const GPaletteTable* palette = pipeline.palette();
    const bool trueColour = bitsPerPixel >= 24;
    bool grayPalette = palette != nullptr;
    for (uint32_t i = 0; grayPalette && i < palette->entries(); ++i) {
        const GColor* color = palette->at(i);
        if (color == nullptr) continue;
        GRGBColor rgb;
        color->toRGB(rgb);
        grayPalette = rgb.red() == rgb.green() && rgb.green() == rgb.blue();
    }
    if (palette == nullptr || trueColour) {
        (void)m_writer->setColorSpace(trueColour ? kImageRgbSpace : kImageGraySpace);
        return 0;
    }
    const bool grayForm = !colour || grayPalette;
    // One entry per pixel value, zeros where the palette is shorter.
    const uint32_t slots = 1u << bitsPerPixel;
    const uint32_t components = grayForm ? 1 : 3;
    std::vector<uint8_t> data(slots * components, 0);
    const uint32_t used = std::min(palette->entries(), slots);
    for (uint32_t i = 0; i < used; ++i) {
        const GColor* color = palette->at(i);
        if (color == nullptr) continue;
        GRGBColor rgb;
        color->toRGB(rgb);
        if (grayForm) {
            data[i] = LuminanceOf(rgb.red(), rgb.green(), rgb.blue());
        } else {
            data[3 * i] = rgb.red();
            data[3 * i + 1] = rgb.green();
            data[3 * i + 2] = rgb.blue();
        }
    }
    (void)m_writer->setIndexedColorSpace(grayForm ? kImageGraySpace : kImageRgbSpace, kPaletteComponentBits,
        data.data(), static_cast<int32_t>(data.size()));
    return 1;
}

void GPostScript::writeImageRows(GBitmapRowPipeline& pipeline, bool pattern, int32_t compression, uint16_t width,
    uint16_t height, uint8_t bitsPerPixel)
{
    std::vector<uint8_t> block;
    block.reserve(kImageBlockLimit);
    uint32_t startLine = 0;  // the first row of the block
    uint32_t blockRows = 0;
    auto append = [&](const uint8_t* unit, uint32_t length, uint32_t rows) {
        // A block always takes its first unit, however long.
        if (!block.empty() && block.size() + length > kImageBlockLimit) {
            writeImageBlock(
                block, pattern, static_cast<uint16_t>(startLine), static_cast<uint16_t>(blockRows), compression);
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
        // Rows a damaged bitmap could not give: zero rows, encoded alike, so
        // that the image reads exactly the data it declares.
        const uint32_t raw = (static_cast<uint32_t>(bitsPerPixel) * width + 7) / 8;
        std::vector<uint8_t> zeros(raw, 0);
        std::vector<uint8_t> unit = zeros;
        if (compression == kImageCompressRunLength) {
            unit.resize(raw + (raw + 126) / 127 + 2);
            unit.resize(GRunLengthStage::packBits(zeros.data(), raw, unit.data()));
        }
        while (startLine + blockRows < height)
            append(unit.data(), static_cast<uint32_t>(unit.size()), 1);
    }
    if (!block.empty())
        writeImageBlock(
            block, pattern, static_cast<uint16_t>(startLine), static_cast<uint16_t>(blockRows), compression);
}

// An image's blocks follow each other in one data section; each block of a
// pattern has its own header and data section.
void GPostScript::writeImageBlock(
    const std::vector<uint8_t>& block, bool pattern, uint16_t startLine, uint16_t rows, int32_t compression)
{
    const auto size = static_cast<int32_t>(block.size());
    if (pattern) {
        m_writer->setDataLength(size);
        (void)m_writer->patternBlockHeader(startLine, rows, compression);
        (void)m_writer->beginImageData(compression, 0);
        (void)m_writer->writeImageData(block.data(), size);
        (void)m_writer->endImageData(compression, 1);
        return;
    }
    (void)m_writer->writeImageData(block.data(), size);
}

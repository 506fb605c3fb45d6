// The PostScript generator's raster output: raster blocks as images, pattern
// pens and brushes as patterns, and the raster operation.
#include "engine/pdl/postscript/GPostScript.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/commands/GRasterGraphic.h"
#include "engine/graphics/GColor.h"
#include "engine/graphics/GRGBColor.h"
#include "engine/graphics/GRasterOperation.h"
#include "engine/pdl/postscript/PSLIB.h"
#include "engine/raster/GBitmap.h"
#include "engine/raster/GBitmapRowPipeline.h"
#include "engine/raster/GPaletteTable.h"
#include "engine/raster/GRasterPaint.h"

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
// Colour spaces of the writer.
constexpr int32_t kImageGraySpace = 0;
constexpr int32_t kImageRgbSpace = 1;
constexpr int32_t kPaletteComponentBits = 8;
// A transparent extended raster operation has these bits in its high byte.
constexpr uint16_t kTransparentRopBits = 0xA0;

}  // namespace

// The block clipped to the printable area of the page's medium (at the
// page scale) and to the graphic state's clip box.
uint16_t GPostScript::visitRasterGraphic(GRasterGraphic* object)
{
    setCoordinateMode(eCoordinate_Device);
    return drawClippedRaster(
        object, m_pageMedia, [this](const GBitmap& bitmap, const GRect& source, const GRect& destination) {
            return drawImage(bitmap, source, destination, false, 0);
        });
}

// Extended codes set the procset's raster operation and its
// transparency; plain codes write nothing.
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
    const bool colour = m_colorOutput == 1;
    const bool runLength = !pattern && m_imageCompression == kImageRunLengthSetting;
    const bool dither = dithersImages(colour, m_twoBitOutput == 1, m_xResolution, m_yResolution);
    const ImageRowForm form {colour, dither, runLength, kImageRowPad, halftoneMatrix()};
    return sendImage(bitmap, source, destination, form,
        [&](GBitmapRowPipeline& pipeline, uint8_t componentBits, uint16_t width, uint16_t height) {
            const int32_t compression = runLength ? kImageCompressRunLength : kImageCompressNone;
            const uint8_t bits = pipeline.bitsPerPixel();
            const int32_t mapping = writeImageColorSpace(pipeline, colour, bits);
            (void)m_writer->moveTo(destination.left(), destination.top());
            if (pattern) {
                (void)m_writer->beginPatternImage(
                    mapping, componentBits, width, height, destination.width(), destination.height(), transparent);
            } else {
                (void)m_writer->beginImage(
                    mapping, componentBits, width, height, destination.width(), destination.height());
                m_writer->setDataLength(0);
                (void)m_writer->imageBlockHeader(0, height, compression);
                (void)m_writer->beginImageData(compression, 0);
            }
            writeImageBlocks(pipeline, {width, height, bits, kImageRowPad, runLength, kImageBlockLimit, false},
                [&](const std::vector<uint8_t>& block, uint16_t startLine, uint16_t rows) {
                    writeImageBlock(block, pattern, startLine, rows, compression);
                });
            if (pattern) {
                (void)m_writer->endPatternImage();
            } else {
                (void)m_writer->endImageData(compression, 1);
                (void)m_writer->endImage();
            }
            written = true;
            return 0;
        });
}

bool GPostScript::downloadPattern(GRasterPaint* paint, int32_t /*use*/)
{
    // Hatches, and application patterns in grey output, are drawn for
    // 150 dpi and scaled up to the resolution.
    GRect bounds;
    GRect cell;
    GBitmap* bitmap = patternCell(paint, m_grayscaleOutput == 1, m_yResolution, bounds, cell);
    bool written = false;
    return bitmap != nullptr && writeImage(*bitmap, bounds, cell, true, paint->builtIn(), written) == 0 && written;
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
    const std::vector<uint8_t> data = paletteTable(*palette, bitsPerPixel, grayForm);
    (void)m_writer->setIndexedColorSpace(grayForm ? kImageGraySpace : kImageRgbSpace, kPaletteComponentBits,
        data.data(), static_cast<int32_t>(data.size()));
    return 1;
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

// The PCL 5e generator's raster output, patterns and colour: images as PCL
// raster graphics, grey shades and brushes as user-defined patterns, and
// colours as palette entries and vector pen colours.
#include "engine/pdl/pcl5e/GPcl5e.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/commands/GRasterGraphic.h"
#include "engine/device/GMediaSelectHook.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/GCountedPtr.h"
#include "engine/graphics/ColorSmartLookups.h"
#include "engine/graphics/GClip.h"
#include "engine/graphics/GClipToRectangle.h"
#include "engine/graphics/GClipToSingleRectangle.h"
#include "engine/graphics/GColor.h"
#include "engine/graphics/GColorMap.h"
#include "engine/graphics/GColorPaint.h"
#include "engine/graphics/GHalftone.h"
#include "engine/graphics/GRGBColor.h"
#include "engine/graphics/GRasterOperation.h"
#include "engine/graphics/GState.h"
#include "engine/graphics/GTransformAttribute.h"
#include "engine/pdl/pcl5e/GPcl5ePatternCache.h"
#include "engine/attributes/SettingReader.h"
#include "engine/attributes/SettingsTree.h"
#include "engine/pdl/pcl5e/PclStream.h"
#include "engine/raster/GAdaptiveCompressionStage.h"
#include "engine/raster/GBitmap.h"
#include "engine/raster/GBitmapRowPipeline.h"
#include "engine/raster/GDitherMatrix.h"
#include "engine/raster/GInvertPadStage.h"
#include "engine/raster/GPaletteTable.h"
#include "engine/raster/GRasterPaint.h"
#include "engine/raster/GRunLengthStage.h"
#include "engine/raster/LZWBitmap.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// Raster data goes out in blocks below this many bytes.
constexpr uint32_t kPclRasterBlockLimit = 0x7F00;
// These two values name the compression method and also choose how writeRasterRows frames rows.
// The start commands in drawImage spell the same numbers as literal "2M" and "5M", so both places
// must change together.
constexpr int32_t kPclCompressRunLength = 2;
constexpr int32_t kPclCompressAdaptive = 5;
// Render modes: grey palettes, colour palettes, black and white with the
// driver's own shading.
constexpr int32_t kRenderGrey = 0;
constexpr int32_t kRenderColour = 1;
constexpr int32_t kRenderMono = 2;
// These four numbers are positions in kPclPalettes counted from one. Images with 1, 4 or 8 bits
// per pixel use palettes 4, 5 and 6, and patterns 7, 8 and 9. Reordering that table means
// renumbering here.
constexpr uint8_t kPclFirstImagePalette = 4;
constexpr uint8_t kPclFirstPatternPalette = 7;
constexpr uint8_t kPclDirectImagePalette = 3;
constexpr uint8_t kPclDirectPatternPalette = 2;
constexpr int32_t kPatternBaseResolution = 300;
constexpr int32_t kMonoPatternBaseResolution = 150;

using Rgb = std::array<uint8_t, 3>;

// The 8 × 8 ordered dither of a job whose configuration has no matrix for
// its resolution: black and white output still needs one bit per pixel.
const GDitherMatrix& pclFallbackMatrix()
{
    // Built once, on first use, and kept for the life of the program, so halftoneMatrix can hand
    // out a reference to it.
    static const GDitherMatrix matrix = [] {
        std::array<uint8_t, 64> thresholds {};
        for (uint32_t y = 0; y < 8; ++y) {
            for (uint32_t x = 0; x < 8; ++x) {
                // Bit-reversed interleaving of x ^ y and y gives the ordered
                // rank 0 to 63.
                const uint32_t v = x ^ y;
                // The lowest bits of x and y weigh most, so neighbouring cells get ranks far
                // apart. The top left 2 × 2 cells rank 0 and 32 in the first row, 48 and 16 in the
                // second.
                const uint32_t rank =
                    ((v & 1) << 5) | ((y & 1) << 4) | ((v & 2) << 2) | ((y & 2) << 1) | ((v & 4) >> 1) | ((y & 4) >> 2);
                // Thresholds run from 2 to 254. Grey 0 is therefore below every one and prints
                // solid, while 255 is below none and prints nothing.
                thresholds[y * 8 + x] = static_cast<uint8_t>(rank * 4 + 2);
            }
        }
        return GDitherMatrix(8, 8, thresholds.data(), 0, 0);
    }();
    return matrix;
}

// The weights add up to 100, so a neutral grey maps to itself and converting twice changes
// nothing. Pure red gives 30 * 255 / 100, cut to 76.
uint8_t pclGrey(const Rgb& c) { return static_cast<uint8_t>((30 * c[0] + 59 * c[1] + 11 * c[2]) / 100); }

bool pclIsBlack(const Rgb& c) { return c[0] == 0 && c[1] == 0 && c[2] == 0; }
bool pclIsWhite(const Rgb& c) { return c[0] == 255 && c[1] == 255 && c[2] == 255; }

Rgb pclRgbOf(const GColor* colour)
{
    // A missing colour counts as black, which also covers a null paint given to setPenColor.
    if (colour == nullptr) return {0, 0, 0};
    GRGBColor rgb;
    colour->toRGB(rgb);
    return {rgb.red(), rgb.green(), rgb.blue()};
}

// For a 1-bit bitmap whose two colours are black and white (a bitmap
// without colours holds grey levels: 0 black, 1 white), whether its first
// colour is black; nothing for any other bitmap.
std::optional<bool> pclBlackFirst(const GBitmap& bitmap)
{
    if (bitmap.bitsPerPixel() != 1) return std::nullopt;
    const GPaletteTable* palette = bitmap.palette();
    // A bitmap with no palette entries is read as grey levels, where 0 is black, so black comes
    // first.
    if (palette == nullptr || palette->entries() == 0) return true;
    if (palette->entries() < 2) return std::nullopt;
    const Rgb first = pclRgbOf(palette->at(0));
    const Rgb second = pclRgbOf(palette->at(1));
    if (pclIsBlack(first) && pclIsWhite(second)) return true;
    if (pclIsWhite(first) && pclIsBlack(second)) return false;
    // Two colours that are not exactly black and white, even nearly so, get no answer here, and
    // drawImage then halftones the image.
    return std::nullopt;
}

// Run-length rows of a black-and-white bitmap sent without halftoning:
// inverted when the bitmap's first colour is black, since a set bit prints
// black, and with the bits after a row's last pixel cleared.
class PclBitmapRowStage final : public GRunLengthStage {
public:
    explicit PclBitmapRowStage(bool invert) : GRunLengthStage(1, invert ? 1 : 0) { }

    int32_t prepare() override
    {
        if (GRunLengthStage::prepare() == 0) return 0;
        GRect rows;
        m_source->bounds(rows);
        // The mask keeps only the bits of the row's last byte that belong to pixels. A width of 13
        // at one bit leaves a tail of 5, and 0xFF shifted left by 3 and cut to a byte is 0xF8. A
        // tail of 0 means the last byte is full.
        const uint32_t tail = (static_cast<uint32_t>(rows.width()) * m_source->bitsPerPixel()) % 8;
        m_lastByteMask = tail == 0 ? 0xFF : static_cast<uint8_t>(0xFF << (8 - tail));
        return 1;
    }

    int32_t getRow(
        uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount, uint8_t& rowsCovered) override
    {
        int32_t status = 0;
        length = 0;
        // When no row can be read the length stays 0, which writeRasterRows takes as the end of
        // the image.
        if (!readRow(rowNumber, repeatCount, rowsCovered, status)) return status;
        // The padding must be cleared before encoding, because afterwards the last pixel byte has
        // no fixed place. Inversion turns zero padding into set bits, which would print as black
        // dots at the right edge. An empty row has no last byte to mask.
        if (m_rawBytes > 0) m_row[m_rawBytes - 1] &= m_lastByteMask;
        length = encodeRow(m_row, buffer);
        return status;
    }

private:
    uint8_t m_lastByteMask = 0xFF;
};

// The nine palettes a colour or grey page starts with: the five
// configure-image-data bytes after the colour space, and the object kind
// whose colour-smart settings they take.
struct PaletteDefinition {
    const char* layout;
    int kind;
};
// Entry i becomes palette i + 1. Palettes 1 to 3 serve one object kind each, 4 to 6 are the
// indexed image palettes and 7 to 9 the indexed pattern palettes.
constexpr std::array<PaletteDefinition, 9> kPclPalettes = {{
    {"#03#08#08#08#08", 0},
    {"#03#08#08#08#08", 1},
    {"#03#08#08#08#08", 2},
    {"#01#01#08#08#08", 2},
    {"#01#04#08#08#08", 2},
    {"#01#08#08#08#08", 2},
    {"#01#01#08#08#08", 1},
    {"#01#04#08#08#08", 1},
    {"#01#08#08#08#08", 1},
}};

}  // namespace

// ---- Images ----

const GDitherMatrix& GPcl5e::halftoneMatrix() const
{
    // A matrix with no width or height is treated like a missing one, since the dither and shade
    // code needs at least one threshold.
    if (m_ditherMatrix != nullptr && m_ditherMatrix->width() > 0 && m_ditherMatrix->height() > 0)
        return *m_ditherMatrix;
    return pclFallbackMatrix();
}

GPcl5e::PageTransform GPcl5e::pageTransform()
{
    PageTransform out;
    out.scale = pageScale();
    GState* graphic = stateComposite(eAttr_GraphicState);
    const auto* transform = graphic != nullptr
        ? dynamic_cast<const GTransformAttribute*>(graphic->findByClassID(ClassID::GTransformAttribute))
        : nullptr;
    // With no transform attribute only the page scale is filled in, and offsets and rotation keep
    // their defaults.
    if (transform == nullptr) return out;
    const int16_t ox = transform->origin().x();
    const int16_t oy = transform->origin().y();
    out.rotation = transform->rotation();
    const GPoint paper = m_pageMedia != nullptr ? m_pageMedia->paperSize() : GPoint();
    const GPoint origin = m_pageMedia != nullptr ? m_pageMedia->printableOrigin() : GPoint();
    const GPoint size = m_pageMedia != nullptr ? m_pageMedia->printableSize() : GPoint();
    const auto s16 = [](int32_t v) { return static_cast<int16_t>(v); };
    // The offset is where the page origin lands in device units for the given rotation. For 90
    // degrees with a paper height of 6600, an origin of (200, 300) and a printable origin x of 50,
    // it is 6600 - 300 + 50 + 1 = 6351 across and 200 - 50 = 150 down. Any other angle, zero
    // included, uses the origin as it is.
    switch (out.rotation) {
    case 90:
        out.offsetX = s16(paper.y() - oy + origin.x() + 1);
        out.offsetY = s16(ox - origin.x());
        break;
    case 180:
        out.offsetX = s16(2 * origin.x() - ox + size.x());
        out.offsetY = s16(size.y() - origin.y() - oy);
        break;
    case 270:
        out.offsetX = s16(origin.x() + oy);
        out.offsetY = s16(paper.x() - origin.x() - ox);
        break;
    default:
        out.offsetX = ox;
        out.offsetY = oy;
        break;
    }
    return out;
}

// Once per rectangle of a several-rectangle clip, else once.
uint16_t GPcl5e::visitRasterGraphic(GRasterGraphic* object)
{
    if (object == nullptr) return takePendingError();
    GState* graphic = stateComposite(eAttr_GraphicState);
    auto* clip = graphic != nullptr ? dynamic_cast<GClip*>(graphic->findKindOf(ClassID::GClip)) : nullptr;
    // A clip of several rectangles has no single box that describes it, so the image is drawn
    // again for each rectangle with a clip of just that one. A clip with one rectangle takes the
    // plain path below.
    if (const auto* several = dynamic_cast<const GClipToRectangle*>(clip);
        several != nullptr && several->rectangles().size() > 1) {
        for (const GRect& rectangle : several->rectangles()) {
            GClipToSingleRectangle one(rectangle, several->clipRegion(), several->clipRule(), eAttr_Clip);
            const uint16_t status = drawRasterClipped(*object, &one);
            // The first rectangle that reports an error ends the drawing, and the remaining ones
            // are not sent.
            if (status != 0) return status;
        }
        return takePendingError();
    }
    return drawRasterClipped(*object, clip);
}

uint16_t GPcl5e::drawRasterClipped(GRasterGraphic& object, GClip* clip)
{
    (void)enterPclMode(kRefreshSourceTransparency | kRefreshPatternTransparency | kRefreshLogicalOperation, false);
    // Role 2 is the brush, as in selectPaint. The paint has to be current before the raster
    // starts, since the image is printed through it.
    selectPaintForImage(m_brushPaintKind, 2);
    const PageTransform transform = pageTransform();
    const GScaleFactors& scale = transform.scale;
    const bool preScaled = object.isPreScaled() != 0;
    // Without page media the page has no known size, so the largest extent stands in as the limit.
    int16_t width = kLargestPageExtent;
    int16_t height = kLargestPageExtent;
    if (m_pageMedia != nullptr) {
        // A pre-scaled image is already in device units and is compared with the printable size
        // directly. Any other is compared with an extent worked out from the page scale.
        width =
            preScaled ? m_pageMedia->printableSize().x() : printableExtent(m_pageMedia->printableSize().x(), scale.x());
        height =
            preScaled ? m_pageMedia->printableSize().y() : printableExtent(m_pageMedia->printableSize().y(), scale.y());
    }
    const GRect page(0, 0, width, height);
    GRect box = page;
    GRect bounds;
    // The bounds of an exterior clip enclose what must be left out, so they cannot narrow the box,
    // which then stays the whole page.
    if (clip != nullptr && clip->clipRegion() != GClip::eRegion_Exterior && clip->boundingBox(bounds) != 0) {
        box = IntersectRects(bounds, page);
        // A clip entirely off the page leaves nothing to draw. That is not an error in itself, so
        // only an error already pending is returned.
        if (!hasArea(box)) return takePendingError();
    }
    const GClipToSingleRectangle boxClip(box, GClip::eRegion_Interior, GClip::eRule_Winding, 0);
    GRect source;
    GRect destination;
    // clipRects cuts the source and destination together. When it reports 0 the destination is
    // worked out here instead, and the area check that follows still drops the image if the source
    // is empty.
    if (object.clipRects(&boxClip, source, destination) == 0) {
        GRect whole;
        object.destinationRect(whole);
        destination = IntersectRects(box, whole);
    }
    if (!hasArea(source) || !hasArea(destination)) return takePendingError();

    const auto toDevice = [&](const GRect& r) {
        if (preScaled)
            return GRect(static_cast<int16_t>(r.left() + transform.offsetX),
                static_cast<int16_t>(r.top() + transform.offsetY), static_cast<int16_t>(r.right() + transform.offsetX),
                static_cast<int16_t>(r.bottom() + transform.offsetY));
        // Edges are converted, not widths, so two rectangles that share an edge on the page share
        // it on the device too. With an offset of 50 and a scale of 2.5, edge 101 becomes 302.5
        // and is cut to 302.
        const auto x = [&](int32_t v) { return static_cast<int16_t>(std::trunc(transform.offsetX + v * scale.x())); };
        const auto y = [&](int32_t v) { return static_cast<int16_t>(std::trunc(transform.offsetY + v * scale.y())); };
        return GRect(x(r.left()), y(r.top()), x(r.right()), y(r.bottom()));
    };
    destination = toDevice(destination);
    box = toDevice(box);
    // Checked again because truncation can close a thin box: at a scale of 0.1, the edges 1 and 5
    // both become 0.
    if (!hasArea(box)) return takePendingError();
    GClipToSingleRectangle deviceClip(box, GClip::eRegion_Interior, GClip::eRule_Winding, 0);
    drawImage(object.bitmap(), &deviceClip, source, destination, false, 0);
    return takePendingError();
}

void GPcl5e::drawImage(
    const GBitmap& bitmap, GClip* clip, const GRect& source, const GRect& destination, bool pattern, int16_t patternId)
{
    if (bitmap.isNull() || !hasArea(source) || !hasArea(destination)) return;
    // From here on the local handle is replaced by expanded or reduced versions, while the
    // caller's bitmap stays as it was.
    GBitmap pixels = bitmap;
    if (bitmap.isCompressed()) {
        GBitmap expanded;
        if (ExpandLZWBitmap(bitmap, expanded)) pixels = expanded;
    }
    // Colour patterns with 8 or more bits per pixel are reduced first. If the reduction yields
    // nothing, the original pixels are kept.
    if (m_renderMode == kRenderColour && pattern && pixels.bitsPerPixel() > 7) {
        GBitmap reduced;
        pixels.reduceDepth(reduced);
        if (!reduced.isNull()) pixels = reduced;
    }

    // The defaults describe a colour image: RGB rows, no dithering, and scaling left to the
    // printer. The branches below change them for grey and for black and white. deviceSize means
    // the pipeline itself must deliver rows in device pixels, which patterns need from the start.
    int32_t rowFormat = eRowFormat_RGB;
    bool dither = false;
    bool deviceSize = pattern;
    // A black-and-white image in black and white output is sent bit for
    // bit: halftoning its two colours gives the same bits, pixel by pixel.
    const std::optional<bool> blackFirst =
        !pattern && m_renderMode == kRenderMono ? pclBlackFirst(pixels) : std::nullopt;
    if (m_renderMode == kRenderGrey) {
        rowFormat = eRowFormat_Gray;
    } else if (blackFirst) {
        rowFormat = eRowFormat_Gray;
        deviceSize = true;
    } else if (m_renderMode != kRenderColour) {
        // Any other image is halftoned from the inverted greys of its
        // colours to the one bit a pixel that the raster declares.
        rowFormat = eRowFormat_GrayInverted;
        dither = true;
        deviceSize = true;
    }
    GRect bounds;
    // The printer scales an image to its full target size and is sent no clip with it. An image
    // that the clip cuts is therefore scaled here, row by row. A destination 400 wide under a clip
    // 300 wide differs from its intersection with the clip and takes this path.
    if (!pattern && clip != nullptr &&
        (clip->clipRegion() != GClip::eRegion_Interior ||
            (clip->boundingBox(bounds) != 0 && IntersectRects(bounds, destination) != destination)))
        deviceSize = true;

    int32_t compression = 0;
    GScanLineStage* encoder = nullptr;
    GAdaptiveCompressionStage* adaptive = nullptr;  // the pipeline's
    // The encoder is the pipeline's last stage and belongs to the pipeline, so it is not deleted
    // here. The separate adaptive pointer is kept because writeRasterRows must reset that stage
    // between blocks, and it is valid only while the pipeline lives.
    if (pattern) {
        encoder = new GInvertPadStage(1, 0);
    } else if (blackFirst) {
        compression = kPclCompressRunLength;
        encoder = new PclBitmapRowStage(*blackFirst);
    } else if (m_renderMode == kRenderMono) {
        compression = kPclCompressRunLength;
        encoder = new GRunLengthStage(1, 0);
    } else {
        compression = kPclCompressAdaptive;
        adaptive = new GAdaptiveCompressionStage(1, 0);
        encoder = adaptive;
    }
    // The pipeline is given a pointer to this copy, and the cursor position and printed size are
    // read from it afterwards. It must outlive the pipeline, and the caller's rectangle is left
    // alone.
    GRect target = destination;
    GBitmapRowRequest request;
    request.sourceRect = source;
    request.destination = &target;
    request.clip = clip;
    request.bitmap = pixels;
    request.rowFormat = rowFormat;
    request.scalingMode = dither ? 1 : 0;
    // The dither stage only reads the matrix.
    request.ditherMatrix = dither ? const_cast<GDitherMatrix*>(&halftoneMatrix()) : nullptr;
    request.finalStage = encoder;
    request.force = deviceSize ? 1 : 0;
    GBitmapRowPipeline pipeline(request);

    // The depth is asked of the pipeline, not the bitmap, since the row format and dithering can
    // change it. The palette, row size and pattern header all have to agree with this value.
    const uint8_t bits = pipeline.bitsPerPixel();
    if (m_renderMode == kRenderGrey || m_renderMode == kRenderColour)
        setImagePalette(pipeline.palette(), bits, pattern);
    GRect rows;
    pipeline.bounds(rows);
    // Nothing of the raster has been started yet, so leaving here keeps the printer from waiting
    // for rows.
    if (!hasArea(rows)) return;
    const auto w = static_cast<uint32_t>(rows.width());
    const auto h = static_cast<uint32_t>(rows.height());
    // Rows are rounded up to whole bytes: 13 pixels of 1 bit take 2 bytes, and 10 pixels of 24
    // bits take 30.
    const uint32_t rowBytes = (static_cast<uint32_t>(bits) * w + 7) / 8;

    (void)enterPclMode(0, false);
    if (pattern) {
        // The byte count in the command covers the header and the rows: 12 header bytes in black
        // and white, 8 otherwise. An 8 × 8 pattern of one bit gives 8 * 1 + 12 = 20. It must match
        // what writeRasterRows sends, or the printer would read commands as pattern data or
        // pattern data as commands.
        if (m_renderMode == kRenderMono)
            put("#1b*c%fA%A0G#1b*c%fB7+8/iC*12+%A0W#14#00#01#00%fC%I2%fB%I2%fD%I2%fD%I2", patternId, w, h,
                m_xResolution);
        else
            put("#1b*c%fA%A0G#1b*c%fBE*7+8/iC*8+%A0W#01#00%fE%H1#00%fC%I2%fB%I2", patternId, w, h, 0, bits);
        writeRasterRows(pipeline, nullptr, true, 0, h, rowBytes);
        return;
    }
    moveCursor(static_cast<int16_t>(target.left() - (m_pageMedia != nullptr ? m_pageMedia->printableOrigin().x() : 0)),
        target.top(), true, true);
    // The presentation mode is sent only when the last one recorded was not 0, so successive
    // images do not repeat it.
    if (m_rasterPresentation != 0) {
        put("#1B*r0F");
        m_rasterPresentation = 0;
    }
    // The first two forms start a raster whose pixels are already device pixels. The last lets the
    // printer scale and gives the printed size in 1/720 inch, so a target 600 dots wide at 600
    // dots per inch is sent as 720 * 600 / 600 = 720.
    if (m_renderMode == kRenderMono)
        put("#1B*r%fB%A0s1A#1B*b2M", 0, w);
    else if (deviceSize)
        put("#1B*r%fB%A0s%fC%A0t1A#1B*b5M", 0, w, h);
    else
        put("#1B*t%f720D*A/%F1h%f720E*A/%F1V#1B*r%fB%A0s%fC%A0t3A#1B*b5M", m_xResolution, w, h, target.width(),
            target.height());
    writeRasterRows(pipeline, adaptive, false, compression, h, rowBytes);
    if (m_renderMode != kRenderMono) put("#1B*rC");
}

// Image rows go out in blocks below the block limit, each row of a
// run-length image behind its own transfer command and each adaptive block
// behind one for the block. A row that alone reaches the limit is a block of
// its own. A pattern is one block of exactly rows × row bytes: rows the
// pipeline does not give are zero, longer ones are cut.
void GPcl5e::writeRasterRows(GBitmapRowPipeline& pipeline, GAdaptiveCompressionStage* adaptive, bool pattern,
    int32_t compression, uint32_t rows, uint32_t rowBytes)
{
    // Sized for the longer of the pipeline's row and the declared row, with 16 spare bytes;
    // pullRow is told the same figure.
    std::vector<uint8_t> row(std::max<uint32_t>(pipeline.bytesPerRow(), rowBytes) + 16);
    if (pattern) {
        std::vector<uint8_t> block(static_cast<size_t>(rows) * rowBytes, 0);
        uint32_t filled = 0;
        while (filled < rows) {
            const GBitmapRowPipeline::PulledRow pulled = pipeline.pullRow(row, 16);
            if (pulled.length == 0) break;
            // Cutting to the declared row size keeps each copy inside its own row of the block, so
            // the last one cannot run past the end.
            const uint32_t length = std::min(pulled.length, rowBytes);
            for (uint32_t r = 0; r < pulled.repeat && filled < rows; ++r, ++filled)
                std::copy_n(row.data(), length, block.begin() + static_cast<ptrdiff_t>(filled) * rowBytes);
        }
        // The whole block is written even if the pipeline stopped early, because the command
        // before it has already promised this many bytes.
        PclWriteBytes(m_stream, block.data(), static_cast<uint32_t>(block.size()));
        return;
    }

    std::vector<uint8_t> block;
    block.reserve(kPclRasterBlockLimit + 16);
    // An adaptive block needs its own transfer command, and its size is known only now. Run-length
    // rows already carry theirs inside the block. Resetting the seed row keeps rows encoded after
    // this from referring to rows of the block just sent.
    const auto flushBlock = [&] {
        if (block.empty()) return;
        if (compression == kPclCompressAdaptive) put("#1B*b%fA%A0W", block.size());
        PclWriteBytes(m_stream, block.data(), static_cast<uint32_t>(block.size()));
        block.clear();
        if (adaptive != nullptr) adaptive->resetSeedRow();
    };
    std::array<uint8_t, 16> command {};
    uint32_t sent = 0;
    while (sent < rows) {
        const GBitmapRowPipeline::PulledRow pulled = pipeline.pullRow(row, 16);
        const uint32_t length = pulled.length;
        if (length == 0) break;
        // A run-length row with a repeat of 3 is written three times and counts one row each time.
        // An adaptive row already says how many rows it stands for, so it is written once and
        // counts all that it covers.
        const uint32_t times = compression == kPclCompressAdaptive ? 1 : pulled.repeat;
        for (uint32_t r = 0; r < times && sent < rows; ++r) {
            uint32_t prefix = 0;
            if (compression == kPclCompressRunLength) {
                // The command is formatted into a buffer, not sent with put, because it has to sit
                // in the block directly before its row and count towards the limit.
                m_formatter.setTemplate("#1B*b%fA%A0W");
                m_formatter.setArgument('A', static_cast<int32_t>(length));
                prefix = m_formatter.format(command.data(), static_cast<uint32_t>(command.size()));
                if (prefix == GPclFormatter::kRefused) prefix = 0;
            }
            // Tested before adding, so that a block stays below the limit. With 32400 bytes
            // waiting, a 7-byte command and a 200-byte row would make 32607, past 32512, so the
            // waiting bytes go first.
            if (block.size() + prefix + length >= kPclRasterBlockLimit) flushBlock();
            block.insert(block.end(), command.begin(), command.begin() + prefix);
            block.insert(block.end(), row.begin(), row.begin() + length);
            sent += compression == kPclCompressAdaptive ? pulled.covered : 1;
            // Reached only by a row that is as long as the limit on its own. It goes out at once,
            // so nothing is added to it.
            if (block.size() >= kPclRasterBlockLimit) flushBlock();
        }
    }
    flushBlock();
}

void GPcl5e::setImagePalette(const GPaletteTable* palette, uint8_t bitsPerPixel, bool pattern)
{
    std::vector<Rgb> colours;
    if (palette != nullptr) {
        for (uint32_t i = 0; i < palette->entries(); ++i)
            colours.push_back(pclRgbOf(palette->at(i)));
    } else if (bitsPerPixel == 8) {
        // Pixels of 8 bits without a palette are grey levels, so each index gets the grey of the
        // same value.
        for (uint32_t i = 0; i < 256; ++i)
            colours.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)});
    }
    (void)enterPclMode(0, false);
    // Only these depths have an indexed palette. Other depths, and 1- or 4-bit pixels without
    // colours, go to the direct palette. An 8-bit pattern has step 2 and so uses palette 7 + 2 =
    // 9.
    if ((bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8) && !colours.empty()) {
        const uint8_t step = bitsPerPixel == 1 ? 0 : (bitsPerPixel == 4 ? 1 : 2);
        downloadPalette(bitsPerPixel,
            static_cast<uint8_t>((pattern ? kPclFirstPatternPalette : kPclFirstImagePalette) + step), colours);
        return;
    }
    selectPalette(pattern ? kPclDirectPatternPalette : kPclDirectImagePalette);
}

void GPcl5e::downloadPalette(uint8_t bitsPerPixel, uint8_t palette, const std::vector<Rgb>& colours)
{
    // The entries below are written to the palette that is current, so it has to be selected
    // first, and even when its colours are already loaded.
    selectPalette(palette);
    // Only the last download is remembered. Drawing in turn with two indexed palettes sends the
    // colours each time.
    if (colours == m_cachedPalette && m_lastPaletteLoaded == palette) return;
    m_lastPaletteLoaded = palette;
    m_cachedPalette = colours;
    (void)enterPclMode(0, false);
    // Every slot is written, so no entry of an earlier image survives. Five colours at 4 bits
    // leave 11 slots, which become black.
    const uint32_t slots = 1u << bitsPerPixel;
    for (uint32_t i = 0; i < slots; ++i) {
        Rgb c = i < colours.size() ? colours[i] : Rgb {0, 0, 0};
        if (m_renderMode == kRenderGrey) c.fill(pclGrey(c));
        put("#1B*v%fA%A0a%fB%A0b%fC%A0c%fD%A0I", c[0], c[1], c[2], i);
    }
}

// The printer's value 339, as the job's driver part keeps it, decides how
// colour mode 1 prints: grey with the grey-balance escape (1), grey without
// it (0), or black and white with the driver's own shading (anything else).
// A generator driven without a job context reads its own configuration.
void GPcl5e::definePalettes()
{
    GState* document = stateComposite(eAttr_DocumentState);
    // Without this setting, or with a value not listed, the render mode stays as it was.
    if (const std::optional<int32_t> mode = SettingNumber(SettingEntry(document, eAttr_ColorMode))) {
        switch (*mode) {
        case 0:
            m_renderMode = kRenderColour;
            break;
        case 1: {
            const std::optional<int32_t> printer = GMediaSelectHook::value339(jobContext());
            // If neither the driver part nor the configuration has a value, -1 is used, which is
            // neither 0 nor 1 and so selects black and white.
            m_colourMode = printer ? *printer : SettingsTree::colourCapability(configuration()).value_or(-1);
            m_renderMode = m_colourMode == 0 || m_colourMode == 1 ? kRenderGrey : kRenderMono;
            if (m_colourMode == 1) {
                (void)enterPclMode(0, false);
                put("#1B&b1M");
            }
            break;
        }
        case 3:
            m_renderMode = kRenderMono;
            break;
        default:
            break;
        }
    }
    // Black and white output shades with patterns and uses none of the palettes below.
    if (m_renderMode == kRenderMono) return;

    const MPersistentObject* settings = document;
    const int32_t smartMode = SettingNumber(SettingEntry(document, eAttr_ColorSmartMode)).value_or(0);
    // The separate settings apply in mode 10 while the page count is below 1 and in mode 9 from 1
    // on. In every other case the document's own settings are read.
    if ((smartMode == 10 && m_pageCount < 1) || (smartMode == 9 && m_pageCount >= 1))
        settings = SettingEntry(document, eAttr_ColorSmartSettings);
    const GCountedPtr config(configuration());
    std::array<int32_t, 3> treatment {};
    std::array<int32_t, 3> algorithm {};
    for (int kind = 0; kind < 3; ++kind) {
        const auto k = static_cast<size_t>(kind);
        treatment[k] = LookupColorMapValue(config, ReadColorSmartSetting(kind, 0, settings));
        algorithm[k] = LookupHalftoneValue(config, ReadColorSmartSetting(kind, 1, settings));
    }
    // Palettes 1 and 2 take the settings of kinds 0 and 1. When those agree, both palettes would
    // render a colour alike, so vector drawing can stay on palette 1 and skip the switching.
    m_palettesMatch = treatment[0] == treatment[1] && algorithm[0] == algorithm[1] ? 1 : 0;

    (void)enterPclMode(0, false);
    std::string tpl;
    for (size_t i = 0; i < kPclPalettes.size(); ++i) {
        const PaletteDefinition& palette = kPclPalettes[i];
        // The counts in the template are fixed: 6 bytes are the colour space and the five of the
        // layout, and 3 are two constants and the colour treatment. A layout of another length
        // would break the command.
        tpl = std::string("#1B&p%fA%A0i6c%fA%A0S#1B*v6W%fB%I1") + palette.layout + "#1B*o3W#06#04%fC%I1#1B*t%fD%A0J";
        const auto kind = static_cast<size_t>(palette.kind);
        put(tpl.c_str(), i + 1, 2, treatment[kind], algorithm[kind]);
    }
    // The loop leaves the last palette selected on the printer. This has to be recorded before
    // selectPalette moves to palette 1, so that its idea of the current palette is right.
    m_currentPalette = static_cast<uint8_t>(kPclPalettes.size());
    selectPalette(1);
    // Defining the palettes again discards the colours loaded into them. With an empty cache the
    // next image's colours cannot match, and downloadPalette sends them.
    m_cachedPalette.clear();
}

// ---- Pens and brushes ----

uint16_t GPcl5e::setPenColor(GColorPaint* paint)
{
    m_penPaintKind = 0;
    const Rgb rgb = pclRgbOf(paint != nullptr ? paint->color() : nullptr);
    if (m_renderMode == kRenderMono) {
        // Vector mode comes first because shadePattern may have to leave it to download a pattern,
        // and returns to it only if it was on at the time.
        enterVectorMode(0);
        if (pclIsBlack(rgb) || pclIsWhite(rgb))
            put("SV1,%fA%A0", pclIsBlack(rgb) ? 100 : 0);
        else
            put("SV22,%fA%A0", shadePattern(rgb[0], rgb[1], rgb[2]));
    } else if (m_renderMode == kRenderGrey || m_renderMode == kRenderColour) {
        const bool blackOrWhite = pclIsBlack(rgb) || pclIsWhite(rgb);
        // Palette 1 serves when both palettes match, or for black and white while it is already
        // current, which saves a switch. Everything else uses palette 2.
        const uint8_t palette = m_palettesMatch != 0 || (blackOrWhite && m_currentPalette == 1) ? 1 : 2;
        // Pen colours belong to a palette, so after a change of palette the colour must be sent
        // again even if it is the same.
        if (palette != m_penColor.palette) m_penColor.known = false;
        selectPalette(palette);
        enterVectorMode(0);
        if (m_penNumber != 1) {
            put("SP%fA%A0", 1);
            m_penNumber = 1;
        }
        Rgb sent = rgb;
        if (m_renderMode == kRenderGrey) sent.fill(pclGrey(rgb));
        if (!m_penColor.known || sent != m_penColor.rgb) {
            put("PC%fD%A0,%fA%A0,%fB%A0,%fC%A0", sent[0], sent[1], sent[2], 1);
            m_penColor = SentColour {sent, palette, true};
        }
    }
    // The pen commands change state that selectPaint relies on. Clearing both flags makes it send
    // the paint again in whichever mode comes next.
    m_paintSentVector = 0;
    m_paintSentPcl = 0;
    return takePendingError();
}

uint16_t GPcl5e::setPenPattern(GRasterPaint* paint)
{
    m_penPaintKind = paint != nullptr && paint->builtIn() != 0 ? 1 : 2;
    // The pattern is downloaded before entering vector mode, because the download runs in PCL mode
    // and then restores the mode it found.
    const int16_t id = bitmapPattern(paint);
    enterVectorMode(0);
    put("SV22,%fA%A0", id);
    m_patternId = id;
    m_paintSentVector = 0;
    m_paintSentPcl = 0;
    return takePendingError();
}

uint16_t GPcl5e::setBrushColor(GColorPaint* paint)
{
    m_brushPaintKind = 0;
    // The brush keeps its own copy of the paint, and nothing is sent until selectPaint needs it.
    // With a null paint, paintColour falls back to the brush colour sent last.
    m_brushPaint.reset(paint != nullptr ? new GColorPaint(*paint) : nullptr);
    m_paintSentVector = 0;
    m_paintSentPcl = 0;
    return takePendingError();
}

uint16_t GPcl5e::setBrushPattern(GRasterPaint* paint)
{
    m_brushPaintKind = paint != nullptr && paint->builtIn() != 0 ? 1 : 2;
    // Unlike a colour, a pattern is downloaded at once. Only its number is kept, for selectPaint
    // to refer to later.
    m_patternId = bitmapPattern(paint);
    m_paintSentVector = 0;
    m_paintSentPcl = 0;
    return takePendingError();
}

void GPcl5e::setBrushInverted(bool inverted)
{
    const int32_t value = inverted ? 1 : 0;
    if (value == m_brushInverted) return;
    m_brushInverted = value;
    m_paintSentVector = 0;
    m_paintSentPcl = 0;
}

void GPcl5e::selectPen(uint8_t pen)
{
    if (pen == m_penNumber) return;
    enterVectorMode(0);
    m_formatter.setArgument('E', pen);
    put("SP%fE%A0");
    m_penNumber = pen;
}

void GPcl5e::selectFillType(int16_t type, bool force)
{
    // The command is sent without a terminator so that callers can append parameters. For type 22
    // the pattern number must follow it, which is why they force it even when the type is
    // unchanged.
    if (type == m_fillType && !force) return;
    enterVectorMode(0);
    m_formatter.setArgument('E', type);
    put("FT%fE%A0");
    m_fillType = type;
}

// The brush colour for fills and images; a stroke keeps the colour its pen
// was given, which "PC" for pen 1 would otherwise overwrite with the
// brush's.
std::array<uint8_t, 3> GPcl5e::paintColour(int32_t role) const
{
    if (m_brushInverted != 0) return {0, 0, 0};
    // The recorded pen colour may already be a grey. selectPaint converts it again without harm,
    // since a grey maps to itself.
    if (role == 1 && m_penColor.known) return m_penColor.rgb;
    if (m_brushPaint != nullptr) return pclRgbOf(m_brushPaint->color());
    return m_brushColor.rgb;
}

void GPcl5e::selectPaint(int32_t kind, int32_t role, int32_t forImage)
{
    const bool vector = m_inVectorMode != 0;
    // An inverted brush takes the colour path even when its paint is a pattern, and paintColour
    // then gives black.
    if (kind == 0 || m_brushInverted != 0) {
        const Rgb colour = paintColour(role);
        const bool blackOrWhite = pclIsBlack(colour) || pclIsWhite(colour);
        if (m_renderMode == kRenderMono) {
            if (blackOrWhite) {
                if (vector && m_paintSentVector == 0) {
                    // Forgetting the fill type makes selectFillType send its command, which the
                    // shading percentage after it needs as its beginning.
                    m_fillType = -1;
                    selectFillType(10);
                    put(",%fA%A0CF2", pclIsBlack(colour) ? 100 : 0);
                    m_paintSentVector = 1;
                } else if (!vector && m_paintSentPcl == 0) {
                    put(pclIsBlack(colour) ? "#1B*v0T" : "#1B*v1T");
                    m_paintSentPcl = 1;
                }
                return;
            }
            // This branch does not look at the sent flags: the shade is looked up, downloaded if
            // needed, and selected on each call.
            const int16_t id = shadePattern(colour[0], colour[1], colour[2]);
            if (vector) {
                selectFillType(22, true);
                put(",%fA%A0CF2", id);
                m_paintSentVector = 1;
            } else {
                put("#1B*c%fA%A0G#1B*v4T", id);
                m_paintSentPcl = 1;
            }
            return;
        }
        if (m_renderMode != kRenderGrey && m_renderMode != kRenderColour) return;
        // Outside vector mode palette 1 is the only choice. Within it the rule is the one
        // setPenColor uses.
        const uint8_t palette = !vector || m_palettesMatch != 0 || (blackOrWhite && m_currentPalette == 1) ? 1 : 2;
        const SentColour& recorded = role == 1 ? m_penColor : m_brushColor;
        // The recorded colour was sent under another palette, so it no longer counts. The brush
        // colour is forgotten and the paint is treated as unsent in both modes.
        if (palette != recorded.palette) {
            if (role == 2) m_brushColor.known = false;
            m_paintSentVector = 0;
            m_paintSentPcl = 0;
        }
        Rgb sent = colour;
        if (m_renderMode == kRenderGrey) sent.fill(pclGrey(colour));
        const bool sentInMode = vector ? m_paintSentVector != 0 : m_paintSentPcl != 0;
        // A brush is sent again when its colour differs or is unknown, or when this mode has not
        // had it yet. A stroke is sent again only in the last case, since setPenColor has already
        // sent its colour.
        const bool changed = (role == 2 && (!m_brushColor.known || sent != m_brushColor.rgb)) || !sentInMode;
        const uint8_t before = m_currentPalette;
        // For an image the palette is touched only if a colour has to be sent, and the one
        // selected before is restored at the end.
        if (forImage == 0 || changed) selectPalette(palette);
        if (vector) {
            selectFillType(1);
            // The role is also the pen number and the palette entry: 1 for strokes and 2 for the
            // brush, so neither overwrites the other's colour.
            selectPen(static_cast<uint8_t>(role));
            if (m_paintSentVector == 0) {
                if (changed) put("PC%fD%A0,%fA%A0,%fB%A0,%fC%A0", sent[0], sent[1], sent[2], role);
                m_paintSentVector = 1;
            }
        } else if (m_paintSentPcl == 0) {
            if (changed) put("#1B*v0T#1B*v%fA%A0a%fB%A0b%fC%A0c%fD%A0I#1B*v%fD%A0S", sent[0], sent[1], sent[2], role);
            m_paintSentPcl = 1;
        }
        if (changed && role == 2) m_brushColor = SentColour {sent, palette, true};
        if (forImage != 0 && changed) selectPalette(before);
        return;
    }
    if (kind != 1 && kind != 2) return;
    // A pattern's pixels mean colours of the palette it was drawn with, so the palette recorded in
    // the cache is selected again before it is used.
    selectPalette(m_patternCache->entryPalette(m_patternId));
    // No pen command is sent here. The number 0 makes the next selectPen for pen 1 or 2 send its
    // command, and the flags are cleared only on the first switch from colours to patterns.
    if (m_penNumber != 0) {
        m_penNumber = 0;
        m_paintSentVector = 0;
        m_paintSentPcl = 0;
    }
    if (vector && m_paintSentVector == 0) {
        selectFillType(22, true);
        put(",%fA%A0CF2", m_patternId);
        m_paintSentVector = 1;
    } else if (!vector && m_paintSentPcl == 0) {
        put("#1B*c%fA%A0G#1B*v4T", m_patternId);
        m_paintSentPcl = 1;
    }
}

// ---- Patterns ----

int16_t GPcl5e::shadePattern(uint8_t red, uint8_t green, uint8_t blue)
{
    const auto grey = static_cast<uint8_t>((59 * green + 30 * red + 11 * blue) / 100);
    // Zero means not found, which works because pattern numbers are slot index + 1 and so start at
    // 1.
    if (const int16_t found = m_patternCache->findShade(grey); found != 0) return found;
    const uint16_t index = m_patternCache->nextSlot();
    const auto id = static_cast<int16_t>(index + 1);
    uint8_t lower = 0;
    uint8_t upper = 255;
    const bool wasVector = m_inVectorMode != 0;
    const GDitherMatrix& matrix = halftoneMatrix();
    {
        const uint32_t w = matrix.width();
        const uint32_t h = matrix.height();
        (void)enterPclMode(0, false);
        put("#1b*c%fA%A0G#1b*c%fB7+8/iC*12+%A0W#14#00#01#00%fC%I2%fB%I2%fD%I2%fD%I2", id, w, h, m_xResolution);
        const uint32_t rowBytes = (w + 7) / 8;
        std::vector<uint8_t> bits(static_cast<size_t>(rowBytes) * h, 0);
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                const uint8_t threshold = matrix.threshold(static_cast<uint8_t>(y), static_cast<uint8_t>(x));
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. A darker grey
                // is below more thresholds and sets more bits.
                if (grey < threshold) bits[y * rowBytes + x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
                // lower and upper end as the nearest thresholds around the grey. All greys from
                // lower up to just below upper give the same bits, so one pattern serves them.
                // With the fallback matrix, grey 128 lies between 126 and 130, and 126 to 129
                // share a pattern.
                if (threshold <= grey) lower = std::max(lower, threshold);
                if (threshold > grey) upper = std::min(upper, threshold);
            }
        }
        PclWriteBytes(m_stream, bits.data(), static_cast<uint32_t>(bits.size()));
    }
    m_patternCache->setEntry(index, GPcl5ePatternCache::eKind_Shade, 2, lower, upper);
    if (wasVector) enterVectorMode(0);
    return id;
}

int16_t GPcl5e::bitmapPattern(GRasterPaint* brush)
{
    const uint16_t index = m_patternCache->nextSlot();
    const auto id = static_cast<int16_t>(index + 1);
    const bool wasVector = m_inVectorMode != 0;
    // Stays 0 when the brush has no usable bitmap. A number is still returned and its slot is
    // filled.
    uint8_t palette = 0;
    (void)drawBitmapPattern(brush, id, palette);
    m_patternCache->setEntry(index, GPcl5ePatternCache::eKind_Bitmap, palette, static_cast<uint8_t>(index), 0);
    setVectorMode(wasVector ? 1 : 0);
    return id;
}

int32_t GPcl5e::drawBitmapPattern(GRasterPaint* brush, int16_t id, uint8_t& palette)
{
    GBitmap* bitmap = brush != nullptr ? brush->bitmap() : nullptr;
    if (bitmap == nullptr || bitmap->isNull()) return 0;
    GRect bounds;
    bitmap->bounds(bounds);
    if (!hasArea(bounds)) return 0;
    int32_t factor = 1;
    // Hatches, and in grey output brushes that are not built in, are enlarged so that they keep
    // their size at higher resolutions. At 600 dots per inch the factor is 600 / 150 = 4 in black
    // and white and 600 / 300 = 2 otherwise. It is at least 1 at low resolutions.
    if (brush->hatched() != 0 || (m_grayscaleOutput != 0 && brush->builtIn() == 0))
        factor = std::max<int32_t>(
            1, m_yResolution / (m_renderMode == kRenderMono ? kMonoPatternBaseResolution : kPatternBaseResolution));
    // The pattern is a square with the length of the shorter side: 8 × 16 with a factor of 2 gives
    // 16 × 16.
    const int32_t side = std::min({static_cast<int32_t>(bounds.width()) * factor,
        static_cast<int32_t>(bounds.height()) * factor, static_cast<int32_t>(kLargestPageExtent)});
    const GRect square(0, 0, static_cast<int16_t>(side), static_cast<int16_t>(side));
    drawImage(*bitmap, nullptr, bounds, square, true, id);
    // Read after drawing, because drawImage is what selects the palette the pattern's pixels refer
    // to.
    palette = m_currentPalette;
    return 1;
}

// ---- Attributes ----

uint16_t GPcl5e::visitRasterOperation(GRasterOperation* object)
{
    uint16_t rop = m_rop;
    int32_t transparent = m_patternTransparent;
    const uint16_t code = object->code();
    if (object->codeKind() == 0) {
        rop = code;
    } else if (object->codeKind() == 1) {
        // The low byte is the operation, and a code from 0xA000 to 0xAFFF also asks for a
        // transparent pattern. So 0xA0C9 gives operation 0xC9 with transparency on. Codes of kind
        // 0 leave the transparency as it was.
        rop = static_cast<uint16_t>(code & 0xFF);
        transparent = code >= 0xA000 && code <= 0xAFFF ? 1 : 0;
    }
    if (m_sourceTransparent != 0) {
        m_sourceTransparent = 0;
        // The setting has two states, so toggling the bit is enough: a second change before
        // anything is sent returns to what the printer already has and cancels the refresh.
        m_pendingPclRefresh ^= kRefreshSourceTransparency;
    }
    if (transparent != m_patternTransparent) {
        m_pendingPclRefresh ^= kRefreshPatternTransparency;
        m_pendingRefresh ^= kRefreshPatternTransparency;
        m_patternTransparent = transparent;
    }
    if (rop != m_rop) {
        if (m_mergeControl != 0) {
            // An operation has many values, so a second change need not restore the first. The bit
            // is set here, not toggled, in the pending flags of both modes.
            m_pendingPclRefresh |= kRefreshLogicalOperation;
            m_pendingRefresh |= kRefreshLogicalOperation;
        } else {
            // Without merge control the operation is not sent but approximated through the brush,
            // which is inverted when both halves of the code are equal. 0x55 has 5 and 5 and
            // inverts it, while 0xF0 has 15 and 0 and does not.
            setBrushInverted(((rop >> 4) & 15) == (rop & 15));
        }
        m_rop = rop;
    }
    object->setChanged(0);
    return takePendingError();
}

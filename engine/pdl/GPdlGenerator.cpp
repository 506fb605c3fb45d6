/*
 * Carries the work of a print job that does not depend on one printer language. process hands a
 * command to its visit method and to the chained links; a document start opens the channel and
 * sets up font memory, and a document end or job abort winds the job down. Raster helpers clip an
 * image, build a row pipeline and cut its rows into blocks, while functions given by the caller
 * write the actual output. Errors met along the way are held as a pending status, which most visit
 * methods collect as they return.
 */
#include "engine/pdl/GPdlGenerator.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GEnumAttribute.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/commands/GCommand.h"
#include "engine/commands/GDocumentEnd.h"
#include "engine/commands/GJobAbort.h"
#include "engine/commands/GRasterGraphic.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GErrorCommand.h"
#include "engine/device/DocumentChannel.h"
#include "engine/device/GMedia.h"
#include "engine/fonts/GDeviceFontListComposite.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/GOutputChannel.h"
#include "engine/foundation/MAssociationList.h"
#include "engine/graphics/GClip.h"
#include "engine/graphics/GClipToSingleRectangle.h"
#include "engine/graphics/GColorMap.h"
#include "engine/graphics/GHalftone.h"
#include "engine/graphics/GColor.h"
#include "engine/graphics/GRGBColor.h"
#include "engine/graphics/GState.h"
#include "engine/graphics/GTransformAttribute.h"
#include "engine/attributes/SettingReader.h"
#include "engine/raster/GBitmap.h"
#include "engine/raster/GBitmapRowPipeline.h"
#include "engine/raster/GBitmapRowRequest.h"
#include "engine/raster/GInvertPadStage.h"
#include "engine/raster/GPaletteTable.h"
#include "engine/raster/GRasterPaint.h"
#include "engine/raster/GRunLengthStage.h"
#include "engine/raster/LZWBitmap.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <algorithm>
#include <array>

namespace {

// Ternary raster operations of the mix codes 1 to 16, the pen as the
// pattern operand; the merge-pen-not code gives 0xFC.
constexpr std::array<uint8_t, 16> kBaseMixTable = {
    0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F, 0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFC, 0xFF};

}  // namespace

GPdlGenerator::GPdlGenerator(const RWCString& name, GState* defaultState, GConfiguration* configuration,
    const int32_t& key, const int32_t& addOnListKey, int32_t addOnKind, int32_t addOnMode)
    : MPersistentClass(name, defaultState, configuration, key, addOnListKey, addOnKind, addOnMode)
{ }

GPdlGenerator::GPdlGenerator(const GPdlGenerator& other)
    : MPersistentClass(other),
      m_documentOpen(other.m_documentOpen),
      m_scanLineBlockOpen(other.m_scanLineBlockOpen),
      m_pathNesting(other.m_pathNesting),
      m_clipPathPending(other.m_clipPathPending)
{ }

// Only the document flags are copied. The font serial, use clock, job context and font bookkeeping
// belong to a running job, so they start afresh in the target.
GPdlGenerator& GPdlGenerator::operator=(const GPdlGenerator& other)
{
    // When isDifferent finds no difference nothing below runs, and the target keeps its own font
    // state and job context.
    if (this == &other || !isDifferent(&other)) return *this;
    GPeripheralComposite::operator=(other);
    m_documentOpen = other.m_documentOpen;
    m_scanLineBlockOpen = other.m_scanLineBlockOpen;
    m_pathNesting = other.m_pathNesting;
    m_clipPathPending = other.m_clipPathPending;
    m_fontNameSerial = 0;
    m_fontUseClock = 0;
    m_jobContext = nullptr;
    setFontBookkeeping(nullptr, nullptr);
    return *this;
}

GPdlGenerator::~GPdlGenerator() = default;

// Font serial, use clock and job context are not compared, so two generators at different points
// of their font use can still be equivalent.
bool GPdlGenerator::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    const auto* generator = dynamic_cast<const GPdlGenerator*>(other);
    return generator != nullptr && GPeripheralComposite::isEquivalent(other) &&
        generator->m_documentOpen == m_documentOpen && generator->m_scanLineBlockOpen == m_scanLineBlockOpen &&
        generator->m_pathNesting == m_pathNesting && generator->m_clipPathPending == m_clipPathPending;
}

// Visits the command here and passes it along the chain, each link receiving what the one before
// it returned. The result may therefore be a different object from the command passed in.
GCommand* GPdlGenerator::process(GCommand* command)
{
    if (command == nullptr) return nullptr;
    MHandle<GCommand> held(command);
    const RWClassID id = command->isA();
    // The end commands reach the links first, so that they can finish before this generator ends
    // the page or closes the channel. The class is read from the incoming command because a link
    // may replace it.
    const bool linksFirst = id == ClassID::GDocumentEnd || id == ClassID::GPageEnd;
    const auto passLinks = [&] {
        for (uint32_t i = 0; i < chain().entries(); ++i)
            if (GPeripheral* each = link(i)) held = MHandle<GCommand>(each->process(held.get()));
    };
    if (linksFirst) passLinks();
    GCommand* visited = held.get();
    const uint16_t status = visited->accept(this);
    // A failed visit wraps the visited command in an error command. Links that have not yet seen
    // the command are then skipped.
    if (status != 0)
        held = MHandle<GCommand>(new GErrorCommand(status, visited, 0));
    else if (!linksFirst)
        passLinks();
    // The pointer is read before the handle is emptied, as the handle no longer has it afterwards.
    GCommand* result = held.get();
    (void)held.reset(nullptr);
    return result;
}

void GPdlGenerator::configurationChanged(GPeripheral* changed)
{
    shareStates();
    GPeripheralComposite::configurationChanged(changed);
}

void GPdlGenerator::reset()
{
    GPeripheralComposite::reset();
    startFonts();
}

uint16_t GPdlGenerator::visitDocumentStart(GDocumentStart* object) { return beginDocument(object); }

uint16_t GPdlGenerator::visitPageStart(GPageStart*) { return 0; }

void GPdlGenerator::releaseFontMemory(uint32_t bytes) { (void)m_fontMemory.release(bytes); }

void GPdlGenerator::reserveFontMemory(uint32_t bytes) { (void)m_fontMemory.consume(bytes); }

uint8_t GPdlGenerator::fontDownloadKind(const GFont&) { return 1; }

uint8_t GPdlGenerator::queryFont(
    const GFontInfo&, int32_t, int32_t, const char*& mapping, int32_t, int32_t, const GDeviceFontDescription*& match)
{
    // Both outputs are cleared, so a caller never reads a mapping or match left from an earlier
    // query.
    mapping = nullptr;
    match = nullptr;
    return 1;
}

// Mix 1 reads entry 0 (0x00) and mix 13 reads entry 12 (0xF0). The mask keeps other values inside
// the table: mix 0 wraps to entry 15 (0xFF) and mix 17 to entry 0.
uint16_t GPdlGenerator::mixToRop3(uint16_t mix) const { return kBaseMixTable[(mix - 1u) & 15u]; }

// Divides a printable size by the page scale and drops the fraction: 100 at scale 1.5 gives 66.
int16_t GPdlGenerator::printableExtent(int16_t printable, float scale)
{
    const float extent = static_cast<float>(printable) / scale;
    // Written as a negation so that NaN is caught as well; negative, NaN and oversized results all
    // become the largest extent, which keeps the cast to 16 bits in range.
    if (!(extent >= 0.0f) || extent > static_cast<float>(kLargestPageExtent))
        return static_cast<int16_t>(kLargestPageExtent);
    return static_cast<int16_t>(extent);
}

// Gives the bits of one colour component, not of the pixel: 24 bits are three components of 8.
// Other depths, such as 16, give none, which sendImage reports as kImageDepthStatus.
std::optional<uint8_t> GPdlGenerator::rasterComponentBits(uint8_t bitsPerPixel)
{
    switch (bitsPerPixel) {
    case 1:
        return 1;
    case 4:
        return 4;
    case 8:
    case 24:
        return 8;
    default:
        return std::nullopt;
    }
}

GScaleFactors GPdlGenerator::pageScale()
{
    GState* graphic = stateComposite(eAttr_GraphicState);
    const auto* transform = graphic != nullptr
        ? dynamic_cast<const GTransformAttribute*>(graphic->findByClassID(ClassID::GTransformAttribute))
        : nullptr;
    GScaleFactors scale = transform != nullptr ? transform->scale() : GScaleFactors();
    // A scale of zero counts as 1, because printableExtent divides by it.
    if (scale.x() == 0.0f) scale.setX(1.0f);
    if (scale.y() == 0.0f) scale.setY(1.0f);
    return scale;
}

// Answers false only when the clip leaves nothing of the page to draw on. Without media the page
// counts as the largest extent in both directions.
bool GPdlGenerator::rasterClipRectangle(const GMedia* media, GRect& rectangle)
{
    auto width = static_cast<int16_t>(kLargestPageExtent);
    auto height = static_cast<int16_t>(kLargestPageExtent);
    if (media != nullptr) {
        const GScaleFactors scale = pageScale();
        width = printableExtent(media->printableSize().x(), scale.x());
        height = printableExtent(media->printableSize().y(), scale.y());
    }
    rectangle = GRect(0, 0, width, height);
    GState* graphic = stateComposite(eAttr_GraphicState);
    const auto* clip = graphic != nullptr ? dynamic_cast<const GClip*>(graphic->findKindOf(ClassID::GClip)) : nullptr;
    GRect box;
    // An exterior clip keeps what lies outside its shape, which its bounding box cannot express,
    // so the whole page stays. The same holds for a clip that gives no box.
    if (clip == nullptr || clip->clipRegion() == GClip::eRegion_Exterior || clip->boundingBox(box) == 0) return true;
    rectangle = IntersectRects(box, rectangle);
    return !rectangle.isEmpty();
}

// The current graphic state object is shared with the printer and the
// generator's links, so its contents are replaced rather than the object
// itself.
void GPdlGenerator::startPageGraphicState()
{
    GState* graphic = stateComposite(eAttr_GraphicState);
    if (graphic == nullptr) return;
    const auto* defaults =
        defaultState() != nullptr ? dynamic_cast<GState*>(defaultState()->findByKey(eAttr_GraphicState)) : nullptr;
    // When the default state is the current one, neither branch runs: clearing it would destroy
    // the very attributes about to be copied.
    if (defaults != nullptr && defaults != graphic) {
        graphic->clear();
        // Deep copies keep later changes on the page from reaching the defaults.
        for (uint32_t i = 0; i < defaults->children().length(); ++i)
            graphic->insert(defaults->childAt(i)->deepCopy());
    } else if (defaults == nullptr) {
        // Counting down keeps the remaining indices valid as children are removed. The transform
        // stays, since there is no default to replace it.
        for (uint32_t i = graphic->children().length(); i-- > 0;) {
            GAttribute* child = graphic->childAt(i);
            if (child->isA() == ClassID::GTransformAttribute) continue;
            delete graphic->remove(child);
        }
    }
    GState* page = stateComposite(eAttr_PageState);
    if (page == nullptr) return;
    if (const auto* transform = dynamic_cast<GAttribute*>(page->findByClassID(ClassID::GTransformAttribute))) {
        graphic->insert(transform->copy());
        // Looked up again so that the mark goes on the transform the graphic state now holds.
        if (auto* filed = dynamic_cast<GAttribute*>(graphic->findByClassID(ClassID::GTransformAttribute)))
            filed->setChanged(1);
    }
}

bool GPdlGenerator::hasBang(const RWCString&) const { return false; }

// The channel helper never takes a channel the command brings as this
// generator's own, so a generator that made the channel of an earlier
// document does not close another device's channel later.
uint16_t GPdlGenerator::beginDocument(GDocumentStart* start)
{
    if (start == nullptr) return kNoChannelStatus;
    m_documentOpen = 1;
    m_jobContext = start->jobContext();
    // Font records and lists of an earlier document are dropped before the new channel opens.
    startFonts();
    if (OpenDocumentChannel(*this, *start) != 0) return kNoChannelStatus;
    // The setting counts units of kBytesPerMemoryUnit. Without it no new size is set and only the
    // usage is cleared.
    const std::optional<int32_t> memory = SettingNumber(SettingEntry(configuration(), eAttr_AvailableMemory));
    if (memory)
        (void)m_fontMemory.reset(static_cast<uint32_t>(*memory) * kBytesPerMemoryUnit);
    else
        (void)m_fontMemory.clearUsage();
    return 0;
}

// Prefers the configuration's lists, which this generator does not own. The lookup is made on each
// call, so a changed configuration takes effect at once.
GDeviceFontListComposite* GPdlGenerator::deviceFontList()
{
    m_deviceFonts = dynamic_cast<GDeviceFontListComposite*>(SettingEntry(configuration(), eAttr_DeviceFontLists));
    if (m_deviceFonts == nullptr) {
        // Each call without configured lists makes another empty one. Earlier ones are kept until
        // startFonts, so pointers already handed out stay valid; growing the vector does not move
        // the lists themselves.
        m_madeFontLists.push_back(std::make_unique<GDeviceFontListComposite>());
        m_deviceFonts = m_madeFontLists.back().get();
    }
    return m_deviceFonts;
}

void GPdlGenerator::renewFontBookkeeping() { setFontBookkeeping(nullptr, nullptr); }

void GPdlGenerator::startFonts()
{
    renewFontBookkeeping();
    // Cleared together with the made lists, as it may point to one of them.
    m_deviceFonts = nullptr;
    m_madeFontLists.clear();
}

void GPdlGenerator::clearJobFlags()
{
    m_documentOpen = 0;
    m_scanLineBlockOpen = 0;
    m_pathNesting = 0;
    m_clipPathPending = 0;
    m_fontNameSerial = 0;
    m_fontUseClock = 0;
}

template <class Sink>
void GPdlGenerator::saveFields(Sink& sink) const
{
    // restoreFields reads the values in this same order, so a change to one must be made in both.
    // The font serial and use clock are not saved.
    sink << version() << m_documentOpen << m_scanLineBlockOpen << m_pathNesting << m_clipPathPending;
}

template <class Source>
void GPdlGenerator::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    // Values are read into locals first, so a stream that fails midway leaves the generator as it
    // was.
    int32_t documentOpen = 0;
    int32_t scanLineBlockOpen = 0;
    int16_t pathNesting = 0;
    int32_t clipPathPending = 0;
    source >> documentOpen >> scanLineBlockOpen >> pathNesting >> clipPathPending;
    if (!source.good()) return;
    m_documentOpen = documentOpen;
    m_scanLineBlockOpen = scanLineBlockOpen;
    m_pathNesting = pathNesting;
    m_clipPathPending = clipPathPending;
    setFontBookkeeping(nullptr, nullptr);
}

template class MPersistentClass<GPdlGenerator, GPeripheralComposite, ClassID::GPdlGenerator>;

void GPdlGenerator::forgetOutputChannel(const GOutputChannel* channel)
{
    GPeripheralComposite::forgetOutputChannel(channel);
    // The latch keeps its own pointer to the channel, which would otherwise dangle. It is left
    // alone when it holds a different channel.
    if (channel != nullptr && channelLatch().channel() == channel) channelLatch().setChannel(nullptr);
}

uint16_t GPdlGenerator::visitDocumentEnd(GDocumentEnd*)
{
    // The job is finished while the channel is still open, so that anything written at its end can
    // go out before the close below.
    leaveDocument();
    endJob();
    setDocumentOpen(0);
    uint16_t status = takePendingError();
    // Only a channel this generator owns is closed; a borrowed one stays open for its owner.
    if (ownsOutputChannel() == 1 && outputChannel() != nullptr) {
        const uint16_t closed = outputChannel()->close();
        // A failed close replaces the earlier error: pending 3 and close 1 answer 1, while pending
        // 3 and close 0 answer 3.
        if (closed != 0) status = closed;
        dropOutputChannel();
        channelLatch().setChannel(nullptr);
    }
    return status;
}

// Nothing is printed for a setting at this level. Clearing the changed mark records it as dealt
// with, and the answer is whatever error was already pending. The other attribute, colour map and
// halftone visits follow the same pattern.
uint16_t GPdlGenerator::visitValueAttribute(GValueAttribute* object)
{
    object->setChanged(0);
    return takePendingError();
}

uint16_t GPdlGenerator::visitStringAttribute(GStringAttribute* object)
{
    object->setChanged(0);
    return takePendingError();
}

uint16_t GPdlGenerator::visitEnumAttribute(GEnumAttribute* object)
{
    object->setChanged(0);
    object->markAllUnchanged();
    return takePendingError();
}

uint16_t GPdlGenerator::visitRangeAttribute(GRangeAttribute* object)
{
    object->setChanged(0);
    return takePendingError();
}

uint16_t GPdlGenerator::visitColorMap(GColorMap* object)
{
    object->setChanged(0);
    return takePendingError();
}

uint16_t GPdlGenerator::visitHalftone(GHalftone* object)
{
    object->setChanged(0);
    return takePendingError();
}

uint16_t GPdlGenerator::visitJobAbort(GJobAbort* object)
{
    leaveDocument();
    if (isDocumentOpen()) {
        // The job is abandoned before the flags are cleared, so abandonJob still sees how far the
        // document had got.
        abandonJob();
        clearJobFlags();
    }
    (void)GPeripheralComposite::visitJobAbort(object);
    return takePendingError();
}

// Unlike startFonts, this keeps the font lists already made, so pointers to them remain valid.
void GPdlGenerator::prepareFonts()
{
    renewFontBookkeeping();
    (void)deviceFontList();
}

// Both axes are needed; a setting with only one of them counts as no resolution.
std::optional<std::pair<int32_t, int32_t>> GPdlGenerator::documentResolution(GState* document)
{
    const MPersistentObject* resolution = SettingEntry(document, eAttr_Resolution);
    const std::optional<int32_t> x = SettingNumber(SettingEntry(resolution, eAttr_XResolution));
    const std::optional<int32_t> y = SettingNumber(SettingEntry(resolution, eAttr_YResolution));
    if (!x || !y) return std::nullopt;
    return std::make_pair(*x, *y);
}

// Quarter turns become 0 to 3, so 270 gives 3. A missing angle or any other value, such as 45 or
// -90, counts as unrotated.
uint8_t GPdlGenerator::orientationIndex(const std::optional<int32_t>& degrees)
{
    if (!degrees) return 0;
    switch (*degrees) {
    case 90:
        return 1;
    case 180:
        return 2;
    case 270:
        return 3;
    default:
        return 0;
    }
}

MPersistentObject* GPdlGenerator::associatedValue(const MPersistentObject* list, const MPersistentObject* probe)
{
    // The cast gives null for a null list as well as for an object of another class, and both
    // answer null.
    const auto* associations = dynamic_cast<const MAssociationList*>(list);
    return associations != nullptr ? associations->valueFor(probe) : nullptr;
}

// Kinds 20 and 21 share one answer. Kinds without a case, such as 10, 11, 13 and 24 to 52, answer
// 0.
uint16_t GPdlGenerator::symbolSetFor(int32_t encodingKind)
{
    switch (encodingKind) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 3:
        return 621;
    case 4:
        return 629;
    case 5:
        return 293;
    case 6:
        return 180;
    case 7:
        return 295;
    case 8:
        return 296;
    case 9:
        return 310;
    case 12:
        return 620;
    case 14:
        return 306;
    case 15:
        return 628;
    case 16:
        return 590;
    case 17:
        return 619;
    case 18:
        return 579;
    case 19:
        return 643;
    case 20:
    case 21:
        return 616;
    case 22:
        return 584;
    case 23:
        return 596;
    case 53:
        return 18540;
    case 54:
        return 18604;
    case 55:
        return 460;
    default:
        return 0;
    }
}

// Cuts the image to the visible rectangle and calls `draw` only if part of it remains. An image
// clipped away entirely is not an error.
uint16_t GPdlGenerator::drawClippedRaster(GRasterGraphic* object, const GMedia* media,
    const std::function<uint16_t(const GBitmap& bitmap, const GRect& source, const GRect& destination)>& draw)
{
    GRect visible;
    if (object == nullptr || !rasterClipRectangle(media, visible)) return takePendingError();
    const GClipToSingleRectangle clip(visible, GClip::eRegion_Interior, GClip::eRule_Winding, 0);
    GRect source;
    GRect destination;
    (void)object->clipRects(&clip, source, destination);
    uint16_t status = 0;
    if (hasArea(source) && hasArea(destination)) status = draw(object->bitmap(), source, destination);
    // The pending error is taken even when `draw` failed, and it wins over the status of `draw`.
    const uint16_t pending = takePendingError();
    return pending != 0 ? pending : status;
}

// An uncompressed bitmap comes back as it is. So does a compressed one that cannot be expanded, so
// the result may still be compressed.
GBitmap GPdlGenerator::expandedBitmap(const GBitmap& bitmap)
{
    if (bitmap.isCompressed()) {
        GBitmap expanded;
        if (ExpandLZWBitmap(bitmap, expanded)) return expanded;
    }
    return bitmap;
}

bool GPdlGenerator::dithersImages(bool colour, bool twoBitOutput, int16_t xResolution, int16_t yResolution)
{
    // Jobs at this resolution print grey images without dithering.
    constexpr int16_t kUnditheredResolution = 1200;
    // One axis at the limit is enough: grey output at 600 by 600 is dithered, at 600 by 1200 it is
    // not.
    return !colour && !twoBitOutput && xResolution != kUnditheredResolution && yResolution != kUnditheredResolution;
}

void GPdlGenerator::fillImageRowRequest(
    GBitmapRowRequest& request, const GBitmap& pixels, const GRect& source, GRect& target, const ImageRowForm& form)
{
    // Pipeline dither modes.
    constexpr int32_t kNoDither = 0;
    constexpr int32_t kDither = 2;
    request.sourceRect = source;
    // The request keeps a pointer, not a copy, so `target` must outlive it and the pipeline made
    // from it.
    request.destination = &target;
    request.bitmap = pixels;
    request.rowFormat = form.colour ? eRowFormat_RGB : eRowFormat_Gray;
    request.scalingMode = form.dither ? kDither : kNoDither;
    // The dither stage only reads the matrix.
    request.ditherMatrix = form.dither ? const_cast<GDitherMatrix*>(form.matrix) : nullptr;
    if (form.runLength)
        request.finalStage = new GRunLengthStage(form.rowPad, 0);
    else
        request.finalStage = new GInvertPadStage(form.rowPad, 0);
}

// The table has a slot for each possible index, whatever the palette holds. At 4 bits in colour it
// is 48 bytes, and a palette of 2 colours fills the first 6 and leaves the rest zero. Entries
// beyond the slots are dropped.
std::vector<uint8_t> GPdlGenerator::paletteTable(const GPaletteTable& palette, uint8_t bitsPerPixel, bool gray)
{
    const uint32_t slots = 1u << bitsPerPixel;
    std::vector<uint8_t> data(slots * (gray ? 1 : 3), 0);
    const uint32_t used = std::min(palette.entries(), slots);
    for (uint32_t i = 0; i < used; ++i) {
        const GColor* color = palette.at(i);
        if (color == nullptr) continue;
        GRGBColor rgb;
        color->toRGB(rgb);
        if (gray) {
            data[i] = LuminanceOf(rgb.red(), rgb.green(), rgb.blue());
        } else {
            data[3 * i] = rgb.red();
            data[3 * i + 1] = rgb.green();
            data[3 * i + 2] = rgb.blue();
        }
    }
    return data;
}

// Gathers rows into blocks and passes each to `writeBlock` with its first line and row count. The
// sum of startLine and blockRows is the number of rows placed so far, and it ends at the image
// height even if the bitmap runs short. Lines and counts are passed as 16-bit values, so the
// height must fit in them.
void GPdlGenerator::writeImageBlocks(GBitmapRowPipeline& pipeline, const ImageBlocks& blocks,
    const std::function<void(const std::vector<uint8_t>& block, uint16_t startLine, uint16_t rows)>& writeBlock)
{
    const uint32_t height = blocks.height;
    std::vector<uint8_t> block;
    block.reserve(blocks.limit);
    uint32_t startLine = 0;  // the first row of the block
    uint32_t blockRows = 0;
    auto append = [&](const uint8_t* unit, uint32_t length, uint32_t rows) {
        // The first rule reckons with a whole unencoded row and the second with the actual bytes.
        // With a limit of 1000, 900 bytes held, 100 bytes per row and a 40-byte unit, the first
        // starts a new block and the second still adds the unit.
        const bool full = blocks.belowLimitWithRow ? block.size() + pipeline.bytesPerRow() >= blocks.limit
                                                   : block.size() + length > blocks.limit;
        // An empty block is never written, so a unit longer than the limit goes out whole in a
        // block of its own.
        if (!block.empty() && full) {
            writeBlock(block, static_cast<uint16_t>(startLine), static_cast<uint16_t>(blockRows));
            startLine += blockRows;
            blockRows = 0;
            block.clear();
        }
        block.insert(block.end(), unit, unit + length);
        blockRows += rows;
    };

    std::vector<uint8_t> row;
    while (startLine + blockRows < height) {
        const GBitmapRowPipeline::PulledRow pulled = pipeline.pullRow(row);
        if (pulled.length == 0) break;
        // One pulled row may be sent several times, and each copy may stand for several lines. The
        // last is cut to fit: at 9 of 10 lines, a row covering 4 counts as 1.
        for (uint32_t r = 0; r < pulled.repeat && startLine + blockRows < height; ++r)
            append(row.data(), pulled.length, std::min(pulled.covered, height - (startLine + blockRows)));
    }
    if (startLine + blockRows < height) {
        // Rows a damaged bitmap could not give: zero rows, encoded alike.
        const uint32_t pad = blocks.rowPad;
        // Bits are rounded up to bytes and then to the row pad, which must not be zero: 10 pixels
        // of 1 bit take 2 bytes, or 4 with a pad of 4.
        const uint32_t raw =
            ((static_cast<uint32_t>(blocks.bitsPerPixel) * blocks.width + 7) / 8 + pad - 1) / pad * pad;
        std::vector<uint8_t> zeros(raw, 0);
        std::vector<uint8_t> unit = zeros;
        if (blocks.runLength) {
            // Makes room for the encoded row at its longest before encoding: 12 raw bytes get 12 +
            // 1 + 2 = 15. The next line trims it to the length actually produced.
            unit.resize(raw + (raw + 126) / 127 + 2);
            unit.resize(GRunLengthStage::packBits(zeros.data(), raw, unit.data()));
        }
        while (startLine + blockRows < height)
            append(unit.data(), static_cast<uint32_t>(unit.size()), 1);
    }
    // The last block is seldom full, so it is still waiting here.
    if (!block.empty()) writeBlock(block, static_cast<uint16_t>(startLine), static_cast<uint16_t>(blockRows));
}

// Builds the row pipeline for an image and gives it to `send` with the size of the rows it will
// produce. An empty image or rectangle answers 0, as there is nothing to draw.
uint16_t GPdlGenerator::sendImage(const GBitmap& bitmap, const GRect& source, const GRect& destination,
    const ImageRowForm& form,
    const std::function<uint16_t(GBitmapRowPipeline& pipeline, uint8_t componentBits, uint16_t width, uint16_t height)>&
        send)
{
    if (bitmap.isNull() || !hasArea(source) || !hasArea(destination)) return 0;
    // A local copy, since the request needs a rectangle it may change and that lasts as long as
    // the pipeline.
    GRect target = destination;
    GBitmapRowRequest request;
    fillImageRowRequest(request, expandedBitmap(bitmap), source, target, form);
    GBitmapRowPipeline pipeline(request);
    const std::optional<uint8_t> componentBits = rasterComponentBits(pipeline.bitsPerPixel());
    // Checked before `send` is called, so an unsupported depth leaves no half-written image in the
    // output.
    if (!componentBits) return kImageDepthStatus;
    GRect rows;
    // Width and height come from the pipeline's own bounds, not from the destination passed in.
    pipeline.bounds(rows);
    if (!hasArea(rows)) return 0;
    return send(pipeline, *componentBits, static_cast<uint16_t>(rows.width()), static_cast<uint16_t>(rows.height()));
}

// Answers the paint's own bitmap, not a copy, and sets `cell` to the square it is to fill on the
// page. Without a usable bitmap the answer is null and `cell` is left untouched.
GBitmap* GPdlGenerator::patternCell(
    GRasterPaint* paint, bool applicationScaled, int16_t yResolution, GRect& bounds, GRect& cell)
{
    // The resolution hatches are drawn for.
    constexpr int16_t kPatternResolution = 150;
    GBitmap* bitmap = paint != nullptr ? paint->bitmap() : nullptr;
    if (bitmap == nullptr || bitmap->isNull()) return nullptr;
    bitmap->bounds(bounds);
    if (!hasArea(bounds)) return nullptr;
    int32_t factor = 1;
    // Hatches are always enlarged, other patterns only when the application scales and they are
    // not built in. At 600 the factor is 4; below 150 the division gives 0, which is raised to 1.
    if (paint->hatched() != 0 || (applicationScaled && paint->builtIn() == 0))
        factor = std::max(1, yResolution / kPatternResolution);
    // The shorter side sets the square, so an 8 by 16 pattern at factor 4 gives a side of 32
    // unless the largest extent is smaller.
    const auto side =
        static_cast<int16_t>(std::min({bounds.width() * factor, bounds.height() * factor, kLargestPageExtent}));
    cell = GRect(0, 0, side, side);
    return bitmap;
}

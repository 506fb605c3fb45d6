/*
 * Turns the objects of a print job into PCL 5e commands, switching between plain PCL and HP-GL/2
 * vector mode as the commands require. The visit methods read settings or graphic objects, compare
 * them with a record of what the printer was last told, and write through a formatter into a
 * stream whose sink feeds the output channel. A document start attaches the channel and resets the
 * printer, a page start forgets the drawing state and sets up the medium, and a page end ejects
 * the page and flushes. Some changes are just marked as pending, and enterVectorMode or
 * enterPclMode sends them when a caller asks for them.
 */
#include "engine/pdl/pcl5e/GPcl5e.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GEnumAttribute.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/commands/GClipToPath.h"
#include "engine/commands/GDocumentEnd.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GJobAbort.h"
#include "engine/commands/GManualDuplexFirstHalf.h"
#include "engine/commands/GPageEnd.h"
#include "engine/commands/GPageStart.h"
#include "engine/commands/GPassThroughCommand.h"
#include "engine/commands/GPolygonGraphic.h"
#include "engine/device/GMediaPool.h"
#include "engine/device/GMediaPoolIterator.h"
#include "engine/device/GMediaSelectHook.h"
#include "engine/device/GPrinter.h"
#include "engine/foundation/GCapabilities.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/GCountedPtr.h"
#include "engine/foundation/GSelectionString.h"
#include "engine/foundation/GOutputChannel.h"
#include "engine/foundation/MAssociationList.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/MCompositeIterator.h"
#include "engine/foundation/MPersistentAssociation.h"
#include "engine/graphics/GBrush.h"
#include "engine/graphics/GColorPaint.h"
#include "engine/graphics/GCap.h"
#include "engine/graphics/GClipToPage.h"
#include "engine/graphics/GClipToRectangle.h"
#include "engine/graphics/GClipToSingleRectangle.h"
#include "engine/graphics/GDashedPen.h"
#include "engine/graphics/GFillMode.h"
#include "engine/graphics/GJoint.h"
#include "engine/graphics/GMiterJoint.h"
#include "engine/graphics/GNoBrush.h"
#include "engine/graphics/GNoPen.h"
#include "engine/graphics/GPaint.h"
#include "engine/graphics/GPen.h"
#include "engine/graphics/GState.h"
#include "engine/graphics/GTransformAttribute.h"
#include "engine/pdl/pcl5e/GPcl5eDownloadedFontList.h"
#include "engine/pdl/pcl5e/GPcl5eFontIDAllocator.h"
#include "engine/pdl/pcl5e/GPcl5ePatternCache.h"
#include "engine/attributes/SettingReader.h"
#include "engine/pdl/pcl5e/PclStream.h"
#include "engine/raster/GDitherMatrix.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>

namespace {

KV_REGISTER_CLASS(GPcl5e);

// Dots per inch on both axes when the document names no resolution.
constexpr uint16_t kPclDefaultResolution = 600;
// Decipoints per inch, the unit of the picture frame and page offsets.
constexpr int32_t kDecipoints = 720;
// The tray code of a paper source the configuration does not map.
constexpr int32_t kPclDefaultTrayCode = 7;
// The paper-size command of a medium the configuration does not name.
constexpr const char* kPclUnknownPaperSize = "#1B&l101A";
// Media codes from here on are custom sizes.
constexpr uint16_t kPclFirstCustomCode = 0x4000;
// Zero bytes that mark the end of a manual-duplex first half.
constexpr size_t kPclDuplexMarkBytes = 200;

// Capability bits of the configuration's capability set.
constexpr uint32_t kCapDownloadsUniversal = 0;
// Adds ESC *l1R at document start and PP1 when vector mode is set up.
constexpr uint32_t kCapPixelPlacement = 1;
// Without this bit the two mode switches send no logical operation.
constexpr uint32_t kCapMergeControl = 2;
// Exchanges orientation indexes 1 and 3, for the custom-page offsets alone.
constexpr uint32_t kCapSwapLandscape = 3;
// Uses the whole gap to the largest custom sheet, or nothing, where half the gap is used
// otherwise.
constexpr uint32_t kCapFullCustomOffset = 4;
// Asks for a top offset in both orientations; the two bits below ask for it in one each.
constexpr uint32_t kCapTopOffsetAny = 5;
constexpr uint32_t kCapTopOffsetLandscape = 6;
constexpr uint32_t kCapTopOffsetPortrait = 7;

constexpr uint8_t kPclEsc = 0x1B;

// The value truncated towards zero into 32 bits, saturating; NaN gives 0.
int32_t pclSaturated(double value)
{
    // Tested first, because NaN passes both comparisons below and converting it to an integer is
    // undefined.
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Clamps in two steps: 40000.7 becomes 40000 and then 32767.
int16_t pclSaturated16(double value)
{
    const int32_t wide = pclSaturated(value);
    if (wide > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
    if (wide < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
    return static_cast<int16_t>(wide);
}

// v × 720 / r in whole decipoints, 16-bit; 0 for a zero resolution.
int16_t pclDecipoints(int32_t value, int32_t resolution)
{
    // Truncates towards zero: 5100 dots at 600 per inch give 5100 × 720 / 600 = 6120. The result
    // fits 16 bits up to about 45 inches.
    return resolution != 0 ? static_cast<int16_t>(value * kDecipoints / resolution) : 0;
}

// Narrows to 16 bits before halving towards zero, so -5 gives -2.
int16_t pclHalf(int32_t value) { return static_cast<int16_t>(static_cast<int16_t>(value) / 2); }

}  // namespace

GPcl5e::GPcl5e() : m_patternCache(std::make_unique<GPcl5ePatternCache>())
{
    renewStream();
    readCapabilities();
}

GPcl5e::GPcl5e(const RWCString& name, GState* defaultState, GConfiguration* configuration, const int32_t& key,
    const int32_t& addOnListKey, int32_t addOnKind, int32_t addOnMode)
    : PdlGeneratorClass(name, defaultState, configuration, key, addOnListKey, addOnKind, addOnMode),
      m_patternCache(std::make_unique<GPcl5ePatternCache>())
{
    renewStream();
    readCapabilities();
}

// A copy gets its own stream and pattern cache, because the destructor frees the stream and the
// stream is created with a pointer to this object's own sink.
GPcl5e::GPcl5e(const GPcl5e& other) : PdlGeneratorClass(other), m_patternCache(std::make_unique<GPcl5ePatternCache>())
{
    copyState(other);
    copyLatch(other);
    renewStream();
    readCapabilities();
}

GPcl5e& GPcl5e::operator=(const GPcl5e& other)
{
    // When isDifferent finds no difference the whole assignment is skipped, so the stream and its
    // buffered bytes stay as they are.
    if (this == &other || !isDifferent(&other)) return *this;
    // Asked before the base class is assigned, so the answer concerns the channel held until now.
    const bool ownedChannel = ownsOutputChannel() == 1;
    GPdlGenerator::operator=(other);
    copyState(other);
    copyLatch(other);
    renewStream();
    m_rasterPresentation = -1;
    m_cachedPolygon.reset();
    // Overrides the pointer copyState has just set: after an assignment no medium counts as the
    // current page's.
    m_pageMedia = nullptr;
    m_patternCache = std::make_unique<GPcl5ePatternCache>();
    prepareFonts();
    readCapabilities();
    if (ownedChannel) dropOutputChannel();
    // The sink stays detached until the next visitDocumentStart gives it a channel.
    m_sink.setChannel(nullptr);
    return *this;
}

GPcl5e::~GPcl5e() { (void)PclFreeStream(m_stream); }

// Five fields decide; differences in resolution, medium, fonts or paint do not count.
bool GPcl5e::sameStoredState(const GPcl5e& other) const
{
    return other.m_patternId == m_patternId && other.m_renderMode == m_renderMode &&
        other.m_colourMode == m_colourMode && other.m_penX == m_penX && other.m_penY == m_penY;
}

// A null generator answers 0 and installs nothing.
uint16_t GPrinter::visitPcl5e(GPcl5e* object) { return object == nullptr ? 0 : installGenerator(*object); }

void GPcl5e::reset()
{
    GPdlGenerator::reset();
    resetState();
    m_sink.setLatch(true, 0);
    renewStream();
    m_patternCache = std::make_unique<GPcl5ePatternCache>();
    // resetState leaves the capability flags alone, so they are taken from the configuration again
    // here.
    readCapabilities();
}

// Takes over the record of settings, colours and sent values. The text state, the cached polygon,
// the raster presentation, the stream and the pattern cache are left out, and the callers deal
// with those that must be rebuilt.
void GPcl5e::copyState(const GPcl5e& other)
{
    m_pendingPclRefresh = other.m_pendingPclRefresh;
    m_pendingRefresh = other.m_pendingRefresh;
    m_inVectorMode = other.m_inVectorMode;
    m_vectorModeReady = other.m_vectorModeReady;
    m_transformFrame = other.m_transformFrame;
    m_paintMode = other.m_paintMode;
    m_fillRule = other.m_fillRule;
    m_rop = other.m_rop;
    m_patternTransparent = other.m_patternTransparent;
    m_sourceTransparent = other.m_sourceTransparent;
    m_clipKind = other.m_clipKind;
    m_clipChanged = other.m_clipChanged;
    m_clipRect = other.m_clipRect;
    m_penPaintKind = other.m_penPaintKind;
    m_brushPaintKind = other.m_brushPaintKind;
    m_paperSizeSent = other.m_paperSizeSent;
    m_pageCount = other.m_pageCount;
    m_duplexMode = other.m_duplexMode;
    m_edgeToEdge = other.m_edgeToEdge;
    m_downloadsUniversal = other.m_downloadsUniversal;
    m_mergeControl = other.m_mergeControl;
    m_pixelPlacement = other.m_pixelPlacement;
    m_currentPalette = other.m_currentPalette;
    m_penNumber = other.m_penNumber;
    m_penWidthSent = other.m_penWidthSent;
    m_userLineType = other.m_userLineType;
    m_patternId = other.m_patternId;
    m_orientationSent = other.m_orientationSent;
    m_rotationSent = other.m_rotationSent;
    m_currentFontId = other.m_currentFontId;
    m_penXUnknown = other.m_penXUnknown;
    m_penYUnknown = other.m_penYUnknown;
    m_heldMedia = other.m_heldMedia;
    m_hasHeldMedia = other.m_hasHeldMedia;
    m_rotatedMedia = other.m_rotatedMedia;
    // The pointer refers to a medium held inside the other object, so it is redirected to the
    // matching member of this one; copied as it is, it would dangle once the other object is gone.
    m_pageMedia = other.m_pageMedia == &other.m_rotatedMedia ? &m_rotatedMedia
        : other.m_pageMedia != nullptr                       ? &m_heldMedia
                                                             : nullptr;
    m_xResolution = other.m_xResolution;
    m_yResolution = other.m_yResolution;
    m_renderMode = other.m_renderMode;
    m_colourMode = other.m_colourMode;
    m_grayscaleOutput = other.m_grayscaleOutput;
    m_twoBitsPerPixel = other.m_twoBitsPerPixel;
    m_rasterEncoding = other.m_rasterEncoding;
    m_ditherMatrix = other.m_ditherMatrix;
    m_transformXScale = other.m_transformXScale;
    m_transformYScale = other.m_transformYScale;
    m_penX = other.m_penX;
    m_penY = other.m_penY;
    m_paperSourceSent = other.m_paperSourceSent;
    m_mediaNameSent = other.m_mediaNameSent;
    m_figureFlags = other.m_figureFlags;
    m_lastPaletteLoaded = other.m_lastPaletteLoaded;
    m_cachedPalette = other.m_cachedPalette;
    m_palettesMatch = other.m_palettesMatch;
    m_fillType = other.m_fillType;
    m_penColor = other.m_penColor;
    m_brushColor = other.m_brushColor;
    // A deep copy, since both generators own and release their paint separately.
    m_brushPaint.reset(other.m_brushPaint != nullptr ? new GColorPaint(*other.m_brushPaint) : nullptr);
    m_brushInverted = other.m_brushInverted;
    m_paintSentVector = other.m_paintSentVector;
    m_paintSentPcl = other.m_paintSentPcl;
}

void GPcl5e::resetState()
{
    m_pendingPclRefresh = 0;
    m_pendingRefresh = 0;
    m_inVectorMode = 0;
    m_vectorModeReady = 0;
    m_transformFrame = 0;
    m_paintMode = kPaintStroke;
    m_fillRule = 0;
    m_rop = 240;
    m_patternTransparent = 1;
    m_sourceTransparent = 1;
    m_clipKind = eClip_Page;
    m_clipChanged = eClip_Page;
    m_clipRect = GRect();
    m_penPaintKind = 3;
    m_brushPaintKind = 3;
    // Here, as in the pen width and rotation fields, -1 means nothing has been sent, so the first
    // real value goes out.
    m_paperSizeSent = -1;
    m_pageCount = -1;
    m_duplexMode = -1;
    m_edgeToEdge = 0;
    // Differs from palette 2, the one vector mode selects, so the first such selection is not
    // skipped.
    m_currentPalette = 10;
    m_penNumber = 1;
    m_penWidthSent = -1;
    m_userLineType = 0;
    m_patternId = 1;
    m_orientationSent = 0;
    m_rotationSent = -1;
    m_currentFontId = -1;
    m_penXUnknown = 1;
    m_penYUnknown = 1;
    m_pageMedia = nullptr;
    m_heldMedia = GMedia();
    m_hasHeldMedia = false;
    m_rotatedMedia = GMedia();
    m_xResolution = 0;
    m_yResolution = 0;
    m_renderMode = 2;
    m_colourMode = 2;
    m_grayscaleOutput = 1;
    m_twoBitsPerPixel = 0;
    m_rasterEncoding = 3;
    m_ditherMatrix = nullptr;
    m_transformXScale = 1.0f;
    m_transformYScale = 1.0f;
    m_penX = 0;
    m_penY = 0;
    m_paperSourceSent = 0;
    m_mediaNameSent = RWCString();
    m_figureFlags = 0;
    m_cachedPolygon.reset();
    m_rasterPresentation = -1;
    m_lastPaletteLoaded = 10;
    m_cachedPalette.clear();
    m_palettesMatch = 1;
    m_fillType = 0;
    m_penColor = SentColour();
    m_brushColor = SentColour();
    m_brushPaint.reset();
    m_brushInverted = 0;
    m_paintSentVector = 0;
    m_paintSentPcl = 0;
    resetTextState();
}

void GPcl5e::resetTextState()
{
    m_textPath = 0;
    m_labelAngle = 0.0f;
    // Together with font ID 0 this marks that no font is selected; deleteFont and the page start
    // set the same pair.
    m_selectionText = "No Font";
    m_selectionFontId = 0;
    m_selectionSize = 0.0f;
    m_selectionSymbolSet = 0;
    m_selectionTextPath = 0;
    m_italicOn = 0;
    m_boldOn = 0;
    m_pendingLength = 0;
}

// ---- Output ----

// Creation fails only when memory runs out, which is reported as for any
// other allocation.
void GPcl5e::renewStream()
{
    (void)PclFreeStream(m_stream);
    m_stream = PclCreateStream(kStreamSize, &m_sink, 0);
    if (m_stream == nullptr) throw std::bad_alloc();
    // The formatter writes into the stream it was last given, so it must be handed the new one
    // before the next command.
    m_formatter.setStream(m_stream);
}

void GPcl5e::flush() { PclFlushStream(m_stream); }

// A missing capability set, or an entry of another type, answers false.
bool GPcl5e::capability(uint32_t bit) const
{
    const MPersistentObject* capabilities = SettingEntry(configuration(), eAttr_Capabilities);
    const auto* flags = dynamic_cast<const GCapabilities*>(SettingEntry(capabilities, eAttr_CapabilityFlags));
    return flags != nullptr && flags->isSet(bit);
}

void GPcl5e::readCapabilities()
{
    const MPersistentObject* capabilities = SettingEntry(configuration(), eAttr_Capabilities);
    const auto* flags = dynamic_cast<const GCapabilities*>(SettingEntry(capabilities, eAttr_CapabilityFlags));
    // Without a capability set the flags keep the values they had.
    if (flags == nullptr) return;
    // This flag is just switched on here, while the two below follow the set in both directions.
    if (flags->isSet(kCapDownloadsUniversal)) m_downloadsUniversal = 1;
    m_mergeControl = flags->isSet(kCapMergeControl) ? 1 : 0;
    m_pixelPlacement = flags->isSet(kCapPixelPlacement) ? 1 : 0;
}

bool GPcl5e::hasBang(const RWCString& text) const
{
    // Looks for an escape byte, not an exclamation mark. The length bounds the search, so zero
    // bytes inside the text do not end it.
    return std::memchr(text.data(), kPclEsc, text.length()) != nullptr;
}

// Removing a font by name sends nothing to the printer; deleteFont does the deletion by number.
void GPcl5e::removeFont(const RWCString&) { }

// A font that comes back under the same number must be selected again.
void GPcl5e::deleteFont(int32_t number)
{
    (void)enterPclMode(0, false);
    // The lowercase d keeps the sequence open, so ESC *c7d2F first names font 7 and then deletes
    // it.
    put("#1B*c%fA%A0d2F", number);
    if (number == m_currentFontId) m_currentFontId = -1;
    if (number == m_selectionFontId) {
        m_selectionText = "No Font";
        m_selectionFontId = 0;
    }
}

void GPcl5e::selectFontId(int32_t number)
{
    // A negative remembered number means the selection is unknown, so the request is sent even
    // when the numbers match.
    if (number == m_currentFontId && m_currentFontId >= 0) return;
    (void)enterPclMode(0, false);
    put("#1B(%fA%A0X", number);
    m_currentFontId = static_cast<int16_t>(number);
}

// ---- Job and page brackets ----

uint16_t GPcl5e::visitDocumentStart(GDocumentStart* object)
{
    const uint16_t status = beginDocument(object);
    // A failure returns before the sink has a channel and before any command is written.
    if (status != 0) return status;
    m_sink.setChannel(outputChannel());
    GState* document = stateComposite(eAttr_DocumentState);
    readDocumentSettings(document);
    // ESC E resets the printer, so it must precede the unit of measure and the raster resolution,
    // which it would otherwise undo. Both of those take the vertical resolution.
    if (m_pixelPlacement != 0)
        put("#1BE#1B*l1R#1B&u%fA%A0D#1B*t%fA%A0R", m_yResolution);
    else
        put("#1BE#1B&u%fA%A0D#1B*t%fA%A0R", m_yResolution);
    if (const std::optional<int32_t> quality = SettingNumber(SettingEntry(document, eAttr_PclPrintQuality)))
        put("#1B*o%fA%A0M", *quality);
    if (const std::optional<int32_t> value = SettingNumber(SettingEntry(document, eAttr_VendorExtension)))
        put("#1B&b%fA%A0F", *value);
    // Forgets what an earlier job sent, so the first page states its own tray and media type.
    m_paperSourceSent = -1;
    m_mediaNameSent = RWCString();
    // writePageMedia counts up before it tests the parity, so the first page becomes 1 and odd
    // numbers are front sides.
    m_pageCount = 0;
    enterDocument();
    return takePendingError();
}

void GPcl5e::readDocumentSettings(GState* document)
{
    const auto resolution = documentResolution(document);
    m_xResolution = resolution ? static_cast<uint16_t>(resolution->first) : kPclDefaultResolution;
    m_yResolution = resolution ? static_cast<uint16_t>(resolution->second) : kPclDefaultResolution;
    // An absent setting leaves the field as it was; a present one counts as on just for the value
    // 1.
    if (const std::optional<int32_t> flag = SettingNumber(SettingEntry(document, eAttr_GrayscaleOutput)))
        m_grayscaleOutput = *flag == 1 ? 1 : 0;
    // Kept for longer than the test below, because the depth also takes part in the search for a
    // dither matrix, where an absent one counts as 0.
    const std::optional<int32_t> bits = SettingNumber(SettingEntry(document, eAttr_BitsPerPixel));
    if (bits) m_twoBitsPerPixel = *bits == 2 ? 1 : 0;
    if (const std::optional<int32_t> value = SettingNumber(SettingEntry(document, eAttr_RasterEncoding)))
        m_rasterEncoding = static_cast<int16_t>(*value);
    // Any value but 0 makes the even pages count as back sides in writePageMedia and
    // writeCustomPage.
    m_duplexMode = static_cast<int16_t>(SettingNumber(SettingEntry(document, eAttr_Duplex)).value_or(0));

    // Cleared first, so a matrix of an earlier document does not stay in use when this
    // configuration has none.
    m_ditherMatrix = nullptr;
    if (auto* matrices = dynamic_cast<MPersistentComposite*>(SettingEntry(configuration(), eAttr_DitherMatrices))) {
        const int32_t ditherMode = SettingNumber(SettingEntry(document, eAttr_DitherMode)).value_or(0);
        const int32_t ditherKind = SettingNumber(SettingEntry(document, eAttr_DitherKind)).value_or(0);
        // The search depends on the resolution, so it has to follow the lines that set it.
        m_ditherMatrix = FindDitherMatrix(m_xResolution, m_yResolution, static_cast<uint8_t>(ditherMode),
            static_cast<uint8_t>(bits.value_or(0)), static_cast<int16_t>(ditherKind), MCompositeIterator(matrices));
    }
    if (const std::optional<int32_t> edge = SettingNumber(SettingEntry(document, eAttr_EdgeToEdge)))
        m_edgeToEdge = *edge == 1 ? 1 : 0;
}

int32_t GPcl5e::ditherWidth() const
{
    const int32_t width = m_ditherMatrix != nullptr ? m_ditherMatrix->width() : 0;
    // At least 1, because the callers take remainders by it.
    return width > 0 ? width : 1;
}

// What a page draws from, before its own state: the graphic state's
// defaults, the even-odd rule off, and nothing of the pens, brushes, patterns
// and fonts taken as sent, so each is set again when first used.
void GPcl5e::startPageDrawingState()
{
    startPageGraphicState();
    m_fillRule = 0;
    m_penWidthSent = -1;
    m_userLineType = 0;
    m_patternId = 1;
    m_rotationSent = -1;
    m_currentFontId = -1;
    m_textPath = 0;
    // The font is selected again on every page.
    m_selectionText = "No Font";
    m_selectionFontId = 0;
    // While a coordinate is unknown, moveCursor sends it even if it equals the last one.
    m_penXUnknown = 1;
    m_penYUnknown = 1;
    m_currentPalette = 10;
    m_lastPaletteLoaded = 10;
    m_penColor = SentColour();
    m_brushColor = SentColour();
    m_palettesMatch = 1;
    m_fillType = 0;
    m_brushPaint.reset();
}

// A further page on an open sheet draws from the state a page starts with; its
// transform and clip follow in its own state.
uint16_t GPcl5e::visitCellStart(GCellStart*)
{
    // Unlike a page start, this sends no medium, tray, orientation or cursor command, since the
    // sheet is already open.
    startPageDrawingState();
    if (GState* page = stateComposite(eAttr_PageState)) page->markAllUnchanged();
    return takePendingError();
}

uint16_t GPcl5e::visitPageStart(GPageStart* object)
{
    const uint16_t status = GPdlGenerator::visitPageStart(object);
    if (status != 0) return status;
    (void)enterPclMode(0, true);

    startPageDrawingState();
    GState* page = stateComposite(eAttr_PageState);

    const std::optional<int32_t> degrees = SettingNumber(SettingEntry(page, eAttr_Orientation));
    const uint8_t orientation = orientationIndex(degrees);
    // The complement cannot equal the wanted index, so setOrientation below has to send it: index
    // 1 stores 254.
    m_orientationSent = static_cast<uint8_t>(~orientation);

    const MPersistentObject* source = SettingEntry(page, eAttr_PaperSource);
    if (const std::optional<int32_t> paperSource = SettingNumber(source);
        paperSource && *paperSource != m_paperSourceSent) {
        m_paperSourceSent = static_cast<int16_t>(*paperSource);
        // The tray table is searched with a key object, so the probe is a copy whose own key is
        // set to 0, and the page's state is left untouched.
        std::unique_ptr<MPersistentObject> probe(source->copy());
        probe->setKey(0);
        const MPersistentObject* code =
            associatedValue(SettingEntry(configuration(), eAttr_TraySourceCode), probe.get());
        const std::optional<int32_t> mapped = SettingNumber(code);
        // Just the low byte of a mapped code goes out, so 0x0104 is sent as 4.
        put("#1B&l%fA%A0H", mapped ? (*mapped & 0xFF) : kPclDefaultTrayCode);
    }
    // Sets m_pageMedia, which the cursor position, the edge-to-edge block and the top offset below
    // are computed from.
    writePageMedia(page, degrees.value_or(0), orientation);
    // The logical page turns with the page: the picture frame and the
    // margins that follow are set in it.
    setOrientation(orientation);
    // PCL measures vertical positions from the top margin, so it is put to 0 before the cursor
    // moves.
    put("#1B&l0E");

    const int32_t width = ditherWidth();
    const int32_t left = m_pageMedia != nullptr ? m_pageMedia->printableOrigin().x() : 0;
    // Lines the start up with the dither cell. With a width of 16 and a printable left edge of
    // 150, 149 % 16 is 5 and x becomes 11, so 150 + 11 - 1 = 160 is a multiple of 16.
    moveCursor(static_cast<int16_t>(width - (left - 1) % width), 14, true, true);
    // Takes the current cursor position as the pattern reference point, so the move above must
    // come first.
    put("#1B*pR");
    if (m_edgeToEdge != 0 && m_pageMedia != nullptr) {
        // The W command announces 10 data bytes: four zeros, the orientation in one byte, another
        // zero, then the printable width and height in decipoints in two bytes each. A changed
        // template has to keep the count and the data equal.
        put("#1B&a10W#00#00#00#00%fA%I1#00%fB720*D/%I2%fC720*E/%I2#1B&l0E#1B&a0L", orientation,
            m_pageMedia->printableSize().x(), m_pageMedia->printableSize().y(), m_pageMedia->xResolution(),
            m_pageMedia->yResolution());
    }
    writeTopOffset(orientation);
    enterPage();
    return takePendingError();
}

// A page state without a medium keeps the last page's, and the job's first
// page without one takes the pool's first medium at the job's resolution.
void GPcl5e::writePageMedia(GState* page, int32_t orientationDegrees, uint8_t orientation)
{
    auto* media = dynamic_cast<GMedia*>(SettingEntry(page, eAttr_PageMedia));
    const MPersistentObject* sizes = SettingEntry(configuration(), eAttr_MediaSize);
    // The exact class is required, so an object of a derived class is treated like a missing
    // medium.
    if (media == nullptr || media->isA() != ClassID::GMedia || sizes == nullptr) {
        if (!m_hasHeldMedia) {
            const auto* pool = dynamic_cast<const GMediaPool*>(SettingEntry(configuration(), eAttr_MediaPool));
            if (pool != nullptr) {
                std::unique_ptr<GMediaPoolIterator> each(pool->matchIterator(
                    orientationDegrees, m_xResolution, m_yResolution, GPoint(0, 0), GPoint(0x7FFF, 0x7FFF)));
                // The iterator has to be advanced once before its key can be read; a failed step
                // means the pool has no match.
                if (each && ++*each) {
                    // Held by value, so the medium stays usable after the iterator is released.
                    m_heldMedia = *static_cast<GMedia*>(each->key());
                    m_hasHeldMedia = true;
                }
            }
        }
        m_pageMedia = m_hasHeldMedia ? &m_heldMedia : nullptr;
        definePalettes();
        // This path sends no media type or paper size and does not advance the page count.
        return;
    }
    // Held as a copy for a later page whose state has no medium.
    m_heldMedia = *media;
    m_hasHeldMedia = true;
    m_pageMedia = &m_heldMedia;
    if (NormalizeAngle(media->rotation()) != NormalizeAngle(orientationDegrees)) {
        // The turned medium is a separate object, so the held one keeps its own rotation for the
        // pages that follow.
        m_rotatedMedia = *media;
        GMediaSelectHook::select(jobContext(), m_rotatedMedia, NormalizeAngle(orientationDegrees));
        m_pageMedia = &m_rotatedMedia;
    }

    const RWCString& name = media->thirdName();
    // Palettes are defined again when the media name changes, and on each page whose medium has no
    // name.
    if (name.isNull() || name != m_mediaNameSent) definePalettes();
    if (!name.isNull() && name != m_mediaNameSent) {
        // With a table, the name is searched among the values and the entry's key is the type
        // number to send; a name that is not listed sends nothing. Without a table the name itself
        // goes to the printer.
        if (const auto* table =
                dynamic_cast<const MAssociationList*>(SettingEntry(configuration(), eAttr_MediaTypeTable))) {
            const GCountedPtrVector& associations = table->children();
            for (uint32_t i = 0; i < associations.length(); ++i) {
                const auto* association = dynamic_cast<const MPersistentAssociation*>(associations.at(i).get());
                const RWCString* text = association != nullptr ? SettingText(association->value()) : nullptr;
                if (text == nullptr || *text != name) continue;
                if (const std::optional<int32_t> type = SettingNumber(association->keyObject()))
                    put("#1B&l%fA%A0M", *type);
                break;
            }
        } else {
            // The byte count includes the letter d in front of the name, so a name of 5 letters
            // announces 6 bytes.
            put("#1B&n%fA%A0Wd", static_cast<int32_t>(name.length()) + 1);
            PclWriteBytes(
                m_stream, reinterpret_cast<const uint8_t*>(name.data()), static_cast<uint32_t>(name.length()));
        }
        // Remembered even when the table had no entry, so the same name is not searched for again
        // on the next page.
        m_mediaNameSent = name;
    }

    const GValueAttribute probe(media->mediaCode(), 0);
    const MPersistentObject* entry = associatedValue(sizes, &probe);
    // Counted before the size check, whose parity test needs the number of this page.
    ++m_pageCount;
    if (media->mediaCode() != m_paperSizeSent) {
        m_paperSizeSent = media->mediaCode();
        const RWCString* command = SettingText(entry);
        // The entry is printer data run as a template: one the formatter
        // refuses counts as missing.
        m_formatter.setTemplate(command != nullptr ? command->data() : kPclUnknownPaperSize);
        if (m_formatter.write() == GPclFormatter::kRefused) put(kPclUnknownPaperSize);
        // A new size starts a new sheet. If page 1 was a front side and the next page has another
        // size, its number goes from 2 to 3, so it counts as a front side too.
        if (m_duplexMode != 0 && m_pageCount % 2 == 0) ++m_pageCount;
    }
    const auto* selection = dynamic_cast<const GSelectionString*>(entry);
    // A medium is custom if its entry has no command text or carries a code of 0x4000 or more. The
    // page's medium is passed, which may be the turned copy.
    if (SettingText(entry) == nullptr || (selection != nullptr && selection->value() >= kPclFirstCustomCode))
        writeCustomPage(*m_pageMedia, orientationDegrees, orientation);
}

// Page size in decipoints (A wide, B long) and the offsets (C, D) that
// place a custom page against the printer's largest custom sheet, by
// orientation, side and the printer's offset capabilities.
void GPcl5e::writeCustomPage(const GMedia& media, int32_t orientationDegrees, uint8_t orientation)
{
    const int32_t pw = media.paperSize().x();
    const int32_t ph = media.paperSize().y();
    const int32_t qw = media.printableSize().x();
    const int32_t qh = media.printableSize().y();
    const int32_t rx = media.xResolution();
    const int32_t ry = media.yResolution();
    // A sixth of an inch in dots, for example 100 at 600 per inch; it widens the page in wideGap
    // alone.
    const int32_t m = rx / 6;
    // Without a larger sheet the page is measured against itself, which makes longGap and sideGap
    // 0.
    const GMedia* reference = &media;
    if (const auto* pool = dynamic_cast<const GMediaPool*>(SettingEntry(configuration(), eAttr_MediaPool))) {
        if (const GMedia* largest = pool->findMedia(
                GMedia::kLargestCustomSize, orientationDegrees, static_cast<uint16_t>(rx), static_cast<uint16_t>(ry)))
            reference = largest;
    }
    const int32_t ew = reference->paperSize().x();
    const int32_t eh = reference->paperSize().y();
    const int32_t ex = reference->xResolution();
    const int32_t ey = reference->yResolution();

    uint8_t index = orientation;
    if (capability(kCapSwapLandscape) && (index == 1 || index == 3)) index = index == 1 ? 3 : 1;
    const bool full = capability(kCapFullCustomOffset);
    // The parity holds across size changes because writePageMedia skips a number when a new size
    // would fall on a back side.
    const bool back = m_duplexMode != 0 && m_pageCount % 2 == 0;
    const bool turned = index == 1 || index == 3;
    // The width comes from the paper and the length from the printable area; a turned page takes
    // each from the other axis.
    const auto a = static_cast<uint16_t>(turned ? pclDecipoints(ph, ry) : pclDecipoints(pw, rx));
    const auto b = static_cast<uint16_t>(turned ? pclDecipoints(qw, rx) : pclDecipoints(qh, ry));
    // A page 5100 dots wide against a sheet of 7200, both at 600 per inch, gives 5200 × 720 / 600
    // - 8640 = 6240 - 8640 = -2400. A negative gap means the page is smaller than the sheet.
    const int32_t wideGap = pclDecipoints(m + pw, rx) - pclDecipoints(ew, ex);  // d(m+Pw, Rx) - d(Ew, Ex)
    const int32_t longGap = pclDecipoints(ph, ry) - pclDecipoints(eh, ey);      // d(Ph, Ry) - d(Eh, Ey)
    const int32_t sideGap = pclDecipoints(pw, rx) - pclDecipoints(ew, ex);      // d(Pw, Rx) - d(Ew, Ex)
    int16_t c = 0;
    int16_t d = 0;
    switch (index) {
    case 0:
        // With a wideGap of -2400 a front side gets 0 at full offset and 1200 otherwise, while a
        // back side gets -2400 or -1200.
        c = back ? (full ? static_cast<int16_t>(wideGap) : pclHalf(wideGap)) : (full ? 0 : pclHalf(-wideGap));
        d = back ? static_cast<int16_t>(-longGap) : 0;
        break;
    case 1:
        // On a turned page the length gap moves into C, and the side gap, without the extra sixth
        // of an inch, into D.
        c = back ? (full ? 0 : pclHalf(-longGap)) : (full ? static_cast<int16_t>(longGap) : pclHalf(longGap));
        d = back ? static_cast<int16_t>(-sideGap) : 0;
        break;
    case 2:
        c = back ? (full ? 0 : pclHalf(-wideGap)) : (full ? static_cast<int16_t>(-wideGap) : pclHalf(wideGap));
        // The reverse of index 0: here the front side carries the length offset and the back side
        // has none.
        d = back ? 0 : static_cast<int16_t>(longGap);
        break;
    // Index 3. For C it is index 1 with front and back exchanged; D changes sides as well, and its
    // sign too.
    default:
        c = back ? (full ? static_cast<int16_t>(longGap) : pclHalf(longGap)) : (full ? 0 : pclHalf(-longGap));
        d = back ? 0 : static_cast<int16_t>(sideGap);
        break;
    }
    put("#1B&f%fB%A0f%fA%A0G#1B&l%fC%A0u%fD%A0Z", a, b, c, d);
}

void GPcl5e::writeTopOffset(uint8_t orientation)
{
    // Without a medium there is no margin to compute an offset from, so nothing is sent.
    if (m_pageMedia == nullptr) return;
    const bool landscape = orientation == 1 || orientation == 3;
    const bool any = capability(kCapTopOffsetAny);
    if ((any || capability(kCapTopOffsetLandscape)) && landscape) {
        // Landscape pages are shifted by the right margin, sent as a negative number of
        // decipoints: 100 dots at 600 per inch give -120.
        put("#1B&l-%fA%A0Z",
            m_pageMedia->xResolution() != 0
                ? m_pageMedia->bottomRightMargins().x() * kDecipoints / m_pageMedia->xResolution()
                : 0);
    } else if ((any || capability(kCapTopOffsetPortrait)) && !landscape) {
        // Portrait pages use the top edge of the printable area and the vertical resolution
        // instead.
        put("#1B&l-%fA%A0Z",
            m_pageMedia->yResolution() != 0
                ? m_pageMedia->printableOrigin().y() * kDecipoints / m_pageMedia->yResolution()
                : 0);
    }
}

uint16_t GPcl5e::visitPageEnd(GPageEnd*)
{
    (void)enterPclMode(0, false);
    enterDocument();
    GState* page = stateComposite(eAttr_PageState);
    // The copy count has to reach the printer before the form feed that ejects the page; without a
    // setting it is 1.
    put("#1B&l%fA%A0X#0C", SettingNumber(SettingEntry(page, eAttr_PageCopies)).value_or(1));
    flush();
    clearPathFlags();
    // Outside a page there is no current medium, but the held copy stays for a following page that
    // brings none.
    m_pageMedia = nullptr;
    return takePendingError();
}

void GPcl5e::endJob()
{
    // Fonts are released before the flush, so any commands this causes still leave with the last
    // bytes.
    if (downloadedFonts() != nullptr) downloadedFonts()->releaseAll();
    flush();
}

// A borrowed channel is let go as well as an owned one.
uint16_t GPcl5e::visitDocumentEnd(GDocumentEnd* object)
{
    // The sink keeps its channel until the base class is done, so bytes written while the job ends
    // still have somewhere to go.
    const uint16_t status = GPdlGenerator::visitDocumentEnd(object);
    m_sink.setChannel(nullptr);
    return status;
}

uint16_t GPcl5e::visitManualDuplexFirstHalf(GManualDuplexFirstHalf*)
{
    const std::array<uint8_t, kPclDuplexMarkBytes> zeros {};
    PclWriteBytes(m_stream, zeros.data(), static_cast<uint32_t>(zeros.size()));
    // Sends the mark on at once, together with whatever was buffered before it.
    flush();
    return takePendingError();
}

// Nothing reaches a channel that has failed before.
uint16_t GPcl5e::visitPassThroughCommand(GPassThroughCommand* object)
{
    // Data addressed to another generator is skipped and counts as success.
    if (object == nullptr || object->generatorClassID() != ClassID::GPcl5e) return 0;
    // The raw bytes go straight to the channel, past the stream, so the buffered commands must
    // leave first to keep the order.
    flush();
    if (!m_sink.outputEnabled() || outputChannel() == nullptr) return takePendingError();
    uint32_t written = 0;
    // The record of the printer's state does not change here, so the data has to leave modes and
    // selections as it found them.
    return outputChannel()->write(object->data(), object->length(), written);
}

// ---- Languages ----

void GPcl5e::enterVectorMode(uint32_t refresh)
{
    // Comes first because it may leave vector mode; the test below then enters it again.
    if ((refresh & kRefreshSourceTransparency) != 0) setSourceTransparency(1);
    // The first entry on a page also sets the frame, the scaling and the pen defaults. Later ones
    // just switch the language, until enterPclMode is told to forget.
    if (m_inVectorMode == 0) {
        const GPoint size = m_pageMedia != nullptr ? m_pageMedia->printableSize() : GPoint();
        const GPoint origin = m_pageMedia != nullptr ? m_pageMedia->printableOrigin() : GPoint();
        if (m_vectorModeReady == 0) {
            dropCachedPolygon();
            // visitTransformAttribute sets the frame and the scaling itself, and they must not be
            // overwritten here.
            if (m_transformFrame == 0) {
                // The picture frame in decipoints, rounded up, at the
                // printable origin, anchored there.
                m_formatter.setArguments(size.x(), size.y(), m_xResolution, m_yResolution, origin.y());
                // Adding the resolution less one before dividing rounds up: 5101 dots at 600 per
                // inch are 6121.2 decipoints and go out as 6122.
                put("#1B*c%fA720*C+1-C/%A0x%fB720*D+1-D/%A0Y#1B*p0x%fE%A0Y#1B*cT");
            }
            // Selected while still in PCL; from vector mode selectPalette would have to switch out
            // and back in.
            selectPalette(2);
        }
        put("#1B%%B");
        // Set before the set-up below, because setRotation calls this method again and would
        // otherwise enter this block a second time.
        m_inVectorMode = 1;
        if (m_vectorModeReady == 0) {
            if (m_transformFrame == 0) {
                // One plotter unit per dot, y growing downwards.
                put("SC0,%f1016A/1 10000/+%F6,0,-%f1016B/1 10000/+%F6,2", m_xResolution, m_yResolution);
                setRotation(0);
                put("IR0,100,0,100");
            }
            const int32_t width = ditherWidth();
            // The same alignment as at page start, but for a distance of 4. With a width of 16 and
            // an origin of 150, 146 % 16 is 2 and C becomes 14, so 150 + 14 - 4 = 160 is a
            // multiple of 16.
            m_formatter.setArgument('C', width - (origin.x() - 4) % width);
            m_formatter.setArgument('D', 4);
            put(m_pixelPlacement != 0 ? "WUAC%fC%A0,%fD%A0SP1PP1PW0TD1IW" : "WUAC%fC%A0,%fD%A0SP1PW0TD1IW");
            m_penNumber = 1;
            // setPenWidth does not send the width 0 used in this command, so the width stays
            // unknown and the next pen sends its own.
            m_penWidthSent = -1;
            m_vectorModeReady = 1;
        }
    }
    // Just the bits that are both asked for and pending are served; other pending bits wait for a
    // later call.
    const uint32_t asked = refresh & m_pendingRefresh;
    if (asked == 0) return;
    // The pieces name their arguments by letter, so any combination of them works with the one
    // argument list at the end.
    std::string text;
    if ((asked & kRefreshLogicalOperation) != 0 && m_mergeControl != 0) text += "MC1,%fA%A0";
    if ((asked & kRefreshPatternTransparency) != 0) text += "TR%fB%A0";
    if ((asked & kRefreshInputWindow) != 0) {
        // The left and top edges go out one lower than in the rectangle, the other two unchanged.
        // Any other clip kind sends a bare IW, which lifts the window.
        text += m_clipKind == eClip_Rectangle ? "IW%fC1-%A0,%fD1-%A0,%fE%A0,%fF%A0" : "IW";
        m_clipChanged = m_clipKind;
    }
    // A logical operation asked for without merge control is cleared as well, although nothing is
    // sent for it.
    m_pendingRefresh &= ~asked;
    if (!text.empty())
        put(text.c_str(), m_rop, m_patternTransparent, m_clipRect.left(), m_clipRect.top(), m_clipRect.right(),
            m_clipRect.bottom());
}

uint16_t GPcl5e::enterPclMode(uint32_t refresh, bool forget)
{
    // The next switch to vector mode then repeats its whole set-up, as a new page needs.
    if (forget) m_vectorModeReady = 0;
    if (m_inVectorMode != 0) {
        put("#1B%%0A");
        m_inVectorMode = 0;
        // The cursor position is not relied on after vector mode, so the next moveCursor sends
        // both coordinates.
        m_penXUnknown = 1;
        m_penYUnknown = 1;
    }
    const uint32_t asked = refresh & m_pendingPclRefresh;
    if (asked == 0) return 0;
    std::string text;
    if ((asked & kRefreshLogicalOperation) != 0 && m_mergeControl != 0) text += "#1B*l%fA%A0O";
    // PCL uses 0 for transparent and 1 for opaque, the reverse of the fields, so 1 minus the field
    // is sent here and in the pattern case.
    if ((asked & kRefreshSourceTransparency) != 0) text += "#1B*v%f1B-%A0N";
    if ((asked & kRefreshPatternTransparency) != 0) text += "#1B*v%f1C-%A0O";
    m_pendingPclRefresh &= ~asked;
    if (!text.empty()) put(text.c_str(), m_rop, m_sourceTransparent, m_patternTransparent);
    return 0;
}

void GPcl5e::setVectorMode(int32_t mode)
{
    // Both sides are compared as truth values, so any non-zero mode counts as vector mode.
    if ((mode != 0) == (m_inVectorMode != 0)) return;
    if (mode == 0)
        (void)enterPclMode(0, false);
    else
        enterVectorMode(0);
}

// The refresh bit says that the printer's transparency differs from the
// field: a call that asks for the field's value while the bit is set
// restores it, one that asks for the other value while it is clear sets it.
void GPcl5e::setPatternTransparency(int32_t transparent)
{
    const bool differs = transparent != m_patternTransparent;
    // Each language has its own pending bits, so the difference is recorded for the one whose
    // command is about to be sent.
    uint32_t& pending = m_inVectorMode != 0 ? m_pendingRefresh : m_pendingPclRefresh;
    const bool bitSet = (pending & kRefreshPatternTransparency) != 0;
    // With the field at 1 and the bit clear, asking for 0 sets the bit and sends TR0 in vector
    // mode. Asking for 0 again finds both true and sends nothing; asking for 1 clears the bit and
    // sends TR1.
    if (bitSet == differs) return;
    if (differs)
        pending |= kRefreshPatternTransparency;
    else
        pending &= ~kRefreshPatternTransparency;
    if (m_inVectorMode != 0)
        put(transparent == 1 ? "TR1" : "TR0");
    else
        put(transparent == 1 ? "#1B*v0O" : "#1B*v1O");
}

void GPcl5e::setSourceTransparency(int32_t transparent)
{
    const bool differs = transparent != m_sourceTransparent;
    const bool bitSet = (m_pendingPclRefresh & kRefreshSourceTransparency) != 0;
    if (bitSet == differs) return;
    if (differs)
        m_pendingPclRefresh |= kRefreshSourceTransparency;
    else
        m_pendingPclRefresh &= ~kRefreshSourceTransparency;
    // The command below is a PCL one. Vector mode is not entered again here, which is left to the
    // caller.
    if (m_inVectorMode != 0) (void)enterPclMode(0, false);
    put(transparent == 1 ? "#1B*v0N" : "#1B*v1N");
}

void GPcl5e::selectPalette(uint8_t palette)
{
    // In render modes other than 0 and 1 the call does nothing; resetState starts with mode 2.
    if ((m_renderMode != 0 && m_renderMode != 1) || palette == m_currentPalette) return;
    // The selection is a PCL command, so vector mode is left for it and restored afterwards.
    const bool wasVector = m_inVectorMode != 0;
    if (wasVector) (void)enterPclMode(0, false);
    m_currentPalette = palette;
    if (palette != 2) m_penNumber = 255;
    m_formatter.setArgument('E', palette);
    put("#1B&p%fE%A0S");
    if (wasVector) enterVectorMode(0);
}

void GPcl5e::moveCursor(int16_t x, int16_t y, bool forceX, bool forceY)
{
    (void)enterPclMode(0, false);
    if (m_penXUnknown != 0 || forceX) {
        m_penXUnknown = 0;
        // The complement differs from any wanted value, which forces the comparison below to send
        // it: for x = 100 it stores -101.
        m_penX = static_cast<int16_t>(~x);
    }
    if (m_penYUnknown != 0 || forceY) {
        m_penYUnknown = 0;
        m_penY = static_cast<int16_t>(~y);
    }
    // When both coordinates change they share one sequence, kept open by the lowercase x. When
    // neither does, nothing is written.
    if (x != m_penX && y != m_penY)
        put("#1B*p%fA%A0x%fB%A0Y", x, y);
    else if (x != m_penX)
        put("#1B*p%fA%A0X", x);
    else if (y != m_penY)
        put("#1B*p%fA%A0Y", y);
    m_penX = x;
    m_penY = y;
}

void GPcl5e::setOrientation(uint8_t orientation)
{
    // No mode switch is made here, so the caller must already be in PCL mode.
    if (orientation == m_orientationSent) return;
    put("#1B&l%fA%A0O", orientation);
    m_orientationSent = orientation;
}

void GPcl5e::setRotation(int16_t degrees)
{
    if (degrees == m_rotationSent) return;
    enterVectorMode(0);
    put("RO%fA%A0", degrees);
    m_rotationSent = degrees;
}

void GPcl5e::setPenWidth(int16_t width)
{
    if (width == m_penWidthSent) return;
    enterVectorMode(0);
    // Width 0 goes out as 2 dots and any other as one dot more, so 4 becomes 5. The field keeps
    // the requested width, which is what the next call is compared with.
    put("PW%fA24/1 1000/+%F3", width == 0 ? 2 : width + 1);
    m_penWidthSent = width;
}

// ---- Polygon mode ----

void GPcl5e::beginFigure(bool fill)
{
    if (fill) m_figureFlags |= kFigureFill;
    // Tests the stored flag and not the argument, so a figure begun as filled stays filled when a
    // later call passes false.
    if ((m_figureFlags & kFigureFill) != 0) {
        dropCachedPolygon();
        // PM0 is sent once per polygon; sending it again would clear the outlines collected so
        // far.
        if ((m_figureFlags & kFigurePolygonOpen) == 0) {
            put("PM0");
            m_figureFlags |= kFigurePolygonOpen;
        }
        return;
    }
    if ((m_figureFlags & kFigurePolygonOpen) != 0) return;
    const bool solidStroke = m_paintMode == kPaintStroke && (m_penPaintKind == 0 || m_penPaintKind == 2);
    setPatternTransparency(solidStroke ? 0 : m_patternTransparent);
    // Without a fill the outline is drawn as it arrives, so the pen must be selected before the
    // first line.
    selectPaintFor(m_penPaintKind, 1);
}

void GPcl5e::closeSubpolygon()
{
    // PM1 ends one outline and stays in polygon mode; outside a polygon there is nothing to close.
    if ((m_figureFlags & kFigurePolygonOpen) != 0) put("PM1");
}

void GPcl5e::endFigure(uint8_t flags)
{
    // The flags are the ones to go back to. If fill is set now and clear in them, the polygon is
    // closed and painted. Equal fill bits mean that an enclosing figure is still collecting, or
    // that there was no fill.
    if (((m_figureFlags ^ flags) & kFigureFill) == 0) return;
    put("PM2");
    fillAndEdge();
    m_figureFlags = flags;
}

void GPcl5e::fillAndEdge()
{
    // The fill goes before the edge, so the stroke lies on top of it. Both work on the same
    // polygon buffer, which FP leaves in place.
    if ((m_paintMode & kPaintFill) != 0) {
        selectPaintFor(m_brushPaintKind, 2);
        put("FP%fA%A0", m_fillRule);
    }
    if ((m_paintMode & kPaintStroke) != 0) {
        selectPaintFor(m_penPaintKind, 1);
        put("EP");
    }
}

void GPcl5e::selectPaintFor(int32_t kind, int32_t role)
{
    selectPaint(kind, role, 0);
    // Follows the paint selection, so it uses the command of whichever language that left active.
    // Kinds 0 and 2 are sent as opaque.
    setPatternTransparency(kind == 0 || kind == 2 ? 0 : m_patternTransparent);
}

void GPcl5e::selectPaintForImage(int32_t kind, int32_t role)
{
    // The last argument is the one difference from selectPaintFor.
    selectPaint(kind, role, 1);
    setPatternTransparency(kind == 0 || kind == 2 ? 0 : m_patternTransparent);
}

// ---- Graphic state ----

uint16_t GPcl5e::visitPen(GPen* object)
{
    object->setChanged(0);
    m_paintMode |= kPaintStroke;
    if (GPaint* paint = object->paint()) {
        const uint16_t status = paint->sendAsPen(this);
        if (status != 0) return status;
    }
    // The horizontal scale of the page transform applies and the fraction is dropped: a width of 3
    // at a scale of 1.5 is 4.5 and becomes 4.
    setPenWidth(pclSaturated16(std::trunc(object->width() * static_cast<double>(m_transformXScale))));
    // A bare LT brings back the solid line, which is needed just after a dashed pen.
    if (m_userLineType != 0) {
        enterVectorMode(0);
        put("LT");
        m_userLineType = 0;
    }
    return takePendingError();
}

uint16_t GPcl5e::visitDashedPen(GDashedPen* object)
{
    object->setChanged(0);
    m_paintMode |= kPaintStroke;
    if (GPaint* paint = object->paint()) {
        const uint16_t status = paint->sendAsPen(this);
        if (status != 0) return status;
    }
    setPenWidth(pclSaturated16(std::trunc(object->width() * static_cast<double>(m_transformXScale))));
    enterVectorMode(0);
    put("UL1");
    uint16_t total = 0;
    for (uint32_t i = 0; i < object->dashCount(); ++i) {
        // UL reads the lengths as shares of the whole pattern, so plain dots will do; the real
        // length follows with LT.
        put(",%fA%A0", object->dashes()[i]);
        total = static_cast<uint16_t>(total + object->dashes()[i]);
    }
    // The pattern length is given in millimetres, counting 25 to the inch at the mean of both
    // resolutions: 60 dots at 600 per inch give 60 × 25 / 600 = 2.5.
    put("LT1,%fA25*B/%F2,1", total, (static_cast<uint32_t>(m_xResolution) + m_yResolution) / 2);
    m_userLineType = 1;
    return takePendingError();
}

uint16_t GPcl5e::visitNoPen(GNoPen* object)
{
    object->setChanged(0);
    // Just the stroke bit goes; the recorded pen paint, width and line type stay for the next pen.
    m_paintMode &= ~kPaintStroke;
    return takePendingError();
}

uint16_t GPcl5e::visitBrush(GBrush* object)
{
    object->setChanged(0);
    if (GPaint* paint = object->paint()) {
        const uint16_t status = paint->sendAsBrush(this);
        if (status != 0) return status;
    }
    // Set last, so a brush whose paint fails to be sent does not turn filling on.
    m_paintMode |= kPaintFill;
    return takePendingError();
}

uint16_t GPcl5e::visitNoBrush(GNoBrush* object)
{
    object->setChanged(0);
    m_paintMode &= ~kPaintFill;
    return takePendingError();
}

uint16_t GPcl5e::visitCap(GCap* object)
{
    object->setChanged(0);
    // HP-GL/2 line ends by style: 0 is round, 1 square and 2 butt. Any other style leaves the
    // printer's setting as it is.
    static constexpr std::array<int32_t, 3> kCapEnds = {4, 2, 1};
    const int32_t style = object->style();
    if (style >= 0 && style < static_cast<int32_t>(kCapEnds.size())) {
        enterVectorMode(0);
        put("LA1,%fA%A0", kCapEnds[static_cast<size_t>(style)]);
    }
    return takePendingError();
}

uint16_t GPcl5e::visitJoint(GJoint* object)
{
    object->setChanged(0);
    // HP-GL/2 joins by style: 0 is mitred, 1 round, 2 bevelled and 3 no join.
    static constexpr std::array<int32_t, 4> kJoins = {1, 4, 5, 6};
    const int32_t style = object->style();
    if (style >= 0 && style < static_cast<int32_t>(kJoins.size())) {
        enterVectorMode(0);
        put("LA2,%fA%A0", kJoins[static_cast<size_t>(style)]);
    }
    return takePendingError();
}

uint16_t GPcl5e::visitMiterJoint(GMiterJoint* object)
{
    object->setChanged(0);
    enterVectorMode(0);
    // One command sets the mitred join and its limit; the limit loses its fraction, so 10.7 goes
    // out as 10.
    put("LA2,1,3,%fA%A0", static_cast<int16_t>(pclSaturated(object->miterLimit())));
    return takePendingError();
}

uint16_t GPcl5e::visitFillMode(GFillMode* object)
{
    object->setChanged(0);
    // Just recorded here and sent later as the parameter of FP; other modes keep the earlier rule.
    if (object->mode() == 0 || object->mode() == 1) m_fillRule = static_cast<uint8_t>(object->mode());
    return takePendingError();
}

uint16_t GPcl5e::visitClipToPage(GClipToPage* object)
{
    object->setChanged(0);
    m_clipKind = eClip_Page;
    // Nothing is sent yet: the window goes out with the next enterVectorMode call that asks for
    // this bit.
    m_pendingRefresh |= kRefreshInputWindow;
    return takePendingError();
}

uint16_t GPcl5e::visitClipToPath(GClipToPath* object)
{
    object->setChanged(0);
    return takePendingError();
}

// A list without rectangles clips everything away.
uint16_t GPcl5e::visitClipToRectangle(GClipToRectangle* object)
{
    object->setChanged(0);
    const std::vector<GRect>& rectangles = object->rectangles();
    // Two or more rectangles do not fit into one window, so the kind becomes eClip_Other, for
    // which enterVectorMode lifts the window.
    if (rectangles.size() < 2) {
        m_clipKind = eClip_Rectangle;
        m_clipRect = rectangles.empty() ? GRect() : rectangles.front();
    } else {
        m_clipKind = eClip_Other;
    }
    m_pendingRefresh |= kRefreshInputWindow;
    return takePendingError();
}

uint16_t GPcl5e::visitClipToSingleRectangle(GClipToSingleRectangle* object)
{
    object->setChanged(0);
    m_clipKind = eClip_Rectangle;
    m_clipRect = *object->rectangle();
    m_pendingRefresh |= kRefreshInputWindow;
    return takePendingError();
}

// The page transform as the picture frame, print direction and scaling;
// outside a page it stays marked changed for the next page.
uint16_t GPcl5e::visitTransformAttribute(GTransformAttribute* object)
{
    if (!isInPage()) return takePendingError();
    object->setChanged(0);
    const double sx = object->scale().x();
    const double sy = object->scale().y();
    const int32_t ox = object->origin().x();
    const int32_t oy = object->origin().y();
    const int16_t r = object->rotation();
    const GPoint l = m_pageMedia != nullptr ? m_pageMedia->printableOrigin() : GPoint();
    const GPoint s = m_pageMedia != nullptr ? m_pageMedia->printableSize() : GPoint();
    // Kept because visitPen and visitDashedPen scale their widths by it.
    m_transformXScale = static_cast<float>(sx);
    m_transformYScale = static_cast<float>(sy);

    (void)enterPclMode(0, false);
    // The print direction goes back to 0 first, so the frame and its anchor are set on the
    // unturned page.
    put("#1B&a0P");
    put("#1B*c%fA720*C+1-C/%A0x%fB720*D+1-D/%A0Y", s.x(), s.y(), m_xResolution, m_yResolution);
    moveCursor(0, l.y(), true, true);
    // Anchors the frame at the current cursor position, so the forced move must come before it.
    put("#1B*c0T");
    // Must be set before vector mode is entered below, or its set-up would send a frame and
    // scaling of its own.
    m_transformFrame = 1;
    put("#1B&a%fA%A0P", r);

    enterVectorMode(0);
    // There are 1016 plotter units to the inch, and the extra factor of 10000 keeps four decimals
    // in an integer. Scale 1 at 600 per inch gives 16933, which the template divides back to
    // 1.6933.
    m_formatter.setArgument('A', pclSaturated(sx / m_xResolution * 10160000.0));
    m_formatter.setArgument('B', pclSaturated(sy / m_yResolution * 10160000.0));
    const auto set = [&](double e, double f) {
        // A zero scale makes the quotient infinite or NaN, which the saturation turns into a limit
        // or 0.
        m_formatter.setArgument('E', pclSaturated(e));
        m_formatter.setArgument('F', pclSaturated(f));
    };
    // E and F are the user coordinates of the frame's corner, measured from another side of the
    // printable area for each quarter turn. Unturned, a printable left edge of 150, an origin of 0
    // and a scale of 0.5 give E = 300.
    switch (r) {
    case 0:
        set((l.x() - ox) / sx, (l.y() - oy) / sy);
        break;
    case 90:
        set((oy - s.y() - l.y()) / sy, (l.x() - ox) / sx);
        break;
    case 180:
        set((ox - l.x() - s.x()) / sx, (oy - l.y() - s.y()) / sy);
        break;
    case 270:
        set((l.y() - oy) / sy, (ox - l.x() - s.x()) / sx);
        break;
    // The rotation is expected to be a quarter turn; no other angle sets E and F.
    default:
        break;
    }
    put("SC%fE%A0,%fA 10000/%F6,%fF%A0,-%fB 10000/%F6,2");
    setRotation(r);
    put("IR0,100,0,100");
    return takePendingError();
}

// ---- Stored form ----

template <class Sink>
void GPcl5e::saveFields(Sink& sink) const
{
    // The order of the fields is the stored format, so restoreFields has to read them in the same
    // order.
    sink << version() << m_patternId;
    saveOutputFields<uint16_t>(sink, m_xResolution, m_yResolution, m_renderMode, m_colourMode);
}

template <class Source>
void GPcl5e::restoreFields(Source& source)
{
    // A version that cannot be read ends the restore before this method changes anything.
    if (!readVersion(source)) return;
    // The stream, fonts, capabilities and pattern cache are not stored, so they are built anew for
    // the restored object.
    renewStream();
    prepareFonts();
    readCapabilities();
    m_patternCache = std::make_unique<GPcl5ePatternCache>();
    (void)restoreOutputFields<uint16_t>(source, m_patternId, m_xResolution, m_yResolution, m_renderMode, m_colourMode);
}

// Instantiated here because the member templates they need, such as saveFields and restoreFields,
// are defined in this source file.
template class MPersistentClass<GPcl5e, GPdlGenerator, ClassID::GPcl5e>;
template class PdlGeneratorClass<GPcl5e, ClassID::GPcl5e, &GVisitor::visitPcl5e, GPcl5eDownloadedFontList,
    GPcl5eFontIDAllocator>;

/*
 * Carries a printing device through its surfaces, band loop and page media, and through its rebind
 * to another printer. checkCallState reads the job state, the surface state and the page and
 * banding flags; the surface and banding calls ask it before they change anything, and then move
 * those same states on, which decides what the next call may be. Starting a document needs an
 * enabled surface, startBanding comes before nextBand, and a page is ended only after the band
 * loop has been left. The other functions turn mixes into raster operation codes, build media and
 * gather the values for the capability records.
 */
#include "render/GDeviceNT.h"

#include "driverui/GNTDevMode.h"
#include "engine/attributes/SettingReader.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/device/GMedia.h"
#include "engine/foundation/GCapabilities.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/graphics/GRasterOperation.h"
#include "render/GDeviceKeyNT.h"
#include "render/GPdevNT.h"
#include "render/winnt/GFontRegistryNT.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

namespace {

constexpr int16_t kCustomCode = 0x4000;
constexpr int16_t kLastCustomCode = 0x43E7;
// The raster operation kind of extended codes.
constexpr int32_t kExtendedCode = 1;
// Hooks of the device surface: every drawing call but paint in the vector
// mode; in the raster modes paint too, and not the combined stroke and fill.
constexpr FLONG kVectorHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_STROKEPATH | HOOK_FILLPATH |
    HOOK_STROKEANDFILLPATH | HOOK_COPYBITS;
constexpr FLONG kRasterHooks =
    HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_PAINT | HOOK_STROKEPATH | HOOK_FILLPATH | HOOK_COPYBITS;

// The raster operations that depend on pattern and destination alone, by mix
// (1 to 16).
constexpr uint8_t kRop3OfMix[] = {
    0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F, 0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};
// The same code as the table's entry for mix 13, so a mix out of range paints the pattern alone.
constexpr uint8_t kSourceCopy = 0xF0;

// Last errors by engine status.
constexpr struct {
    uint16_t status;
    ULONG error;
} kLastErrors[] = {
    {2, 112},     // disk full
    {3, 8},       // not enough memory
    {4, 1223},    // cancelled
    {5, 1223},    // cancelled
    {7, 87},      // invalid parameter
    {8, 55},      // device does not exist
    {101, 14},    // out of memory
    {102, 1001},  // recursion too deep
    {103, 1450},  // insufficient system resources
    {403, 1906},  // invalid printer state
};
// The error for a failed status that the table does not list.
constexpr ULONG kDeviceNotFunctioning = 31;

// One value shared by the devices of the loaded driver, so the last PDEV to set it wins; atomic
// because calls may arrive on different threads.
std::atomic<uint32_t> gPostScriptFlag {0};

// A 16-bit value of the tree, found depth first.
std::optional<int16_t> valueIn(const MPersistentObject* tree, int32_t key)
{
    return AttributeNumber(SettingEntry(tree, key));
}

}  // namespace

GDeviceNT::GDeviceNT(
    HANDLE printer, const RWWString& deviceName, const RWWString& driverName, const RWWString& portName)
    : m_printer(printer)
{
    setPrinterName(deviceName);
    setDriverName(driverName);
    setPortName(portName);
    // The platform services made the registry with the job context; a host
    // whose services keep none gets one here.
    m_fontRegistry = dynamic_cast<GFontRegistryNT*>(contextHelper());
    // Null here means either that there is no helper or that it is of another class. If the
    // allocation below fails too, the device goes on without a registry, and so the font calls
    // test the pointer.
    if (m_fontRegistry == nullptr) {
        m_fontRegistry = new (std::nothrow) GFontRegistryNT(this);
        setContextHelper(m_fontRegistry);
    }
}

GDeviceNT::~GDeviceNT()
{
    if (m_surface != nullptr) EngDeleteSurface(m_surface);
    dropPalette();
    dropBitmapCache();
    // The fonts go while the job context's font database still stands.
    m_fontRegistry = nullptr;
    setContextHelper(nullptr);
}

void GDeviceNT::deleteFonts()
{
    // The job context owns the registry and this pointer only borrows it, so it is cleared before
    // the fonts go; dropRealizedFont and invalidate then skip it.
    m_fontRegistry = nullptr;
    deleteFontResources();
}

uint16_t GDeviceNT::checkCallState(uint16_t kind) const
{
    const uint32_t s = jobState();
    const uint32_t d = m_surfaceState;
    const bool a = isPageStartPending() != 0;
    const bool b = isInPage() != 0;
    const bool p = isDocumentStartPending() != 0;
    const bool c = m_banding != 0;
    // An error overrides the surface and page flags: the four kinds listed pass whatever those
    // say, and the switch below is not reached.
    if (s == eJob_Error)
        return kind == eCall_DisablePDEV || kind == eCall_DisableSurface || kind == eCall_EndDoc ||
                kind == eCall_SendPage
            ? 0
            : kErrorState;
    bool allowed = false;
    switch (kind) {
    // These kinds, three of them without a name in CallKind, depend on no state but the error
    // state.
    case 1:
    case 2:
    case 4:
    case eCall_EnablePDEV:
    case eCall_RealizeBrush:
        allowed = true;
        break;
    case eCall_CompletePDEV:
        allowed = s == eJob_Idle && d == eSurface_PdevEnabled;
        break;
    case eCall_DisablePDEV:
        allowed = s == eJob_Idle && (d == eSurface_PdevEnabled || d == eSurface_Completed);
        break;
    case eCall_ResetNew:
        allowed = s == eJob_Idle && d == eSurface_Completed;
        break;
    case eCall_ResetOld:
        // During a document the old device can be reset only at a page boundary, outside a band
        // loop.
        allowed = (s == eJob_Idle && d == eSurface_Completed) || (s == eJob_InDocument && a && !c);
        break;
    case eCall_EnableSurface:
        allowed = (s == eJob_Idle || s == eJob_InDocument) && d == eSurface_Completed;
        break;
    case eCall_DisableSurface:
        allowed = (s == eJob_Idle || s == eJob_TakenOver) && d == eSurface_Enabled;
        break;
    case eCall_StartDoc:
        // A start is also taken inside a document, but only while no page is open or waiting to
        // start.
        allowed =
            (s == eJob_Idle && d == eSurface_Enabled) || (s == eJob_InDocument && d == eSurface_Enabled && !a && !b);
        break;
    case eCall_EndDoc:
        // The second case lets a document end while its own start is still pending, when no page
        // start has come.
        allowed = s == eJob_InDocument && ((a && !c) || p);
        break;
    case eCall_StartPage:
        allowed = s == eJob_InDocument && a;
        break;
    case eCall_SendPage:
        // A page cannot be ended inside the band loop, so nextBand and cancelBanding clear
        // m_banding before they call sendPage.
        allowed = s == eJob_InDocument && b && !c;
        break;
    case eCall_StartBanding:
        allowed = s == eJob_InDocument && !c && (a || b);
        break;
    case eCall_NextBand:
        allowed = s == eJob_InDocument && b && c;
        break;
    case eCall_Escape:
        allowed = s == eJob_InDocument || (s == eJob_Idle && (d == eSurface_Completed || d == eSurface_Enabled));
        break;
    case eCall_Drawing:
        allowed = s == eJob_InDocument && b;
        break;
    default:
        break;
    }
    return allowed ? 0 : kOutOfOrder;
}

void GDeviceNT::setLastErrorForCode(uint16_t status)
{
    // Success leaves the thread's last error as it was, so callers may pass any status without
    // testing it first.
    if (status == 0) return;
    for (const auto& each : kLastErrors)
        if (each.status == status) return EngSetLastError(each.error);
    EngSetLastError(kDeviceNotFunctioning);
}

uint32_t GDeviceNT::postScriptFlag() { return gPostScriptFlag.load(); }

void GDeviceNT::setPostScriptFlag(uint32_t flag) { gPostScriptFlag = flag; }

void GDeviceNT::commandFailed(uint16_t status)
{
    setLastErrorForCode(status);
    // From here checkCallState answers 403 to everything but disabling, ending the document and
    // ending the page.
    setJobState(eJob_Error);
}

// --- Surfaces.

HSURF GDeviceNT::enableSurface()
{
    if (checkCallState(eCall_EnableSurface) != 0) return nullptr;
    const bool raster = usesRenderMode(0) != 0;
    // The vector mode and raster colour kind 1 take 24 bits. Other raster kinds take 8, or 1 when
    // the kind is not 0 and the palette has two levels; kind 0 stays at 8 bits even then.
    ULONG format = BMF_24BPP;
    if (raster && colorKind() != 1)
        format = colorKind() != 0 && capabilitySources().twoLevelPalette ? BMF_1BPP : BMF_8BPP;
    const HSURF surface = EngCreateDeviceSurface(static_cast<DHSURF>(m_pdev), pageSize(), format);
    // The surface state has not moved yet, so a failed call can be repeated.
    if (surface == nullptr) return nullptr;
    // Both flags must be clear, since inside a document checkCallState refuses eCall_StartDoc
    // while either is set.
    setPageStartPending(0);
    setInPage(0);
    m_surfaceState = eSurface_Enabled;
    (void)EngAssociateSurface(surface, m_hdev, raster ? kRasterHooks : kVectorHooks);
    if (raster) {
        m_bandSurface.setUp(this, m_hdev, pageSize(), format, m_rasterPath != 0);
        m_bandSurface.setColourTable(m_colourTable.data(), static_cast<ULONG>(m_colourTable.size()));
    } else {
        m_bandSurface.clearBanded();
    }
    m_bandingSurface = m_bandSurface.isBanded() ? 1 : 0;
    // The mark makes the graphics engine drive the page through DrvStartBanding and DrvNextBand
    // rather than draw it in one pass.
    if (m_bandingSurface != 0) (void)EngMarkBandingSurface(surface);
    m_surface = surface;
    return surface;
}

void GDeviceNT::disableSurface()
{
    // The error state admits this call even when no surface was made, hence the test of the
    // handle.
    if (checkCallState(eCall_DisableSurface) != 0 || m_surface == nullptr) return;
    (void)EngDeleteSurface(m_surface);
    m_surface = nullptr;
    if (usesRenderMode(0) != 0) m_bandSurface.freeBitmap();
    // Worked out before the job state is set to idle below, which would wipe out eJob_TakenOver. A
    // surface that was taken over goes back to eSurface_PdevEnabled, from where the PDEV can be
    // completed or disabled but no surface enabled.
    m_surfaceState = jobState() == eJob_TakenOver ? eSurface_PdevEnabled : eSurface_Completed;
    // The error state is left only by disabling the PDEV.
    if (jobState() != eJob_Error) setJobState(eJob_Idle);
}

SIZEL GDeviceNT::pageSize()
{
    const std::optional<int16_t> paper = valueIn(settings(), eAttr_PaperSize);
    // mediaForCode hands over a new object, which is freed here once its size has been read.
    const std::unique_ptr<GMedia> media(paper ? mediaForCode(*paper) : nullptr);
    if (!media) return {0, 0};
    return {media->printableSize().x(), media->printableSize().y()};
}

// --- Banding.

BOOL GDeviceNT::startBanding(POINTL* origin)
{
    if (checkCallState(eCall_StartBanding) != 0 || origin == nullptr) return FALSE;
    if (isAborted() != 0) return cancelBanding(origin);
    // The index goes back to the start first, so that the call below gives the first band's origin
    // and not that of a band after an earlier page's last one.
    m_bandSurface.resetIndex();
    (void)m_bandSurface.nextBand(*origin, scaleFactors());
    // From now on nextBand is allowed, while sendPage and a second startBanding are refused.
    m_banding = 1;
    return TRUE;
}

BOOL GDeviceNT::nextBand(POINTL* origin)
{
    if (checkCallState(eCall_NextBand) != 0 || origin == nullptr) return FALSE;
    if (isAborted() != 0) return cancelBanding(origin);
    // Sends the band just drawn and writes the next origin in the same call. On the last band the
    // flag is cleared before sendPage, which is out of order while banding.
    if (m_bandSurface.nextBand(*origin, scaleFactors()) == GBandSurfaceNT::eStatus_LastBandSent) {
        m_banding = 0;
        (void)sendPage();
    }
    return TRUE;
}

void GDeviceNT::stopBanding()
{
    m_bandSurface.resetIndex();
    m_banding = 0;
}

BOOL GDeviceNT::cancelBanding(POINTL* origin)
{
    // Must come before sendPage, which is refused while m_banding is set.
    stopBanding();
    *origin = {-1, -1};
    (void)sendPage();
    // Set after sendPage, so that an error left by ending the page does not replace 1223.
    setLastErrorForCode(kCancelled);
    return FALSE;
}

// --- Mixes and raster operations.

int GDeviceNT::mixForRop3(uint32_t rop, uint16_t& mix)
{
    // 0x5A5A is cut to 0x5A, found at index 6, and gives mix 7. 0xCC depends on the source, is not
    // in the table and gives 0.
    const auto code = static_cast<uint8_t>(rop);
    for (size_t i = 0; i < std::size(kRop3OfMix); ++i) {
        if (kRop3OfMix[i] != code) continue;
        mix = static_cast<uint16_t>(i + 1);
        return 1;
    }
    return 0;
}

uint8_t GDeviceNT::rop3ForMix(uint16_t mix)
{
    return mix >= 1 && mix <= std::size(kRop3OfMix) ? kRop3OfMix[mix - 1] : kSourceCopy;
}

GRasterOperation* GDeviceNT::newRasterOperation(uint32_t mix)
{
    // For mix 0x0B0D the foreground is mix 13, code 0xF0, and the background mix 11, code 0xAA, so
    // the operation code is 0xAAF0. A zero background byte is out of range and reads 0xF0.
    const uint8_t foreground = rop3ForMix(static_cast<uint16_t>(mix & 0xFF));
    const uint8_t background = rop3ForMix(static_cast<uint16_t>((mix >> 8) & 0xFF));
    return newRasterOperationForCode(static_cast<uint16_t>(background << 8 | foreground));
}

GRasterOperation* GDeviceNT::newRasterOperationForCode(uint16_t code)
{
    return new (std::nothrow) GRasterOperation(code, kExtendedCode, 0);
}

ULONG GDeviceNT::paletteColour(ULONG index) const
{
    if (m_colourTable.empty()) return index;
    return index < m_colourTable.size() ? m_colourTable[index] : 0xFFFFFF;
}

int GDeviceNT::isUnsupportedClip(const CLIPOBJ* clip) const
{
    // Without a clip, or with a plain rectangle, there is nothing to rewrite.
    if (clip == nullptr || clip->iDComplexity != DC_COMPLEX) return 0;
    // The job clips to complex regions itself when the printer's clip
    // capabilities offer it (bit 1) and the job draws vector graphics.
    const MPersistentObject* capabilities = SettingEntry(configuration(), eAttr_Capabilities);
    // A table that is missing or of another class counts as the bit being unset, which makes the
    // clip unsupported.
    const auto bitOf = [&](int32_t key, uint32_t bit) {
        const auto* table = dynamic_cast<const GCapabilities*>(SettingEntry(capabilities, key));
        return table != nullptr && table->isSet(bit);
    };
    const bool vectorGraphics = bitOf(eAttr_VectorCapabilities, 9) && usesRenderMode(0) == 0;
    return vectorGraphics && bitOf(eAttr_ClipCapabilities, 1) ? 0 : 1;
}

// --- The job context and driver parts.

uint32_t GDeviceNT::serverHandle() const { return m_pdev != nullptr ? m_pdev->serverHandle : 0; }

GMedia* GDeviceNT::mediaForCode(int16_t code)
{
    const GAttributeComposite* tree = settings();
    const std::optional<int16_t> angle = valueIn(tree, eAttr_Orientation);
    const std::optional<int16_t> x = valueIn(tree, eAttr_XResolution);
    const std::optional<int16_t> y = valueIn(tree, eAttr_YResolution);
    // A media cannot be placed without its orientation and both resolutions, so one missing
    // setting gives no media at all.
    if (!angle || !x || !y) return nullptr;
    return createMedia(code, static_cast<uint16_t>(*x), static_cast<uint16_t>(*y), *angle);
}

GMedia* GDeviceNT::createMedia(int16_t code, uint16_t xResolution, uint16_t yResolution, int32_t orientation)
{
    // Each page start asks for its media, and finding a pool's media walks
    // the whole settings tree for the pool's switches and the edge-to-edge
    // one. They come from the PDEV's DEVMODE, so the answer holds for as
    // long as the settings tree does: the device keeps a copy of the last
    // one. A user form's media is found again each time (the spooler's forms
    // may change).
    const bool fromPool = code < kFirstUserFormCode;
    const KeptMedia& kept = m_keptMedia;
    // The whole request and the settings generation must agree. The caller gets a copy because it
    // owns, and may change or delete, what it receives.
    if (fromPool && kept.media && kept.settingsGeneration == settingsGeneration() && kept.code == code &&
        kept.xResolution == xResolution && kept.yResolution == yResolution && kept.orientation == orientation)
        return new (std::nothrow) GMedia(*kept.media);
    GMedia* media = GDeviceSettingsNT::mediaForCode(
        code, static_cast<int16_t>(xResolution), static_cast<int16_t>(yResolution), orientation);
    if (media == nullptr) return nullptr;
    // Custom codes are folded into one first, so that the next test keeps the edge-to-edge change
    // away from all of them.
    if (media->mediaCode() > kCustomCode && media->mediaCode() <= kLastCustomCode) media->setMediaCode(kCustomCode);
    if (media->mediaCode() != kCustomCode && valueIn(settings(), eAttr_EdgeToEdge) == int16_t {1})
        applyEdgeToEdge(&media);
    if (fromPool) {
        // Kept only after the changes above, so a later hit needs none of them. If the copy cannot
        // be allocated, the kept media is null and the next request builds its own.
        m_keptMedia = {settingsGeneration(), code, xResolution, yResolution, orientation,
            std::unique_ptr<GMedia>(new (std::nothrow) GMedia(*media))};
    }
    return media;
}

void GDeviceNT::dropRealizedFont(uint32_t fontKey, uint32_t slot)
{
    if (m_fontRegistry) m_fontRegistry->drop(fontKey, slot);
}

void GDeviceNT::invalidate(const GServerKey* key)
{
    // The job context lets go of its job first; what the device itself keeps for the old printer
    // follows.
    GJobContext::invalidate(key);
    if (m_fontRegistry) m_fontRegistry->clear();
    dropBitmapCache();
    forgetVdpForms();
    m_tempDirectory.reset();
    m_keptMedia = {};
    m_pdev = nullptr;
    m_drawingSuppressed = 0;
    m_pageSurface = nullptr;
    // A null key, or one that is no printer key, leaves the printer handle and the names as they
    // were.
    if (const auto* printer = dynamic_cast<const GPrinterKeyNT*>(key)) {
        m_printer = printer->printerHandle();
        setPrinterName(printer->deviceName());
        setDriverName(printer->driverName());
        setPortName(printer->portName());
    }
    refreshApplicationFlags();
}

CapabilitySources GDeviceNT::capabilitySources()
{
    CapabilitySources sources;
    // Without a DEVMODE or a configuration the fields concerned keep the values a new record
    // starts with.
    if (const GNTDevMode* devmode = devModeObject()) {
        sources.xResolution = devmode->xResolution();
        sources.yResolution = devmode->yResolution();
        sources.specVersion = devmode->specVersion();
    }
    const GConfiguration* config = configuration();
    const MPersistentObject* caps = config != nullptr ? config->findByKey(eAttr_Capabilities) : nullptr;
    if (caps != nullptr) {
        sources.textTable = dynamic_cast<const GCapabilities*>(
            caps->findByKey(alternateTextTable() != 0 ? eAttr_AlternateTextCapabilities : eAttr_TextCapabilities));
        sources.verticalTable = dynamic_cast<const GCapabilities*>(caps->findByKey(eAttr_VerticalTextCapabilities));
    }
    sources.applicationFlags = applicationFlags();
    sources.colourDepthMode = colorKind();
    const GAttributeComposite* tree = settings();
    const MPersistentObject* resolution = tree != nullptr ? tree->findByKey(eAttr_Resolution) : nullptr;
    // A missing setting compares unequal to 1, so it reads as false here and in the
    // black-and-white test below.
    sources.twoLevelPalette = valueIn(resolution, eAttr_BitsPerPixel) == int16_t {1};
    const MPersistentObject* options = tree != nullptr ? tree->findByKey(eAttr_PrinterOptions) : nullptr;
    sources.twoColours = monochromeSwitch() != 0 || valueIn(options, eAttr_BlackAndWhiteOnly) == int16_t {1};
    sources.rasterMode = usesRenderMode(0) != 0;
    sources.rasterPath = m_rasterPath != 0;
    return sources;
}

void GDeviceNT::dropPalette()
{
    if (m_palette != nullptr) (void)EngDeletePalette(m_palette);
    // Everything returns to a new device's values, so a second call deletes nothing, and
    // paletteColour, finding the table empty, answers the index itself.
    m_palette = nullptr;
    m_paletteMode = PAL_BGR;
    m_colourTable.clear();
}

// The PDEV of the rendering driver's device: enabling it from the engine's
// DEVMODE (settings, job values and the two capability records), completing,
// disabling and resetting it.
#include "render/GDeviceNT.h"

#include "driverui/GNTDevMode.h"
#include "engine/attributes/SettingReader.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/device/GMedia.h"
#include "engine/foundation/ApplicationFlags.h"
#include "engine/foundation/GConfiguration.h"
#include "render/GPdevNT.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

BOOL GDeviceNT::enablePDEV(GPdevNT* pdev, DEVMODEW* devmode, LPWSTR logicalAddress, ULONG patternCount, HSURF* patterns,
    ULONG gdiInfoSize, ULONG* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo, HDEV, LPWSTR, HANDLE)
{
    if (checkCallState(eCall_EnablePDEV) != 0) return FALSE;
    if (logicalAddress != nullptr) setPortName(RWWString(logicalAddress));
    m_pdev = pdev;
    forgetVdpForms();
    // The set-up reads the spooler's forms once for all its steps, and lets
    // them go however it ends.
    struct HeldForms {
        GDeviceSettingsNT& device;
        explicit HeldForms(GDeviceSettingsNT& settings) : device(settings) { device.holdForms(); }
        ~HeldForms() { device.releaseForms(); }
        HeldForms(const HeldForms&) = delete;
        HeldForms& operator=(const HeldForms&) = delete;
    } held(*this);
    (void)loadDevMode(devmode);
    takeJobSettings(jobSettings());
    setPostScriptFlag(static_cast<uint32_t>(isPostScript()));
    const std::unique_ptr<GAttributeComposite> named(selectedNamedEntry());
    m_rasterPath = named != nullptr || (applicationFlags() & ApplicationFlag::kRasterPath) != 0 ||
            (usesRenderMode(0) != 0 && usesRenderMode(1) == 0)
        ? 1
        : 0;
    if (!fillCapabilityRecords(gdiInfoSize, gdiInfo, devInfoSize, devInfo)) return FALSE;
    if (patterns != nullptr) std::fill(patterns, patterns + patternCount, nullptr);
    m_surfaceState = eSurface_PdevEnabled;
    setJobState(eJob_Idle);
    return TRUE;
}

bool GDeviceNT::fillCapabilityRecords(ULONG gdiInfoSize, ULONG* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo)
{
    const GConfiguration* config = configuration();
    if (config == nullptr || config->findByKey(eAttr_Capabilities) == nullptr) return false;
    CapabilitySources sources = capabilitySources();
    const std::optional<int16_t> paper = AttributeNumber(SettingEntry(settings(), eAttr_PaperSize));
    const std::unique_ptr<GMedia> media(paper ? mediaForCode(*paper) : nullptr);
    sources.media = media.get();

    // Only the bytes the caller's records hold are read and written.
    GDIINFO gdi {};
    const size_t gdiBytes = gdiInfo != nullptr ? std::min<size_t>(gdiInfoSize, sizeof gdi) : 0;
    if (gdiBytes != 0) std::memcpy(&gdi, gdiInfo, gdiBytes);
    FillGdiInfo(sources, gdi);

    DEVINFO dev {};
    const DevicePalette palette = FillDevInfo(sources, dev);
    auto entries = palette.entries;
    const HPALETTE made = EngCreatePalette(
        palette.mode, static_cast<ULONG>(entries.size()), entries.empty() ? nullptr : entries.data(), 0, 0, 0);
    if (made == nullptr && !sources.rasterMode) return false;
    dropPalette();
    m_palette = made;
    m_paletteMode = palette.mode;
    m_colourTable = palette.entries;
    dev.hpalDefault = made;

    if (gdiBytes != 0) std::memcpy(gdiInfo, &gdi, gdiBytes);
    if (devInfo != nullptr) std::memcpy(devInfo, &dev, std::min<size_t>(devInfoSize, sizeof dev));
    return true;
}

void GDeviceNT::completePDEV(HDEV hdev)
{
    if (checkCallState(eCall_CompletePDEV) != 0) return;
    m_surfaceState = eSurface_Completed;
    m_hdev = hdev;
}

uint16_t GDeviceNT::disablePDEV()
{
    if (const uint16_t status = checkCallState(eCall_DisablePDEV)) return status;
    readJobSettings();
    // A surface a reset moved here without enabling it is given back now.
    if (m_surface != nullptr) (void)EngDeleteSurface(std::exchange(m_surface, nullptr));
    // The default palette is the PDEV's: a device kept in the cache holds
    // no engine object past it.
    dropPalette();
    forgetVdpForms();
    setJobState(eJob_NoPdev);
    return 0;
}

void GDeviceNT::forgetVdpForms()
{
    m_vdpForms.clear();
    m_vdpAvailable = 0;
    m_vdpMask = -1;
}

BOOL GDeviceNT::resetPDEV(GDeviceNT& fresh)
{
    if (checkCallState(eCall_ResetOld) != 0 || fresh.checkCallState(eCall_ResetNew) != 0) return FALSE;
    const bool inDocument = jobState() == eJob_InDocument;
    exchangeDevModes(fresh);
    fresh.m_surface = std::exchange(m_surface, nullptr);
    // The default palette the new PDEV told the engine of stays with the
    // device that serves that PDEV from now on.
    std::swap(m_palette, fresh.m_palette);
    std::swap(m_paletteMode, fresh.m_paletteMode);
    std::swap(m_colourTable, fresh.m_colourTable);
    m_hdev = fresh.m_hdev;
    fresh.m_banding = m_banding;
    fresh.m_bandingSurface = m_bandingSurface;
    fresh.m_bandSurface.takeOver(&fresh, m_bandSurface);
    // The records exchange their contents, and the devices their records: the
    // engine's new PDEV names this device from now on.
    if (m_pdev != nullptr && fresh.m_pdev != nullptr) std::swap(*m_pdev, *fresh.m_pdev);
    std::swap(m_pdev, fresh.m_pdev);
    m_surfaceState = eSurface_Completed;
    if (inDocument) {
        fresh.m_surfaceState = eSurface_Enabled;
        fresh.setJobState(eJob_TakenOver);
    } else {
        fresh.m_surfaceState = eSurface_PdevEnabled;
        fresh.setJobState(eJob_Idle);
    }
    applyJobAttributes();
    return TRUE;
}

#pragma once
#include "platform/gdi/Winddi.h"

#include <cstdint>
#include <vector>

class GCapabilities;
class GMedia;

// What the graphics engine's two capability records of a PDEV are made of.
struct CapabilitySources {
    // The DEVMODE's resolution, dots per inch.
    int16_t xResolution = 0;
    int16_t yResolution = 0;
    // The DEVMODE object's dmSpecVersion.
    uint16_t specVersion = 0;
    // The current paper; geometry fields stay as they were without it.
    const GMedia* media = nullptr;
    // The main text table (TextCapabilities, or AlternateTextCapabilities
    // with the alternate text table switch) and VerticalTextCapabilities.
    const GCapabilities* textTable = nullptr;
    const GCapabilities* verticalTable = nullptr;
    uint32_t applicationFlags = 0;
    // 1 for 24-bit colour, 2 for the two-level mode, 0 otherwise.
    int32_t colourDepthMode = 0;
    bool twoLevelPalette = false;
    // Two colours only: the monochrome switch, or the printer's
    // BlackAndWhiteOnly option.
    bool twoColours = false;
    bool rasterMode = false;
    bool rasterPath = false;
};

// The palette a device's DEVINFO names, made by the caller from this.
struct DevicePalette {
    ULONG mode = PAL_BGR;
    std::vector<ULONG> entries;
};

// Fills the page geometry, resolution, colour, text and halftone fields;
// the others keep what the record held.
void FillGdiInfo(const CapabilitySources& sources, GDIINFO& info);
// Fills every field but hpalDefault, and answers the palette to make.
DevicePalette FillDevInfo(const CapabilitySources& sources, DEVINFO& info);
// The 256 greys of the 8-bit palette: entry i is i × 0x010101.
const std::vector<ULONG>& GreyRamp();

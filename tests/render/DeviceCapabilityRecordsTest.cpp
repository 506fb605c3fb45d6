// The colour, halftone and dithering fields of the two capability records a
// PDEV gives the graphics engine, in the vector mode and the raster modes.
#include "engine/foundation/ApplicationFlags.h"
#include "render/DeviceCapabilityRecords.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks how render mode, colour depth and application flags turn into GDIINFO and DEVINFO fields
// and the returned palette. Each table row holds the inputs first and the expected values after
// them. One CapabilitySources built from the row goes to FillGdiInfo and then to FillDevInfo, so
// both records are judged on the same inputs. A second test repeats the GDIINFO half with the
// two-colour switch on.
struct ColourCase {
    const char* name;
    bool raster;
    int32_t depthMode;
    // Takes effect only together with depthMode 2: that pair expects two colours and a 1-bit
    // dither format, while mode 2 without it, or mode 0 with it, expects the 256-entry grey ramp.
    bool twoLevel;
    uint32_t applicationFlags;
    // GDIINFO
    ULONG bitsPixel;
    ULONG numColors;
    ULONG numPalReg;  // ~0u: the field keeps what the record held
    ULONG htOutputFormat;
    ULONG htPatternSize;
    // DEVINFO
    ULONG ditherFormat;
    LONG dither;  // cxDither and cyDither
    // Compared as a whole word, so a flag shows up as one added bit: wide lines take the vector
    // value from 0x211D to 0x211F, and the raster path takes 0x430 to 0x2430.
    FLONG graphicsCaps;
    ULONG paletteMode;
    size_t paletteEntries;
};

TEST(DeviceCapabilityRecordsTest, ColourDepthAndRenderModeDecideTheColoursHalftoneAndPalette)
{
    constexpr ULONG kUntouched = ~0u;
    // Members are filled by position, so adding or moving one in ColourCase means changing every
    // row.
    const ColourCase cases[] = {
        {"vector mode", false, 1, false, 0, 24, 0xFFFFFF, kUntouched, 2, 5, BMF_24BPP, 0, 0x211D, PAL_BGR, 0},
        {"vector mode, wide lines", false, 1, false, ApplicationFlag::kWideLines, 24, 0xFFFFFF, kUntouched, 2, 5,
            BMF_24BPP, 0, 0x211F, PAL_BGR, 0},
        {"24-bit colour raster", true, 1, false, 0, 24, 0xFFFFFF, 0, 6, 15, BMF_24BPP, 16, 0x430, PAL_BGR, 0},
        {"24-bit colour raster path", true, 1, false, ApplicationFlag::kRasterPath, 24, 0xFFFFFF, 0, 6, 15, BMF_24BPP,
            16, 0x2430, PAL_BGR, 0},
        {"monochrome raster without the two-level flag", true, 0, false, 0, 1, 256, 256, 4, 15, BMF_8BPP, 16, 0x430,
            PAL_INDEXED, 256},
        {"monochrome raster, 8-bit pixels", true, 0, false, ApplicationFlag::kEightBitPixels, 8, 256, 256, 4, 15,
            BMF_8BPP, 16, 0x430, PAL_INDEXED, 256},
        {"two-level raster", true, 2, true, 0, 1, 2, 2, 0, 15, BMF_1BPP, 16, 0x430, PAL_INDEXED, 2},
        {"two-level mode without the flag", true, 2, false, 0, 1, 256, 256, 4, 15, BMF_8BPP, 16, 0x430, PAL_INDEXED,
            256},
        {"the flag without a two-level mode", true, 0, true, 0, 1, 256, 256, 4, 15, BMF_8BPP, 16, 0x430, PAL_INDEXED,
            256},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.name);
        CapabilitySources sources;
        sources.xResolution = 600;
        sources.yResolution = 600;
        sources.specVersion = 0x401;
        sources.rasterMode = c.raster;
        // Derived from the row's flag word, so the path and its flag cannot disagree within a
        // case.
        sources.rasterPath = (c.applicationFlags & ApplicationFlag::kRasterPath) != 0;
        sources.colourDepthMode = c.depthMode;
        sources.twoLevelPalette = c.twoLevel;
        sources.applicationFlags = c.applicationFlags;

        GDIINFO gdi {};
        // Has to be set before the call: in a zeroed record, the field that vector mode leaves
        // alone would look the same as the 0 that 24-bit raster mode writes.
        gdi.ulNumPalReg = kUntouched;
        FillGdiInfo(sources, gdi);
        EXPECT_EQ(gdi.cBitsPixel, c.bitsPixel);
        EXPECT_EQ(gdi.cPlanes, 1u);
        EXPECT_EQ(gdi.ulNumColors, c.numColors);
        EXPECT_EQ(gdi.ulNumPalReg, c.numPalReg);
        EXPECT_EQ(gdi.ulHTOutputFormat, c.htOutputFormat);
        EXPECT_EQ(gdi.ulHTPatternSize, c.htPatternSize);
        EXPECT_EQ(gdi.flHTFlags, 2u);
        EXPECT_EQ(gdi.ulDevicePelsDPI, 600u);
        // The colour table goes with the raster modes only.
        EXPECT_EQ(gdi.ciDevice.Red.x, c.raster ? 6810 : 0);
        EXPECT_EQ(gdi.ciDevice.AlignmentWhite.Y, c.raster ? 10000 : 0);

        DEVINFO dev {};
        const DevicePalette palette = FillDevInfo(sources, dev);
        EXPECT_EQ(dev.iDitherFormat, c.ditherFormat);
        EXPECT_EQ(dev.cxDither, c.dither);
        EXPECT_EQ(dev.cyDither, c.dither);
        EXPECT_EQ(dev.flGraphicsCaps, c.graphicsCaps);
        EXPECT_EQ(palette.mode, c.paletteMode);
        // A wrong size ends the whole test here, so the rows after it are not run.
        ASSERT_EQ(palette.entries.size(), c.paletteEntries);
        if (c.paletteEntries == 2) {
            EXPECT_EQ(palette.entries, (std::vector<ULONG> {0x000000, 0xFFFFFF}));
        } else if (c.paletteEntries == 256) {
            EXPECT_EQ(palette.entries, GreyRamp());
        }
    }
}

// Two colours, by the monochrome switch, win over every depth.
TEST(DeviceCapabilityRecordsTest, TheMonochromeSwitchLeavesTwoColours)
{
    for (const bool raster : {false, true}) {
        SCOPED_TRACE(raster);
        CapabilitySources sources;
        sources.xResolution = 300;
        sources.yResolution = 300;
        sources.rasterMode = raster;
        // The table above expects 0xFFFFFF for depth mode 1 in both modes, so the 2 expected in
        // the vector turn shows twoColours overriding the depth.
        sources.colourDepthMode = 1;
        sources.twoColours = true;
        GDIINFO gdi {};
        FillGdiInfo(sources, gdi);
        // In the 24-bit raster mode no palette registers are counted, so the
        // colours are the full range again.
        EXPECT_EQ(gdi.ulNumColors, raster ? 0xFFFFFFu : 2u);
    }
}

}  // namespace

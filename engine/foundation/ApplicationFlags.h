#pragma once
#include <cstdint>

// The bits of a driver's per-application flag word (GDriver::applicationFlags):
// the per-application flags library answers the word for the running
// application, and the DEVMODE's private header carries it to the rendering
// driver. Each bit asks the driver to behave differently for that
// application.
namespace ApplicationFlag {

// The PostScript generator switches coordinate systems by gsave and
// grestore instead of by inverse transforms.
inline constexpr uint32_t kRestoreByGsave = 0x1;
// The rendering driver offers geometric wide lines.
inline constexpr uint32_t kWideLines = 0x4;
// The PCL XL generator gets neither text flag of the job.
inline constexpr uint32_t kNoTextFlagsForPclXl = 0x8;
// Monochrome on printers that are not colour printers.
inline constexpr uint32_t kMonochromeMode = 0x80;
// DEVMODEs of the public part only, without private bytes: either bit asks.
inline constexpr uint32_t kPublicPartOnly = 0x40100;
// A PostScript job's booklet or n-up settings set its layout flag.
inline constexpr uint32_t kPostScriptLayout = 0x20000;
// The rendering driver's surface has 8 bits a pixel instead of 1.
inline constexpr uint32_t kEightBitPixels = 0x80000;
// The render mode when the job settings name none: 3, else 2, else 1.
inline constexpr uint32_t kRenderMode3 = 0x200000;
inline constexpr uint32_t kRenderMode2 = 0x400000;
// Text is flagged only when it is printed as black.
inline constexpr uint32_t kTextNotBlack = 0x800000;
// The rendering driver takes the raster path.
inline constexpr uint32_t kRasterPath = 0x2000000;
// Render mode 3 on printers whose capability flags lack bit 1, resp. bit 2.
inline constexpr uint32_t kForceMode3First = 0x4000000;
inline constexpr uint32_t kForceMode3Second = 0x8000000;
// The rendering driver refuses the POSTSCRIPT_DATA escape.
inline constexpr uint32_t kNoPostScriptData = 0x10000000;
// No resolution list is built from the print-quality values.
inline constexpr uint32_t kNoLookupResolutions = 0x20000000;

}  // namespace ApplicationFlag

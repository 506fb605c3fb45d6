/*
 * Declares both directions of the contract between a printer driver and the graphics engine. A
 * driver answers DrvEnableDriver with a DRVENABLEDATA whose table pairs index numbers with
 * functions, and the host casts each function to the PFN_ type of its index. DrvEnablePDEV then
 * describes the device in GDIINFO and DEVINFO, and DrvEnableSurface supplies the surface that
 * later drawing calls receive as a SURFOBJ. Clips, paths, brushes, strings and fonts arrive as
 * small public records, and the driver asks for the rest through the services named after them.
 * Field order and constant values are part of the contract, so changing either breaks drivers.
 */
#pragma once
// The graphics engine's driver interface: the records a printer graphics
// driver exchanges with the engine, the engine objects it is handed, and the
// engine services it may call. The engine is simulated (see
// platform/gdi/EngineControl.h for its control surface and
// platform/gdi/DriverHost.h for the side that calls a driver).
//
// Layouts follow the interface's field order. Fields that hold an address are
// pointer-sized; records that a driver hands to the engine keep their field
// order but not a 32-bit size. Coordinates in FIX are 28.4 fixed point.
#include "platform/spooler/Winspool.h"
#include "platform/win/WinTypes.h"

#include <cstddef>
#include <cstdint>

using FLONG = uint32_t;
using FIX = int32_t;  // 28.4 fixed point
using PVOID = void*;
using ULONG_PTR = uintptr_t;
using HGLYPH = uint32_t;
using FLOATL = float;
using PWSTR = char16_t*;
using PBYTE = uint8_t*;
using PULONG = uint32_t*;

// Handles of engine objects. The engine issues them; the driver's own
// handles (DHPDEV, DHSURF) are its pointers, handed back unchanged.
using HSURF = void*;
using HPALETTE = void*;
using HDEV = void*;
using DHPDEV = void*;
using DHSURF = void*;
using HSEMAPHORE = void*;
using HDRVOBJ = void*;

// The engine's opaque real number: eight bytes, operated on only through the
// FLOATOBJ_ calls.
struct FLOATOBJ {
    uint32_t ul1;
    uint32_t ul2;
};
// Drivers embed this record by value, for instance six times in FLOATOBJ_XFORM, so a change of
// size would move the fields that follow it.
static_assert(sizeof(FLOATOBJ) == 8);

struct POINTFIX {
    // A pixel is 16 units: an x of 40 means 2.5 pixels, and whole pixel 3 is stored as 48.
    FIX x;
    FIX y;
};
struct RECTFX {
    // The same 1/16 pixel units as POINTFIX; PATHOBJ_vGetBounds reports a path's bounds in this
    // form.
    FIX xLeft;
    FIX yTop;
    FIX xRight;
    FIX yBottom;
};
struct POINTQF {
    // These coordinates are 64 bits wide and do not share the scale of FIX, so values must not be
    // copied between the two types without conversion.
    LONGLONG x;
    LONGLONG y;
};

// Driver enable record and function table.
struct DRVFN {
    // One of the INDEX_ values below. The entry is identified by this number and not by its place
    // in the table, so a driver may list its functions in any order and leave some out.
    ULONG iFunc;
    void (*pfn)();  // cast to the entry's own signature by index
};
struct DRVENABLEDATA {
    ULONG iDriverVersion;
    // The number of entries that pdrvfn points to. The table remains the driver's memory and must
    // stay valid after DrvEnableDriver returns.
    ULONG c;
    DRVFN* pdrvfn;
};
inline constexpr ULONG DDI_DRIVER_VERSION_NT5 = 0x20000;
// The versions of the engine itself that DrvEnableDriver is told: the older
// engine's and the NT 5.0 engine's.
inline constexpr ULONG ENGINE_VERSION_NT4 = 0x20000;
inline constexpr ULONG ENGINE_VERSION_NT5 = 0x30000;

// DDI indices.
inline constexpr ULONG INDEX_DrvEnablePDEV = 0;
// These numbers are fixed by the interface, gaps included (4 is followed by 7), and must not be
// closed up or renumbered.
inline constexpr ULONG INDEX_DrvCompletePDEV = 1;
inline constexpr ULONG INDEX_DrvDisablePDEV = 2;
// The surface comes after the device: DrvEnablePDEV, DrvCompletePDEV, then DrvEnableSurface.
// Teardown runs the other way, with DrvDisableSurface before DrvDisablePDEV.
inline constexpr ULONG INDEX_DrvEnableSurface = 3;
inline constexpr ULONG INDEX_DrvDisableSurface = 4;
// Takes the old and the new device together, so that a driver can carry state across when the
// settings change within a document.
inline constexpr ULONG INDEX_DrvResetPDEV = 7;
inline constexpr ULONG INDEX_DrvRealizeBrush = 12;
inline constexpr ULONG INDEX_DrvDitherColor = 13;
inline constexpr ULONG INDEX_DrvStrokePath = 14;
inline constexpr ULONG INDEX_DrvFillPath = 15;
inline constexpr ULONG INDEX_DrvStrokeAndFillPath = 16;
inline constexpr ULONG INDEX_DrvPaint = 17;
inline constexpr ULONG INDEX_DrvBitBlt = 18;
inline constexpr ULONG INDEX_DrvCopyBits = 19;
inline constexpr ULONG INDEX_DrvStretchBlt = 20;
inline constexpr ULONG INDEX_DrvTextOut = 23;
inline constexpr ULONG INDEX_DrvEscape = 24;
inline constexpr ULONG INDEX_DrvDrawEscape = 25;
inline constexpr ULONG INDEX_DrvSendPage = 32;
inline constexpr ULONG INDEX_DrvStartPage = 33;
inline constexpr ULONG INDEX_DrvEndDoc = 34;
inline constexpr ULONG INDEX_DrvStartDoc = 35;
inline constexpr ULONG INDEX_DrvDestroyFont = 43;
inline constexpr ULONG INDEX_DrvFontManagement = 47;
inline constexpr ULONG INDEX_DrvStartBanding = 57;
// Follows DrvStartBanding and is called again for each further band; both report the next band's
// origin through their POINTL.
inline constexpr ULONG INDEX_DrvNextBand = 58;
// Lies above the indices named here, the highest of which is 58. An iFunc from a driver should be
// checked against its table's bounds before it is used as a subscript.
inline constexpr ULONG INDEX_LAST = 89;

// Escape numbers of DrvEscape and modes of DrvFontManagement.
inline constexpr ULONG QUERYESCSUPPORT = 8;
inline constexpr ULONG SETCOPYCOUNT = 17;
// By the Win32 convention the input begins with a 16-bit byte count, and the raw printer data
// follows it.
inline constexpr ULONG PASSTHROUGH = 19;
inline constexpr ULONG GETTECHNOLOGY = 20;
inline constexpr ULONG EPSPRINTING = 33;
inline constexpr ULONG POSTSCRIPT_DATA = 37;
inline constexpr ULONG POSTSCRIPT_IGNORE = 38;
// This mode and DOWNLOADFACE belong to DrvFontManagement, which takes its number in iMode, while
// DrvEscape takes its own in iEsc.
inline constexpr ULONG GETFACENAME = 513;
inline constexpr ULONG DOWNLOADFACE = 514;
inline constexpr ULONG BEGIN_PATH = 4096;
inline constexpr ULONG CLIP_TO_PATH = 4097;
inline constexpr ULONG END_PATH = 4098;
inline constexpr ULONG EXT_DEVICE_CAPS = 4099;
inline constexpr ULONG OPENCHANNEL = 4110;
inline constexpr ULONG DOWNLOADHEADER = 4111;
inline constexpr ULONG CLOSECHANNEL = 4112;
inline constexpr ULONG POSTSCRIPT_PASSTHROUGH = 4115;

// The public part of a DEVMODE (dmSize bytes); the driver's private part
// follows it (dmDriverExtra bytes).
inline constexpr size_t CCHDEVICENAME = 32;
inline constexpr size_t CCHFORMNAME = 32;
struct DEVMODEW {
    // Holds 31 characters and a terminator, so a longer printer name appears here cut short.
    WCHAR dmDeviceName[CCHDEVICENAME];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    // The driver's private part starts at this many bytes from the record's start. Use this value
    // and not sizeof, because a DEVMODE made for another version can have a different public size.
    WORD dmSize;
    WORD dmDriverExtra;
    // The DM_ bits below tell which of the following fields carry a value; a field whose bit is
    // clear should be ignored.
    DWORD dmFields;
    SHORT dmOrientation;
    SHORT dmPaperSize;
    // Paper length and width are in tenths of a millimetre: A4 is 2970 by 2100.
    SHORT dmPaperLength;
    SHORT dmPaperWidth;
    SHORT dmScale;
    SHORT dmCopies;
    SHORT dmDefaultSource;
    // Positive values are dots per inch; negative ones name a quality level, such as draft or
    // high.
    SHORT dmPrintQuality;
    SHORT dmColor;
    SHORT dmDuplex;
    SHORT dmYResolution;
    SHORT dmTTOption;
    SHORT dmCollate;
    WCHAR dmFormName[CCHFORMNAME];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmNup;
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;
};
// The fields fill the record without padding: 64 bytes of name, 8 of sizes and versions, 4 of
// flags, 26 for thirteen SHORTs, 64 of form name, 2 for dmLogPixels and 52 for thirteen DWORDs
// make 220.
static_assert(sizeof(DEVMODEW) == 220);
inline constexpr DWORD DM_ORIENTATION = 0x00000001;
inline constexpr DWORD DM_PAPERSIZE = 0x00000002;
inline constexpr DWORD DM_PAPERLENGTH = 0x00000004;
inline constexpr DWORD DM_PAPERWIDTH = 0x00000008;
inline constexpr DWORD DM_SCALE = 0x00000010;
inline constexpr DWORD DM_COPIES = 0x00000100;
inline constexpr DWORD DM_DEFAULTSOURCE = 0x00000200;
inline constexpr DWORD DM_PRINTQUALITY = 0x00000400;
inline constexpr DWORD DM_COLOR = 0x00000800;
inline constexpr DWORD DM_DUPLEX = 0x00001000;
inline constexpr DWORD DM_YRESOLUTION = 0x00002000;
inline constexpr DWORD DM_TTOPTION = 0x00004000;
inline constexpr DWORD DM_COLLATE = 0x00008000;
inline constexpr DWORD DM_FORMNAME = 0x00010000;
inline constexpr DWORD DM_BITSPERPEL = 0x00040000;
inline constexpr DWORD DM_PELSWIDTH = 0x00080000;
inline constexpr DWORD DM_PELSHEIGHT = 0x00100000;
inline constexpr DWORD DM_ICMMETHOD = 0x00800000;
inline constexpr DWORD DM_ICMINTENT = 0x01000000;
inline constexpr DWORD DM_MEDIATYPE = 0x02000000;
inline constexpr DWORD DM_DITHERTYPE = 0x04000000;

// Colours as LDECI4 values in units of 1/10000.
using LDECI4 = LONG;
struct CIECHROMA {
    // A chromaticity of 0.3127 is stored as 3127, and a gamma of 2.2 in COLORINFO as 22000.
    LDECI4 x;
    LDECI4 y;
    LDECI4 Y;
};
struct COLORINFO {
    // Seven chromaticities of three values, three gammas and six dye corrections make thirty
    // LDECI4 values, 120 bytes inside GDIINFO.
    CIECHROMA Red, Green, Blue, Cyan, Magenta, Yellow, AlignmentWhite;
    LDECI4 RedGamma, GreenGamma, BlueGamma;
    LDECI4 MagentaInCyanDye, YellowInCyanDye, CyanInMagentaDye, YellowInMagentaDye, CyanInYellowDye, MagentaInYellowDye;
};

struct GDIINFO {
    // DrvEnablePDEV receives this record as pdevcaps, typed as a ULONG array, with its size in
    // cjCaps. A driver must write no more than cjCaps bytes.
    ULONG ulVersion;
    ULONG ulTechnology;
    ULONG ulHorzSize;
    ULONG ulVertSize;
    ULONG ulHorzRes;
    ULONG ulVertRes;
    ULONG cBitsPixel;
    ULONG cPlanes;
    ULONG ulNumColors;
    ULONG flRaster;
    // Dots per inch across and down. Together with ulHorzRes and ulVertRes they give the printable
    // size: 4800 dots at 600 per inch are 8 inches.
    ULONG ulLogPixelsX;
    ULONG ulLogPixelsY;
    ULONG flTextCaps;
    ULONG ulDACRed;
    ULONG ulDACGreen;
    ULONG ulDACBlue;
    ULONG ulAspectX;
    ULONG ulAspectY;
    // The diagonal that belongs to the two values before it: 300 and 300 give about 424.
    ULONG ulAspectXY;
    LONG xStyleStep;
    LONG yStyleStep;
    LONG denStyleStep;
    POINTL ptlPhysOffset;
    SIZEL szlPhysSize;
    ULONG ulNumPalReg;
    COLORINFO ciDevice;
    ULONG ulDevicePelsDPI;
    ULONG ulPrimaryOrder;
    // This field takes an HT_PATSIZE_ value, ulHTOutputFormat an HT_FORMAT_ value and flHTFlags
    // the HT_FLAG_ bits.
    ULONG ulHTPatternSize;
    ULONG ulHTOutputFormat;
    ULONG flHTFlags;
    ULONG ulVRefresh;
    ULONG ulBltAlignment;
    ULONG ulPanningHorzRes;
    ULONG ulPanningVertRes;
};
// A value for ulTechnology that marks the device as a raster printer.
inline constexpr ULONG DT_RASPRINTER = 2;
// Text capabilities of the device (flTextCaps).
inline constexpr ULONG TC_OP_CHARACTER = 0x00000001;
inline constexpr ULONG TC_OP_STROKE = 0x00000002;
inline constexpr ULONG TC_CP_STROKE = 0x00000004;
inline constexpr ULONG TC_CR_90 = 0x00000008;
inline constexpr ULONG TC_CR_ANY = 0x00000010;
inline constexpr ULONG TC_SF_X_YINDEP = 0x00000020;
inline constexpr ULONG TC_SA_DOUBLE = 0x00000040;
inline constexpr ULONG TC_SA_INTEGER = 0x00000080;
inline constexpr ULONG TC_SA_CONTIN = 0x00000100;
inline constexpr ULONG TC_IA_ABLE = 0x00000400;
inline constexpr ULONG TC_UA_ABLE = 0x00000800;
inline constexpr ULONG TC_SO_ABLE = 0x00001000;
inline constexpr ULONG TC_VA_ABLE = 0x00004000;
inline constexpr ULONG HT_FORMAT_1BPP = 0;
// These are codes, not depths: 2 stands for 4 bits per pixel and 4 for 8. They also differ from
// the BMF_ codes for the same depths.
inline constexpr ULONG HT_FORMAT_4BPP = 2;
inline constexpr ULONG HT_FORMAT_8BPP = 4;
inline constexpr ULONG HT_FORMAT_24BPP = 6;
inline constexpr ULONG HT_PATSIZE_6x6_M = 5;
inline constexpr ULONG HT_PATSIZE_16x16_M = 15;
inline constexpr ULONG HT_FLAG_HAS_BLACK_DYE = 0x2;
inline constexpr ULONG PRIMARY_ORDER_ABC = 0;

// Pitch (low bits) and family (high bits) of a LOGFONTW's lfPitchAndFamily.
inline constexpr BYTE FIXED_PITCH = 0x01;
// Pitch and family are combined with OR: fixed pitch and FF_MODERN give 0x31.
inline constexpr BYTE VARIABLE_PITCH = 0x02;
inline constexpr BYTE FF_SWISS = 0x20;
// The family is a number in the high four bits, not a set of flags. 0x30 contains the bit of
// FF_SWISS, so mask with 0xF0 and compare instead of testing a bit.
inline constexpr BYTE FF_MODERN = 0x30;

struct DEVINFO {
    // The GCAPS_ bits tell the engine which kinds of drawing the driver can take; what is not
    // claimed has to be simplified before it reaches the driver.
    FLONG flGraphicsCaps;
    LOGFONTW lfDefaultFont;
    LOGFONTW lfAnsiVarFont;
    LOGFONTW lfAnsiFixFont;
    ULONG cFonts;
    // A BMF_ code for the bitmaps that brushes are dithered into; cxDither and cyDither give the
    // size of that pattern.
    ULONG iDitherFormat;
    USHORT cxDither;
    USHORT cyDither;
    // Usually made with EngCreatePalette in DrvEnablePDEV. The driver keeps ownership and deletes
    // it when the device is disabled.
    HPALETTE hpalDefault;
};
inline constexpr FLONG GCAPS_BEZIERS = 0x00000001;
inline constexpr FLONG GCAPS_GEOMETRICWIDE = 0x00000002;
inline constexpr FLONG GCAPS_ALTERNATEFILL = 0x00000004;
inline constexpr FLONG GCAPS_WINDINGFILL = 0x00000008;
inline constexpr FLONG GCAPS_HALFTONE = 0x00000010;
inline constexpr FLONG GCAPS_COLOR_DITHER = 0x00000020;
inline constexpr FLONG GCAPS_OPAQUERECT = 0x00000100;
inline constexpr FLONG GCAPS_MONO_DITHER = 0x00000400;
inline constexpr FLONG GCAPS_DONTJOURNAL = 0x00002000;

// Bitmap formats and flags.
inline constexpr ULONG BMF_1BPP = 1;
// Format codes and not bit counts: 2 means 4 bits per pixel. Use BitsOfBitmapFormat before working
// out the size of a row.
inline constexpr ULONG BMF_4BPP = 2;
inline constexpr ULONG BMF_8BPP = 3;
inline constexpr ULONG BMF_16BPP = 4;
inline constexpr ULONG BMF_24BPP = 5;
inline constexpr ULONG BMF_32BPP = 6;
inline constexpr ULONG BMF_4RLE = 7;
inline constexpr ULONG BMF_8RLE = 8;
// The bits of a pixel of an uncompressed bitmap format; 0 for the run-length
// formats and any other.
inline constexpr ULONG BitsOfBitmapFormat(ULONG format)
{
    // BMF_24BPP, which is 5, answers 24. BMF_4RLE and BMF_8RLE reach the default because their
    // rows have no fixed length, so a caller must check for 0 before using the answer in a size.
    switch (format) {
    case BMF_1BPP:
        return 1;
    case BMF_4BPP:
        return 4;
    case BMF_8BPP:
        return 8;
    case BMF_16BPP:
        return 16;
    case BMF_24BPP:
        return 24;
    case BMF_32BPP:
        return 32;
    default:
        return 0;
    }
}
inline constexpr ULONG BMF_TOPDOWN = 0x0001;
// These flags share numbers with the formats above (BMF_DONTCACHE and BMF_16BPP are both 4), so
// keep them in the flag argument of EngCreateBitmap and out of iFormat.
inline constexpr ULONG BMF_NOZEROINIT = 0x0002;
inline constexpr ULONG BMF_DONTCACHE = 0x0004;
inline constexpr ULONG BMF_USERMEM = 0x0008;

// Surface types.
inline constexpr USHORT STYPE_BITMAP = 0;
// A device surface has no bits for the driver to address, so drawing on it has to go through the
// hooked entries.
inline constexpr USHORT STYPE_DEVICE = 1;
inline constexpr USHORT STYPE_DEVBITMAP = 3;

struct SURFOBJ {
    // The driver's own value from EngCreateDeviceSurface; hsurf is the engine's handle for the
    // same surface.
    DHSURF dhsurf;
    HSURF hsurf;
    DHPDEV dhpdev;
    HDEV hdev;
    SIZEL sizlBitmap;
    ULONG cjBits;
    // The start of the bits in memory, which is the bottom row of a bottom-up bitmap. With 100
    // rows of 52 bytes, pvScan0 is then pvBits + 5148 and lDelta is -52. In either direction row y
    // starts at pvScan0 + y * lDelta.
    PVOID pvBits;
    PVOID pvScan0;  // the top row
    LONG lDelta;    // bytes from a row to the one below it: negative for a bottom-up bitmap
    ULONG iUniq;    // changes whenever the bits change
    ULONG iBitmapFormat;
    USHORT iType;
    USHORT fjBitmap;
};

// Hooks a driver asks for on a surface.
inline constexpr FLONG HOOK_BITBLT = 0x00000001;
// The bits go into flHooks of EngAssociateSurface. A hook needs the matching Drv function in the
// driver's table; calls that are not hooked fall to the engine.
inline constexpr FLONG HOOK_STRETCHBLT = 0x00000002;
inline constexpr FLONG HOOK_PLGBLT = 0x00000004;
inline constexpr FLONG HOOK_TEXTOUT = 0x00000008;
inline constexpr FLONG HOOK_PAINT = 0x00000010;
inline constexpr FLONG HOOK_STROKEPATH = 0x00000020;
inline constexpr FLONG HOOK_FILLPATH = 0x00000040;
inline constexpr FLONG HOOK_STROKEANDFILLPATH = 0x00000080;
inline constexpr FLONG HOOK_LINETO = 0x00000100;
inline constexpr FLONG HOOK_COPYBITS = 0x00000400;

// Clip objects. The first six 32-bit words are the unique value, the bounds
// and the four complexity bytes.
struct CLIPOBJ {
    ULONG iUniq;
    RECTL rclBounds;
    // Read this byte first. DC_TRIVIAL needs no clipping, DC_RECT is covered by rclBounds alone,
    // and DC_COMPLEX calls for an enumeration through the CLIPOBJ_ services.
    BYTE iDComplexity;
    BYTE iFComplexity;
    BYTE iMode;
    BYTE fjOptions;
};
// Four bytes of iUniq, 16 of bounds and four single bytes. Drivers read the record directly, so
// private engine data can only follow these 24 bytes.
static_assert(sizeof(CLIPOBJ) == 24);
inline constexpr BYTE DC_TRIVIAL = 0;
inline constexpr BYTE DC_RECT = 1;
inline constexpr BYTE DC_COMPLEX = 3;
inline constexpr BYTE FC_RECT = 1;
inline constexpr BYTE FC_RECT4 = 2;
inline constexpr BYTE FC_COMPLEX = 3;
// Despite the prefix this is no text capability: TC_RECTANGLES and TC_PATHOBJ are values of iMode,
// while the TC_ bits above belong to flTextCaps.
inline constexpr BYTE TC_RECTANGLES = 0;
inline constexpr BYTE TC_PATHOBJ = 2;
inline constexpr BYTE OC_BANK_CLIP = 1;
inline constexpr ULONG CT_RECTANGLES = 0;
inline constexpr ULONG CD_RIGHTDOWN = 0;
// The directions are built from two bits, 1 for leftward and 2 for upward, so CD_LEFTUP is 3.
// CD_ANY lies outside them and leaves the order to the engine.
inline constexpr ULONG CD_LEFTDOWN = 1;
inline constexpr ULONG CD_RIGHTUP = 2;
inline constexpr ULONG CD_LEFTUP = 3;
inline constexpr ULONG CD_ANY = 4;

// The enumeration buffer: a count followed by as many rectangles as the
// caller's byte count leaves room for.
struct ENUMRECTS {
    // How many rectangles this batch holds. A buffer of cj bytes has room for (cj - 4) / 16 of
    // them, so 324 bytes take 20.
    ULONG c;
    RECTL arcl[1];
};

// Paths.
struct PATHOBJ {
    // The PO_ bits. PO_BEZIERS announces that the path holds curves, so a driver without curve
    // support knows before it enumerates.
    FLONG fl;
    ULONG cCurves;
};
inline constexpr FLONG PO_BEZIERS = 0x00000001;
inline constexpr FLONG PO_ELLIPSE = 0x00000002;
struct PATHDATA {
    FLONG flags;
    // With PD_BEZIERS set the points come in threes, two controls and an end. A record that also
    // begins a subpath has its start point in front, so two curves then take 7 points.
    ULONG count;
    POINTFIX* pptfx;
};
inline constexpr FLONG PD_BEGINSUBPATH = 0x00000001;
inline constexpr FLONG PD_ENDSUBPATH = 0x00000002;
inline constexpr FLONG PD_RESETSTYLE = 0x00000004;
inline constexpr FLONG PD_CLOSEFIGURE = 0x00000008;
inline constexpr FLONG PD_BEZIERS = 0x00000010;

// One clipped cosmetic line: its ends, style state and visible runs (pixel
// indices along the major axis).
struct RUN {
    LONG iStart;
    LONG iStop;
};
struct CLIPLINE {
    // The fixed part takes 24 bytes and each run 8 more, so a buffer for 100 runs has 824 bytes.
    // The declared array of one marks only where the runs begin.
    POINTFIX ptfxA;
    POINTFIX ptfxB;
    LONG lStyleState;
    ULONG c;
    RUN arun[1];
};

// Fill options.
inline constexpr FLONG FP_ALTERNATEMODE = 1;
// The two modes differ where outlines overlap: for two nested squares drawn in the same direction,
// the alternate mode leaves the inner one empty and the winding mode fills it.
inline constexpr FLONG FP_WINDINGMODE = 2;

// Brushes.
struct BRUSHOBJ {
    // The value is in the target surface's colour format, not necessarily RGB. Test for 0xFFFFFFFF
    // first, because only then does the brush need a realisation.
    ULONG iSolidColor;  // 0xFFFFFFFF for a pattern or hatch brush
    PVOID pvRbrush;     // the driver's realisation, engine-owned
    FLONG flColorType;
};
inline constexpr ULONG HS_HORIZONTAL = 0;
inline constexpr ULONG HS_VERTICAL = 1;
inline constexpr ULONG HS_FDIAGONAL = 2;
inline constexpr ULONG HS_BDIAGONAL = 3;
inline constexpr ULONG HS_CROSS = 4;
inline constexpr ULONG HS_DIAGCROSS = 5;
// The number of hatch styles. An iHatch below 6 in DrvRealizeBrush names one of them; otherwise
// the pattern surface describes the brush.
inline constexpr ULONG HS_DDI_MAX = 6;

// Colour translations and palettes.
struct XLATEOBJ {
    ULONG iUniq;
    // The XO_ bits. With XO_TRIVIAL colours pass unchanged; with XO_TABLE, pulXlate is indexed by
    // the source colour, which must be below cEntries.
    FLONG flXlate;
    USHORT iSrcType;
    USHORT iDstType;
    ULONG cEntries;
    ULONG* pulXlate;
};
inline constexpr FLONG XO_TRIVIAL = 0x00000001;
inline constexpr FLONG XO_TABLE = 0x00000002;
inline constexpr FLONG XO_TO_MONO = 0x00000004;
inline constexpr ULONG PAL_INDEXED = 0x00000001;
inline constexpr ULONG PAL_BITFIELDS = 0x00000002;
inline constexpr ULONG PAL_RGB = 0x00000004;
// PAL_RGB and PAL_BGR differ in which end of the pixel holds red, so confusing them swaps red and
// blue.
inline constexpr ULONG PAL_BGR = 0x00000008;
inline constexpr ULONG XO_SRCPALETTE = 1;
// This and XO_SRCPALETTE are values for iPal of XLATEOBJ_cGetPalette. They equal XO_TABLE and
// XO_TRIVIAL in number but must not be tested in flXlate.
inline constexpr ULONG XO_DESTPALETTE = 2;

// Line attributes.
union FLOAT_LONG {
    // LA_GEOMETRIC in the owning LINEATTRS decides which member holds the value: e for geometric
    // lines, l for cosmetic ones. Reading an l of 1 as e would give a width of about 1.4e-45.
    FLOATL e;
    LONG l;
};
struct LINEATTRS {
    FLONG fl;
    ULONG iJoin;
    ULONG iEndCap;
    FLOAT_LONG elWidth;
    FLOATL eMiterLimit;
    // The number of dash and gap lengths in pstyle; a solid line has none. LA_STARTGAP makes the
    // first length a gap instead of a dash.
    ULONG cstyle;
    FLOAT_LONG* pstyle;
    FLOAT_LONG elStyleState;
};
inline constexpr FLONG LA_GEOMETRIC = 0x00000001;
inline constexpr FLONG LA_ALTERNATE = 0x00000002;
inline constexpr FLONG LA_STARTGAP = 0x00000004;
inline constexpr FLONG LA_STYLED = 0x00000008;
inline constexpr ULONG JOIN_ROUND = 0;
inline constexpr ULONG JOIN_BEVEL = 1;
inline constexpr ULONG JOIN_MITER = 2;
inline constexpr ULONG ENDCAP_ROUND = 0;
inline constexpr ULONG ENDCAP_SQUARE = 1;
inline constexpr ULONG ENDCAP_BUTT = 2;

// Transforms.
struct XFORMOBJ {
    // Holds nothing a driver can use; the matrix is read through XFORMOBJ_iGetXform or applied by
    // XFORMOBJ_bApplyXform.
    ULONG ulReserved;
};
struct FLOATOBJ_XFORM {
    // The same six coefficients as XFORML, in the engine's real number type for drivers that avoid
    // floating point.
    FLOATOBJ eM11, eM12, eM21, eM22, eDx, eDy;
};
struct XFORML {
    // A point maps to x * eM11 + y * eM21 + eDx and x * eM12 + y * eM22 + eDy. With eM11 = 2, eM21
    // = 0 and eDx = 10, an x of 5 becomes 20.
    FLOATL eM11, eM12, eM21, eM22, eDx, eDy;
};
inline constexpr ULONG XF_LTOL = 0;
inline constexpr ULONG XF_INV_LTOL = 1;
// The only one of the four modes that yields FIX output: device pixel 3 comes out as 48.
// XF_INV_FXTOL goes back from FIX to whole numbers.
inline constexpr ULONG XF_LTOFX = 2;
inline constexpr ULONG XF_INV_FXTOL = 3;
inline constexpr ULONG GX_IDENTITY = 0;
// The GX_ answers rise with the work a transform needs, so a driver can take a shorter path for a
// mere offset or scale.
inline constexpr ULONG GX_OFFSET = 1;
inline constexpr ULONG GX_SCALE = 2;
inline constexpr ULONG GX_GENERAL = 3;

// Glyphs and strings.
struct GLYPHBITS {
    // The offset from the glyph's position to the top left pixel of its bitmap; add it to
    // GLYPHPOS.ptl before drawing.
    POINTL ptlOrigin;
    SIZEL sizlBitmap;
    // Rows are padded to whole bytes and no further: a glyph 10 pixels wide and 12 high has 2
    // bytes a row and 24 in all, behind the 16 bytes of origin and size.
    BYTE aj[1];  // rows of (cx + 7) / 8 bytes, top-down
};
union GLYPHDEF {
    // Nothing in the union tells which member is valid. That follows from the kind requested,
    // FO_GLYPHBITS for pgb and FO_PATHOBJ for ppo.
    GLYPHBITS* pgb;
    PATHOBJ* ppo;
};
struct GLYPHPOS {
    HGLYPH hg;
    GLYPHDEF* pgdf;
    POINTL ptl;
};
struct STROBJ {
    ULONG cGlyphs;
    FLONG flAccel;
    // When nonzero, the glyphs advance by this fixed amount, and positions after the first have to
    // be computed from it instead of being read from GLYPHPOS.
    ULONG ulCharInc;
    RECTL rclBkGround;
    GLYPHPOS* pgp;  // null when the positions must be enumerated
    LPWSTR pwszOrg;
};
inline constexpr FLONG SO_FLAG_DEFAULT_PLACEMENT = 0x00000001;
inline constexpr FLONG SO_HORIZONTAL = 0x00000002;
inline constexpr FLONG SO_VERTICAL = 0x00000004;
inline constexpr FLONG SO_REVERSED = 0x00000008;
inline constexpr FLONG SO_ZERO_BEARINGS = 0x00000010;
inline constexpr FLONG SO_CHAR_INC_EQUAL_BM_BASE = 0x00000020;
inline constexpr FLONG SO_MAXEXT_EQUAL_BM_SIDE = 0x00000040;
inline constexpr FLONG SO_DO_NOT_SUBSTITUTE_DEVICE_FONT = 0x00000080;
inline constexpr FLONG SO_GLYPHINDEX_TEXTOUT = 0x00000100;

// Fonts.
struct FONTOBJ {
    ULONG iUniq;
    ULONG iFace;
    ULONG cxMax;
    // Combines the FO_TYPE_ and FO_SIM_ bits: a TrueType font with simulated bold has 0x2004.
    FLONG flFontType;
    ULONG_PTR iTTUniq;
    ULONG_PTR iFile;
    SIZE sizLogResPpi;
    ULONG ulStyleSize;
    PVOID pvConsumer;  // the driver's, never touched by the engine
    PVOID pvProducer;
};
inline constexpr FLONG FO_TYPE_RASTER = 0x00000001;
inline constexpr FLONG FO_TYPE_DEVICE = 0x00000002;
inline constexpr FLONG FO_TYPE_TRUETYPE = 0x00000004;
inline constexpr FLONG FO_SIM_BOLD = 0x00002000;
inline constexpr FLONG FO_SIM_ITALIC = 0x00004000;
// The engine keeps a 32-bit value of its own this many bytes into every font
// object it hands out.
inline constexpr size_t FONTOBJ_ENGINE_VALUE_OFFSET = 512;

inline constexpr ULONG FO_GLYPHBITS = 1;
// FO_GLYPHBITS and FO_PATHOBJ are values of iMode for FONTOBJ_cGetGlyphs; they equal
// FO_TYPE_RASTER and FO_TYPE_DEVICE but do not belong in flFontType.
inline constexpr ULONG FO_PATHOBJ = 2;

struct GLYPHDATA {
    GLYPHDEF gdf;
    HGLYPH hg;
    FIX fxD;
    // The gap before the ink, with fxAB reaching to the ink's far edge. In 1/16 pixels, an fxA of
    // 16 and an fxAB of 144 mean ink 8 pixels wide.
    FIX fxA;
    FIX fxAB;
    FIX fxInkTop;
    FIX fxInkBottom;
    RECTL rclInk;
    POINTQF ptqD;
};

// Font metrics, in font units unless said otherwise. The dp fields are byte
// offsets from the start of the record.
struct PANOSE {
    BYTE bFamilyType, bSerifStyle, bWeight, bProportion, bContrast, bStrokeVariation, bArmStyle, bLetterform, bMidline,
        bXHeight;
};
using FWORD = SHORT;
using PTRDIFF = LONG;
struct IFIMETRICS {
    // Covers the strings and tables behind the fixed fields too, so copy this many bytes and not
    // sizeof; the dp offsets then remain valid in the copy.
    ULONG cjThis;
    ULONG cjIfiExtra;
    // Add this to the record's address as a byte pointer before casting to characters. Adding it
    // to a char16_t pointer would go twice as far.
    PTRDIFF dpwszFamilyName;
    PTRDIFF dpwszStyleName;
    PTRDIFF dpwszFaceName;
    PTRDIFF dpwszUniqueName;
    PTRDIFF dpFontSim;
    LONG lEmbedId;
    LONG lItalicAngle;
    LONG lCharBias;
    PTRDIFF dpCharSets;  // 16 Windows character sets, the unused ones DEFAULT_CHARSET (1)
    BYTE jWinCharSet;
    BYTE jWinPitchAndFamily;
    USHORT usWinWeight;
    ULONG flInfo;
    USHORT fsSelection;
    USHORT fsType;
    // The scale of the other font unit fields: at 2048 units per em, a width of 1024 drawn at 12
    // pixels per em is 6 pixels.
    FWORD fwdUnitsPerEm;
    FWORD fwdLowestPPEm;
    FWORD fwdWinAscender;
    // Counted positive below the baseline, unlike the Mac and Typo descenders, which are normally
    // negative. Mixing them without a sign change spoils the line height.
    FWORD fwdWinDescender;
    FWORD fwdMacAscender;
    FWORD fwdMacDescender;
    FWORD fwdMacLineGap;
    FWORD fwdTypoAscender;
    FWORD fwdTypoDescender;
    FWORD fwdTypoLineGap;
    FWORD fwdAveCharWidth;
    FWORD fwdMaxCharInc;
    FWORD fwdCapHeight;
    FWORD fwdXHeight;
    FWORD fwdSubscriptXSize;
    FWORD fwdSubscriptYSize;
    FWORD fwdSubscriptXOffset;
    FWORD fwdSubscriptYOffset;
    FWORD fwdSuperscriptXSize;
    FWORD fwdSuperscriptYSize;
    FWORD fwdSuperscriptXOffset;
    FWORD fwdSuperscriptYOffset;
    FWORD fwdUnderscoreSize;
    FWORD fwdUnderscorePosition;
    FWORD fwdStrikeoutSize;
    FWORD fwdStrikeoutPosition;
    BYTE chFirstChar;
    BYTE chLastChar;
    BYTE chDefaultChar;
    BYTE chBreakChar;
    // The same four characters as the ch fields above, in Unicode instead of the font's Windows
    // character set.
    WCHAR wcFirstChar;
    WCHAR wcLastChar;
    WCHAR wcDefaultChar;
    WCHAR wcBreakChar;
    POINTL ptlBaseline;
    POINTL ptlAspect;
    POINTL ptlCaret;
    RECTL rclFontBox;
    BYTE achVendId[4];
    ULONG cKerningPairs;
    ULONG ulPanoseCulture;
    PANOSE panose;
};
inline constexpr ULONG FM_INFO_CONSTANT_WIDTH = 0x00001000;
inline constexpr ULONG FM_INFO_TECH_TRUETYPE = 0x00000010;
inline constexpr USHORT FM_SEL_ITALIC = 0x0001;
inline constexpr USHORT FM_SEL_UNDERSCORE = 0x0002;
inline constexpr USHORT FM_SEL_STRIKEOUT = 0x0010;
inline constexpr USHORT FM_SEL_BOLD = 0x0020;

// Palettes.
inline constexpr ULONG PAL_DEFAULT_ENTRIES_MAX = 256;

// Colour adjustment (not interpreted by the engine's stretching).
struct COLORADJUSTMENT {
    // Eight WORDs and four SHORTs, 24 bytes in all; caSize holds that size.
    WORD caSize, caFlags, caIlluminantIndex, caRedGamma, caGreenGamma, caBlueGamma, caReferenceBlack, caReferenceWhite;
    SHORT caContrast, caBrightness, caColorfulness, caRedGreenTint;
};
inline constexpr ULONG BLACKONWHITE = 1;
// The stretching modes go in iMode of DrvStretchBlt and EngStretchBlt, and say how rows and
// columns are merged when an image shrinks.
inline constexpr ULONG WHITEONBLACK = 2;
inline constexpr ULONG COLORONCOLOR = 3;
inline constexpr ULONG HALFTONE = 4;

// Answers and flags of the entries.
inline constexpr ULONG DCR_SOLID = 0;
// Says that the driver has filled the pattern passed as pul; with DCR_SOLID a single colour index
// was stored there instead.
inline constexpr ULONG DCR_DRIVER = 1;
inline constexpr ULONG DCR_HALFTONE = 2;
// How DrvDitherColor is asked: for a colour or a black-and-white target.
inline constexpr ULONG DM_DEFAULT = 1;
// Not a DEVMODE field bit, although it shares the DM_ prefix and the number of DM_PAPERSIZE.
inline constexpr ULONG DM_MONOCHROME = 2;
// Passed in fl of DrvEndDoc when the document is cancelled, so that the driver does not finish the
// job as a normal one.
inline constexpr FLONG ED_ABORTDOC = 1;

// The local time record that EngQueryLocalTime fills.
struct ENG_TIME_FIELDS {
    // Year in full and month from 1 to 12. The weekday comes last here but third in the Win32
    // SYSTEMTIME, so one record cannot be cast to the other.
    USHORT usYear;
    USHORT usMonth;
    USHORT usDay;
    USHORT usHour;
    USHORT usMinute;
    USHORT usSecond;
    USHORT usMilliseconds;
    USHORT usWeekday;  // 0 is Sunday
};

// The DDI entries a driver exports by name, and those it hands over in its
// function table, by their C signatures.
extern "C" {
using PFN_DrvEnableDriver = BOOL (*)(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded);
using PFN_DrvDisableDriver = void (*)();
using PFN_DrvEnablePDEV = DHPDEV (*)(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns,
    ULONG cjCaps, ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev, LPWSTR pwszDeviceName, HANDLE hDriver);
using PFN_DrvResetPDEV = BOOL (*)(DHPDEV dhpdevOld, DHPDEV dhpdevNew);
using PFN_DrvCompletePDEV = void (*)(DHPDEV dhpdev, HDEV hdev);
using PFN_DrvDisablePDEV = void (*)(DHPDEV dhpdev);
using PFN_DrvEnableSurface = HSURF (*)(DHPDEV dhpdev);
using PFN_DrvDisableSurface = void (*)(DHPDEV dhpdev);
using PFN_DrvStartDoc = BOOL (*)(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId);
using PFN_DrvEndDoc = BOOL (*)(SURFOBJ* pso, FLONG fl);
using PFN_DrvStartPage = BOOL (*)(SURFOBJ* pso);
using PFN_DrvSendPage = BOOL (*)(SURFOBJ* pso);
using PFN_DrvStartBanding = BOOL (*)(SURFOBJ* pso, POINTL* pptl);
using PFN_DrvNextBand = BOOL (*)(SURFOBJ* pso, POINTL* pptl);
using PFN_DrvRealizeBrush = BOOL (*)(
    BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask, XLATEOBJ* pxlo, ULONG iHatch);
using PFN_DrvDitherColor = ULONG (*)(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul);
using PFN_DrvStrokePath = BOOL (*)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
    POINTL* pptlBrushOrg, LINEATTRS* plineattrs, ULONG mix);
using PFN_DrvFillPath = BOOL (*)(
    SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, ULONG mix, FLONG flOptions);
using PFN_DrvStrokeAndFillPath = BOOL (*)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
    LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, ULONG mixFill, FLONG flOptions);
using PFN_DrvPaint = BOOL (*)(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, ULONG mix);
using PFN_DrvBitBlt = BOOL (*)(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
    RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ULONG rop4);
using PFN_DrvCopyBits = BOOL (*)(
    SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc);
using PFN_DrvStretchBlt = BOOL (*)(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
    COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode);
using PFN_DrvTextOut = BOOL (*)(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
    RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, ULONG mix);
using PFN_DrvEscape = ULONG (*)(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
using PFN_DrvDrawEscape = ULONG (*)(SURFOBJ* pso, ULONG iEsc, CLIPOBJ* pco, RECTL* prcl, ULONG cjIn, PVOID pvIn);
using PFN_DrvFontManagement = ULONG (*)(
    SURFOBJ* pso, FONTOBJ* pfo, ULONG iMode, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
using PFN_DrvDestroyFont = void (*)(FONTOBJ* pfo);
}

// Engine services a driver calls. Failures answer FALSE, 0 or null and set
// the engine's last error where the call's description says so.
extern "C" {
// Surfaces.
HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits);
HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat);
// Ties the surface to its device and installs the hooks; a driver calls this before it returns the
// surface from DrvEnableSurface.
BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks);
BOOL EngDeleteSurface(HSURF hsurf);
SURFOBJ* EngLockSurface(HSURF hsurf);
// Each successful EngLockSurface needs one matching call. The SURFOBJ must not be used afterwards,
// though the HSURF remains valid.
void EngUnlockSurface(SURFOBJ* pso);
BOOL EngMarkBandingSurface(HSURF hsurf);
BOOL EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor);
// pulColors and cColors serve PAL_INDEXED, while the three masks serve PAL_BITFIELDS, as with
// 0xF800, 0x07E0 and 0x001F for 16-bit colour.
HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen, FLONG flBlue);
BOOL EngDeletePalette(HPALETTE hpal);

// Clip objects.
CLIPOBJ* EngCreateClip();
void EngDeleteClip(CLIPOBJ* pco);
ULONG CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit);
// The return value tells whether more rectangles remain, so the last batch can come with FALSE.
// Process the buffer before testing the answer.
BOOL CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul);
// The path returned belongs to the caller, who releases it with EngDeletePath.
PATHOBJ* CLIPOBJ_ppoGetPath(CLIPOBJ* pco);

// Paths.
PATHOBJ* EngCreatePath();
void EngDeletePath(PATHOBJ* ppo);
void PATHOBJ_vEnumStart(PATHOBJ* ppo);
// As with clip rectangles, the final record can arrive together with FALSE and must still be
// drawn. The points belong to the path and are not freed by the driver.
BOOL PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd);
void PATHOBJ_vGetBounds(PATHOBJ* ppo, RECTFX* prectfx);
BOOL PATHOBJ_bMoveTo(PATHOBJ* ppo, POINTFIX ptfx);
BOOL PATHOBJ_bPolyLineTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx);
// Takes points in threes and starts from the current position, so two curves need a cptfx of 6.
BOOL PATHOBJ_bPolyBezierTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx);
BOOL PATHOBJ_bCloseFigure(PATHOBJ* ppo);
void PATHOBJ_vEnumStartClipLines(PATHOBJ* ppo, CLIPOBJ* pco, SURFOBJ* pso, LINEATTRS* pla);
BOOL PATHOBJ_bEnumClipLines(PATHOBJ* ppo, ULONG cb, CLIPLINE* pcl);

// Brushes.
PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj);
// The first request for an unrealised brush leads the engine to call DrvRealizeBrush, which gets
// its memory from BRUSHOBJ_pvAllocRbrush. A driver must be ready for that nested call.
PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo);
ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo);

// Colour translations.
ULONG XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor);
ULONG* XLATEOBJ_piVector(XLATEOBJ* pxlo);
ULONG XLATEOBJ_cGetPalette(XLATEOBJ* pxlo, ULONG iPal, ULONG cPal, ULONG* pPal);

// Transforms and real numbers.
ULONG XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORML* pxform);
ULONG XFORMOBJ_iGetFloatObjXform(XFORMOBJ* pxo, FLOATOBJ_XFORM* pfxo);
BOOL XFORMOBJ_bApplyXform(XFORMOBJ* pxo, ULONG iMode, ULONG cPoints, PVOID pvIn, PVOID pvOut);
void FLOATOBJ_SetFloat(FLOATOBJ* pf, FLOATL f);
void FLOATOBJ_SetLong(FLOATOBJ* pf, LONG l);
FLOATL FLOATOBJ_GetFloat(FLOATOBJ* pf);
LONG FLOATOBJ_GetLong(FLOATOBJ* pf);
// The arithmetic calls leave their result in pf and only read pf1, so a value needed later has to
// be copied first.
void FLOATOBJ_Add(FLOATOBJ* pf, FLOATOBJ* pf1);
void FLOATOBJ_AddFloat(FLOATOBJ* pf, FLOATL f);
void FLOATOBJ_AddLong(FLOATOBJ* pf, LONG l);
void FLOATOBJ_Sub(FLOATOBJ* pf, FLOATOBJ* pf1);
void FLOATOBJ_Mul(FLOATOBJ* pf, FLOATOBJ* pf1);
void FLOATOBJ_MulFloat(FLOATOBJ* pf, FLOATL f);
void FLOATOBJ_MulLong(FLOATOBJ* pf, LONG l);
// The order of the operands matters: pf is divided by pf1, just as FLOATOBJ_Sub takes pf1 away
// from pf.
void FLOATOBJ_Div(FLOATOBJ* pf, FLOATOBJ* pf1);
void FLOATOBJ_DivLong(FLOATOBJ* pf, LONG l);
void FLOATOBJ_Neg(FLOATOBJ* pf);
BOOL FLOATOBJ_Equal(FLOATOBJ* pf, FLOATOBJ* pf1);
BOOL FLOATOBJ_LessThan(FLOATOBJ* pf, FLOATOBJ* pf1);

// Strings.
void STROBJ_vEnumStart(STROBJ* pstro);
// Needed when pgp in the STROBJ is null. Call STROBJ_vEnumStart first, then handle each batch
// before acting on the answer.
BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* pc, GLYPHPOS** ppgpos);
DWORD STROBJ_dwGetCodePage(STROBJ* pstro);

// Fonts.
ULONG FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph);
// The metrics remain the engine's memory; a driver copies what it has to keep.
IFIMETRICS* FONTOBJ_pifi(FONTOBJ* pfo);
XFORMOBJ* FONTOBJ_pxoGetXform(FONTOBJ* pfo);
PVOID FONTOBJ_pvTrueTypeFontFile(FONTOBJ* pfo, ULONG* pcjFile);

// Drawing on engine-managed bitmaps.
BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
    POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ULONG rop4);
// The plain copy case of EngBitBlt: without mask, brush or raster operation it needs just a
// source, a translation and a clip.
BOOL EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc);
BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
    COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode);
BOOL EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
    BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, ULONG mix);
BOOL EngFillPath(
    SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, ULONG mix, FLONG flOptions);
BOOL EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
    LINEATTRS* plineattrs, ULONG mix);
BOOL EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
    LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, ULONG mixFill, FLONG flOptions);
BOOL EngPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, ULONG mix);

// Memory. Every block carries the caller's four-character tag.
inline constexpr ULONG FL_ZERO_MEMORY = 0x00000001;
PVOID EngAllocMem(ULONG fl, ULONG cj, ULONG tag);
// Takes back blocks of EngAllocMem alone and ignores null. Memory from malloc or new must not come
// here, because a header is expected in front of it.
void EngFreeMem(PVOID pv);
PVOID EngAllocUserMem(SIZE_T cj, ULONG tag);
void EngFreeUserMem(PVOID pv);

// Semaphores: recursive locks of the calling thread.
HSEMAPHORE EngCreateSemaphore();
void EngAcquireSemaphore(HSEMAPHORE hsem);
// Has to be called by the thread that acquired the semaphore, once for each acquisition.
void EngReleaseSemaphore(HSEMAPHORE hsem);
void EngDeleteSemaphore(HSEMAPHORE hsem);

// Printer, printer data, forms and spooler output, on the printer handle the
// engine gave DrvEnablePDEV.
DWORD EngGetPrinterData(
    HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded);
DWORD EngSetPrinterData(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cjData);
BOOL EngGetPrinter(HANDLE hPrinter, DWORD dwLevel, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
BOOL EngEnumForms(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);
BOOL EngGetForm(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded);
// pcWritten can be less than cbBuf, so compare the two before treating the data as sent.
BOOL EngWritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
LPWSTR EngGetPrinterDataFileName(HDEV hdev);
LPWSTR EngGetDriverName(HDEV hdev);
BOOL EngCheckAbort(SURFOBJ* pso);

// Time, errors, debugging.
void EngQueryLocalTime(ENG_TIME_FIELDS* ptf);
ULONG EngGetLastError();
void EngSetLastError(ULONG iError);
void EngDebugPrint(const char* pszPrefix, const char* pszFormat, ...);
INT EngMulDiv(INT a, INT b, INT c);

// Modules: files mapped as memory, and code libraries.
HANDLE EngLoadModule(LPWSTR pwsz);
HANDLE EngLoadModuleForWrite(LPWSTR pwsz, ULONG cjSizeOfModule);
PVOID EngMapModule(HANDLE h, PULONG pSize);
// Closes handles of EngLoadModule and EngLoadModuleForWrite and ends the mapping behind them.
// Handles of EngLoadImage go to EngUnloadImage.
void EngFreeModule(HANDLE h);
HANDLE EngLoadImage(LPWSTR pwszDriver);
PVOID EngFindImageProcAddress(HANDLE hModule, LPSTR lpProcName);
void EngUnloadImage(HANDLE hModule);
BOOL EngGetFilePath(HANDLE h, LPWSTR* ppwszFilePath);

// Code pages.
INT EngMultiByteToWideChar(
    UINT CodePage, LPWSTR WideCharString, INT BytesInWideCharString, LPSTR MultiByteString, INT BytesInMultiByteString);
INT EngWideCharToMultiByte(
    UINT CodePage, LPWSTR WideCharString, INT BytesInWideCharString, LPSTR MultiByteString, INT BytesInMultiByteString);
// The two N calls convert in the system's ANSI code page.
void EngMultiByteToUnicodeN(LPWSTR UnicodeString, ULONG MaxBytesInUnicodeString, ULONG* BytesInUnicodeString,
    char* MultiByteString, ULONG BytesInMultiByteString);
// Sizes on both sides are in bytes. The outcome is reported through the count, which is 0 on
// failure, as there is no return value.
void EngUnicodeToMultiByteN(char* MultiByteString, ULONG MaxBytesInMultiByteString, ULONG* BytesInMultiByteString,
    LPWSTR UnicodeString, ULONG BytesInUnicodeString);
}

// A tiny printer graphics driver that proves the simulated engine: it records
// every entry it receives, draws every call into an engine bitmap (the page,
// or one band of it when the printer data value "BandRows" asks for bands)
// through the engine's own drawing, and spools each page as a binary PPM
// image ("P6\n<width> <height>\n255\n" and the RGB rows).
#include "platform/gdi/Winddi.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Guards g_log, g_throwIn and g_refused. It is not recursive, so log, maybeThrow and refused each
// take and release it on their own, and a caller that already holds it must not call them.
std::mutex g_logMutex;
std::vector<std::string> g_log;
bool g_keepGlyphs = false;
// What DrvDitherColor answers; without an answer the driver claims no dithering.
std::optional<ULONG> g_ditherAnswer;
// Name of the entry that is to throw. Empty means no fault, since no entry passes an empty name to
// maybeThrow.
std::string g_throwIn;
// Entries that answer FALSE after noting the call, as a driver refuses what
// it cannot draw, one name a line.
std::string g_refused;

void log(const std::string& line)
{
    std::lock_guard lock(g_logMutex);
    g_log.push_back(line);
}

// Throws when the test has chosen this entry. The lock is released as the exception leaves.
// Callers run this before log, so an entry that throws leaves no line of its own in the log.
void maybeThrow(const char* entry)
{
    std::lock_guard lock(g_logMutex);
    if (g_throwIn == entry) throw std::runtime_error(std::string("thrown in ") + entry);
}

// Tells whether the test has listed this entry. Both the list and the name are framed in line
// feeds, so only a whole line matches: "DrvStrokePath\nDrvBitBlt" is searched as
// "\nDrvStrokePath\nDrvBitBlt\n" for "\nDrvBitBlt\n". An empty list becomes two line feeds and
// matches no entry.
bool refused(const char* entry)
{
    std::lock_guard lock(g_logMutex);
    return ("\n" + g_refused + "\n").find("\n" + std::string(entry) + "\n") != std::string::npos;
}

// A faulty driver's habit: deleting the objects the engine handed it.
void deleteEngineObjects(PATHOBJ* ppo, CLIPOBJ* pco)
{
    std::lock_guard lock(g_logMutex);
    // Any chosen throwing entry switches this on, not only the one that is running.
    if (g_throwIn.empty()) return;
    EngDeletePath(ppo);
    EngDeleteClip(pco);
}

// The driver's state for one device. It lives in engine memory but holds a vector, so it is built
// with placement new in APIENTRY_EnablePDEV and needs its destructor run by hand in
// APIENTRY_DisablePDEV.
struct TestPdev {
    HDEV hdev = nullptr;
    HANDLE printer = nullptr;
    SIZEL page {64, 48};
    ULONG format = BMF_24BPP;
    // Rows in one band; 0 means the bitmap holds the whole page. APIENTRY_EnableSurface settles
    // the final value.
    LONG bandRows = 0;
    HPALETTE palette = nullptr;
    HSURF surface = nullptr;
    HSURF bitmap = nullptr;
    SURFOBJ* band = nullptr;  // the bitmap drawn into: one band, or the whole page
    // Page row on which the band's first row lies. It stays 0 when the page is not banded.
    LONG bandTop = 0;
    // The whole page as 3 bytes a pixel, red first, gathered band by band by keepBand and written
    // out by spoolPage.
    std::vector<uint8_t> pageRgb;
    int pages = 0;
    GLYPHPOS* keptGlyphs = nullptr;  // kept past its call when the test asks for the fault
};

// The engine passes the driver's own pointer back in each surface of the device. Drawing entries
// use the result without a test, so they rely on being given such a surface.
TestPdev* pdevOf(SURFOBJ* pso) { return pso ? static_cast<TestPdev*>(pso->dhpdev) : nullptr; }

// Reads one pixel of the bitmap as 0xRRGGBB, whatever its format. The coordinates count from the
// band's corner, not the page's.
ULONG bandColour(const SURFOBJ* band, LONG x, LONG y)
{
    // The row offset is computed signed, so a negative lDelta would step upwards through memory
    // correctly.
    const uint8_t* row = static_cast<const uint8_t*>(band->pvScan0) + ptrdiff_t(y) * band->lDelta;
    switch (band->iBitmapFormat) {
    case BMF_1BPP:
        // The leftmost pixel is the highest bit. For x = 10 the byte is row[1] and the shift is 7
        // - 2 = 5. A set bit is white, as in the two-colour palette.
        return row[x >> 3] >> (7 - (x & 7)) & 1 ? 0xFFFFFF : 0;
    case BMF_8BPP:
        // The palette is a grey ramp, so the index is the level itself: 0x80 gives 0x808080.
        return row[x] * 0x010101u;
    default:
        // Bytes are stored blue, green, red, so the third byte of the pixel becomes the high one.
        return ULONG(row[3 * x + 2]) << 16 | ULONG(row[3 * x + 1]) << 8 | row[3 * x];
    }
}

// Fills the bitmap with white, given as a value of its own format: index 1 of the two-colour
// palette, index 255 of the grey ramp, or the full colour.
void eraseBand(TestPdev& pdev)
{
    RECTL all {0, 0, pdev.band->sizlBitmap.cx, pdev.band->sizlBitmap.cy};
    EngEraseSurface(pdev.band, &all, pdev.format == BMF_1BPP ? 1 : pdev.format == BMF_8BPP ? 255 : 0xFFFFFF);
}

// Copies the drawn band into the page's rows.
void keepBand(TestPdev& pdev)
{
    // The last band may reach past the page. With 48 page rows and bands of 20, the band at row 40
    // gives only 8 rows; without the second condition the copy would run off the end of pageRgb.
    for (LONG y = 0; y < pdev.band->sizlBitmap.cy && pdev.bandTop + y < pdev.page.cy; ++y)
        for (LONG x = 0; x < pdev.page.cx; ++x) {
            ULONG c = bandColour(pdev.band, x, y);
            // Band rows are moved down by bandTop. On a page 64 wide, pixel (2, 1) of the band at
            // row 20 goes to (21 * 64 + 2) * 3 = 4038.
            uint8_t* out = &pdev.pageRgb[(size_t(pdev.bandTop + y) * size_t(pdev.page.cx) + size_t(x)) * 3];
            out[0] = uint8_t(c >> 16);
            out[1] = uint8_t(c >> 8);
            out[2] = uint8_t(c);
        }
}

// Writes the header and then the pixels. For the default page that is the 13 bytes of "P6\n64
// 48\n255\n" followed by 64 * 48 * 3 = 9216 bytes. A short write counts as a failure, even when
// the call itself succeeds.
BOOL spoolPage(TestPdev& pdev)
{
    char header[64];
    int length = std::snprintf(header, sizeof header, "P6\n%d %d\n255\n", pdev.page.cx, pdev.page.cy);
    DWORD written = 0;
    if (!EngWritePrinter(pdev.printer, header, DWORD(length), &written) || written != DWORD(length)) return FALSE;
    if (!EngWritePrinter(pdev.printer, pdev.pageRgb.data(), DWORD(pdev.pageRgb.size()), &written) ||
        written != pdev.pageRgb.size())
        return FALSE;
    return TRUE;
}

// Reads a glyph handle through the pointer saved by APIENTRY_TextOut, after that call has ended,
// and logs what is found there. Clearing the pointer makes each kept text report once, at the next
// band or page end.
void checkKeptGlyphs(TestPdev& pdev)
{
    if (!pdev.keptGlyphs) return;
    char line[64];
    std::snprintf(line, sizeof line, "kept glyph 0x%08X", pdev.keptGlyphs[0].hg);
    log(line);
    pdev.keptGlyphs = nullptr;
}

DHPDEV APIENTRY_EnablePDEV(DEVMODEW* pdm, LPWSTR, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps, ULONG* pdevcaps,
    ULONG cjDevInfo, DEVINFO* pdi, HDEV, LPWSTR, HANDLE hDriver)
{
    maybeThrow("DrvEnablePDEV");
    log("DrvEnablePDEV");
    // Both structures are written whole further down, so smaller buffers are turned away before
    // anything is allocated.
    if (cjCaps < sizeof(GDIINFO) || cjDevInfo < sizeof(DEVINFO)) return nullptr;
    auto* memory = EngAllocMem(FL_ZERO_MEMORY, sizeof(TestPdev), 0x4B546476);
    if (!memory) return nullptr;
    auto* pdev = new (memory) TestPdev;
    pdev->printer = hDriver;
    // The fields are read only from a structure of full size. A zero width or height keeps the
    // default 64 by 48, and a depth other than 1 or 8 keeps 24 bits.
    if (pdm && pdm->dmSize >= sizeof(DEVMODEW)) {
        if (pdm->dmPelsWidth) pdev->page.cx = LONG(pdm->dmPelsWidth);
        if (pdm->dmPelsHeight) pdev->page.cy = LONG(pdm->dmPelsHeight);
        if (pdm->dmBitsPerPel == 1) pdev->format = BMF_1BPP;
        if (pdm->dmBitsPerPel == 8) pdev->format = BMF_8BPP;
    }
    DWORD type = 0, needed = 0, rows = 0;
    std::u16string name = u"BandRows";
    // Banding is asked for only if the value is read without error and has the expected type;
    // otherwise bandRows stays 0.
    if (EngGetPrinterData(hDriver, name.data(), &type, reinterpret_cast<LPBYTE>(&rows), sizeof rows, &needed) == 0 &&
        type == 4)
        pdev->bandRows = LONG(rows);
    auto* gdi = reinterpret_cast<GDIINFO*>(pdevcaps);
    *gdi = {};
    gdi->ulVersion = 0x500;
    gdi->ulTechnology = DT_RASPRINTER;
    gdi->ulHorzRes = ULONG(pdev->page.cx);
    gdi->ulVertRes = ULONG(pdev->page.cy);
    gdi->cBitsPixel = pdev->format == BMF_24BPP ? 24 : pdev->format == BMF_8BPP ? 8 : 1;
    gdi->cPlanes = 1;
    gdi->ulLogPixelsX = gdi->ulLogPixelsY = 96;
    *pdi = {};
    pdi->flGraphicsCaps = GCAPS_BEZIERS | GCAPS_ALTERNATEFILL | GCAPS_WINDINGFILL;
    // The claim is fixed when the device is enabled, so a test must set its dither answer before
    // that. The answer itself is read again at each APIENTRY_DitherColor call.
    if (g_ditherAnswer) pdi->flGraphicsCaps |= GCAPS_COLOR_DITHER | GCAPS_MONO_DITHER;
    pdi->iDitherFormat = pdev->format;
    if (pdev->format == BMF_24BPP) {
        pdev->palette = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    } else {
        // Index 0 is black and the last index is white in both palettes. eraseBand and bandColour
        // count on this order.
        std::vector<ULONG> colours;
        if (pdev->format == BMF_1BPP)
            colours = {0x000000, 0xFFFFFF};
        else
            for (ULONG i = 0; i < 256; ++i)
                colours.push_back(i * 0x010101);
        pdev->palette = EngCreatePalette(PAL_INDEXED, ULONG(colours.size()), colours.data(), 0, 0, 0);
    }
    pdi->hpalDefault = pdev->palette;
    for (ULONG i = 0; phsurfPatterns && i < cPat; ++i)
        phsurfPatterns[i] = nullptr;
    return pdev;
}

// The engine's handle first arrives here, and APIENTRY_EnableSurface needs it to associate its
// surfaces, so this call has to come between the two enabling calls.
void APIENTRY_CompletePDEV(DHPDEV dhpdev, HDEV hdev)
{
    log("DrvCompletePDEV");
    static_cast<TestPdev*>(dhpdev)->hdev = hdev;
}

void APIENTRY_DisablePDEV(DHPDEV dhpdev)
{
    log("DrvDisablePDEV");
    auto* pdev = static_cast<TestPdev*>(dhpdev);
    if (pdev->palette) EngDeletePalette(pdev->palette);
    // The destructor frees the page's vector; EngFreeMem would release only the block that holds
    // the structure.
    pdev->~TestPdev();
    EngFreeMem(pdev);
}

// Makes two surfaces: a device surface, which the engine is given and whose hooked calls come to
// this driver, and a bitmap, which holds the pixels those calls produce.
HSURF APIENTRY_EnableSurface(DHPDEV dhpdev)
{
    log("DrvEnableSurface");
    auto* pdev = static_cast<TestPdev*>(dhpdev);
    pdev->surface = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), pdev->page, pdev->format);
    if (!pdev->surface) return nullptr;
    EngAssociateSurface(pdev->surface, pdev->hdev,
        HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_PAINT | HOOK_STROKEPATH | HOOK_FILLPATH |
            HOOK_STROKEANDFILLPATH | HOOK_COPYBITS);
    SIZEL bandSize = pdev->page;
    // A band height that is zero, negative or at least the page's height means no banding, and the
    // bitmap then covers the whole page.
    if (pdev->bandRows > 0 && pdev->bandRows < pdev->page.cy) {
        EngMarkBandingSurface(pdev->surface);
        bandSize.cy = pdev->bandRows;
    } else {
        pdev->bandRows = 0;
    }
    pdev->bitmap = EngCreateBitmap(bandSize, 0, pdev->format, BMF_TOPDOWN, nullptr);
    if (!pdev->bitmap) {
        EngDeleteSurface(pdev->surface);
        return nullptr;
    }
    // No hooks are set on the bitmap, so the engine draws on it by itself instead of calling back
    // into these entries.
    EngAssociateSurface(pdev->bitmap, pdev->hdev, 0);
    // The lock is held until APIENTRY_DisableSurface, which lets every drawing entry use
    // pdev->band directly.
    pdev->band = EngLockSurface(pdev->bitmap);
    return pdev->surface;
}

void APIENTRY_DisableSurface(DHPDEV dhpdev)
{
    log("DrvDisableSurface");
    auto* pdev = static_cast<TestPdev*>(dhpdev);
    // The bitmap is unlocked before it is deleted. The fields are cleared afterwards, so a second
    // call releases nothing.
    if (pdev->band) EngUnlockSurface(pdev->band);
    if (pdev->bitmap) EngDeleteSurface(pdev->bitmap);
    if (pdev->surface) EngDeleteSurface(pdev->surface);
    pdev->band = nullptr;
    pdev->bitmap = pdev->surface = nullptr;
}

// Carries the page count over to the new device, so counting goes on across a change of settings
// within a document.
BOOL APIENTRY_ResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew)
{
    log("DrvResetPDEV");
    static_cast<TestPdev*>(dhpdevNew)->pages = static_cast<TestPdev*>(dhpdevOld)->pages;
    return TRUE;
}

BOOL APIENTRY_StartDoc(SURFOBJ*, LPWSTR, DWORD)
{
    log("DrvStartDoc");
    return TRUE;
}

BOOL APIENTRY_EndDoc(SURFOBJ*, FLONG fl)
{
    log(fl & ED_ABORTDOC ? "DrvEndDoc abort" : "DrvEndDoc");
    return TRUE;
}

BOOL APIENTRY_StartPage(SURFOBJ* pso)
{
    log("DrvStartPage");
    TestPdev* pdev = pdevOf(pso);
    ++pdev->pages;
    // Starts the page white. It is done here and not in APIENTRY_StartBanding, which prepares only
    // the bitmap.
    pdev->pageRgb.assign(size_t(pdev->page.cx) * size_t(pdev->page.cy) * 3, 0xFF);
    pdev->bandTop = 0;
    eraseBand(*pdev);
    return TRUE;
}

// The end of a page without bands: bandTop is 0, so keepBand copies the full bitmap before it is
// spooled. A failed write is passed on as FALSE.
BOOL APIENTRY_SendPage(SURFOBJ* pso)
{
    log("DrvSendPage");
    TestPdev* pdev = pdevOf(pso);
    checkKeptGlyphs(*pdev);
    keepBand(*pdev);
    return spoolPage(*pdev);
}

BOOL APIENTRY_StartBanding(SURFOBJ* pso, POINTL* pptl)
{
    log("DrvStartBanding");
    TestPdev* pdev = pdevOf(pso);
    pdev->bandTop = 0;
    eraseBand(*pdev);
    *pptl = {0, 0};
    return TRUE;
}

// Saves the finished band and moves to the next. With 48 rows in bands of 20 the tops run 0, 20,
// 40; the third call reaches 60, answers (-1, -1) as the end of the page and spools it.
BOOL APIENTRY_NextBand(SURFOBJ* pso, POINTL* pptl)
{
    TestPdev* pdev = pdevOf(pso);
    log("DrvNextBand " + std::to_string(pdev->bandTop));
    checkKeptGlyphs(*pdev);
    keepBand(*pdev);
    pdev->bandTop += pdev->bandRows;
    if (pdev->bandTop >= pdev->page.cy) {
        *pptl = {-1, -1};
        return spoolPage(*pdev);
    }
    // One bitmap serves all bands, so it is erased only after keepBand has saved its rows.
    eraseBand(*pdev);
    *pptl = {0, pdev->bandTop};
    return TRUE;
}

BOOL APIENTRY_FillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* org, ULONG mix, FLONG fl)
{
    // The deletion comes before the throw, so a test that names this entry sees both faults in one
    // call.
    deleteEngineObjects(ppo, pco);
    maybeThrow("DrvFillPath");
    log("DrvFillPath");
    if (refused("DrvFillPath")) return FALSE;
    // A brush that is not a solid colour is realised through the driver's own entry.
    if (pbo && pbo->iSolidColor == 0xFFFFFFFF) {
        // Asking for the realisation makes the engine call APIENTRY_RealizeBrush if the brush has
        // none yet. The second word of the record is the hatch number stored there.
        auto* record = static_cast<const ULONG*>(BRUSHOBJ_pvGetRbrush(pbo));
        log(record ? "realised hatch " + std::to_string(record[1]) : "no realisation");
    }
    // The band's bitmap takes the place of the target. Passing pso on would send the call back to
    // this hooked entry.
    return EngFillPath(pdevOf(pso)->band, ppo, pco, pbo, org, mix, fl);
}

BOOL APIENTRY_StrokePath(
    SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* org, LINEATTRS* pla, ULONG mix)
{
    log("DrvStrokePath");
    // The refusal follows the log line, so the test still sees that the entry was tried.
    if (refused("DrvStrokePath")) return FALSE;
    return EngStrokePath(pdevOf(pso)->band, ppo, pco, pxo, pbo, org, pla, mix);
}

BOOL APIENTRY_StrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
    LINEATTRS* pla, BRUSHOBJ* pboFill, POINTL* org, ULONG mix, FLONG fl)
{
    log("DrvStrokeAndFillPath");
    if (refused("DrvStrokeAndFillPath")) return FALSE;
    return EngStrokeAndFillPath(pdevOf(pso)->band, ppo, pco, pxo, pboStroke, pla, pboFill, org, mix, fl);
}

BOOL APIENTRY_Paint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* org, ULONG mix)
{
    log("DrvPaint");
    return EngPaint(pdevOf(pso)->band, pco, pbo, org, mix);
}

BOOL APIENTRY_BitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
    POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ULONG rop4)
{
    log("DrvBitBlt");
    if (refused("DrvBitBlt")) return FALSE;
    // Only the target is replaced; source, mask and coordinates pass through unchanged.
    return EngBitBlt(
        pdevOf(psoTrg)->band, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
}

BOOL APIENTRY_CopyBits(
    SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc)
{
    log("DrvCopyBits");
    return EngCopyBits(pdevOf(psoDest)->band, psoSrc, pco, pxlo, prclDest, pptlSrc);
}

BOOL APIENTRY_StretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
    COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode)
{
    log("DrvStretchBlt");
    return EngStretchBlt(
        pdevOf(psoDest)->band, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode);
}

BOOL APIENTRY_TextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
    BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, ULONG mix)
{
    log("DrvTextOut");
    TestPdev* pdev = pdevOf(pso);
    if (g_keepGlyphs) {
        ULONG count = 0;
        GLYPHPOS* glyphs = pstro->pgp;
        // The engine may leave pgp null and hand the glyphs out in batches; then the first batch
        // is fetched to have a pointer to keep.
        if (!glyphs) {
            STROBJ_vEnumStart(pstro);
            STROBJ_bEnum(pstro, &count, &glyphs);
        }
        pdev->keptGlyphs = glyphs;
    }
    return EngTextOut(pdev->band, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix);
}

BOOL APIENTRY_RealizeBrush(BRUSHOBJ* pbo, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG iHatch)
{
    log("DrvRealizeBrush");
    // The engine owns this memory and keeps it with the brush, so the driver never frees it.
    auto* record = static_cast<ULONG*>(BRUSHOBJ_pvAllocRbrush(pbo, 2 * sizeof(ULONG)));
    if (!record) return FALSE;
    record[0] = 0x4B564252;
    record[1] = iHatch;
    return TRUE;
}

// Its own dither is a cell of vertical stripes, two indices 0 then two 1.
ULONG APIENTRY_DitherColor(DHPDEV, ULONG iMode, ULONG rgb, ULONG* pul)
{
    char line[64];
    std::snprintf(line, sizeof line, "DrvDitherColor mode=%u rgb=%06X", iMode, rgb);
    log(line);
    const ULONG answer = g_ditherAnswer.value_or(DCR_HALFTONE);
    // Only this answer promises a cell, so pul is left untouched for the others. The 64 entries
    // form rows of eight; i / 2 % 2 gives 0 0 1 1 0 0 1 1 in each row, and equal rows make the
    // stripes vertical.
    if (answer == DCR_DRIVER)
        for (ULONG i = 0; i < 64; ++i)
            pul[i] = i / 2 % 2;
    return answer;
}

// Escape 0x1000 echoes its input into the output; every other one is refused.
ULONG APIENTRY_Escape(SURFOBJ*, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut)
{
    log("DrvEscape " + std::to_string(iEsc));
    if (iEsc != 0x1000) {
        EngSetLastError(87);
        return 0;
    }
    // The copy is limited by the smaller buffer, while the return value is the full input size: 10
    // bytes into a buffer of 4 copies 4 and answers 10.
    ULONG n = cjIn < cjOut ? cjIn : cjOut;
    if (n && pvIn && pvOut) std::memcpy(pvOut, pvIn, n);
    return cjIn;
}

void APIENTRY_DestroyFont(FONTOBJ*) { log("DrvDestroyFont"); }

ULONG APIENTRY_DrawEscape(SURFOBJ*, ULONG iEsc, CLIPOBJ* pco, RECTL*, ULONG cjIn, PVOID)
{
    log("DrvDrawEscape " + std::to_string(iEsc) + " " + std::to_string(cjIn) + (pco ? " clip" : ""));
    return 1;
}

// Mode 513 answers the font's family name, narrow, from its metrics.
ULONG APIENTRY_FontManagement(SURFOBJ*, FONTOBJ* pfo, ULONG iMode, ULONG, PVOID, ULONG cjOut, PVOID pvOut)
{
    log("DrvFontManagement " + std::to_string(iMode));
    IFIMETRICS* ifi = FONTOBJ_pifi(pfo);
    if (iMode != 513 || !ifi || !pvOut) return 0;
    ULONG written = 0;
    // The metrics hold the name's place as a byte offset from their own start, hence the step
    // through a byte pointer.
    auto* family = reinterpret_cast<LPWSTR>(reinterpret_cast<uint8_t*>(ifi) + ifi->dpwszFamilyName);
    ULONG bytes = 0;
    // Counts bytes and not characters, without the closing zero: "Arial" gives 10.
    while (family[bytes / 2])
        bytes += 2;
    EngUnicodeToMultiByteN(static_cast<char*>(pvOut), cjOut - 1, &written, family, bytes);
    static_cast<char*>(pvOut)[written] = 0;
    return 1;
}

template <class F>
DRVFN entry(ULONG index, F function)
{
    return {index, reinterpret_cast<void (*)()>(function)};
}

// The engine receives a pointer to this array, so it has static storage. A new entry function is
// reachable only once it has a row here.
DRVFN g_table[] = {
    entry(INDEX_DrvEnablePDEV, &APIENTRY_EnablePDEV),
    entry(INDEX_DrvCompletePDEV, &APIENTRY_CompletePDEV),
    entry(INDEX_DrvDisablePDEV, &APIENTRY_DisablePDEV),
    entry(INDEX_DrvEnableSurface, &APIENTRY_EnableSurface),
    entry(INDEX_DrvDisableSurface, &APIENTRY_DisableSurface),
    entry(INDEX_DrvResetPDEV, &APIENTRY_ResetPDEV),
    entry(INDEX_DrvStartDoc, &APIENTRY_StartDoc),
    entry(INDEX_DrvEndDoc, &APIENTRY_EndDoc),
    entry(INDEX_DrvStartPage, &APIENTRY_StartPage),
    entry(INDEX_DrvSendPage, &APIENTRY_SendPage),
    entry(INDEX_DrvStartBanding, &APIENTRY_StartBanding),
    entry(INDEX_DrvNextBand, &APIENTRY_NextBand),
    entry(INDEX_DrvFillPath, &APIENTRY_FillPath),
    entry(INDEX_DrvStrokePath, &APIENTRY_StrokePath),
    entry(INDEX_DrvStrokeAndFillPath, &APIENTRY_StrokeAndFillPath),
    entry(INDEX_DrvPaint, &APIENTRY_Paint),
    entry(INDEX_DrvBitBlt, &APIENTRY_BitBlt),
    entry(INDEX_DrvCopyBits, &APIENTRY_CopyBits),
    entry(INDEX_DrvStretchBlt, &APIENTRY_StretchBlt),
    entry(INDEX_DrvTextOut, &APIENTRY_TextOut),
    entry(INDEX_DrvRealizeBrush, &APIENTRY_RealizeBrush),
    entry(INDEX_DrvDitherColor, &APIENTRY_DitherColor),
    entry(INDEX_DrvEscape, &APIENTRY_Escape),
    entry(INDEX_DrvDestroyFont, &APIENTRY_DestroyFont),
    entry(INDEX_DrvDrawEscape, &APIENTRY_DrawEscape),
    entry(INDEX_DrvFontManagement, &APIENTRY_FontManagement),
};

}  // namespace

extern "C" {

BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded)
{
    log("DrvEnableDriver");
    // The size and the pointer are checked before the first write into the structure.
    if (iEngineVersion < DDI_DRIVER_VERSION_NT5 || cj < sizeof(DRVENABLEDATA) || !pded) return FALSE;
    pded->iDriverVersion = DDI_DRIVER_VERSION_NT5;
    pded->c = sizeof g_table / sizeof g_table[0];
    pded->pdrvfn = g_table;
    return TRUE;
}

void DrvDisableDriver() { log("DrvDisableDriver"); }

// The test's control of the driver: the entries received, one a line, and
// the faults to show.
size_t TestDriverLog(char* buffer, size_t size)
{
    std::lock_guard lock(g_logMutex);
    std::string text;
    for (const auto& line : g_log)
        text += line + "\n";
    // The text is cut to size - 1 characters and always closed with a zero. With size 5, a log
    // that starts with "DrvStartDoc" gives "DrvS".
    if (buffer && size) {
        size_t n = text.size() < size - 1 ? text.size() : size - 1;
        std::memcpy(buffer, text.data(), n);
        buffer[n] = 0;
    }
    // The full length is returned even when the text was cut or no buffer was given, so a caller
    // can ask first and then pass that length plus one.
    return text.size();
}

// Returns log and faults to their starting state, so that one test's settings do not reach the
// next.
void TestDriverReset()
{
    std::lock_guard lock(g_logMutex);
    g_log.clear();
    g_keepGlyphs = false;
    g_ditherAnswer.reset();
    g_throwIn.clear();
    g_refused.clear();
}

void TestDriverKeepGlyphs(BOOL keep) { g_keepGlyphs = keep; }

void TestDriverDitherAnswer(ULONG answer) { g_ditherAnswer = answer; }

void TestDriverRefuse(const char* entries)
{
    std::lock_guard lock(g_logMutex);
    // A null pointer clears the list, so nothing is refused.
    g_refused = entries ? entries : "";
}

void TestDriverThrowIn(const char* entry)
{
    std::lock_guard lock(g_logMutex);
    g_throwIn = entry ? entry : "";
}
}

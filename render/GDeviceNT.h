#pragma once
#include "engine/commands/GTextGraphic.h"
#include "engine/driver/GJobContext.h"
#include "engine/foundation/GPoint.h"
#include "engine/foundation/MHandle.h"
#include "engine/graphics/GPaint.h"
#include "platform/gdi/Winddi.h"
#include "render/DeviceCapabilityRecords.h"
#include "render/GBandSurfaceNT.h"
#include "render/GDeviceSettingsNT.h"
#include "render/GVdpFormTable.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class GAttribute;
class GBitmap;
struct GBitmapDescription;
class GCap;
class GClip;
class GGraphic;
class GGraphicBundle;
class GJoint;
class GMedia;
class GPaint;
class GPaletteTable;
class GPen;
class GBrush;
class GRasterOperation;
class GDeviceFontDescription;
class GFont;
class GFontRegistryNT;
class GTextStringGraphic;
struct GFontConsumerRecord;
struct GFontInfo;
struct GFontRequest;
struct GPdevNT;

// Bits per pixel of a bitmap format the driver takes; 0 for one it does
// not. Run-length sources are expanded to 8 bits first.
uint8_t bitsOfFormat(ULONG format);

// The object that answers the graphics engine's calls for one PDEV. It is
// the job context of the printer (the engine's commands go through it), the
// settings side of the printer (GDeviceSettingsNT) and, through both, a
// driver instance the driver server hands out, caches and rebinds to the
// next printer of the same driver.
//
// Every operation checks the call order first (checkCallState) and does
// nothing when it is refused: it answers its failure value, or success for a
// drawing call that arrives out of order. A failed command sets the thread's
// last error (setLastErrorForCode) and puts the device into its error state,
// in which only disabling, ending the document and ending the page are
// accepted. In the raster render modes the engine draws each page into the
// device's band surface (GBandSurfaceNT), which sends every band to the
// device as one block transfer.
//
// Drawing: paths become one GPathGraphic of figures (or a GRectangleGraphic
// for a plain rectangle), clip objects one clip attribute, brushes and line
// attributes the paints, pens, joins and caps of a graphic bundle, and block
// transfers raster graphics over bitmaps made from the source surfaces.
// Device coordinates are signed 16-bit: values outside are clamped, never
// wrapped. A member that cannot be made for want of memory is left out; an
// allocation that throws (std::bad_alloc) ends the call, and everything made
// for it goes with it. A command that runs out of memory while it is sent
// may be half written, so it fails and puts the device in its error state.
// While drawing is suppressed (escape 38 of a PostScript job) paths, paints,
// transfers and text answer TRUE and send nothing.
//
// Call-order values: the job state S (the job context's), the document
// start pending P, the page started B and the page boundary A (the job
// context's), the surface state D and banding C (the device's own).
class GDeviceNT : public GJobContext, public GDeviceSettingsNT {
public:
    enum CallKind : uint16_t {
        eCall_EnablePDEV = 3,
        eCall_CompletePDEV = 5,
        eCall_DisablePDEV = 6,
        eCall_ResetNew = 7,
        eCall_ResetOld = 8,
        eCall_EnableSurface = 9,
        eCall_DisableSurface = 10,
        eCall_StartDoc = 11,
        eCall_EndDoc = 12,
        eCall_StartPage = 13,
        eCall_SendPage = 14,
        eCall_StartBanding = 15,
        eCall_NextBand = 16,
        eCall_Escape = 17,
        eCall_RealizeBrush = 18,
        eCall_Drawing = 19,
    };
    // Job states.
    enum : uint32_t {
        eJob_NoPdev = 0,
        eJob_TakenOver = 1,  // took a surface over in a reset during a document
        eJob_Idle = 2,
        eJob_Error = 3,
        eJob_InDocument = 4,
    };
    // Surface states.
    enum : uint32_t {
        eSurface_PdevEnabled = 0,
        eSurface_Completed = 1,
        eSurface_Enabled = 2,
    };
    // POSTSCRIPT_IGNORE: drawing is suppressed while the input's first 16-bit
    // value is non-zero.
    static constexpr ULONG kPostScriptIgnore = 38;
    static constexpr uint16_t kOutOfOrder = 401;
    static constexpr uint32_t kCapabilitiesNotFetched = 0x8000;
    static constexpr uint16_t kErrorState = 403;
    // The status of a job the spooler or the user cancelled.
    static constexpr uint16_t kCancelled = 5;
    // The answer of a path operation that failed.
    static constexpr BOOL kDdiError = -1;

    GDeviceNT(HANDLE printer, const RWWString& deviceName, const RWWString& driverName, const RWWString& portName);
    ~GDeviceNT() override;

    // 0 when a call of the kind is allowed now, 401 out of order, 403 in the
    // error state.
    uint16_t checkCallState(uint16_t kind) const;
    // The thread's last error for a failed command's status; 0 sets nothing.
    static void setLastErrorForCode(uint16_t status);
    // The PostScript flag of the most recently enabled PDEV, for the font
    // query that comes without a surface.
    static uint32_t postScriptFlag();

    // --- The PDEV.
    // Loads the DEVMODE, builds the job's settings and fills the capability
    // records: 1, or 0 with nothing else changed when the order refuses it.
    virtual BOOL enablePDEV(GPdevNT* pdev, DEVMODEW* devmode, LPWSTR logicalAddress, ULONG patternCount,
        HSURF* patterns, ULONG gdiInfoSize, ULONG* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo, HDEV hdev,
        LPWSTR deviceName, HANDLE driverHandle);
    // Called on the old device with the new one: the job goes on in this
    // device under the new PDEV, which then names this device (the two
    // records exchange their contents); the other device is disposed of
    // through the old PDEV. Non-zero on success.
    virtual BOOL resetPDEV(GDeviceNT& fresh);
    virtual void completePDEV(HDEV hdev);
    // The call-order status: 0 when the PDEV was disabled.
    virtual uint16_t disablePDEV();
    // The device surface, of the page's size, or 0.
    virtual HSURF enableSurface();
    virtual void disableSurface();

    // --- Documents and pages. Nothing is sent until the first page.
    virtual BOOL startDoc(LPWSTR documentName, DWORD jobId);
    // Flag bit 0 (ED_ABORTDOC): the application aborted; an open page is
    // ended first (between its bands, with the bands sent so far), then the
    // job is aborted.
    virtual BOOL endDoc(FLONG flags);
    virtual BOOL startPage(SURFOBJ* surface);
    virtual BOOL sendPage();
    // Gives the first band's origin; a job already cancelled (isAborted)
    // draws no band and ends the page, as DrvNextBand does.
    virtual BOOL startBanding(POINTL* origin);
    // Sends the band drawn and gives the next band's origin; after the last
    // band (-1, -1) and the page is ended. A cancelled job (isAborted) sends
    // no more of the page: the band drawn is dropped, the page ended, and
    // the answer is FALSE with last error 1223.
    virtual BOOL nextBand(POINTL* origin);

    // --- Drawing, brushes and escapes.
    virtual BOOL textOut(SURFOBJ* surface, STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque,
        BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, POINTL* origin, ULONG mix);
    virtual BOOL strokePath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform, BRUSHOBJ* brush,
        POINTL* brushOrigin, LINEATTRS* line, ULONG mix);
    virtual BOOL fillPath(
        SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, ULONG mix, FLONG options);
    virtual BOOL strokeAndFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform,
        BRUSHOBJ* stroke, LINEATTRS* line, BRUSHOBJ* fill, POINTL* brushOrigin, ULONG mix, FLONG options);
    virtual BOOL paint(SURFOBJ* surface, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, ULONG mix);
    virtual BOOL bitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
        RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush, POINTL* brushOrigin, ULONG rop4);
    virtual BOOL stretchBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
        COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin, RECTL* targetRect, RECTL* sourceRect, POINTL* maskPoint,
        ULONG mode);
    virtual BOOL copyBits(
        SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation, RECTL* targetRect, POINTL* sourcePoint);
    virtual BOOL realizeBrush(BRUSHOBJ* brush, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* translation, ULONG hatch);
    // The escape's answer; a number no handler takes answers 0 with last
    // error 87.
    virtual ULONG escape(ULONG number, ULONG inputSize, PVOID input, ULONG outputSize, PVOID output);
    // The PCL XL fragment (kPclXlPassThrough) and the colour override; any
    // other number answers 0 with last error 87.
    virtual ULONG drawEscape(ULONG number, CLIPOBJ* clip, RECTL* rect, ULONG inputSize, PVOID input);
    // The support query of the extended escapes, the face name and the face
    // download; any other mode answers 0 with last error 87.
    virtual ULONG fontManagement(
        FONTOBJ* font, ULONG mode, ULONG inputSize, PVOID input, ULONG outputSize, PVOID output);

    // --- Escapes. Each reads and writes only within the sizes it is given;
    // a buffer too short for what an escape reads or writes answers 0 with
    // last error 87.
    // A PCL XL fragment placed where it is sent; other generators ignore it.
    static constexpr ULONG kPclXlPassThrough = 19025;
    // The variable-data form escapes of a PostScript job.
    static constexpr ULONG kBeginVdpForm = 20552;
    static constexpr ULONG kEndVdpForm = 20553;
    static constexpr ULONG kPlaceVdpForm = 20554;
    static constexpr ULONG kDeleteVdpForm = 20556;
    static constexpr ULONG kQueryVdpSupport = 20557;
    // Non-zero when the escape (its low 16 bits) is supported.
    ULONG queryEscapeSupport(ULONG number);
    // The escapes of a PostScript job: 0 without one.
    ULONG queryExtendedEscapeSupport(ULONG number);
    // Input size, or 0 with the last error set.
    ULONG pclXlPassThrough(ULONG inputSize, const void* input);
    // Application bytes through the job's pass-through sink: the count, or 0.
    ULONG passThrough(const void* bytes, ULONG count);
    using GJobContext::passThrough;
    // The colour override record; always 0.
    ULONG setJobValuePair(ULONG inputSize, const void* input);
    // The previous count, the count set written to the 4-byte output; 0 when
    // either buffer is not 4 bytes or there was no previous count.
    ULONG setCopyCount(ULONG inputSize, const void* input, ULONG outputSize, void* output);
    // 1 with the technology text and its NUL written; the text's length when
    // the output cannot hold both.
    ULONG getTechnology(ULONG outputSize, void* output);
    // 1 with the value of the index written, 0 for an index without one.
    ULONG extDeviceCaps(uint16_t index, uint32_t& value);
    // 1 when the first half's marker was sent.
    ULONG manualDuplexFirstHalf(ULONG inputSize, const void* input);
    // The escapes of a PostScript job; 0 for any other number.
    ULONG escapeExtended(ULONG number, ULONG inputSize, PVOID input, ULONG outputSize, PVOID output);
    ULONG postScriptPassThrough(const void* bytes, ULONG count);
    // 1 when the header was sent (its name written into an output of more
    // than 1 byte), else 0.
    ULONG downloadHeader(ULONG inputSize, const void* input, ULONG outputSize, void* output);
    // The form escapes on their 76-byte records: 1, or 0 when refused.
    uint16_t beginVdpForm(uint8_t* record);
    uint16_t endVdpForm(const uint8_t* record, uint8_t* answer);
    uint16_t placeVdpForm(const uint8_t* record);
    uint16_t deleteVdpForm(const uint8_t* record);
    uint16_t queryVdpSupport(uint8_t* output);
    // Non-zero when the printer keeps forms for this job: the capability
    // mask once it has been computed.
    uint16_t isVdpAvailable();
    const GVdpFormTable& vdpForms() const { return m_vdpForms; }
    uint32_t channelState() const { return m_channelState; }
    int16_t epsPrinting() const { return m_epsPrinting; }

    // --- Paths and clips.
    // The drawing of every path entry: 1 (TRUE), or kDdiError when the
    // command could not be sent. While a path bracket is open the path is
    // collected instead of sent.
    BOOL drawPath(PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform, BRUSHOBJ* stroke, LINEATTRS* line, BRUSHOBJ* fill,
        POINTL* brushOrigin, ULONG mix, FLONG options);
    // A new path graphic of the path's figures, or a rectangle for a path
    // that is one plain axis-parallel rectangle; it takes the bundle (or
    // none). Null, with the bundle deleted, when memory runs out.
    [[nodiscard]] GGraphic* pathToGraphic(PATHOBJ* path, FLONG options, GGraphicBundle* bundle);
    // A new clip attribute (key 177) for the clip object, or null.
    [[nodiscard]] GClip* clipFor(CLIPOBJ* clip);
    // The bundle of a drawing command: each member set when its conversion
    // gives one. Null when the bundle cannot be made.
    [[nodiscard]] GGraphicBundle* newDrawBundle(CLIPOBJ* clip, BRUSHOBJ* fill, POINTL* fillOrigin, BRUSHOBJ* stroke,
        POINTL* strokeOrigin, LINEATTRS* line, XFORMOBJ* transform, ULONG mix);
    // RENDERMODE_CLOSED of an end-path request.
    static int32_t isClosedRenderMode(uint32_t request) { return request == 2 ? 1 : 0; }

    // --- Brushes and pens.
    // Solid colour values: bits 16-23 red, 8-15 green, 0-7 blue.
    [[nodiscard]] GPaint* paintForBrush(BRUSHOBJ* brush);
    // The same, but with the monochrome switch on a solid colour other than
    // white becomes black.
    [[nodiscard]] GPaint* textPaintForBrush(BRUSHOBJ* brush);
    [[nodiscard]] GBrush* newBrush(BRUSHOBJ* brush, POINTL* origin, ULONG mix);
    [[nodiscard]] GBrush* newTextBrush(BRUSHOBJ* brush);
    // The bundle of a glyph run (clip, foreground brush, raster operation of
    // the mix): for a run that is its command's only graphic (`alone`), the
    // one kept for the run before when it had the same, else a new one; null
    // when it cannot be made.
    MPersistentObject* textBundle(CLIPOBJ* clip, BRUSHOBJ* foreground, ULONG mix, bool alone);
    [[nodiscard]] GPen* newPen(BRUSHOBJ* brush, POINTL* origin, ULONG mix, LINEATTRS* line, XFORMOBJ* transform);
    // The unit of cosmetic styles: ((X + Y) / 2) / 50 device units.
    static int16_t styleUnit(int32_t xResolution, int32_t yResolution);
    // The dashes of a styled or alternate line (cosmetic entries in style
    // units, geometric ones in device units, at most 32767); answers the
    // dash offset.
    static int16_t dashesFor(const LINEATTRS& line, int16_t unit, std::vector<int16_t>& dashes);
    [[nodiscard]] GJoint* newJoint(const LINEATTRS* line);
    [[nodiscard]] GCap* newCap(const LINEATTRS* line);

    // --- Raster transfers.
    // A bitmap of the source surface over `bounds`, flipped as asked; null
    // when the format is not one the driver takes or memory runs out. The
    // last surface's bitmap is kept and shared while the surface's unique
    // value, size, bits and flips stay the same.
    [[nodiscard]] GBitmap* bitmapFromSurface(
        SURFOBJ* source, XLATEOBJ* translation, const RECTL& bounds, int32_t flipVertical, int32_t flipHorizontal);
    // The palette of a source of below 16 bits, from the colour
    // translation's vector; null without one.
    [[nodiscard]] static GPaletteTable* paletteFor(XLATEOBJ* translation, ULONG sourceFormat);
    // Forgets the cached source bitmap (at page end).
    void dropBitmapCache();
    bool holdsCachedBitmap() const { return m_cachedBitmap != nullptr; }

    // --- Transfers onto bitmap surfaces the graphics engine manages (the
    // band and page bitmaps). Each hands the transfer back to the engine
    // (EngBitBlt, EngStretchBlt, EngCopyBits) and answers its result; FALSE
    // when a source cannot be converted. bitBltOnBitmap and copyBitsOnBitmap
    // take the extent of the source (sourceWidth x sourceHeight at the source
    // point, the unscaled target's size in a scaled band). A source without
    // the target's format, or of another extent than the target rectangle,
    // is first stretched into a temporary bitmap of the target rectangle's
    // size in the target's format, halftoned unless it has 1 bit per pixel,
    // and the transfer then reads that bitmap from (0, 0) without a colour
    // translation. A mask is resized the same way, but stays 1-bit.
    virtual BOOL bitBltOnBitmap(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
        RECTL* targetRect, POINTL* sourcePoint, LONG sourceWidth, LONG sourceHeight, POINTL* maskPoint, BRUSHOBJ* brush,
        POINTL* brushOrigin, ULONG rop4);
    // A rectangle clip's bounds are narrowed to the target rectangle for the
    // call; the mode is HALFTONE unless source and target share a format.
    virtual BOOL stretchBltOnBitmap(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
        XLATEOBJ* translation, COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin, RECTL* targetRect,
        RECTL* sourceRect, POINTL* maskPoint, ULONG mode);
    virtual BOOL copyBitsOnBitmap(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation,
        RECTL* targetRect, POINTL* sourcePoint, LONG sourceWidth, LONG sourceHeight);

    // --- Mixes and raster operations.
    // The mix (1 to 16) of a raster operation that depends on pattern and
    // destination alone; only the low byte counts. 1, or 0 leaving the mix.
    static int mixForRop3(uint32_t rop, uint16_t& mix);
    // The inverse; 13 and anything outside 1 to 16 give 0xF0.
    static uint8_t rop3ForMix(uint16_t mix);
    // Foreground mix in the low byte, background in the next: the code
    // (background << 8 | foreground), kind 1. None when memory runs out.
    [[nodiscard]] static GRasterOperation* newRasterOperation(uint32_t mix);
    [[nodiscard]] static GRasterOperation* newRasterOperationForCode(uint16_t code);
    // With a colour table, its entry (0xFFFFFF past its end); without one,
    // the index itself.
    ULONG paletteColour(ULONG index) const;
    // A complex clip the job cannot clip to.
    virtual int isUnsupportedClip(const CLIPOBJ* clip) const;

    // --- The job context and driver parts.
    uint32_t serverHandle() const override;
    uint16_t deviceStatus() override { return 0; }
    // Counts the command, then processes it as every job context does.
    [[nodiscard]] uint16_t processCommand(GCommand* command) override
    {
        ++m_commandsProcessed;
        return GJobContext::processCommand(command);
    }
    // The collected path is not drawn; it stays collected.
    void endOutermostPath(uint32_t) override { }
    int32_t closesFigure(uint32_t request) override { return isClosedRenderMode(request); }
    // The media of the paper code at the settings' orientation and
    // resolution: a custom code (0x4001 to 0x43E7) reads 0x4000, and an
    // edge-to-edge job's device media leaves the configuration's margins.
    [[nodiscard]] GMedia* mediaForCode(int16_t code) override;
    [[nodiscard]] GMedia* createMedia(
        int16_t code, uint16_t xResolution, uint16_t yResolution, int32_t orientation) override;
    using GDeviceSettingsNT::mediaForCode;
    // The device offers no named entry (watermark) of its own.
    [[nodiscard]] GAttributeComposite* selectedNamedEntry() override { return nullptr; }
    // The driver server's rebind of a cached device to a new key: the job is
    // forgotten, and the printer handle and names become the key's.
    void invalidate(const GServerKey* key) override;
    // The printer-data file of the device's printer.
    virtual RWWString& printerDataFileName(RWWString& name) = 0;
    RWWString& dataFilePath(RWWString& path) override { return printerDataFileName(path); }
    HANDLE printerHandle() override { return m_printer; }
    // The folder the jobs' spool folders are made in, as the platform
    // services found it for this device (GOSFactoryNT::tempDirectory): kept
    // for the device's PDEV, so that each document's sweep of stale job
    // folders does not read the printer data and map the path again. A
    // rebind to a new key forgets it.
    const std::optional<RWWString>& keptTempDirectory() const { return m_tempDirectory; }
    void keepTempDirectory(const RWWString& directory) { m_tempDirectory = directory; }

    GPdevNT* pdev() const { return m_pdev; }
    HDEV hdev() const { return m_hdev; }
    HSURF surface() const { return m_surface; }
    uint32_t surfaceState() const { return m_surfaceState; }
    int32_t isBanding() const { return m_banding; }
    GBandSurfaceNT& bandSurface() { return m_bandSurface; }
    DWORD jobId() const { return m_jobId; }
    SURFOBJ* pageSurface() const { return m_pageSurface; }
    int32_t rasterPath() const { return m_rasterPath; }
    HPALETTE palette() const { return m_palette; }
    // The colour override: while on, fills and text paint a 16 x 16 pattern
    // of the colour (byte 0 red, 1 green, 2 blue).
    void setColourOverride(uint32_t on, uint32_t colour)
    {
        m_overrideOn = on;
        m_overrideColour = colour;
    }
    uint32_t colourOverride() const { return m_overrideOn; }
    // Set by escape 38 (POSTSCRIPT_IGNORE) of a PostScript job.
    uint32_t drawingSuppressed() const { return m_drawingSuppressed; }

    // --- Fonts.
    // The engine fonts this device realised; null when it could not be made.
    GFontRegistryNT* fontRegistry() const { return m_fontRegistry; }
    // The engine destroyed the font object: its realised font of the slot goes.
    void dropRealizedFont(uint32_t fontKey, uint32_t slot);
    // Font-management modes.
    static constexpr ULONG kGetFaceName = 513;
    static constexpr ULONG kDownloadFace = 514;
    // Font slots beside the character-set positions 0 to 15.
    static constexpr uint32_t kGeneralSlot = 16;
    static constexpr uint32_t kPrinterFontSlot = 17;
    static constexpr uint32_t kGlyphIndexSlot = 18;
    // 1 TrueType, 0 raster, -1 any other font.
    static int32_t fontKind(FONTOBJ* font);
    // The font's consumer record, made on first use (with its key and, for a
    // TrueType font, the offset in its image) and its image fetched again;
    // null when it cannot be made.
    GFontConsumerRecord* prepareFontRecord(FONTOBJ* font);
    // The slot in which the run's font is realised.
    uint32_t selectFontSlot(FONTOBJ* font, STROBJ* string);
    // A new bitmap or TrueType font for the slot (the caller's), or null.
    [[nodiscard]] GFont* realizeFont(FONTOBJ* font, uint32_t slot, int32_t forceBitmap);
    [[nodiscard]] GFont* realizeFontForManagement(FONTOBJ* font, uint32_t slot, int32_t preferBitmap);
    void describeFont(GFontInfo& info, FONTOBJ* font, uint32_t slot);
    // The request for a font object in a slot: its description, mirrored
    // scales, escapement (also given in `escapement` when asked) and the
    // simulated styles; flags 1.
    GFontRequest fontRequest(FONTOBJ* font, uint32_t fontKey, uint32_t slot, int32_t* escapement = nullptr);
    // 1 when the printer has a font matching the description; the
    // generator's answer in `queryResult` (1 without a generator).
    int queryDeviceFont(GFontInfo& description, int32_t kind, FONTOBJ* font, uint32_t& queryResult,
        const GDeviceFontDescription** entry = nullptr);
    int isStringCovered(STROBJ* string, FONTOBJ* font);
    static int32_t slotSymbolSet(const IFIMETRICS& metrics, uint32_t slot);
    static void fontScaleFactors(FONTOBJ* font, GFontInfo& info);
    // Whole degrees.
    static int32_t escapementAngle(FONTOBJ* font, int32_t& mirrorX, int32_t& mirrorY);
    static int32_t orientationAngle(FONTOBJ* font);
    static int32_t vectorAngle(int32_t x, int32_t y);
    static uint32_t vectorLength(int32_t x, int32_t y);
    static uint32_t charSetForCodePage(uint32_t codePage);
    static int32_t symbolSetForCharSet(uint32_t charSet, const IFIMETRICS& metrics);
    // 1 and the code page of the first platform-3 naming record of a
    // double-byte language, else 0 and code page 0.
    static int codePageFromNameTable(const uint8_t* image, uint32_t imageSize, uint32_t& codePage);
    // The operating system's major version, read once per load.
    static uint16_t osMajorVersion();
    static void forgetOsVersion();
    // A new glyph run of the string in the font (the font stays the
    // caller's), or null when the glyphs cannot be read.
    [[nodiscard]] GTextStringGraphic* makeTextString(STROBJ* string, GFont* font);
    // The same run made in `run` instead (assignRun), which adopts the font
    // then; false, with `run` and the font untouched, when the glyphs cannot
    // be read.
    bool fillTextString(GTextStringGraphic& run, STROBJ* string, GFont* font);
    // What a run of a string is made of: its codes and the position of each
    // glyph, borrowed from the string or from the device's buffers.
    struct TextRun {
        uint16_t* codes = nullptr;
        int32_t encoding = 0;
        const GPoint* positions = nullptr;
        uint16_t count = 0;
    };
    bool textRun(STROBJ* string, GFont* font, TextRun& made);
    // A run drawn alone sent in the spare text command (m_spareText), which
    // adopts the font.
    BOOL textOutAlone(
        STROBJ* string, std::unique_ptr<GFont>& engineFont, CLIPOBJ* clip, BRUSHOBJ* foreground, ULONG mix);
    // What a text command's sending leaves: the bundle kept for the next run
    // and, for a run drawn alone, the command (`text`, with `run` its only
    // graphic) kept as the spare. The call's answer.
    BOOL textSent(bool sent, bool alone, MHandle<GTextGraphic> text, GTextStringGraphic* run);
    // Keeps a text command just sent, with `run` its only graphic, as the
    // spare when nothing else holds either and the job left them as made,
    // emptying the run; otherwise lets it go.
    void keepSpareText(MHandle<GTextGraphic> text, GTextStringGraphic* run);
    // A new handle on the font realised for font management (the caller's),
    // or null; `entry` receives the printer's font when it has one.
    [[nodiscard]] GFont* findManagedFont(FONTOBJ* font, int32_t& raster, const GDeviceFontDescription*& entry);
    // Writes the name the font prints under: 1, or 0 with nothing written
    // when it does not fit with its NUL.
    ULONG getFaceName(FONTOBJ* font, ULONG outputSize, PVOID output);
    ULONG downloadFace(FONTOBJ* font, ULONG inputSize, PVOID input);

protected:
    // The records' sources from the device's settings and job values.
    CapabilitySources capabilitySources();
    // A failed command's status: the last error, the error state.
    void commandFailed(uint16_t status);
    // Deletes the font registry and the job context's font database.
    void deleteFonts();

    HANDLE m_printer;
    HDEV m_hdev = nullptr;

private:
    bool fillCapabilityRecords(ULONG gdiInfoSize, ULONG* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo);
    // The page size in device pixels: the current paper's printable area,
    // as the capability records give it (ulHorzRes, ulVertRes).
    SIZEL pageSize();
    // Leaves the page's band loop: the band drawn is not sent.
    void stopBanding();
    // A cancelled job's band loop: no more of the page is sent, the page is
    // ended, the origin is (-1, -1) and the answer FALSE with last error 1223.
    BOOL cancelBanding(POINTL* origin);
    void dropPalette();
    static void setPostScriptFlag(uint32_t flag);
    // 1, switching the drawing-suppressed flag; 0 outside a PostScript job or
    // for fewer than 2 bytes of input, changing nothing.
    ULONG postScriptIgnore(ULONG inputSize, const void* input);
    // The pass-through escapes' input: a 16-bit count, then the bytes.
    ULONG countedPassThrough(ULONG inputSize, const void* input);
    // The device model's capability word, fetched once per document.
    uint32_t passThroughCapabilities();
    bool passThroughPermitted() const;
    // Sends a pending document start; 0 or the failed send's status.
    uint16_t sendPendingStart();
    // The forms table and availability a PDEV starts with.
    void forgetVdpForms();
    // Sends PostScript text for the job's generator through the page.
    uint16_t sendPostScriptText(const std::string& text);
    // Sends a drawing command it takes: 1, or 0 with the last error and the
    // error state set (memory running out while sending counts as status
    // 101).
    bool sendGraphic(GGraphic* graphic);
    // Gives the bundle of a block transfer its raster operation, attaches it
    // and sends the graphic: TRUE, or FALSE when the send failed.
    BOOL sendTransfer(std::unique_ptr<GGraphic> graphic, std::unique_ptr<GGraphicBundle> bundle, uint16_t rop);
    // The colour override's paint: the 16 x 16 pattern of the colour.
    GPaint* overridePaint() const;
    GClip* clipToRectangles(CLIPOBJ* clip, ULONG limit);
    GClip* clipToClipPath(CLIPOBJ* clip);
    GPaint* paintOf(BRUSHOBJ* brush, bool forText);
    GBrush* brushFor(BRUSHOBJ* brush, bool forText);
    // The source as 8-bit grey rows, flipped as asked.
    GBitmap* greyBitmap(
        SURFOBJ* source, uint8_t bitsPerPixel, const RECTL& bounds, bool flipVertical, bool flipHorizontal);
    // A new bitmap of the description that owns the data (when given; the
    // description's own data stays borrowed otherwise) and the palette.
    // When it cannot be made, both are freed with the exception.
    [[nodiscard]] static GBitmap* newOwnedBitmap(
        GBitmapDescription description, std::unique_ptr<uint8_t[]> data, std::unique_ptr<GPaletteTable> palette);

    GPdevNT* m_pdev = nullptr;
    // The job context's helper, which owns it; none once the fonts are deleted.
    GFontRegistryNT* m_fontRegistry = nullptr;
    HSURF m_surface = nullptr;
    uint32_t m_surfaceState = eSurface_PdevEnabled;
    DWORD m_jobId = 0;
    SURFOBJ* m_pageSurface = nullptr;
    GBandSurfaceNT m_bandSurface;
    int32_t m_bandingSurface = 0;
    int32_t m_banding = 0;
    int32_t m_rasterPath = 0;
    HPALETTE m_palette = nullptr;
    ULONG m_paletteMode = PAL_BGR;
    std::vector<ULONG> m_colourTable;  // the indexed palette's entries; empty for a direct one
    uint32_t m_overrideOn = 0;
    uint32_t m_overrideColour = 0;
    uint32_t m_drawingSuppressed = 0;
    uint32_t m_channelState = 0;  // 2 while a PostScript channel is open
    uint32_t m_passThroughCapabilities = kCapabilitiesNotFetched;
    int16_t m_epsPrinting = 0;
    std::optional<RWWString> m_tempDirectory;  // none until the platform services find it
    // The media createMedia last made from the media pool, by what it was
    // asked, and the settings tree (its generation) it was found with.
    struct KeptMedia {
        uint32_t settingsGeneration = 0;
        int16_t code = 0;
        uint16_t xResolution = 0;
        uint16_t yResolution = 0;
        int32_t orientation = 0;
        std::unique_ptr<GMedia> media;
    };
    KeptMedia m_keptMedia;
    GVdpFormTable m_vdpForms;
    uint32_t m_vdpAvailable = 0;
    int32_t m_vdpMask = -1;  // -1 until computed
    // The bitmap of the last source surface and that surface's identity.
    GBitmap* m_cachedBitmap = nullptr;
    // The paint of the last solid text colour: a paint never changes once
    // made, so the text runs of one colour share it rather than each making
    // its own.
    MHandle<GPaint> m_textPaint;
    uint32_t m_textPaintColour = 0;
    // The bundle of the last text run (clip, brush, raster operation) and
    // what it was made of: the runs of a page with the same clip, paint and
    // mix share it, as they share the paint. The job's filters add their
    // choices to a bundle as it goes by, so it is dropped at each page start.
    struct TextBundleKey {
        const GPaint* paint = nullptr;
        ULONG clipComplexity = DC_TRIVIAL;  // DC_TRIVIAL or DC_RECT
        LONG left = 0, top = 0, right = 0, bottom = 0;
        uint32_t mix = 0;
        bool operator==(const TextBundleKey&) const = default;
    };
    MHandle<MPersistentObject> m_textBundle;
    TextBundleKey m_textBundleKey;
    // The commands this device has processed, and their number when the
    // kept bundle's run was sent. A job's devices file a state they are
    // handed and send an attribute only while it is marked changed, so a
    // bundle is handed again only while it is still the state they hold: no
    // other command has come since its run.
    uint32_t m_commandsProcessed = 0;
    uint32_t m_textBundleSent = 0;
    // The text command of the last run drawn alone and its run, emptied once
    // it came back from the job held by nothing else, for the next run drawn
    // alone: each text call would otherwise make and free both and the run's
    // child array in the driver's heap. Null while there is none.
    MHandle<GTextGraphic> m_spareText;
    GTextStringGraphic* m_spareRun = nullptr;
    // The positions of the run being made; it only grows.
    std::vector<GPoint> m_textPositions;
    std::vector<uint16_t> m_textCodes;  // the codes a run makes of its glyphs, for every run
    ULONG m_cachedUniq = 0;
    LONG m_cachedWidth = 0;
    LONG m_cachedHeight = 0;
    ULONG m_cachedBytes = 0;
    const void* m_cachedBits = nullptr;
    int32_t m_cachedFlips = 0;  // bit 0 vertical, bit 1 horizontal
};

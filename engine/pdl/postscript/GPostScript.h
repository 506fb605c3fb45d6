#pragma once
#include "engine/fonts/GDeviceFontDescription.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GPoint.h"
#include "engine/foundation/GScaleFactors.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/pdl/GPdlGenerator.h"
#include "engine/pdl/PdlGeneratorClass.h"
#include "engine/pdl/postscript/GPostScriptPageTable.h"
#include "engine/pdl/postscript/PSChannelSink.h"
#include "engine/pdl/postscript/PSTrueTypeData.h"
#include "platform/rw/RWCString.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class GClip;
class GFigureGraphic;
class GPostScriptDownloadedFontList;
class GPostScriptDownloadedFontRef;
class GPostScriptFontIDAllocator;
class GTextEscapements;
class GTextString;
class GTTFont;
class PSLIB;

// The PostScript generator: a Level 2 job with DSC comments, its header
// written at the first page, one page per page, and the graphic state,
// figures, paths and images as the short operators of the main procedure
// set, spelled by the PostScript writer it owns. Its drawing is in device
// dots with y down; application PostScript runs in the default space of
// points, and the generator moves between the two (setCoordinateMode).
// A channel that fails once ends the output for good: the failure is
// reported once, by the next hook that runs, and nothing more reaches the
// channel.
//
// Stored form after the generator part: version word 1, storedOption
// (int16), the pending error (int16), the output-enabled flag (int32), the x
// and y resolution (int16 each) and colorOutput (int32).
class GPostScript : public PdlGeneratorClass<GPostScript, ClassID::GPostScript, &GVisitor::visitPostScript,
                        GPostScriptDownloadedFontList, GPostScriptFontIDAllocator> {
public:
    // A new writer; with the peripheral's arguments the fonts are prepared
    // too.
    GPostScript();
    using PdlGeneratorClass::PdlGeneratorClass;
    // A new writer and empty font bookkeeping; the output latch, the
    // resolutions, the colour and image settings and the current point come
    // from `other`.
    GPostScript(const GPostScript& other);
    GPostScript& operator=(const GPostScript& other);
    ~GPostScript() override;

    // The generator base's reset (new empty font bookkeeping), then a writer
    // ready for a new job and no coordinate or pass-through state.
    void reset() override;

    // ---- Job, page and output ----
    // The job, figure, graphic state, raster and text hooks every generator
    // writes in its own language.
#include "engine/pdl/PdlGeneratorHooks.def"

    [[nodiscard]] uint16_t visitDocumentEnd(GDocumentEnd* object) override;
    [[nodiscard]] uint16_t visitDownloadHeaderCommand(GDownloadHeaderCommand* object) override;
    // A whole TrueType face as a Type 42 font, or a bitmap face as a Type 3
    // font of all 256 codes.
    [[nodiscard]] uint16_t visitDownloadFace(GDownloadFace* object) override;
    uint8_t fontDownloadKind(const GFont& font) override;
    uint8_t queryFont(const GFontInfo& info, int32_t requestKind, int32_t mappingKind, const char*& mapping,
        int32_t extra1, int32_t extra2, const GDeviceFontDescription*& match) override;

    // The coordinate systems: none yet, device dots, PostScript points.
    enum CoordinateMode : int32_t {
        eCoordinate_None = 0,
        eCoordinate_Device = 1,
        eCoordinate_Points = 2
    };
    // Mode 1 for the generator's own drawing, 2 for application PostScript.
    virtual void setCoordinateMode(int32_t mode);
    // The name of the main procset; `index` is not used.
    bool headerName(int32_t index, RWCString& name) const;
    // The header-download index that asks for procset 0 again.
    static constexpr int32_t kHeaderProcsetAgain = 19;

    // ---- Graphic state, figures and paths ----

    [[nodiscard]] uint16_t visitColorMap(GColorMap* object) override;
    [[nodiscard]] uint16_t visitHalftone(GHalftone* object) override;
    [[nodiscard]] uint16_t visitValueAttribute(GValueAttribute* object) override;

    // PostScript fonts are never undefined in the printer.
    void removeFont(const RWCString& printerName) override;

    // ---- Raster images and patterns ----

    // Writes `source` of `bitmap` stretched to `destination` as an image,
    // or as a pattern left on the printer's operand stack (`pattern`
    // set; `transparent` is its transparent-pattern value). An
    // LZW-compressed bitmap is expanded first, or passed on as it is when
    // that fails. Answers 0 (nothing written for an empty bitmap or
    // rectangle) or kImageDepthStatus with nothing written.
    [[nodiscard]] virtual uint16_t drawImage(
        const GBitmap& bitmap, const GRect& source, const GRect& destination, bool pattern, int32_t transparent);
    // The paint's bitmap as a pattern on a square cell, scaled up to the
    // resolution when the paint asks for it (`use` 1 brush, 2 pen). False
    // when no pattern was written.
    virtual bool downloadPattern(GRasterPaint* paint, int32_t use);

    // ---- Text state ----
    // The record kinds of downloaded fonts.
    enum FontKind : int32_t {
        eFont_Device = 1,
        eFont_Type3 = 2,
        eFont_Type1 = 3,
        eFont_Type42 = 4
    };
    // 8: TrueType fonts go as Type 42 fonts; any other value: as Type 1.
    int16_t trueTypeFormat() const { return m_trueTypeFormat; }
    bool cjkFontUsed() const { return m_cjkFontUsed != 0; }
    int32_t currentCharset() const { return m_currentCharset; }
    // Null before the job's first downloaded font.
    const GPostScriptPageTable* pageTable() const { return m_pageTable.get(); }

    // ---- State ----
    PSLIB& writer() const { return *m_writer; }
    int16_t xResolution() const { return m_xResolution; }
    int16_t yResolution() const { return m_yResolution; }
    int32_t colorOutput() const { return m_colorOutput; }
    int32_t coordinateMode() const { return m_coordinateMode; }
    int32_t passThroughMode() const { return m_passThroughMode; }
    int32_t originShift() const { return m_originShift; }
    int32_t restoreByGsave() const { return m_restoreByGsave; }
    int32_t pageCount() const { return m_pageCount; }
    bool headerPending() const { return m_headerPending != 0; }
    int16_t imageCompression() const { return m_imageCompression; }
    const GPoint& currentPoint() const { return m_currentPoint; }
    const GMedia* pageMedia() const { return m_pageMedia; }
    const GDitherMatrix* halftoneMatrix() const { return m_sink.halftone(); }

    static uint32_t version() { return 1; }

private:
    PdlChannelLatch& channelLatch() override { return m_sink; }
    const PdlChannelLatch& channelLatch() const override { return m_sink; }
    // Fonts released, the trailer (unless in pass-through mode), flushed.
    void endJob() override;
    // Fonts released, flushed.
    void abandonJob() override;
    friend MPersistentClass;
    friend PdlGeneratorClass;
    // The same storedOption, colorOutput and current point.
    bool sameStoredState(const GPostScript& other) const;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    void renewWriter();
    void readDocumentSettings(GState* document);
    void readPageSettings(GState* page);
    void writeColorSmart(GState* document);
    // Every downloaded font gives its memory back.
    void releaseFonts();
    void clearFontJobState();
    void writeFontProcsetsFor(bool header);

    // ---- Text (GPostScriptText.cpp) ----
    GPostScriptDownloadedFontRef* fontRecordFor(GFont& font, const GTextString& text);
    GPostScriptDownloadedFontRef* findDeviceFont(GFont& font);
    GPostScriptDownloadedFontRef* createDownloadedFont(GFont& font, int32_t characterClass, bool listed);
    void selectEncoding(int32_t set);
    void selectFont(GFont& font, GPostScriptDownloadedFontRef& record, int32_t set, int32_t width, uint8_t page);
    void showText(GFont& font, GPostScriptDownloadedFontRef& record, const GTextString& codes,
        const GTextEscapements* escapements, GPoint start, int32_t set);
    void printWithDeviceFont(
        GFont& font, GPostScriptDownloadedFontRef& record, const GTextString& text, const GTextStringGraphic& object);
    void writeFontProcset(FontKind kind);
    GPostScriptPageTable& ensurePageTable();
    // Type 3 fonts of every page defined on this page are emptied and their
    // records released (after a double-byte font was used).
    void redefineType3PageFonts();

    // ---- Font download (GPostScriptFontDownload.cpp) ----
    void defineType3Page(GFont& font, GPostScriptDownloadedFontRef& record, uint8_t page);
    void downloadType3Glyphs(
        GFont& font, GPostScriptDownloadedFontRef& record, const GTextString& text, const GTextString& printerCodes);
    void defineType1Page(GTTFont& font, GPostScriptDownloadedFontRef& record, uint8_t page);
    void downloadType1Glyphs(
        GTTFont& font, GPostScriptDownloadedFontRef& record, const GTextString& text, const GTextString& printerCodes);
    void writeEexecSection(std::vector<uint8_t>& plain);
    bool defineType42Page(GTTFont& font, GPostScriptDownloadedFontRef& record, uint8_t page, bool whole);
    void downloadType42Glyphs(GTTFont& font, GPostScriptDownloadedFontRef& record, const GTextString& text);
    // The font's tables, read once per job; null when it has none usable.
    PSTrueTypeData* trueTypeData(GTTFont& font, int32_t fontNumber);

    // The figure frame: a new path before and the paint after, outside a
    // path.
    template <class Body>
    uint16_t framedFigure(Body body);
    void writeLinesTo(const GFigureGraphic& figure);
    void writeBeziersTo(const GFigureGraphic& figure);
    // The clip's rule when it is 0 or 1; answers the region flag.
    int32_t writeClipRule(const GClip& clip);
    uint16_t setColorSource(GColorPaint* paint, bool pen);

    // drawImage, telling whether anything was written.
    uint16_t writeImage(const GBitmap& bitmap, const GRect& source, const GRect& destination, bool pattern,
        int32_t transparent, bool& written);
    // The image's colour space; answers the colour mapping (1 indexed).
    int32_t writeImageColorSpace(GBitmapRowPipeline& pipeline, bool colour, uint8_t bitsPerPixel);
    void writeImageBlock(
        const std::vector<uint8_t>& block, bool pattern, uint16_t startLine, uint16_t rows, int32_t compression);

    PSChannelSink m_sink;
    std::unique_ptr<PSLIB> m_writer = std::make_unique<PSLIB>(&m_sink);
    int16_t m_storedOption = 1;
    const GMedia* m_pageMedia = nullptr;  // the current page state's
    int16_t m_xResolution = 0;
    int16_t m_yResolution = 0;
    int32_t m_colorOutput = 0;
    // 1 when the job prints in grey (the grayscale-output setting is 1).
    int32_t m_grayscaleOutput = 0;
    int32_t m_twoBitOutput = 0;
    int16_t m_imageCompression = 3;
    int32_t m_headerPending = 0;
    int32_t m_pageCount = 0;
    int32_t m_restoreByGsave = 0;
    int32_t m_coordinateMode = eCoordinate_None;
    int32_t m_originShift = 0;
    GPoint m_currentPoint;
    int16_t m_currentTray = -1;
    RWCString m_currentMediaType;
    int32_t m_passThroughMode = 0;

    int16_t m_trueTypeFormat = 8;
    int16_t m_deviceFontMatching = 2;
    int32_t m_cjkFontUsed = 0;
    int32_t m_currentCharset = 0;
    int32_t m_type1ProcsSent = 0;
    int32_t m_type3ProcsSent = 0;
    int32_t m_type42ProcsSent = 0;
    std::unique_ptr<GPostScriptPageTable> m_pageTable;
    // Copies of the printer-resident fonts the job's records stand for; a
    // record keeps the address of its copy.
    std::vector<std::unique_ptr<GDeviceFontDescription>> m_deviceFontCopies;
    std::map<int32_t, std::unique_ptr<PSTrueTypeData>> m_trueTypeData;
};

extern template class MPersistentClass<GPostScript, GPdlGenerator, ClassID::GPostScript>;
extern template class PdlGeneratorClass<GPostScript, ClassID::GPostScript, &GVisitor::visitPostScript,
    GPostScriptDownloadedFontList, GPostScriptFontIDAllocator>;

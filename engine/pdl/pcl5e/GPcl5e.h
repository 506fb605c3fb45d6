#pragma once
#include "engine/device/GMedia.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GPoint.h"
#include "engine/foundation/GRect.h"
#include "engine/foundation/GScaleFactors.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/pdl/pcl5e/GPclFormatter.h"
#include "engine/pdl/GPdlGenerator.h"
#include "engine/pdl/PdlGeneratorClass.h"
#include "engine/pdl/XLChannelSink.h"
#include "platform/rw/RWCString.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GAdaptiveCompressionStage;
class GBitmapFont;
class GClip;
class GFigureGraphic;
class GPcl5eDownloadedFontList;
class GPcl5eDownloadedFontRef;
class GPcl5eFontIDAllocator;
class GPcl5ePatternCache;
class GTTFont;
class GTextString;
class GPolygonGraphic;
class GScaledFont;
class GTextEscapements;
struct XLStream;

// The PCL 5e generator: a job of pages as PCL 5e escape sequences with the
// drawing in embedded KV-GL/2. Every byte comes from a command template run
// through the formatter into the 8192-byte output buffer, whose sink drains
// into the document's output channel. State the printer already has (paper
// size, source, media name, pen width, rotation, cursor, transparencies) is
// written again only when it changes; what one language could not take
// while the other was active waits in a refresh set for the next entry into
// that language. A channel that fails once ends the output for good: the
// failure is reported once, from the hook during which it became known (or
// the next one), and nothing more reaches the channel.
//
// Stored form after the generator part: version word 1, patternId (int16),
// the pending error (uint16), the output-enabled flag (int32), the x and y
// resolution (uint16 each), renderMode (int32) and colourMode (int32).
class GPcl5e : public PdlGeneratorClass<GPcl5e, ClassID::GPcl5e, &GVisitor::visitPcl5e, GPcl5eDownloadedFontList,
                   GPcl5eFontIDAllocator> {
public:
    static constexpr int32_t kStreamSize = 8192;
    // Refresh bits of the PCL side and of the vector side.
    static constexpr uint32_t kRefreshSourceTransparency = 1;
    static constexpr uint32_t kRefreshPatternTransparency = 2;
    static constexpr uint32_t kRefreshLogicalOperation = 4;
    static constexpr uint32_t kRefreshInputWindow = 8;
    // What figures and fills ask for when they enter the vector language.
    static constexpr uint32_t kFigureRefresh =
        kRefreshSourceTransparency | kRefreshLogicalOperation | kRefreshInputWindow;
    static constexpr uint32_t kFillRefresh = kRefreshSourceTransparency | kRefreshLogicalOperation;
    // paintMode bits.
    static constexpr int32_t kPaintStroke = 1;
    static constexpr int32_t kPaintFill = 2;
    // figureFlags bits.
    static constexpr uint8_t kFigureFill = 1;
    static constexpr uint8_t kFigurePolygonOpen = 2;
    // Clip kinds.
    enum ClipKind : int32_t {
        eClip_Page = 0,
        eClip_Rectangle = 1,
        eClip_Other = 2
    };
    GPcl5e();
    GPcl5e(const RWCString& name, GState* defaultState, GConfiguration* configuration, const int32_t& key,
        const int32_t& addOnListKey, int32_t addOnKind, int32_t addOnMode);
    // A new empty buffer and bookkeeping; the state fields and the output
    // latch come from `other`.
    GPcl5e(const GPcl5e& other);
    GPcl5e& operator=(const GPcl5e& other);
    // Frees the buffer without flushing it.
    ~GPcl5e() override;

    // The generator base's reset (new empty font bookkeeping), a new buffer,
    // and every state field back to its default.
    void reset() override;

    // The job, figure, graphic state, raster and text hooks every generator
    // writes in its own language.
#include "engine/pdl/PdlGeneratorHooks.def"

    [[nodiscard]] uint16_t visitDocumentEnd(GDocumentEnd* object) override;
    [[nodiscard]] uint16_t visitManualDuplexFirstHalf(GManualDuplexFirstHalf* object) override;

    // --- Vector graphics ---

    // --- Raster, patterns and colour ---
    // The pen colour goes out at once (setPenColor); the other paint setters
    // record the paint for selectPaint.
    // Sends the pen (role 1) or brush (role 2) paint of `kind` (0 colour, 1
    // or 2 pattern, 3 none) in the language in force; an image's selection
    // (`forImage`) leaves the palette as it found it.
    virtual void selectPaint(int32_t kind, int32_t role, int32_t forImage);
    // The rows of `source` of the bitmap into `destination` (device dots):
    // raster graphics, or user-defined pattern `patternId` when `pattern`.
    // A device-sized command has placed its destination already.
    virtual void drawImage(const GBitmap& bitmap, GClip* clip, const GRect& source, const GRect& destination,
        bool pattern, int16_t patternId);
    // Downloads the brush's bitmap as pattern `id`; answers 1 and the
    // palette the pattern needs, or 0 for an empty brush.
    virtual int32_t drawBitmapPattern(GRasterPaint* brush, int16_t id, uint8_t& palette);
    // The render mode from the document's colour mode, then (colour and
    // grey) the nine palettes a page starts with.
    void definePalettes();
    // The pattern ID of the grey shade of (red, green, blue), downloaded
    // unless an earlier shade gives the same dither pattern.
    int16_t shadePattern(uint8_t red, uint8_t green, uint8_t blue);
    int16_t bitmapPattern(GRasterPaint* brush);

    // PCL 5e fonts are deleted by number (deleteFont), not by name.
    void removeFont(const RWCString& printerName) override;
    // Deletes soft font `number` from the printer; the current font is
    // forgotten when it is that one.
    void deleteFont(int32_t number);
    // "ESC ( n X" unless font `number` is already the current one.
    void selectFontId(int32_t number);

    // --- TrueType soft fonts ---
    // Sends the header of the record's font; false when the font lacks a
    // table the header needs.
    bool downloadTrueTypeHeader(GTTFont& font, GPcl5eDownloadedFontRef& record);
    // Sends the characters of `printerCodes` the record does not hold yet,
    // each as the glyph of the text's code at the same position; a record
    // whose slots run out is sent again from its header.
    [[nodiscard]] uint16_t downloadTrueTypeGlyphs(
        GTTFont& font, GPcl5eDownloadedFontRef& record, const GTextString& text, const GTextString& printerCodes);
    // Glyph `glyph` as character `code`, then the glyphs it is built from
    // as uncoded characters; answers the bytes accounted.
    uint32_t downloadTrueTypeGlyph(GTTFont& font, GPcl5eDownloadedFontRef& record, uint16_t glyph, uint16_t code);
    // Evicts the least recently used soft fonts until `bytes` fit the font
    // budget or nothing is left to evict.
    void makeFontRoom(uint32_t bytes);
    // True when the text holds an ESC byte.
    bool hasBang(const RWCString& text) const override;

    // --- Text ---
    // Prints the string through glyph fonts, one bitmap font for each 256
    // printer codes, sending each character once.
    [[nodiscard]] virtual uint16_t drawGlyphText(GTextStringGraphic& object);
    // 128 for a font the printer cannot take (double-byte sets, synthetic
    // bold or italic, more than 256 characters without universal
    // downloads); else 16 for TrueType data plus 32 with glyph bitmaps (4
    // without), or 8 (72 for selection kinds 4 to 6) when a printer font
    // stands for a bitmap font.
    uint8_t fontDownloadKind(const GFont& font) override;
    // The printer font for `info` asked with the requested weight and
    // italic: 32 (request kind 0) or 48 (kinds 1 and 2) without one, 8 or
    // 72 with one, set in `match` with its mapping (by mapping ID for
    // mapping kind 0, by character set for kind 1); 4 for other kinds, 128
    // for what the printer cannot take, as fontDownloadKind.
    uint8_t queryFont(const GFontInfo& info, int32_t requestKind, int32_t mappingKind, const char*& mapping,
        int32_t requestedItalic, int32_t requestedWeight, const GDeviceFontDescription*& match) override;
    // A new printer-font record for `font` when a printer font matches it,
    // listed and attached to the font's body (which owns the answer).
    GPcl5eDownloadedFontRef* findDeviceFont(GFont& font);
    // The character set a soft font for text of `characterSet` is made in:
    // 2 (remapped codes) for 1 and 16 to 23, else the set itself.
    static int32_t downloadEncoding(int32_t characterSet);
    // The PCL symbol set value (32 x number + letter - 64) of a character
    // set; 0 for a set without one.
    static int16_t symbolSetFor(int32_t characterSet);
    float labelAngle() const { return m_labelAngle; }
    int8_t textPath() const { return m_textPath; }
    const RWCString& selectionText() const { return m_selectionText; }
    int32_t selectionFontId() const { return m_selectionFontId; }

    // --- Bitmap soft fonts and glyph fonts ---
    // The format 20 (or, with universal downloads, format 16) header of the
    // record's bitmap font; its glyph slots become the font's code count.
    void downloadBitmapFontHeader(GScaledFont& font, GPcl5eDownloadedFontRef& record);
    // Sends the characters of `printerCodes` the record lacks as the glyph
    // images of the text's codes; a record out of slots is sent again from
    // its header and the current font forgotten.
    [[nodiscard]] uint16_t downloadBitmapGlyphs(
        GScaledFont& font, GPcl5eDownloadedFontRef& record, const GTextString& text, const GTextString& printerCodes);
    // The 68-byte header of glyph font `number`.
    void downloadGlyphFontHeader(GScaledFont& font, GPcl5eDownloadedFontRef& record, int32_t number);
    // The image of `textCode` into glyph font `number` as the low byte of
    // `printerCode`.
    void downloadGlyph(
        GScaledFont& font, GPcl5eDownloadedFontRef& record, uint16_t textCode, uint16_t printerCode, int32_t number);
    // After a TrueType header: glyph 0 as code 0xFFFF with universal
    // downloads, and the middle dot of a Japanese font.
    void downloadSpecialGlyphs(GTTFont& font, GPcl5eDownloadedFontRef& record);

    // --- Operations of the language state ---
    // Into the vector language (with the page's set-up on the first entry
    // of a page), then the pending vector state that `refresh` names.
    void enterVectorMode(uint32_t refresh);
    // Back to PCL, then the pending PCL state that `refresh` names; `forget`
    // makes the next vector entry write the page's set-up again.
    uint16_t enterPclMode(uint32_t refresh, bool forget);
    // 0 PCL, 1 the vector language; switches only when it differs.
    void setVectorMode(int32_t mode);
    void setPatternTransparency(int32_t transparent);
    void setSourceTransparency(int32_t transparent);
    void selectPalette(uint8_t palette);
    void selectPen(uint8_t pen);
    // "FT" when `type` differs from the last one sent, or when forced.
    void selectFillType(int16_t type, bool force = false);
    void setBrushInverted(bool inverted);
    // The PCL cursor to (x, y); only a coordinate that changed (or is
    // forced, or unknown to the printer) is written.
    void moveCursor(int16_t x, int16_t y, bool forceX, bool forceY);
    void setOrientation(uint8_t orientation);
    void setRotation(int16_t degrees);
    // The pen width in dots as millimetres, (w + 1) / 24 + 0.001.
    void setPenWidth(int16_t width);
    // Polygon mode of the figures: a fill request opens it; endFigure with
    // the flags saved before the figure closes it, fills and edges.
    void beginFigure(bool fill);
    void endFigure(uint8_t flags);
    void closeSubpolygon();
    void fillAndEdge();
    void selectPaintFor(int32_t kind, int32_t role);
    void selectPaintForImage(int32_t kind, int32_t role);
    // The downloads, merge-control and pixel-placement capability bits of
    // the configuration.
    void readCapabilities();

    // Points of the longest arc: four Bezier segments and the start.
    static constexpr size_t kArcPointCapacity = 13;
    // Angles in tenths of a degree and the Bezier approximation of an
    // elliptic arc: the points of the arc an arc, chord or pie with this
    // box and these end points describes (the same point twice is a full
    // turn), into the arc buffer; answers the count (3 n + 1).
    uint32_t arcPoints(const GRect& box, const GPoint& first, const GPoint& second, int32_t direction);
    const GPoint& arcPoint(uint32_t n) const { return m_arcPoints[n]; }

    bool inVectorMode() const { return m_inVectorMode != 0; }
    uint16_t xResolution() const { return m_xResolution; }
    uint16_t yResolution() const { return m_yResolution; }
    int32_t paintMode() const { return m_paintMode; }
    uint8_t figureFlags() const { return m_figureFlags; }
    GPoint penPosition() const { return GPoint(m_penX, m_penY); }
    const GMedia* pageMedia() const { return m_pageMedia; }
    int32_t pendingRefresh() const { return m_pendingRefresh; }
    int32_t pendingPclRefresh() const { return m_pendingPclRefresh; }
    int16_t currentFontId() const { return m_currentFontId; }
    int16_t patternId() const { return m_patternId; }
    int32_t renderMode() const { return m_renderMode; }
    int32_t colourMode() const { return m_colourMode; }
    uint8_t currentPalette() const { return m_currentPalette; }
    const GPcl5ePatternCache& patternCache() const { return *m_patternCache; }

    static uint32_t version() { return 1; }

private:
    // What a page or a further n-up cell draws from.
    void startPageDrawingState();
    PdlChannelLatch& channelLatch() override { return m_sink; }
    const PdlChannelLatch& channelLatch() const override { return m_sink; }
    // Fonts released, the buffer flushed.
    void endJob() override;
    friend MPersistentClass;
    friend PdlGeneratorClass;
    // The same patternId, renderMode, colourMode and pen position.
    bool sameStoredState(const GPcl5e& other) const;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    // Runs `tpl` with the arguments as they stand, or with A, B, ... set to
    // the values first.
    void put(const char* tpl)
    {
        m_formatter.setTemplate(tpl);
        (void)m_formatter.write();
    }
    template <class... Values>
    void put(const char* tpl, Values... values)
    {
        m_formatter.setArguments(values...);
        put(tpl);
    }
    void renewStream();
    void flush();
    // Every state field back to its default.
    void resetState();
    void resetTextState();
    void copyState(const GPcl5e& other);
    void readDocumentSettings(GState* document);
    // The page's medium (page start steps for media, name, size and custom
    // size); the medium kept from an earlier page, or the pool's first,
    // when the page names none.
    void writePageMedia(GState* page, int32_t orientationDegrees, uint8_t orientation);
    void writeCustomPage(const GMedia& media, int32_t orientationDegrees, uint8_t orientation);
    void writeTopOffset(uint8_t orientation);
    // The width of the dither matrix the page's dots align to (1 without
    // one).
    int32_t ditherWidth() const;
    bool capability(uint32_t bit) const;

    // The page transform in device terms: the scale, the origin turned into
    // page terms by the rotation, and the rotation.
    struct PageTransform {
        GScaleFactors scale;
        int16_t offsetX = 0;
        int16_t offsetY = 0;
        int16_t rotation = 0;
    };
    PageTransform pageTransform();
    // The configuration's dither matrix for the job, or an 8 × 8 ordered one.
    const GDitherMatrix& halftoneMatrix() const;

    // Text.
    struct TextRun;
    // The font's own valid record, a listed one, a printer font's, or a new
    // soft font's; null when the font can have none.
    GPcl5eDownloadedFontRef* fontRecordFor(GFont& font, int32_t encoding);
    // The font's attached record when it is this generator's and valid; a
    // stale one is taken off and deleted.
    GPcl5eDownloadedFontRef* attachedRecord(GFont& font);
    GPcl5eDownloadedFontRef* createDownloadedFont(GFont& font, int32_t encoding);
    // The set a printer font prints text of `textSet` in.
    static int32_t deviceFontSet(const GDeviceFontDescription& description, int32_t textSet, int32_t fontSet);
    // The text height in hundredths of a point at the page scale.
    int32_t textHeight(const GFont& font);
    // The selection cache takes the values; true when any differed.
    bool updateSelection(const RWCString& text, int32_t fontId, float size, int16_t symbolSet, int16_t path);
    // The selection template of a printer font, made again only for a font
    // whose selection string or kind differs from the last one's.
    const RWCString& deviceSelectionTemplate(const GDeviceFontDescription& description);
    void selectDeviceFont(GFont& font, const GDeviceFontDescription& description, int32_t set, bool forLabel);
    void selectTrueTypeFont(GFont& font, GPcl5eDownloadedFontRef& record, int32_t encoding);
    void selectBitmapFont(GScaledFont& font, GPcl5eDownloadedFontRef& record, int32_t encoding);
    void setTextPath(int8_t path);
    void setLabelDirection(float degrees);
    void writeText(const TextRun& run);
    // The box characters are kept in: the printable area in page terms,
    // cut to the clip's bounds.
    GRect textClipBox();
    // What the clip test reads of a string's font, once a string.
    struct GlyphClipFont {
        GBitmapFont* cells = nullptr;  // the glyphs' own cells; null for none
        int32_t widest = 1;
        int32_t ascent = 0;
        int32_t em = 1;
        bool fullWidth = false;  // a double-byte set: cells as wide as the widest
    };
    // A printer font's (record kind 1) cells are all its widest character's.
    static GlyphClipFont glyphClipFont(GFont& font, int32_t kind);
    // Where the glyph of text code `code` at (x, y) lies against the box: 0
    // inside, 1 cut by it, 2 outside. Its cell is the glyph's own where the
    // font has its metrics, else the font's widest character. It and the
    // character steps after it are inline in the text source, which alone
    // calls them.
    static inline int32_t glyphClipTest(
        const GlyphClipFont& font, uint16_t code, const GRect& box, int32_t x, int32_t y);
    // The left edge of the printable area, which device x counts from.
    int32_t printableLeft() const;
    static inline GPoint toDeviceCoordinates(int32_t x, int32_t y, const PageTransform& transform, int32_t printableX);
    // The cursor move to (x, y) appended to the pending characters.
    inline void formatCursorMove(int16_t x, int16_t y, bool forceX, bool forceY);
    inline void flushPendingText();
    // Appends to the pending characters, writing them first when the bytes
    // would not fit.
    inline void appendPending(const char* bytes, uint32_t length);
    // A character, after "ESC&p1X" for a control code; writes the pending
    // characters once they hold more than the limit.
    inline void appendPendingCharacter(uint8_t code);
    // "LB", the code and the terminator; a 16-bit code above 255 between
    // "LM1" and "LM" (or "LM0" after a cut character).
    void writeLabelCode(uint16_t code, bool wide, bool cut);
    // One bitmap character under `code`; answers the bytes sent, 0 for a
    // glyph without an image.
    uint32_t sendBitmapCharacter(GScaledFont& font, uint16_t textCode, uint16_t code);

    // Raster.
    uint16_t drawRasterClipped(GRasterGraphic& object, GClip* clip);
    // Downloads or selects the palette that rows of `bitsPerPixel` with
    // `palette` (or none) need.
    void setImagePalette(const GPaletteTable* palette, uint8_t bitsPerPixel, bool pattern);
    void downloadPalette(uint8_t bitsPerPixel, uint8_t palette, const std::vector<std::array<uint8_t, 3>>& colours);
    // The rows of the pipeline after the raster or pattern header.
    void writeRasterRows(GBitmapRowPipeline& pipeline, GAdaptiveCompressionStage* adaptive, bool pattern,
        int32_t compression, uint32_t rows, uint32_t rowBytes);
    // The colour that selectPaint sends for `role`.
    std::array<uint8_t, 3> paintColour(int32_t role) const;

    // Figures.
    void dropCachedPolygon();
    bool isCachedPolygon(const GPolygonGraphic& polygon);
    void repaintCachedPolygon();
    void cachePolygon(const GPolygonGraphic& polygon);
    void writeAbsolutePoints(uint32_t first, uint32_t last, const GFigureGraphic& figure);
    void writeArcPoints(uint32_t first, uint32_t last);
    void writeRelativePoint(int16_t x, int16_t y, bool last);
    // Arc, chord and pie: the shared part from the pen-up move to the last
    // Bezier point.
    uint16_t drawArcFigure(const GFigureGraphic& figure, int32_t kind);
    // Bezier segments (3 n points, absolute) and relative lines from the pen.
    void drawBeziersTo(const GFigureGraphic& figure);
    void drawLinesTo(const GFigureGraphic& figure);
    void drawRectangle(int16_t left, int16_t top, int16_t right, int16_t bottom);
    // Leaves the vector language's input window as the one-rectangle clip
    // or none after a fill the generator clipped itself.
    void resetInputWindowAfterFill();

    XLChannelSink m_sink;
    uint32_t m_pendingPclRefresh = 0;
    uint32_t m_pendingRefresh = 0;
    XLStream* m_stream = nullptr;  // owned
    GPclFormatter m_formatter;

    int32_t m_inVectorMode = 0;
    int32_t m_vectorModeReady = 0;
    int32_t m_transformFrame = 0;
    int32_t m_paintMode = kPaintStroke;
    uint8_t m_fillRule = 0;
    uint16_t m_rop = 240;
    int32_t m_patternTransparent = 1;
    int32_t m_sourceTransparent = 1;
    int32_t m_clipKind = eClip_Page;
    int32_t m_clipChanged = eClip_Page;
    GRect m_clipRect;
    int32_t m_penPaintKind = 3;
    int32_t m_brushPaintKind = 3;
    int16_t m_paperSizeSent = -1;
    int16_t m_pageCount = -1;
    int16_t m_duplexMode = -1;
    int32_t m_edgeToEdge = 0;
    int32_t m_downloadsUniversal = 0;
    int32_t m_mergeControl = 0;
    int32_t m_pixelPlacement = 0;
    uint8_t m_currentPalette = 10;
    uint8_t m_penNumber = 1;
    int16_t m_penWidthSent = -1;
    int32_t m_userLineType = 0;
    int16_t m_patternId = 1;
    uint8_t m_orientationSent = 0;
    int16_t m_rotationSent = -1;
    int16_t m_currentFontId = -1;
    int32_t m_penXUnknown = 1;
    int32_t m_penYUnknown = 1;
    const GMedia* m_pageMedia = nullptr;  // m_heldMedia or m_rotatedMedia
    // The current (or last) page's medium, copied so that a page without
    // one keeps it, and the same turned to the page's orientation.
    GMedia m_heldMedia;
    bool m_hasHeldMedia = false;
    GMedia m_rotatedMedia;
    uint16_t m_xResolution = 0;
    uint16_t m_yResolution = 0;
    int32_t m_renderMode = 2;
    int32_t m_colourMode = 2;
    // 1 when the job prints in grey (the grayscale-output setting is 1).
    int32_t m_grayscaleOutput = 1;
    int32_t m_twoBitsPerPixel = 0;
    int16_t m_rasterEncoding = 3;
    const GDitherMatrix* m_ditherMatrix = nullptr;  // the configuration's
    float m_transformXScale = 1.0f;
    float m_transformYScale = 1.0f;
    int16_t m_penX = 0;
    int16_t m_penY = 0;
    int16_t m_paperSourceSent = 0;
    RWCString m_mediaNameSent;
    uint8_t m_figureFlags = 0;
    std::unique_ptr<GPolygonGraphic> m_cachedPolygon;
    std::array<GPoint, kArcPointCapacity> m_arcPoints {};

    // A colour as last sent, with the palette it was sent in; `known` is
    // false once it is forgotten.
    struct SentColour {
        std::array<uint8_t, 3> rgb {};
        uint8_t palette = 10;
        bool known = true;
    };
    int16_t m_rasterPresentation = -1;
    uint8_t m_lastPaletteLoaded = 10;
    // The colours last downloaded; empty when nothing is known.
    std::vector<std::array<uint8_t, 3>> m_cachedPalette;
    int32_t m_palettesMatch = 1;
    int16_t m_fillType = 0;
    SentColour m_penColor;
    SentColour m_brushColor;
    std::unique_ptr<GColorPaint> m_brushPaint;
    int32_t m_brushInverted = 0;
    int32_t m_paintSentVector = 0;
    int32_t m_paintSentPcl = 0;
    std::unique_ptr<GPcl5ePatternCache> m_patternCache;

    // Text state and the selection cache.
    int8_t m_textPath = 0;
    float m_labelAngle = 0.0f;
    RWCString m_selectionText = RWCString("No Font");
    int32_t m_selectionFontId = 0;
    float m_selectionSize = 0.0f;
    int16_t m_selectionSymbolSet = 0;
    int16_t m_selectionTextPath = 0;
    int32_t m_italicOn = 0;
    int32_t m_boldOn = 0;
    // The last printer font's selection string and kind, and its template.
    RWCString m_templateSource;
    int32_t m_templateKind = -1;
    RWCString m_deviceTemplate;
    // Cursor moves and characters not yet written. They are written once
    // they hold more than 95 bytes, so one more character with its cursor
    // move, glyph-font selection and escape always fits.
    static constexpr uint32_t kPendingCapacity = 192;
    std::array<char, kPendingCapacity> m_pendingText {};
    uint32_t m_pendingLength = 0;
    // Copies of the printer fonts records point to, kept for the generator's
    // life.
    std::vector<std::unique_ptr<GDeviceFontDescription>> m_deviceFontCopies;
};

extern template class MPersistentClass<GPcl5e, GPdlGenerator, ClassID::GPcl5e>;
extern template class PdlGeneratorClass<GPcl5e, ClassID::GPcl5e, &GVisitor::visitPcl5e, GPcl5eDownloadedFontList,
    GPcl5eFontIDAllocator>;

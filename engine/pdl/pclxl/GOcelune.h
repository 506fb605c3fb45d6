#pragma once
#include "engine/fonts/GDeviceFontDescription.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GPoint.h"
#include "engine/foundation/GScaleFactors.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/pdl/GPdlGenerator.h"
#include "engine/pdl/PdlGeneratorClass.h"
#include "engine/pdl/XLChannelSink.h"
#include "platform/rw/RWCString.h"

#include <cstdint>
#include <memory>
#include <vector>

class GClip;
class GDownloadedFontRef;
class GFigureGraphic;
class GOceluneCodeRemapTable;
class GOceluneDownloadedFontList;
class GOceluneDownloadedFontRef;
class GScaledFont;
class GTTFont;
class GTextEscapements;
class GTextString;
class GTextStringGraphic;
struct XLStream;

// The PCL XL generator: a session per job, a page per page, and the graphic
// state, figures and paths as PCL XL operators through the stream writer,
// whose buffer drains into the document's output channel. A channel that
// fails once ends the output for good: the failure is reported once, from
// the hook during which it became known (or the next one), and nothing more
// reaches the channel.
//
// Stored form after the generator part: version word 1, the reserved word
// (int16), the pending error (int16), the output-enabled flag (int32), the x
// and y resolution (int16 each) and colorOutput (int32).
class GOcelune : public PdlGeneratorClass<GOcelune, ClassID::GOcelune, &GVisitor::visitOcelune,
                     GOceluneDownloadedFontList, GOceluneCodeRemapTable> {
public:
    // Pen and brush kinds.
    enum PaintKind : int32_t {
        ePaint_Color = 0,
        ePaint_ScaledPattern = 1,
        ePaint_Pattern = 2,
        ePaint_None = 3
    };
    static constexpr int32_t kStreamSize = 8192;

    // A new stream; with the peripheral's arguments the fonts are prepared
    // too.
    GOcelune() = default;
    using PdlGeneratorClass::PdlGeneratorClass;
    // A new empty stream; the output latch, the resolutions, the colour and
    // raster settings and the current point come from `other`.
    GOcelune(const GOcelune& other);
    GOcelune& operator=(const GOcelune& other);
    // Frees the stream without flushing it.
    ~GOcelune() override;

    // The job, figure, graphic state, raster and text hooks every generator
    // writes in its own language.
#include "engine/pdl/PdlGeneratorHooks.def"

    [[nodiscard]] uint16_t visitManualDuplexFirstHalf(GManualDuplexFirstHalf* object) override;

    [[nodiscard]] uint16_t visitColorMap(GColorMap* object) override;
    [[nodiscard]] uint16_t visitHalftone(GHalftone* object) override;
    [[nodiscard]] uint16_t visitEnumAttribute(GEnumAttribute* object) override;

    void removeFont(const RWCString& printerName) override;
    uint16_t mixToRop3(uint16_t mix) const override;
    // True when the text holds a "!".
    bool hasBang(const RWCString& text) const override;

    // Writes PaintPath, with the transfer modes made opaque around it when
    // a transparent raster operation meets a colour or pattern paint.
    void paintPath();
    // Transfer modes for text and scan lines: SetPatternTxMode and
    // SetSourceTxMode, opaque before and transparent again after, when a
    // transparent raster operation meets a colour or pattern brush.
    void writeBrushTxModes(bool opaque);

    int16_t xResolution() const { return m_xResolution; }
    int16_t yResolution() const { return m_yResolution; }
    int32_t colorOutput() const { return m_colorOutput; }
    int32_t penKind() const { return m_penKind; }
    int32_t brushKind() const { return m_brushKind; }
    const GPoint& currentPoint() const { return m_currentPoint; }
    const GMedia* currentMedia() const { return m_currentMedia; }
    const GDitherMatrix* ditherMatrix() const { return m_ditherMatrix; }

    static uint32_t version() { return 1; }

    // --- Text and font selection ---
    // The character state a text is printed with, as SetFont and the
    // character operators send it.
    struct TextState {
        RWCString fontName;
        float charSize = 0.0f;
        uint16_t symbolSet = 0;
        float boldValue = 0.0f;
        float shearX = 0.0f;
        float shearY = 0.0f;
        float scaleX = 1.0f;
        float scaleY = 1.0f;
        float angle = 0.0f;
        uint8_t subMode = 0;
        uint8_t writingMode = 0;
    };

    // 4, plus 16 for a TrueType font and 28 for a bitmap font; a bitmap font
    // that a printer font can stand for answers 72 (special selection) or 8.
    uint8_t fontDownloadKind(const GFont& font) override;
    // The printer font for a font described by `info`: 32 (request kind 0)
    // or 48 (kinds 1 and 2) without one, 72 or 8 with one, which goes to
    // `match` with its character mapping in `mapping` (by the description's
    // mapping ID for mapping kind 0, by the character set for kind 1). Other
    // request kinds answer 4 at once.
    uint8_t queryFont(const GFontInfo& info, int32_t requestKind, int32_t mappingKind, const char*& mapping,
        int32_t extra1, int32_t extra2, const GDeviceFontDescription*& match) override;
    // Whether the printer font `description` can stand for a font described
    // by `info`: same weight, style, character set and face, and for a
    // fixed-size printer font the same size, unstretched.
    static bool matchesDeviceFont(const GFontInfo& info, const GDeviceFontDescription& description);
    // A new printer-resident font record for `font` when a printer font
    // matches it: listed, attached to the font's body (which owns the answer)
    // and holding printer memory for its character pages. Null when the font
    // asks for host glyphs or nothing matches.
    GOceluneDownloadedFontRef* findDeviceFont(GFont& font);
    // Sends what differs from the remembered character state and remembers
    // `state`; SetFont goes out when the name, size or symbol set changed.
    void selectFont(const TextState& state);
    // SetCursor at (x, y) and Text with the codes and the spacing arrays the
    // escapements have. Texts of another character width write nothing.
    void writeText(const GTextString& text, const GTextEscapements* escapements, int16_t x, int16_t y);
    const TextState& textState() const { return m_textState; }

    // --- Font download ---
    // What a font download answers when the font's own data is damaged: a
    // table that reads shorter than its length, a glyph outside 'glyf', a
    // composite glyph whose component records leave its outline. Text in a
    // TrueType font whose header could not be sent answers it too.
    static constexpr uint16_t kDamagedFontStatus = 602;
    // Font header bytes as ReadFontHeader blocks: pieces of 65,535 bytes
    // while more remain, then the rest, padded with zeros to a multiple of 4
    // when `pad` is set (in a block of its own when the padded rest would
    // not fit one).
    void writeFontHeaderData(const uint8_t* data, uint32_t length, bool pad);
    // A new printer-side soft font for `font`: a TrueType font (font flags
    // bit 1) gets a kind 3 record with its header and first glyphs sent, a
    // bitmap font (bit 0) a kind 2 record with its header sent for the page
    // scale. The handle is attached to the font's body, which owns it, and a
    // node for it joins the downloaded-font list; `handle` receives it (null
    // for a font of neither kind). `mappingKind` is the character set the
    // download's codes are in (its symbol set); `encoding` is that of the
    // text it is made for, which chooses the galley and vertical segments
    // and the galley character of a Shift-JIS font. Answers 0, or
    // kDamagedFontStatus.
    [[nodiscard]] uint16_t downloadFont(
        GFont& font, int32_t mappingKind, int32_t encoding, GOceluneDownloadedFontRef*& handle);
    // Sends the glyphs of the characters of `printerCodes` that the
    // printer-side font does not hold yet; `ownCodes` is the same text in the
    // font's own character set, which finds the glyphs. The two have the
    // same length; a header sent again takes the latter's encoding. Answers
    // 0, or kDamagedFontStatus.
    [[nodiscard]] uint16_t downloadMissingGlyphs(
        GFont& font, GOceluneDownloadedFontRef& handle, const GTextString& printerCodes, const GTextString& ownCodes);
    // The same for a bitmap soft font seen at the page scale.
    [[nodiscard]] uint16_t downloadMissingBitmapGlyphs(GScaledFont& font, GOceluneDownloadedFontRef& handle,
        const GTextString& printerCodes, const GTextString& ownCodes);

    // --- Raster images, patterns and scan lines ---

    // Sends `source` of `bitmap` stretched to `destination` as an image, or
    // as raster pattern `patternId` when `pattern` is set, its rows in blocks
    // of whole rows below 16,384 bytes (a single longer row goes alone). An
    // LZW-compressed bitmap is expanded first, or sent as it is when that
    // fails. Nothing is written for an empty bitmap or rectangle. Answers
    // 0, or kImageDepthStatus with nothing written.
    [[nodiscard]] virtual uint16_t drawImage(
        const GBitmap& bitmap, const GRect& source, const GRect& destination, bool pattern, int16_t patternId);
    // The paint's bitmap as raster pattern `patternId`, drawn on a square
    // scaled up to the resolution when the paint asks for it. False when no
    // pattern was sent.
    virtual bool downloadPattern(GRasterPaint* paint, int16_t patternId);

private:
    PdlChannelLatch& channelLatch() override { return m_sink; }
    const PdlChannelLatch& channelLatch() const override { return m_sink; }
    // --- Font download ---
    // Evicts the least recently used soft fonts while the font budget has
    // fewer than `bytes` left and one can go.
    void evictFontsFor(uint64_t bytes);
    // The TrueType font header; `sent` stays false, with nothing written,
    // for a font without the tables a header needs.
    uint16_t downloadTrueTypeHeader(GTTFont& font, GOceluneDownloadedFontRef& handle, int32_t encoding, bool& sent);
    // The missing glyph under 0xFFFF and, for a Shift-JIS font, the galley
    // character.
    uint16_t downloadInitialGlyphs(GTTFont& font, GOceluneDownloadedFontRef& handle, int32_t encoding);
    // One glyph under `code` and its composite components not sent yet under
    // 0xFFFF; adds the character data bytes to `written`. Nothing of a
    // damaged glyph is written.
    uint16_t downloadGlyph(
        GTTFont& font, GOceluneDownloadedFontRef& handle, uint16_t glyph, uint16_t code, uint32_t& written);
    void downloadBitmapHeader(GScaledFont& font, GOceluneDownloadedFontRef& handle);

    friend MPersistentClass;
    friend PdlGeneratorClass;
    // The same reserved word, colorOutput and current point.
    bool sameStoredState(const GOcelune& other) const;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    // A new empty stream in place of the current one, which is dropped
    // unflushed.
    // A stream of kStreamSize bytes draining into `sink`.
    static XLStream* newStream(XLChannelSink& sink);
    void renewStream();
    void flush();
    // Reads the document settings at document start.
    void readDocumentSettings(GState* document);
    void writePageMedia(GState* page, uint8_t orientation);
    void writeClipRule(const GClip& clip);
    uint16_t setColorSource(GColorPaint* paint, bool pen);
    uint16_t setPatternSource(GRasterPaint* paint, bool pen);
    // The session's end: fonts released, CloseDataSource, EndSession, flush.
    void endJob() override;
    // The language's new font list and remap table, and no printer font
    // copies.
    void renewFontBookkeeping() override;

    // The figure frame: NewPath before and the paint after, outside a path.
    template <class Body>
    uint16_t standaloneFigure(Body body);
    void writeBoxFigure(uint8_t op, const GFigureGraphic& figure);
    void writeArc(const GFigureGraphic& figure);
    void writeLinesTo(const GFigureGraphic& figure, uint32_t from, bool firstFromItself);
    void writeBeziersTo(const GFigureGraphic& figure);

    // --- Raster images, patterns and scan lines ---
    // SetColorSpace (with the palette of indexed rows) for the pipeline's
    // rows; answers the ColorMapping.
    uint8_t writeImageColorSpace(GBitmapRowPipeline& pipeline, bool colour, uint8_t bitsPerPixel);
    void writeImageBlock(
        const std::vector<uint8_t>& block, bool pattern, uint16_t startLine, uint16_t rows, uint8_t compressMode);

    XLChannelSink m_sink;
    XLStream* m_stream = newStream(m_sink);  // owned
    int32_t m_ropTransparent = 0;
    int32_t m_penKind = ePaint_Color;
    int32_t m_brushKind = ePaint_Color;
    int16_t m_reserved = 1;
    const GMedia* m_currentMedia = nullptr;  // the current page state's
    int16_t m_xResolution = 0;
    int16_t m_yResolution = 0;
    int32_t m_colorOutput = 0;
    int32_t m_colorModeOne = 1;
    int32_t m_twoBitsPerPixel = 0;
    int16_t m_rasterEncoding = 3;
    const GDitherMatrix* m_ditherMatrix = nullptr;  // the configuration's
    GPoint m_currentPoint;
    int16_t m_lastPaperSource = -1;
    RWCString m_lastMediaType;

    // --- Text and font selection ---
    // Back to the printer's character state at a page's start: no font.
    void resetTextState();
    // The printer font a printer-resident record stands for; null for
    // another kind of record.
    static const GDeviceFontDescription* deviceFontOf(const GDownloadedFontRef& handle);
    // The printer-side font for a text in `font` with codes in `encoding`:
    // the one attached to the font, a matching listed one, a printer font or
    // a new download. `status` receives a damaged font's error.
    GOceluneDownloadedFontRef* printerFontFor(GFont& font, int32_t encoding, uint16_t& status);
    uint16_t printWithDeviceFont(
        GFont& font, GOceluneDownloadedFontRef& handle, const GTextString& text, const GTextStringGraphic& object);
    uint16_t printWithSoftFont(
        GFont& font, GOceluneDownloadedFontRef& handle, const GTextString& text, const GTextStringGraphic& object);

    TextState m_textState;
    // Copies of the printer font descriptions the printer-resident records
    // point at, kept while the generator lives so that a record never sees a
    // description its configuration dropped.
    std::vector<std::unique_ptr<GDeviceFontDescription>> m_deviceFontCopies;
};

extern template class MPersistentClass<GOcelune, GPdlGenerator, ClassID::GOcelune>;
extern template class PdlGeneratorClass<GOcelune, ClassID::GOcelune, &GVisitor::visitOcelune,
    GOceluneDownloadedFontList, GOceluneCodeRemapTable>;

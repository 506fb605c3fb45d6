#pragma once
#include "engine/device/GPeripheralComposite.h"
#include "engine/fonts/GDeviceFontListComposite.h"
#include "engine/fonts/GDownloadedFontList.h"
#include "engine/fonts/GFontDownloader.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GCodeRemapTable.h"
#include "engine/foundation/GMemoryBudget.h"
#include "engine/foundation/GRect.h"
#include "engine/foundation/GScaleFactors.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/pdl/PdlChannelLatch.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

class GBitmap;
class GBitmapRowPipeline;
class GColorPaint;
class GDeviceFontDescription;
class GFont;
struct GFontInfo;
class GJobContext;
class GDitherMatrix;
class GMedia;
class GPaletteTable;
class GRasterGraphic;
class GRasterPaint;
struct GBitmapRowRequest;

// The base of the page description generators, the last link of a printer:
// it turns the commands reaching its visit hooks into printer-language bytes
// on the document's output channel. A printer recognises its generator as
// the link that is a kind of this class, and its name is the language's name
// that the job header switches the printer to. The generator's own links see
// a page end or a document end before the generator and every other command
// after it.
//
// Stored form after the composite part: version word 1, documentOpen
// (int32), scanLineBlockOpen (int32), pathNesting (int16), clipPathPending
// (int32). The job context, the font counters and the budget are neither
// stored nor copied.
class GPdlGenerator : public MPersistentClass<GPdlGenerator, GPeripheralComposite, ClassID::GPdlGenerator>,
                      public GFontDownloader {
public:
    // The printer deletes a channel it made: every borrowed copy of it in
    // this generator, its writer's sink included, is dropped first.
    void forgetOutputChannel(const GOutputChannel* channel) override;
    // Bytes of printer memory per unit of the configured available memory.
    static constexpr uint32_t kBytesPerMemoryUnit = 10485;
    // The status of a document start that finds no usable output channel.
    static constexpr uint16_t kNoChannelStatus = 601;
    // The status of an image whose rows come out of the row pipeline at a
    // depth no generator sends (other than 1, 4, 8 and 24 bits).
    static constexpr uint16_t kImageDepthStatus = 606;

    GPdlGenerator() = default;
    GPdlGenerator(const RWCString& name, GState* defaultState, GConfiguration* configuration, const int32_t& key,
        const int32_t& addOnListKey, int32_t addOnKind, int32_t addOnMode);
    // Copies the two job flags and the path flags; the job context and the
    // font counters start empty.
    GPdlGenerator(const GPdlGenerator& other);
    GPdlGenerator& operator=(const GPdlGenerator& other);
    ~GPdlGenerator() override;

    // The composite parts and the four stored flags.
    bool isEquivalent(const MPersistentObject* other) const override;

    // A document end or page end passes every link, in chain order, and then
    // the generator's hook; any other command passes the hook first and the
    // links only when the hook answered 0. A non-zero status answers a new
    // error command wrapping the command.
    [[nodiscard]] GCommand* process(GCommand* command) override;
    // Rebuilds the merged configuration and gives the generator and its
    // links one new shared state and default state.
    void configurationChanged(GPeripheral* changed) override;
    // The composite's reset, then empty font bookkeeping (see startFonts).
    void reset() override;

    [[nodiscard]] uint16_t visitDocumentStart(GDocumentStart* object) override;
    // Nothing: the concrete generator moves into the page itself.
    [[nodiscard]] uint16_t visitPageStart(GPageStart* object) override;
    // The language's end of the job (endJob), the job flags closed, then an
    // owned channel closed and dropped. Answers the pending error, or the
    // status of a close that failed.
    [[nodiscard]] uint16_t visitDocumentEnd(GDocumentEnd* object) override;
    // Inside a document the language's abandoned job (abandonJob) and the
    // job flags cleared; answers the pending error.
    [[nodiscard]] uint16_t visitJobAbort(GJobAbort* object) override;

    // Generators ask for no device capabilities.
    int32_t capabilities() const override { return 0; }
    // Attributes a language does not write are marked unchanged (an enum
    // attribute with its entries); each answers the pending error.
    [[nodiscard]] uint16_t visitValueAttribute(GValueAttribute* object) override;
    [[nodiscard]] uint16_t visitStringAttribute(GStringAttribute* object) override;
    [[nodiscard]] uint16_t visitEnumAttribute(GEnumAttribute* object) override;
    [[nodiscard]] uint16_t visitRangeAttribute(GRangeAttribute* object) override;
    [[nodiscard]] uint16_t visitColorMap(GColorMap* object) override;
    [[nodiscard]] uint16_t visitHalftone(GHalftone* object) override;

    // The first output error not yet reported, then 0.
    [[nodiscard]] uint16_t takePendingError() { return static_cast<uint16_t>(channelLatch().takePendingError()); }
    bool outputEnabled() const { return channelLatch().outputEnabled(); }

    // The pen and brush sources every generator writes in its language.
    [[nodiscard]] uint16_t setPenPattern(GRasterPaint* paint) override = 0;
    [[nodiscard]] uint16_t setPenColor(GColorPaint* paint) override = 0;
    [[nodiscard]] uint16_t setBrushPattern(GRasterPaint* paint) override = 0;
    [[nodiscard]] uint16_t setBrushColor(GColorPaint* paint) override = 0;

    void releaseFontMemory(uint32_t bytes) override;
    void reserveFontMemory(uint32_t bytes) override;
    void removeFont(const RWCString& printerName) override = 0;
    // Font handling flags for the rendering driver; the base answers 1.
    virtual uint8_t fontDownloadKind(const GFont& font);
    // The printer font that can stand for a font described by `info`, with
    // its character mapping (a table kept by the device font list). The base
    // clears both, finds no printer font and answers 1.
    virtual uint8_t queryFont(const GFontInfo& info, int32_t requestKind, int32_t mappingKind, const char*& mapping,
        int32_t extra1, int32_t extra2, const GDeviceFontDescription*& match);
    // A mix code 1 to 16 (1 black, 13 copy pen, 16 white) as a ternary
    // raster operation, the pen taken as the pattern operand.
    virtual uint16_t mixToRop3(uint16_t mix) const;
    virtual bool hasBang(const RWCString& text) const;

    // The common part of every generator's document start: the job context,
    // the output channel (the command's, or one made, opened and owned) and
    // the font budget. Answers 0, or 601 when no usable channel is had.
    [[nodiscard]] uint16_t beginDocument(GDocumentStart* start);

    bool isInPath() const { return m_pathNesting > 0; }
    bool isClipPath() const { return m_clipPathPending != 0; }
    void setClipPath(int32_t pending) { m_clipPathPending = pending; }
    bool isDocumentOpen() const { return m_documentOpen != 0; }
    bool isScanLineBlockOpen() const { return m_scanLineBlockOpen != 0; }
    GJobContext* jobContext() const { return m_jobContext; }
    const GMemoryBudget& fontMemory() const { return m_fontMemory; }
    // The configuration's device font lists (key 414); without them a new
    // empty composite that the generator keeps until it goes.
    GDeviceFontListComposite* deviceFontList();
    // The fonts downloaded in the current job and the remap table of their
    // character codes; null until the concrete generator makes them.
    GDownloadedFontList* downloadedFonts() const { return m_downloadedFonts.get(); }
    GCodeRemapTable* codeRemap() const { return m_codeRemap.get(); }

    // The PCL symbol set of an encoding kind; 0 for a kind without one.
    static uint16_t symbolSetFor(int32_t encodingKind);

    static uint32_t version() { return 1; }

protected:
    // The latch of the generator's sink; a generator without a sink of its
    // own keeps the base's.
    virtual PdlChannelLatch& channelLatch() { return m_latch; }
    virtual const PdlChannelLatch& channelLatch() const { return m_latch; }
    // The output latch `other` has, for a copy or an assignment.
    void copyLatch(const GPdlGenerator& other)
    {
        channelLatch().setLatch(other.channelLatch().outputEnabled(), other.channelLatch().pendingError());
    }
    // What ends a job in the language, its buffer flushed to the channel;
    // the base writes nothing.
    virtual void endJob() { }
    // What a job abort inside a document does in the language; by default
    // the job ends as at a document end.
    virtual void abandonJob() { endJob(); }
    // The generator as a `Generator` when `other` is the same object or of
    // the same class with equivalent generator parts; null otherwise.
    template <class Generator>
    const Generator* equivalentGenerator(const MPersistentObject* other) const
    {
        if (other == this) return static_cast<const Generator*>(this);
        if (other == nullptr || other->isA() != isA() || !GPdlGenerator::isEquivalent(other)) return nullptr;
        return static_cast<const Generator*>(other);
    }
    // New, empty font bookkeeping and the configuration's device font lists:
    // what a made, copied or restored generator starts from.
    void prepareFonts();

    // The middle of every generator's stored form, after its version word
    // and its own first word: the pending error (as `Error`), the
    // output-enabled flag (int32) and the x and y resolutions; the
    // generator's own last words follow.
    template <class Error, class Sink, class Resolution, class... Tail>
    void saveOutputFields(Sink& sink, Resolution xResolution, Resolution yResolution, const Tail&... tail) const
    {
        sink << static_cast<Error>(channelLatch().pendingError())
             << static_cast<int32_t>(channelLatch().outputEnabled() ? 1 : 0) << xResolution << yResolution;
        (sink << ... << tail);
    }
    // Reads what saveOutputFields wrote, preceded by the generator's own
    // first word, into the given fields and the latch; on a short stream
    // nothing changes and the answer is false.
    template <class Error, class Source, class First, class Resolution, class... Tail>
    bool restoreOutputFields(
        Source& source, First& first, Resolution& xResolution, Resolution& yResolution, Tail&... tail)
    {
        First firstRead = 0;
        Error pendingError = 0;
        int32_t outputEnabled = 0;
        Resolution xRead = 0;
        Resolution yRead = 0;
        std::tuple<Tail...> tailRead {};
        source >> firstRead >> pendingError >> outputEnabled >> xRead >> yRead;
        std::apply([&source](auto&... each) { (source >> ... >> each); }, tailRead);
        if (!source.good()) return false;
        first = firstRead;
        channelLatch().setLatch(outputEnabled != 0, static_cast<int16_t>(pendingError));
        xResolution = xRead;
        yResolution = yRead;
        std::tie(tail...) = tailRead;
        return true;
    }

    // The document's resolution entry (key 313 with its x and y values);
    // none unless it has both.
    static std::optional<std::pair<int32_t, int32_t>> documentResolution(GState* document);
    // The orientation index of a page rotation: 0 (none or portrait), 1 (90
    // degrees), 2 (180) and 3 (270).
    static uint8_t orientationIndex(const std::optional<int32_t>& degrees);
    // The value the association list maps `probe` to; null without a list.
    static MPersistentObject* associatedValue(const MPersistentObject* list, const MPersistentObject* probe);

    // A raster graphic clipped to the printable area of `media` (at the page
    // scale) and to the graphic state's clip box: `draw` gets the source and
    // destination rectangles unless nothing of it is visible. Answers the
    // pending error, else the status `draw` answered.
    uint16_t drawClippedRaster(GRasterGraphic* object, const GMedia* media,
        const std::function<uint16_t(const GBitmap& bitmap, const GRect& source, const GRect& destination)>& draw);
    // `bitmap`, an LZW-compressed one expanded (or as it is when that fails).
    static GBitmap expandedBitmap(const GBitmap& bitmap);
    // How an image's rows leave the row pipeline.
    struct ImageRowForm {
        bool colour = false;     // RGB rows, else grey
        bool dither = false;     // grey rows dithered with `matrix`
        bool runLength = false;  // run-length rows, else plain padded rows
        uint16_t rowPad = 1;     // rows padded to a multiple of this many bytes
        const GDitherMatrix* matrix = nullptr;
    };
    // Whether grey image rows are dithered: not in colour output, two-bit
    // output or at 1200 dpi.
    static bool dithersImages(bool colour, bool twoBitOutput, int16_t xResolution, int16_t yResolution);
    // The row request for `source` of `pixels` stretched to `target`.
    static void fillImageRowRequest(GBitmapRowRequest& request, const GBitmap& pixels, const GRect& source,
        GRect& target, const ImageRowForm& form);
    // The palette's colours as a colour space table of 2^bitsPerPixel
    // entries: RGB triples, or luminance bytes when `gray`; zeros where the
    // palette is shorter.
    static std::vector<uint8_t> paletteTable(const GPaletteTable& palette, uint8_t bitsPerPixel, bool gray);
    // How the rows of an image are grouped into data blocks.
    struct ImageBlocks {
        uint16_t width = 0;
        uint16_t height = 0;
        uint8_t bitsPerPixel = 0;
        uint16_t rowPad = 1;     // of a zero row standing for a missing one
        bool runLength = false;  // zero rows run-length encoded
        uint32_t limit = 0;      // block size limit in bytes
        // The limit counts a row's full width against the block and is not
        // reached (below it), else only the unit's bytes (at most it).
        bool belowLimitWithRow = false;
    };
    // The pipeline's rows in blocks of whole rows, each handed to
    // `writeBlock` with its first row and row count; rows missing from a
    // damaged bitmap go out as zero rows, so every declared row is sent. A
    // block always takes its first unit, however long.
    static void writeImageBlocks(GBitmapRowPipeline& pipeline, const ImageBlocks& blocks,
        const std::function<void(const std::vector<uint8_t>& block, uint16_t startLine, uint16_t rows)>& writeBlock);
    // Sends `source` of `bitmap` stretched to `destination` through a row
    // pipeline of `form` (an LZW-compressed bitmap expanded first, or sent
    // as it is when that fails): `send` gets the pipeline, the bits of its
    // components and its rows' width and height, and answers the status.
    // Nothing is sent for an empty bitmap, rectangle or row area (answer 0)
    // nor for rows of a depth not sent (kImageDepthStatus).
    uint16_t sendImage(const GBitmap& bitmap, const GRect& source, const GRect& destination, const ImageRowForm& form,
        const std::function<uint16_t(
            GBitmapRowPipeline& pipeline, uint8_t componentBits, uint16_t width, uint16_t height)>& send);
    // The bitmap of a pattern paint and the square `cell` it is drawn on
    // (`bounds` receives the bitmap's): hatches, and application patterns
    // when `applicationScaled`, are drawn for 150 dpi and enlarged to
    // `yResolution` (a factor below 1 would leave nothing to draw), at most
    // to the largest page extent. Null for a paint without a bitmap of some
    // area.
    static GBitmap* patternCell(
        GRasterPaint* paint, bool applicationScaled, int16_t yResolution, GRect& bounds, GRect& cell);
    // The largest page extent in page units; also the extent of a page
    // without a medium.
    static constexpr int32_t kLargestPageExtent = 0x7FFF;
    // The printable size along one axis in page units at `scale`, truncated;
    // a negative or oversized result is the largest extent.
    static int16_t printableExtent(int16_t printable, float scale);
    static bool hasArea(const GRect& rect) { return rect.width() > 0 && rect.height() > 0; }
    // The bits per component of raster rows of `bitsPerPixel`: 1, 4 or 8
    // (24-bit rows are three 8-bit components); none for depths that are not
    // sent.
    static std::optional<uint8_t> rasterComponentBits(uint8_t bitsPerPixel);
    // The graphic state's transform scale, each factor 1.0 when absent or
    // zero.
    GScaleFactors pageScale();
    // The page rectangle a raster block is clipped to: the printable area of
    // `media` at the page scale (the largest extent without a medium) cut by
    // the graphic state's clip; false when nothing of the page is visible.
    bool rasterClipRectangle(const GMedia* media, GRect& rectangle);
    // The graphic state at a page's start: the default state's copy, or
    // without one nothing but the transform. Each page begins from the
    // defaults (the printer resets its state there, or the generator sets
    // the page up afresh), so what an earlier page set goes out again when
    // this page uses it. The page state's transform is filed, marked changed.
    void startPageGraphicState();

    // The job abort's reset of the job flags and font counters.
    void clearJobFlags();
    void setDocumentOpen(int32_t open) { m_documentOpen = open; }
    void setScanLineBlockOpen(int32_t open) { m_scanLineBlockOpen = open; }
    void enterPath() { ++m_pathNesting; }
    void leavePath() { --m_pathNesting; }
    void clearPathFlags()
    {
        m_pathNesting = 0;
        m_clipPathPending = 0;
    }
    // New, empty font bookkeeping of this generator's kinds; the base keeps
    // none.
    virtual void renewFontBookkeeping();
    // What every document starts with: empty font bookkeeping and no device
    // font lists made for an earlier one, so a cached generator never takes
    // one job's fonts and codes into the next.
    void startFonts();
    // Replaces the font bookkeeping objects (either may be null).
    void setFontBookkeeping(std::unique_ptr<GDownloadedFontList> fonts, std::unique_ptr<GCodeRemapTable> remap)
    {
        m_downloadedFonts = std::move(fonts);
        m_codeRemap = std::move(remap);
    }
    // The next value of the font name serial and of the use clock.
    int32_t nextFontNameSerial() { return ++m_fontNameSerial; }
    int32_t nextFontUseClock() { return ++m_fontUseClock; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    int32_t m_documentOpen = 0;
    int32_t m_scanLineBlockOpen = 0;
    int32_t m_fontNameSerial = 0;
    int32_t m_fontUseClock = 0;
    int16_t m_pathNesting = 0;
    int32_t m_clipPathPending = 0;
    GJobContext* m_jobContext = nullptr;                // borrowed, the current document's
    GDeviceFontListComposite* m_deviceFonts = nullptr;  // the configuration's or one of m_madeFontLists
    std::vector<std::unique_ptr<GDeviceFontListComposite>> m_madeFontLists;
    GMemoryBudget m_fontMemory;
    PdlChannelLatch m_latch;
    // Declared last: releasing a listed font gives its bytes back to the
    // budget above, so the list goes first.
    std::unique_ptr<GDownloadedFontList> m_downloadedFonts;
    std::unique_ptr<GCodeRemapTable> m_codeRemap;
};

extern template class MPersistentClass<GPdlGenerator, GPeripheralComposite, ClassID::GPdlGenerator>;

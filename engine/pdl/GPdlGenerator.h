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

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class GColorPaint;
class GDeviceFontDescription;
class GFont;
struct GFontInfo;
class GJobContext;
class GMedia;
class GRasterPaint;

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

    static uint32_t version() { return 1; }

protected:
    // Drops the writer's sink's copy of `channel` when it holds that one.
    virtual void releaseSinkChannel(const GOutputChannel* channel) { (void)channel; }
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
    // Declared last: releasing a listed font gives its bytes back to the
    // budget above, so the list goes first.
    std::unique_ptr<GDownloadedFontList> m_downloadedFonts;
    std::unique_ptr<GCodeRemapTable> m_codeRemap;
};

extern template class MPersistentClass<GPdlGenerator, GPeripheralComposite, ClassID::GPdlGenerator>;

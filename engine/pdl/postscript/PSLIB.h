#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

class GDitherMatrix;

// Where the PostScript writer's buffer goes when it is flushed. The owner
// supplies it and keeps it alive as long as the writer.
class PSLIBSink {
public:
    virtual ~PSLIBSink() = default;
    // The job's dither matrix; the writer never asks for it.
    virtual const GDitherMatrix* halftone() const = 0;
    virtual void write(const uint8_t* data, uint32_t length) = 0;
};

// The PostScript writer: it spells everything a PostScript printer is sent
// (the DSC header, prolog and setup with the two procedure sets and the
// optional error handler, the page-device dictionary, page setups and
// trailers, the document trailer) and the short operators of the main
// procedure set with their operands, collected in one 8192-byte buffer that
// drains into the sink. The generator decides what is written and when; the
// writer decides how it is spelled.
//
// Every operation answers a status: 0, kStatusBadProcset for a procset
// number out of range, kStatusNoSink when the buffer cannot be flushed, or
// kStatusBadNumber for a number that has no text. Texts end their lines with
// CR LF. Coordinates and sizes are device dots.
class PSLIB {
public:
    static constexpr uint32_t kBufferSize = 8192;
    static constexpr uint16_t kStatusBadProcset = 4;
    static constexpr uint16_t kStatusNoSink = 5;
    static constexpr uint16_t kStatusBadNumber = 6;
    // Procset 0 is the main procedure set, 1 the compatibility set; asking
    // for 2 writes procset 0 again.
    static constexpr int32_t kProcsetCount = 3;
    // The longest DSC line; a longer title is cut.
    static constexpr size_t kMaxCommentLine = 255;
    // Hexadecimal digits on a line of image data.
    static constexpr uint32_t kHexLine = 78;

    explicit PSLIB(PSLIBSink* sink);
    ~PSLIB();
    PSLIB(const PSLIB&) = delete;
    PSLIB& operator=(const PSLIB&) = delete;

    // Prepares a new job: the buffer's content is dropped unsent, the
    // procsets count as unwritten and the pending settings are cleared; the
    // setup lines, colour-smart lines, error handler and page count stay.
    void reset();

    // ---- Output and numbers ----
    // Hands the buffer to the sink and empties it; kStatusNoSink, buffer
    // kept, without a sink.
    [[nodiscard]] uint16_t flush();
    // Appends text; the buffer is flushed first when the text does not fit.
    [[nodiscard]] uint16_t write(std::string_view text);
    [[nodiscard]] uint16_t writeData(const uint8_t* bytes, int32_t count);
    // Application data: quoted when the job is tagged binary.
    [[nodiscard]] uint16_t writePassThrough(const uint8_t* bytes, int32_t count);
    // The value in decimal and a blank.
    uint16_t writeInteger(int32_t value);
    // Upper-case digit pairs with CR LF after every kHexLine digits, the
    // column carried across calls.
    uint16_t writeHex(const uint8_t* bytes, int32_t count);
    // An angle or scale factor: the sign, the whole part, and four decimals
    // truncated (".5000 "), or "0 " when both parts are zero. Magnitudes
    // past the 16-bit range are written as the largest one, and a value that
    // is not a number as 0.
    uint16_t writeReal(float value);
    // A font matrix element: a sign character (blank or "-"), then as
    // writeReal with a 32-bit whole part ("-1.5000 ", " 12 "). A value with
    // no such text writes an error comment and answers kStatusBadNumber.
    uint16_t formatReal(float value);
    static int32_t copyBytes(uint8_t* destination, const uint8_t* source, int32_t count);

    // ---- Document structure ----
    // The header, prolog and setup; `ctrlD` puts a Ctrl-D first.
    uint16_t writeHeader(int32_t ctrlD);
    // Procset n (0 or 1) as a DSC resource unless written in this job;
    // n = 2 writes procset 0 again every time.
    uint16_t writeProcset(int32_t n);
    // Procset n's name (empty for 2); kStatusBadProcset for another n.
    uint16_t procsetName(int32_t n, std::string& name) const;
    // Writes procset n when needed and opens its dictionary on the printer.
    uint16_t beginProcsetDict(int32_t n);
    // Closes procset n's dictionary when it was the last one opened.
    uint16_t endProcsetDict(int32_t n);
    // The page comment and the page setup.
    uint16_t beginPage();
    // Takes the graphics state and the procset's drawing state back to
    // those of the page setup, for a further page drawn on the same sheet.
    uint16_t beginCell();
    // Shows the page and writes the page trailer.
    uint16_t endPage();
    // The document trailer; `ctrlD` puts a Ctrl-D last.
    uint16_t writeTrailer(int32_t ctrlD);
    // The page-device dictionary of every pending item, each item's pending
    // flag cleared.
    uint16_t writePageDevice();

    // ---- Settings ----
    void setTitle(std::string_view text) { m_title = text; }
    void setTaggedBinary(int32_t flag) { m_taggedBinary = flag; }
    void setAscii85(int32_t flag) { m_ascii85 = flag; }
    void setMirror(int32_t flag) { m_mirror = flag; }
    void setNegative(int32_t flag) { m_negative = flag; }
    void setProcessColorCmyk(int32_t flag) { m_processColorCmyk = flag; }
    // Also makes the next header write the Level 2 check and a page-device
    // dictionary.
    void setErrorHandler(int32_t value);
    void setInstallRendering(int32_t value);
    void setScreenFrequency(uint16_t tenths) { m_screenFrequency = tenths; }
    void setScreenAngle(uint16_t tenths) { m_screenAngle = tenths; }
    void setSetupLine1(std::string_view text);
    void setSetupLine2(std::string_view text);
    void setColorSmart(const std::array<std::string, 6>& lines);
    void setTumbleInverted() { m_tumbleInverted = 1; }
    // A new orientation marks the page size pending; the stored size keeps
    // its order until the next setPageSize.
    void setOrientation(uint8_t code);
    // Ordered by the orientation: landscape codes 1 and 3 put the larger
    // side first. Pending only when the ordered pair changed.
    void setPageSize(int16_t a, int16_t b);
    // Positions 254 and 255 are stored without being marked pending.
    void setMediaPosition(int16_t position);
    // Only copies above 0 are taken.
    void setNumCopies(int16_t copies);
    void setDeferredMediaSelection(int32_t value);
    void setHWResolution(int16_t x, int16_t y);
    void setPreRenderingEnhance(int16_t value);
    void setMediaType(std::string_view text);
    void setManualFeed(int32_t value);
    void setOutputBin(int16_t bin, int16_t value);
    void setCollate(int32_t value);
    void setDuplex(int16_t value);
    void setPostRenderingEnhance(int16_t value);
    void setEconoMode(int16_t value);
    void setExtendedPrintArea(int32_t value);

    // ---- Drawing: figures, paths and clips ----
    uint16_t beginFigure();
    uint16_t paintFigure();
    uint16_t closePath();
    uint16_t moveTo(int16_t x, int16_t y);
    // The operator that reads n points (or n Bezier points) that follow.
    uint16_t lineToCount(int32_t n);
    uint16_t curveToCount(int32_t n);
    void setDataLength(int32_t n) { m_dataLength = n; }
    uint16_t arc(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t startX, int16_t startY, int16_t endX,
        int16_t endY, int32_t direction);
    uint16_t chord(
        int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
    uint16_t pie(
        int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
    uint16_t ellipse(int16_t left, int16_t top, int16_t right, int16_t bottom);
    uint16_t roundRectangle(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t width, int16_t height);
    // A rectangle path, painted in the same operator when `paint` is set.
    uint16_t rectangle(int16_t left, int16_t top, int16_t right, int16_t bottom, int32_t paint);
    // The scan-line operator and its start; `count` pairs of integers
    // (gap, run length) follow from the caller.
    uint16_t scanLines(int16_t y, int16_t x, int32_t count);
    uint16_t scanLineMark();
    uint16_t setClipRule(int32_t rule);
    uint16_t clip(int32_t region);
    uint16_t clipRectangle(int16_t left, int16_t top, int16_t right, int16_t bottom, int32_t region);
    uint16_t initClip();
    uint16_t setFillRule(int32_t rule);

    // ---- Drawing: paints, lines and transformations ----
    uint16_t setColorSpace(int32_t space);
    uint16_t setIndexedColorSpace(int32_t space, int32_t bits, const uint8_t* palette, int32_t length);
    uint16_t setBrushGray(uint8_t level);
    uint16_t noBrush();
    // The pattern the pattern data left on the printer's operand stack.
    uint16_t setBrushPattern();
    uint16_t setBrushRgb(uint8_t red, uint8_t green, uint8_t blue);
    uint16_t setPenGray(uint8_t level);
    uint16_t noPen();
    // The pattern the pattern data left on the operand stack; the number is
    // written before the operator and dropped by it.
    uint16_t setPenPattern(int32_t pattern);
    uint16_t setPenRgb(uint8_t red, uint8_t green, uint8_t blue);
    uint16_t setLineWidth(int32_t width);
    uint16_t setLineCap(int32_t cap);
    uint16_t setLineJoin(int32_t join);
    uint16_t setMiterLimit(int32_t limit);
    // Solid with no entries; the offset is not written (the printer uses 0).
    uint16_t setDash(const int16_t* entries, int32_t count, int32_t offset);
    uint16_t translate(int32_t x, int32_t y);
    uint16_t rotate(float angle);
    uint16_t scale(float sx, float sy);
    // The device's own matrix, then the page in device dots with y down at
    // the hardware resolution, mirrored or turned as the settings say.
    uint16_t resetMatrix();
    uint16_t setRop(uint16_t code);
    uint16_t setTransparency(int32_t flag);
    uint16_t gsave();
    uint16_t grestore();
    uint16_t showPage();

    // ---- Images and patterns ----
    uint16_t beginImage(int32_t mapping, int32_t bits, int32_t sourceWidth, int32_t sourceHeight,
        int32_t destinationWidth, int32_t destinationHeight);
    uint16_t beginPatternImage(int32_t mapping, int32_t bits, int32_t sourceWidth, int32_t sourceHeight,
        int32_t destinationWidth, int32_t destinationHeight, int32_t transparent);
    uint16_t imageBlockHeader(int32_t startLine, int32_t rows, int32_t compression);
    uint16_t patternBlockHeader(int32_t startLine, int32_t rows, int32_t compression);
    uint16_t endImage();
    uint16_t endPatternImage();
    uint16_t beginImageData(int32_t compression, int32_t opener);
    // Hexadecimal, ASCII85 or quoted binary, as the job's settings say.
    uint16_t writeImageData(const uint8_t* bytes, int32_t count);
    uint16_t endImageData(int32_t compression, int32_t close);

    // ---- Fonts and text ----
    // `name` is already in PostScript form: a string in parentheses or a
    // literal name.
    uint16_t selectFont(
        std::string_view name, float size, float shear, float skew, float xScale, float yScale, float rotation);
    // `codeWidth` 2: 16-bit codes; any other: byte codes. Either advance
    // array may be null.
    uint16_t showText(const uint16_t* codes, int32_t count, int32_t codeWidth, const int16_t* xAdvances,
        const int16_t* yAdvances, uint16_t bold);

    // ---- State ----
    int32_t pageCount() const { return m_pageCount; }
    uint32_t writtenProcsets() const { return m_writtenProcsets; }
    uint32_t openProcsetDicts() const { return m_openProcsetDicts; }
    uint32_t hexColumn() const { return m_hexColumn; }
    bool pageDevicePending() const { return m_pageDevicePending != 0; }
    int32_t taggedBinary() const { return m_taggedBinary; }
    int32_t ascii85() const { return m_ascii85; }
    uint8_t orientation() const { return m_orientation; }
    int16_t pageWidth() const { return m_pageSize[0]; }
    int16_t pageHeight() const { return m_pageSize[1]; }
    uint32_t used() const { return m_used; }
    const std::string& title() const { return m_title; }
    const PSLIBSink* sink() const { return m_sink; }

private:
    // The page-device items, in the order the dictionary lists them.
    enum Item : uint8_t {
        eItem_DeferredMediaSelection,
        eItem_HWResolution,
        eItem_PreRenderingEnhance,
        eItem_PageSize,
        eItem_MediaType,
        eItem_ManualFeed,
        eItem_MediaPosition,
        eItem_OutputBin,
        eItem_NumCopies,
        eItem_Collate,
        eItem_Duplex,
        eItem_PostRenderingEnhance,
        eItem_EconoMode,
        eItem_ExtendedPrintArea,
        eItem_Count
    };

    void markPending(Item item);
    bool isPending(Item item) const { return (m_pendingItems & (1u << item)) != 0; }
    // Operators: "\r\n" after them; register operators: a blank.
    uint16_t writeOperator(std::string_view name);
    uint16_t writeRegister(std::string_view name);
    uint16_t writeIntegers(std::initializer_list<int32_t> values);
    uint16_t writeQuoted(const uint8_t* bytes, int32_t count);
    uint16_t writeAscii85(const uint8_t* bytes, int32_t count);
    uint16_t closeAscii85();
    uint16_t writeRenderingSetup();
    int32_t decoderNumber() const;

    PSLIBSink* m_sink;  // borrowed
    std::unique_ptr<uint8_t[]> m_buffer;
    uint32_t m_used = 0;

    uint32_t m_writtenProcsets = 0;
    uint32_t m_openProcsetDicts = 0;
    std::array<int32_t, 3> m_procsetDictStack {};
    int32_t m_procsetDictDepth = 0;
    int32_t m_dataLength = 0;
    int32_t m_installRenderingPending = 0;
    uint16_t m_screenFrequency = 1060;
    uint16_t m_screenAngle = 450;
    int32_t m_installRendering = 0;
    int32_t m_mirror = 0;
    int32_t m_negative = 0;
    int32_t m_taggedBinary = 0;
    int32_t m_ascii85 = 0;
    int32_t m_colorSmartSet = 0;
    std::array<std::string, 6> m_colorSmartLines;
    int32_t m_setupLine1Set = 0;
    std::string m_setupLine1;
    int32_t m_setupLine2Set = 0;
    std::string m_setupLine2;
    int32_t m_processColorCmyk = 0;
    int32_t m_pageCount = 0;
    uint32_t m_hexColumn = 0;
    std::string m_title;
    uint8_t m_orientation = 0;
    int32_t m_pageDevicePending = 0;
    uint32_t m_pendingItems = 0;
    int32_t m_tumbleInverted = 0;
    int32_t m_levelCheckPending = 0;
    int32_t m_errorHandler = 0;
    uint32_t m_a85Count = 0;
    uint32_t m_a85Tuple = 0;

    // The page-device item values.
    int32_t m_deferredMediaSelection = 0;
    std::array<int16_t, 2> m_hwResolution {};
    int16_t m_preRenderingEnhance = 0;
    std::array<int16_t, 2> m_pageSize {};
    std::string m_mediaType;
    int32_t m_manualFeed = 0;
    int16_t m_mediaPosition = 0;
    std::array<int16_t, 2> m_outputBin {};
    int16_t m_numCopies = 1;
    int32_t m_collate = 0;
    int16_t m_duplex = 0;
    int16_t m_postRenderingEnhance = 0;
    int16_t m_econoMode = 0;
    int32_t m_extendedPrintArea = 0;
};

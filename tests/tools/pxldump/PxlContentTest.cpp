// pxldump's reading of font downloads, characters, images and raster
// patterns. The streams are written out byte by byte from the PCL XL binding
// and the font, character and image formats, not by the engine's writer.
#include "tools/pxldump/PxlDecoder.h"

#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The leading ")" names the binary little-endian binding, and the newline ends the header. The
// PxlStream constructor copies this text in first, so offsets in these tests count from its first
// byte.
const std::string kContentHeader = ") KV-PCL XL;2;0;Comment c\n";
// The listing quotes the header without its newline, then ends the line with a newline of its own.
const std::string kContentHeaderLine = "StreamHeader \") KV-PCL XL;2;0;Comment c\"\n";

// Attribute identifiers and operator bytes the streams below use.
enum : uint8_t {
    // Attribute identifiers and operator codes are separate number spaces: kFontName and kText are
    // both 0xA8. A byte is an attribute identifier when it follows the 0xF8 tag, so passing a
    // constant from the wrong enum would compile and still write a plausible stream.
    kColorSpace = 0x03,
    kColorDepth = 0x62,
    kBlockHeight = 0x63,
    kColorMapping = 0x64,
    kCompressMode = 0x65,
    kDestinationSize = 0x67,
    kPatternPersistence = 0x68,
    kPatternDefineID = 0x69,
    kSourceHeight = 0x6B,
    kSourceWidth = 0x6C,
    kStartLine = 0x6D,
    kCharCode = 0xA2,
    kCharDataSize = 0xA3,
    kCharSize = 0xA6,
    kFontHeaderLength = 0xA7,
    kFontName = 0xA8,
    kFontFormat = 0xA9,
    kSymbolSet = 0xAA,
    kTextData = 0xAB,
};
enum : uint8_t {
    // These bytes stand alone in the stream, after the attributes that belong to them. That is why
    // the tests write the attributes first and call op() last.
    kBeginFontHeader = 0x4F,
    kReadFontHeader = 0x50,
    kEndFontHeader = 0x51,
    kBeginChar = 0x52,
    kReadChar = 0x53,
    kEndChar = 0x54,
    kRemoveFont = 0x55,
    kSetColorSpace = 0x6A,
    kSetFont = 0x6F,
    kText = 0xA8,
    kBeginImage = 0xB0,
    kReadImage = 0xB1,
    kEndImage = 0xB2,
    kBeginRastPattern = 0xB3,
    kReadRastPattern = 0xB4,
    kEndRastPattern = 0xB5,
    kBeginPage = 0x43,
};

// A stream built element by element; `mark` remembers an offset to expect
// in an error.
class PxlStream {
public:
    // A stream is never without its header, so a test that appends nothing else still starts with
    // a valid one.
    PxlStream() : m_bytes(kContentHeader.begin(), kContentHeader.end()) { }

    // The encoded sizes matter, because the expected offsets in the tests are sums of them. A
    // ubyte attribute takes 4 bytes: tag, value, 0xF8 and identifier. uint16 and sint16 take 5,
    // uint32 and real32 take 7, and a uint16 pair takes 7.
    PxlStream& ub(uint8_t value, uint8_t id) { return raw({0xC0, value}).attr(id); }
    PxlStream& u16(uint16_t value, uint8_t id) { return raw({0xC1}).le(value, 2).attr(id); }
    PxlStream& u32(uint32_t value, uint32_t id) { return raw({0xC2}).le(value, 4).attr(static_cast<uint8_t>(id)); }
    // The cast to uint16_t keeps the two's complement bits, so a negative value such as -1 goes
    // out as FF FF.
    PxlStream& s16(int16_t value, uint8_t id) { return raw({0xC3}).le(static_cast<uint16_t>(value), 2).attr(id); }
    // Writes the real32 value 1.0, whose bit pattern 0x3F800000 goes out low byte first.
    PxlStream& r32one(uint8_t id) { return raw({0xC5, 0x00, 0x00, 0x80, 0x3F}).attr(id); }
    PxlStream& u16xy(uint16_t x, uint16_t y, uint8_t id) { return raw({0xD1}).le(x, 2).le(y, 2).attr(id); }
    // The length is sent in its uint16 form (0xC1), so the attribute takes 6 bytes plus the
    // contents. "1TTSans" therefore makes 13 bytes and "F" makes 7. The length field holds at most
    // 65535.
    PxlStream& ubArray(const std::string& bytes, uint8_t id)
    {
        raw({0xC8, 0xC1}).le(static_cast<uint32_t>(bytes.size()), 2);
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return attr(id);
    }
    PxlStream& u16Array(std::initializer_list<uint16_t> values, uint8_t id)
    {
        // The length counts elements, not bytes: two values give a length of 2 and 4 bytes of
        // contents, 10 bytes for the whole attribute.
        raw({0xC9, 0xC1}).le(static_cast<uint32_t>(values.size()), 2);
        for (uint16_t v : values)
            le(v, 2);
        return attr(id);
    }
    PxlStream& op(uint8_t code) { return raw({code}); }
    // Embedded data in the short form below 256 bytes, else the long form.
    PxlStream& data(const Bytes& bytes)
    {
        // The short form puts 2 bytes before the data and the long form 5. Tests that mark the
        // position just before data() add 2 to reach the first data byte, which holds only while
        // the block stays below 256 bytes.
        if (bytes.size() < 256)
            raw({0xFB, static_cast<uint8_t>(bytes.size())});
        else
            raw({0xFA}).le(static_cast<uint32_t>(bytes.size()), 4);
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    PxlStream& raw(std::initializer_list<uint8_t> bytes)
    {
        m_bytes.insert(m_bytes.end(), bytes);
        return *this;
    }
    // There is one mark, and a later call replaces it. It is copied along with the stream, so a
    // test case carries its own reference offset.
    PxlStream& mark()
    {
        m_mark = m_bytes.size();
        return *this;
    }
    // ReadFontHeader with its block.
    PxlStream& fontHeaderBlock(const Bytes& bytes)
    {
        // The announced length is taken from the block itself, so it agrees with the data. Tests
        // of a wrong length write the attribute, operator and data separately.
        return u16(static_cast<uint16_t>(bytes.size()), kFontHeaderLength).op(kReadFontHeader).data(bytes);
    }
    PxlStream& readChar(uint16_t code, const Bytes& bytes)
    {
        // The attributes take 5 and 7 bytes and the operator 1, so the embedded data begins 13
        // bytes in. As with fontHeaderBlock, the announced size matches the data.
        return u16(code, kCharCode).u32(static_cast<uint32_t>(bytes.size()), kCharDataSize).op(kReadChar).data(bytes);
    }

    const Bytes& bytes() const { return m_bytes; }
    size_t size() const { return m_bytes.size(); }
    size_t marked() const { return m_mark; }

private:
    // Appends the low bytes of value, lowest first, as the stream's binding demands. For example,
    // 621 is 0x026D and goes out as 6D 02. The contents of font and character data are big-endian
    // instead and do not pass through here.
    PxlStream& le(uint32_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            m_bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        return *this;
    }
    // An attribute identifier follows its value, so the value writers call this last.
    PxlStream& attr(uint8_t id) { return raw({0xF8, id}); }

    Bytes m_bytes;
    size_t m_mark = 0;
};

Bytes joined(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The 8-byte font descriptor: format 0, orientation 0, symbol set, technology,
// 0, glyph slots, big-endian.
Bytes descriptor(uint16_t symbolSet, uint8_t technology, uint16_t slots)
{
    // The high byte comes first, the reverse of le(): symbol set 621 becomes 02 6D. Technology 1
    // makes the font TrueType and 254 makes it a bitmap font, and the decoder reads this byte at
    // index 4.
    return {0, 0, static_cast<uint8_t>(symbolSet >> 8), static_cast<uint8_t>(symbolSet), technology, 0,
        static_cast<uint8_t>(slots >> 8), static_cast<uint8_t>(slots)};
}

// A segment is a two-byte identifier, a four-byte big-endian size and that many bytes of body. The
// size leaves out the 6 bytes before the body, so the null segment, with size 0, is 6 bytes long
// and ends the list.
const Bytes kNullSegment = {0xFF, 0xFF, 0, 0, 0, 0};
// Size 6 with the 6 bytes in front makes 12 bytes. Joined with the null segment it gives the
// 18-byte last block of trueTypeFont.
const Bytes kGCSegment = {0x47, 0x43, 0, 0, 0, 6, 0, 0, 0xFF, 0xFF, 0, 0};
// The body holds the value 300 (0x012C) twice. A bitmap font header is refused without this
// segment.
const Bytes kBRSegment = {0x42, 0x52, 0, 0, 0, 4, 0x01, 0x2C, 0x01, 0x2C};

// "GT" with 72 bytes: a directory of three tables (gdir empty, head of 8
// bytes at 60, maxp of 4 bytes at 68), then the tables' bytes.
Bytes gtSegmentHeaderAndDirectory()
{
    // Table offsets count from the first byte after the segment's 6-byte head. The directory takes
    // 12 bytes and three entries of 16, so 60 bytes, which is where "head" starts. With 8 and 4
    // bytes of tables the body ends at 72. This function returns 6 + 60 = 66 bytes, and kGTTables
    // supplies the remaining 12.
    return {0x47, 0x54, 0, 0, 0, 72,           // "GT", size 72
        0, 1, 0, 0, 0, 3, 0, 32, 0, 1, 0, 16,  // version, 3 tables, 32, 1, 16
        'g', 'd', 'i', 'r', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'h', 'e', 'a', 'd', 0, 0, 0, 0, 0, 0, 0, 60, 0, 0, 0, 8,
        'm', 'a', 'x', 'p', 0, 0, 0, 0, 0, 0, 0, 68, 0, 0, 0, 4};
}
const Bytes kGTTables = {0, 1, 0, 0, 0, 0, 0x10, 0, 0, 0, 0x50, 0};

// A TrueType download of "1TTSans" in four ReadFontHeader blocks, as the
// driver splits it: descriptor, GT header and directory, tables, GC and null.
PxlStream& trueTypeFont(PxlStream& s, const std::string& name = "1TTSans")
{
    // BeginFontHeader's attributes take 13 bytes for a seven-letter name and 4 for the format, so
    // the operator lies 17 bytes from the start of the download. The tests of broken promises
    // count on that.
    s.ubArray(name, kFontName).ub(0, kFontFormat).op(kBeginFontHeader);
    s.fontHeaderBlock(descriptor(621, 1, 256));
    // The GT segment continues in the next block, so the decoder has to join the blocks before it
    // can follow the segments.
    s.fontHeaderBlock(gtSegmentHeaderAndDirectory());
    s.fontHeaderBlock(kGTTables);
    s.fontHeaderBlock(joined(kGCSegment, kNullSegment));
    return s.op(kEndFontHeader);
}

// Class 1 glyph: 1, 1, length + 8, left side bearing, advance width, glyph index.
Bytes trueTypeGlyph(uint16_t glyph, uint8_t outlineBytes)
{
    // The length field leaves out the first two bytes of the data: 4 outline bytes give a glyph of
    // 14 bytes and a length of 12. Its high byte is fixed at 0, so outlineBytes must not exceed
    // 247 or the low byte would wrap.
    Bytes bytes = {1, 1, 0, static_cast<uint8_t>(outlineBytes + 8), 0, 5, 0x04, 0xD2, static_cast<uint8_t>(glyph >> 8),
        static_cast<uint8_t>(glyph)};
    bytes.resize(bytes.size() + outlineBytes, 0x11);
    return bytes;
}

struct Decoded {
    bool ok;
    std::string listing;
    pxldump::DecodeError error;
};

// The summary is always requested, so a successful listing ends with it, followed by the "Checks
// passed" line when check is set. With the default empty set of resident fonts, a font counts as
// usable only if the stream downloads it.
Decoded decodeStream(const PxlStream& s, bool check, const std::set<std::string>& residentFonts = {})
{
    Decoded d;
    pxldump::DecodeOptions options;
    options.check = check;
    options.residentFonts = residentFonts;
    options.summary = true;
    d.ok = pxldump::decode(s.bytes().data(), s.bytes().size(), options, d.listing, d.error);
    return d;
}

TEST(PxlContentTest, ListsATrueTypeDownloadItsCharactersAndTheSummary)
{
    PxlStream s;
    trueTypeFont(s);
    s.ubArray("1TTSans", kFontName).op(kBeginChar);
    // The 14 bytes are a 10-byte class 1 header and 4 bytes of outline. Code 65535 is the largest
    // a uint16 CharCode can hold.
    s.readChar(0xFFFF, trueTypeGlyph(0, 4));
    // Class 2: 1, 2, length + 10, left side bearing, advance width, top side bearing, glyph index.
    s.readChar(65, {1, 2, 0, 12, 0, 0, 0, 0, 0, 0, 0, 36, 0xAB, 0xCD});
    // The class 2 header is 12 bytes, two more than class 1, so the same 14 bytes of data leave an
    // outline of only 2. Its length field of 12 is again the data size less 2.
    s.op(kEndChar);
    // The font is selected after its download, and the text uses code 65, which was sent above.
    // Both are needed for the checks to pass.
    s.ubArray("1TTSans", kFontName).r32one(kCharSize).u16(621, kSymbolSet).op(kSetFont);
    s.ubArray("A", kTextData).op(kText);
    const Decoded d = decodeStream(s, true);
    ASSERT_TRUE(d.ok) << d.error.offset << ": " << d.error.message;
    // The whole listing is compared. The lines on the font stand after EndFontHeader because its
    // segments are known only once the blocks are complete, while the line on a character follows
    // its own ReadChar.
    EXPECT_EQ(d.listing,
        kContentHeaderLine +
            "BeginFontHeader FontName=ubyte_array(7)[49,84,84,83,97,110,115] FontFormat=ubyte(0)\n"
            "ReadFontHeader FontHeaderLength=uint16(8) data(8)\n"
            "ReadFontHeader FontHeaderLength=uint16(66) data(66)\n"
            "ReadFontHeader FontHeaderLength=uint16(12) data(12)\n"
            "ReadFontHeader FontHeaderLength=uint16(18) data(18)\n"
            "EndFontHeader\n"
            "  font \"1TTSans\": TrueType, symbol set 621, glyph slots 256, segments GT(72) GC(6) null(0)\n"
            "    table \"gdir\" offset 0 length 0\n"
            "    table \"head\" offset 60 length 8\n"
            "    table \"maxp\" offset 68 length 4\n"
            "BeginChar FontName=ubyte_array(7)[49,84,84,83,97,110,115]\n"
            "ReadChar CharCode=uint16(65535) CharDataSize=uint32(14) data(14)\n"
            "  char 65535 in \"1TTSans\": 14 bytes, class 1, glyph 0, outline 4 bytes\n"
            "ReadChar CharCode=uint16(65) CharDataSize=uint32(14) data(14)\n"
            "  char 65 in \"1TTSans\": 14 bytes, class 2, glyph 36, outline 2 bytes\n"
            "EndChar\n"
            "SetFont FontName=ubyte_array(7)[49,84,84,83,97,110,115] CharSize=real32(1) SymbolSet=uint16(621)\n"
            "Text TextData=ubyte_array(1)[65]\n"
            "Summary: fonts 1, characters 2, images 0, patterns 0\n"
            "  font \"1TTSans\" TrueType: characters 2\n"
            "Checks passed: fonts downloaded once before use, characters present, images complete\n");
}

TEST(PxlContentTest, ListsABitmapDownloadAndItsGlyphBitmaps)
{
    PxlStream s;
    s.ubArray("1BMSerif", kFontName).ub(0, kFontFormat).op(kBeginFontHeader);
    // Here the blocks fall on segment boundaries, unlike the TrueType download, whose GT segment
    // is split over two.
    s.fontHeaderBlock(descriptor(1, 254, 16)).fontHeaderBlock(kBRSegment).fontHeaderBlock(kNullSegment);
    s.op(kEndFontHeader).ubArray("1BMSerif", kFontName).op(kBeginChar);
    // Class 0: 0, 0, left 1, top 8, width 5, height 2, then two rows padded to 32 bits.
    s.readChar(0x2100, {0, 0, 0, 1, 0, 8, 0, 5, 0, 2, 0xF8, 0, 0, 0, 0x88, 0, 0, 0});
    // The glyph's rows are 5 pixels wide, so one byte padded to 4. Two rows make 8 bytes, and the
    // 10-byte header brings the data to 18.
    s.op(kEndChar);
    const Decoded d = decodeStream(s, true);
    ASSERT_TRUE(d.ok) << d.error.offset << ": " << d.error.message;
    // Only this stretch is compared, from the end of the font header to the summary. The earlier
    // lines have the same form as in the TrueType test. Code 0x2100 appears in decimal as 8448.
    const std::string expected = "EndFontHeader\n"
                                 "  font \"1BMSerif\": bitmap, symbol set 1, glyph slots 16, segments BR(4) null(0)\n"
                                 "BeginChar FontName=ubyte_array(8)[49,66,77,83,101,114,105,102]\n"
                                 "ReadChar CharCode=uint16(8448) CharDataSize=uint32(18) data(18)\n"
                                 "  char 8448 in \"1BMSerif\": 18 bytes, class 0, left 1, top 8, 5x2, bitmap 8 bytes\n"
                                 "EndChar\n"
                                 "Summary: fonts 1, characters 1, images 0, patterns 0\n"
                                 "  font \"1BMSerif\" bitmap: characters 1\n";
    ASSERT_NE(d.listing.find(expected), std::string::npos) << d.listing;
}

TEST(PxlContentTest, ListsImagesAndRasterPatternsWithTheirRowsAndCompression)
{
    PxlStream s;
    // BeginImage carries no colour space of its own. The decoder takes it from the last
    // SetColorSpace, so the order of these operators decides whether the listing says RGB or gray.
    s.op(kBeginPage);
    // 24-bit colour: RGB without palette, 8 bits a component, 3 pixels -> 9 bytes padded to 12.
    s.ub(2, kColorSpace).op(kSetColorSpace);
    s.ub(0, kColorMapping)
        .ub(2, kColorDepth)
        .u16(3, kSourceWidth)
        .u16(2, kSourceHeight)
        .u16xy(6, 4, kDestinationSize)
        .op(kBeginImage);
    s.u16(0, kStartLine).u16(1, kBlockHeight).ub(0, kCompressMode).op(kReadImage).data(Bytes(12, 0x7F));
    // Run-length: a literal of 3 bytes, then 9 zero bytes (0xF8 = 257 - 9).
    s.u16(1, kStartLine).u16(1, kBlockHeight).ub(1, kCompressMode).op(kReadImage).data({2, 1, 2, 3, 0xF8, 0});
    s.op(kEndImage);
    // A paletted 1-bit gray image of 40 pixels: 5 bytes padded to 8; two rows in one run-length block.
    s.ub(1, kColorSpace).op(kSetColorSpace);
    // ColorMapping 1 makes the samples palette indexes, so the listing says "indexed" although the
    // colour space is gray.
    s.ub(1, kColorMapping)
        .ub(0, kColorDepth)
        .u16(40, kSourceWidth)
        .u16(2, kSourceHeight)
        .u16xy(40, 2, kDestinationSize)
        .op(kBeginImage);
    // 0xF9 repeats the next byte 257 - 249 = 8 times, which fills row 0 with 0xFF. 0x80 is a
    // packet that yields nothing and has no data byte. The second 0xF9 fills row 1 with zeros.
    // Treating 0x80 as a repeat would misread what follows.
    s.u16(0, kStartLine).u16(2, kBlockHeight).ub(1, kCompressMode).op(kReadImage).data({0xF9, 0xFF, 0x80, 0xF9, 0});
    s.op(kEndImage);
    // An 8 x 8 pattern sent at 32 x 32.
    s.ub(0, kColorMapping)
        .ub(0, kColorDepth)
        .u16(8, kSourceWidth)
        .u16(8, kSourceHeight)
        .u16xy(32, 32, kDestinationSize);
    // The pattern is 1-bit gray because the gray colour space set for the image above is still in
    // effect. Its identifier is a signed 16-bit value.
    s.s16(1, kPatternDefineID).ub(0, kPatternPersistence).op(kBeginRastPattern);
    // Eight pixels take 1 byte, padded to 4, so eight rows need the 32 bytes sent.
    s.u16(0, kStartLine).u16(8, kBlockHeight).ub(0, kCompressMode).op(kReadRastPattern).data(Bytes(32, 0xAA));
    s.op(kEndRastPattern);
    const Decoded d = decodeStream(s, true);
    ASSERT_TRUE(d.ok) << d.error.offset << ": " << d.error.message;
    // "Bytes sent" counts the blocks as they stand in the stream, before decompression: 12 + 6 =
    // 18 for the first image and 5 for the second. Patterns are counted apart from images in the
    // summary.
    EXPECT_EQ(d.listing,
        kContentHeaderLine +
            "BeginPage\n"
            "SetColorSpace ColorSpace=ubyte(2)\n"
            "BeginImage ColorMapping=ubyte(0) ColorDepth=ubyte(2) SourceWidth=uint16(3) SourceHeight=uint16(2) "
            "DestinationSize=uint16_xy(6,4)\n"
            "  image 3x2, 8-bit RGB, 12 bytes a row, destination 6x4\n"
            "ReadImage StartLine=uint16(0) BlockHeight=uint16(1) CompressMode=ubyte(0) data(12)\n"
            "  rows 0 to 0, uncompressed, 12 bytes\n"
            "ReadImage StartLine=uint16(1) BlockHeight=uint16(1) CompressMode=ubyte(1) data(6)\n"
            "  rows 1 to 1, run-length, 6 bytes\n"
            "EndImage\n"
            "  image of 2 rows, 18 bytes sent\n"
            "SetColorSpace ColorSpace=ubyte(1)\n"
            "BeginImage ColorMapping=ubyte(1) ColorDepth=ubyte(0) SourceWidth=uint16(40) SourceHeight=uint16(2) "
            "DestinationSize=uint16_xy(40,2)\n"
            "  image 40x2, 1-bit indexed, 8 bytes a row, destination 40x2\n"
            "ReadImage StartLine=uint16(0) BlockHeight=uint16(2) CompressMode=ubyte(1) data(5)\n"
            "  rows 0 to 1, run-length, 5 bytes\n"
            "EndImage\n"
            "  image of 2 rows, 5 bytes sent\n"
            "BeginRastPattern ColorMapping=ubyte(0) ColorDepth=ubyte(0) SourceWidth=uint16(8) SourceHeight=uint16(8) "
            "DestinationSize=uint16_xy(32,32) PatternDefineID=sint16(1) PatternPersistence=ubyte(0)\n"
            "  pattern 1: 8x8, 1-bit gray, 4 bytes a row, destination 32x32\n"
            "ReadRastPattern StartLine=uint16(0) BlockHeight=uint16(8) CompressMode=ubyte(0) data(32)\n"
            "  rows 0 to 7, uncompressed, 32 bytes\n"
            "EndRastPattern\n"
            "  pattern of 8 rows, 32 bytes sent\n"
            "Summary: fonts 0, characters 0, images 2, patterns 1\n"
            "Checks passed: fonts downloaded once before use, characters present, images complete\n");
}

TEST(PxlContentTest, FourBitAndEightBitRowsArePaddedToThirtyTwoBits)
{
    // Depth 0, 1 and 2 mean 1, 4 and 8 bits a component, and colour space 2 has three components.
    // The widths lie around the padding steps: 32 pixels at 1 bit fill 4 bytes exactly and 33 need
    // 8. At 4 bits 9 pixels take 5 bytes, padded to 8. Five RGB pixels take 15 bytes, padded to
    // 16.
    const struct {
        uint8_t depth;
        uint8_t colorSpace;
        uint16_t width;
        size_t rowBytes;
    } cases[] = {
        {0, 1, 1, 4},
        {0, 1, 32, 4},
        {0, 1, 33, 8},
        {1, 1, 8, 4},
        {1, 1, 9, 8},
        {2, 1, 5, 8},
        {2, 2, 4, 12},
        {2, 2, 5, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << int(c.depth) << " width " << c.width);
        PxlStream s;
        s.ub(c.colorSpace, kColorSpace).op(kSetColorSpace);
        s.ub(0, kColorMapping)
            .ub(c.depth, kColorDepth)
            .u16(c.width, kSourceWidth)
            .u16(1, kSourceHeight)
            .u16xy(1, 1, kDestinationSize);
        // With one uncompressed row the block is valid only if its size equals the decoder's own
        // row size, so a successful decode proves the padding. The destination size plays no part
        // in it.
        s.op(kBeginImage)
            .u16(0, kStartLine)
            .u16(1, kBlockHeight)
            .ub(0, kCompressMode)
            .op(kReadImage)
            .data(Bytes(c.rowBytes, 0));
        s.op(kEndImage);
        const Decoded d = decodeStream(s, true);
        EXPECT_TRUE(d.ok) << d.error.offset << ": " << d.error.message;
    }
}

// The message is a borrowed pointer, so its text must outlive the case. The stream is held by
// value and brings its mark with it. The test of broken promises uses the same struct for streams
// that do decode.
struct Malformed {
    const char* name;
    PxlStream stream;
    size_t delta;  // bytes after the mark
    const char* message;
};

// Each stream is malformed whether or not checking is on.
std::vector<Malformed> malformedStreams()
{
    std::vector<Malformed> cases;
    // The stream is taken by value, so the mark must be set before add() is called. The lambda
    // then moves that copy into the list.
    auto add = [&](const char* name, PxlStream s, size_t delta, const char* message) {
        cases.push_back({name, std::move(s), delta, message});
    };
    // Returns with the font header still open, so the caller goes on with blocks and EndFontHeader
    // or leaves it open as the fault under test.
    auto fontStart = [](const std::string& name = "F") {
        PxlStream s;
        s.ubArray(name, kFontName).ub(0, kFontFormat).op(kBeginFontHeader);
        return s;
    };
    // A downloaded font "F" of either technology, and BeginChar for it.
    auto charStart = [&](bool bitmap) {
        // Returns inside the character download. The cases built on this put their fault in the
        // next ReadChar, so they need no EndChar.
        PxlStream s;
        if (bitmap) {
            s = fontStart();
            // One block holds the entire bitmap font header: 8 bytes of descriptor, 10 of BR and 6
            // of null segment.
            s.fontHeaderBlock(joined(joined(descriptor(0, 254, 1), kBRSegment), kNullSegment)).op(kEndFontHeader);
        } else {
            trueTypeFont(s, "F");
        }
        s.ubArray("F", kFontName).op(kBeginChar);
        return s;
    };
    {
        PxlStream s = fontStart();
        // The mark lies between operator and data, so a delta of 0 means the tag that opens the
        // embedded data.
        s.u16(8, kFontHeaderLength).op(kReadFontHeader).mark().data(Bytes(7, 0));
        add("short font header block", s, 0, "ReadFontHeader announces 8 bytes, 7 sent");
    }
    {
        PxlStream s = fontStart();
        s.fontHeaderBlock({0, 0, 0, 1, 1, 0, 0, 1});
        // The segment claims 100 bytes, but after its head only the 6 bytes of the null segment
        // follow. The expected offset is the segment's first byte in its own block, 2 past the
        // mark, although the header continues in another block.
        s.u16(6, kFontHeaderLength).op(kReadFontHeader).mark().data({0x47, 0x54, 0, 0, 0, 100});
        s.fontHeaderBlock(kNullSegment).op(kEndFontHeader);
        add("segment running past its header", s, 2,
            "segment \"GT\" of 100 bytes runs past the end of the font header");
    }
    {
        PxlStream s = fontStart();
        Bytes gt = gtSegmentHeaderAndDirectory();
        // The index passes the segment head (6), the directory head (12) and the "gdir" entry
        // (16), then reaches the last byte of the "head" entry. 60 + 13 = 73 is one more than the
        // segment's 72 bytes.
        gt[6 + 12 + 16 + 15] = 13;  // head's length 13 at offset 60 of 72
        s.fontHeaderBlock(descriptor(0, 1, 1));
        s.u16(static_cast<uint16_t>(gt.size()), kFontHeaderLength).op(kReadFontHeader).mark().data(gt);
        // The tables and the null segment are still sent, which leaves the table's length as the
        // one fault. It is reported at the table's directory entry, not at the table's data.
        s.fontHeaderBlock(joined(kGTTables, kNullSegment)).op(kEndFontHeader);
        add("table running past its GT segment", s, 2 + 6 + 12 + 16,
            "table \"head\" at 60 of 13 bytes runs past its GT segment of 72 bytes");
    }
    {
        PxlStream s = fontStart();
        // The technology is byte 4 of the descriptor, and the 2 bytes of data tag and length come
        // before it.
        s.u16(8, kFontHeaderLength).op(kReadFontHeader).mark().data({0, 0, 0, 1, 7, 0, 0, 1});
        s.op(kEndFontHeader);
        add("unknown technology", s, 2 + 4, "unknown font technology 7");
    }
    {
        PxlStream s = fontStart();
        // The absence can be noticed only when the header ends, so the offset is that of
        // EndFontHeader.
        s.fontHeaderBlock(joined(descriptor(0, 254, 1), kBRSegment)).mark().op(kEndFontHeader);
        add("no null segment", s, 0, "font header without its null segment");
    }
    {
        PxlStream s = fontStart();
        // The 14 bytes are an 8-byte descriptor and the 6-byte null segment. The fault belongs to
        // the header as a whole and is placed at its first data byte.
        s.u16(14, kFontHeaderLength)
            .op(kReadFontHeader)
            .mark()
            .data(joined(descriptor(0, 254, 1), kNullSegment))
            .op(kEndFontHeader);
        add("bitmap font without BR", s, 2, "bitmap font header without its BR segment");
    }
    {
        PxlStream s = fontStart();
        // The header is complete but not yet ended. BeginChar's font name takes 7 bytes, so the
        // operator is 7 past the mark.
        s.fontHeaderBlock(joined(joined(descriptor(0, 254, 1), kBRSegment), kNullSegment))
            .mark()
            .ubArray("F", kFontName)
            .op(kBeginChar);
        add("operator inside a font header", s, 7, "BeginChar inside a font header");
    }
    {
        PxlStream s;
        // The mark stands before the attribute, whose 5 bytes give the operator's offset.
        s.mark().u16(8, kFontHeaderLength).op(kReadFontHeader).data(Bytes(8, 0));
        add("ReadFontHeader outside", s, 5, "ReadFontHeader outside a font header");
    }
    {
        PxlStream s = charStart(false);
        // The length field of 4 agrees with 6 bytes of data, so what is left to object to is that
        // a class 1 header needs 10.
        s.u16(65, kCharCode).u32(6, kCharDataSize).op(kReadChar).mark().data({1, 1, 0, 4, 0, 0});
        add("character header larger than its data", s, 2,
            "class 1 character header of 10 bytes is larger than its 6 bytes of data");
    }
    {
        PxlStream s = charStart(false);
        // The data is a well-formed glyph of 14 bytes. Only the announced 20 disagrees, so the
        // data tag is the place reported.
        s.u16(65, kCharCode).u32(20, kCharDataSize).op(kReadChar).mark().data(trueTypeGlyph(3, 4));
        add("CharDataSize beyond the data", s, 0, "ReadChar announces CharDataSize 20, 14 bytes sent");
    }
    {
        PxlStream s = charStart(false);
        Bytes glyph = trueTypeGlyph(3, 4);
        // Index 3 is the low byte of the length, which would be 12 for these 14 bytes.
        glyph[3] = 13;
        s.u16(65, kCharCode).u32(14, kCharDataSize).op(kReadChar).mark().data(glyph);
        add("glyph length field", s, 2, "character data length 13 does not match its 14 bytes");
    }
    {
        PxlStream s = charStart(true);
        // The bitmap is 9 pixels wide and 2 high. The size needed counts rows in whole bytes: 9
        // bits take 2 bytes, so two rows take 4. Rows padded to 32 bits, as in the bitmap test
        // above, are longer than this minimum.
        s.u16(65, kCharCode).u32(12, kCharDataSize).op(kReadChar).mark();
        s.data({0, 0, 0, 0, 0, 0, 0, 9, 0, 2, 0, 0});
        add("bitmap shorter than its rows", s, 2, "character bitmap of 9x2 needs 4 bytes, 2 sent");
    }
    {
        PxlStream s = charStart(false);
        // Two bytes are enough to give the format and the class, so the class must be judged
        // before the header's size. The offset is the start of the character data, not the class
        // byte.
        s.u16(65, kCharCode).u32(2, kCharDataSize).op(kReadChar).mark().data({1, 7});
        add("unknown class", s, 2, "unknown character class 7");
    }
    {
        PxlStream s = charStart(false);
        // Format 0 goes with class 0, the bitmap, and format 1 with classes 1 and 2.
        s.u16(65, kCharCode).u32(2, kCharDataSize).op(kReadChar).mark().data({0, 1});
        add("format of another class", s, 2, "character format 0 with class 1");
    }
    {
        PxlStream s = charStart(true);
        // The glyph itself is valid, and the conflict is with the font it is sent to. The expected
        // offset is therefore the data tag rather than a byte within the data.
        s.u16(65, kCharCode).u32(14, kCharDataSize).op(kReadChar).mark().data(trueTypeGlyph(1, 4));
        add("TrueType glyph in a bitmap font", s, 0, "class 1 character in a bitmap font");
    }
    {
        PxlStream s;
        // The two attributes take 5 + 7 = 12 bytes. No data follows, since the operator itself is
        // out of place.
        s.mark().u16(65, kCharCode).u32(0, kCharDataSize).op(kReadChar);
        add("ReadChar outside", s, 12, "ReadChar outside a character download");
    }
    {
        PxlStream s = fontStart();
        s.fontHeaderBlock(joined(joined(descriptor(0, 254, 1), kBRSegment), kNullSegment)).op(kEndFontHeader);
        // The end of the stream reveals this fault, but the offset is that of the BeginChar left
        // open, so the mark stands between its attribute and the operator.
        s.ubArray("F", kFontName).mark().op(kBeginChar);
        add("BeginChar never ended", s, 0, "BeginChar without EndChar");
    }
    auto imageStart = [](uint16_t width, uint16_t height) {
        // Opens a 1-bit image and leaves it open. A width of 64 gives rows of exactly 8 bytes
        // without padding, which keeps the sizes below easy to follow. No SetColorSpace comes
        // before it.
        PxlStream s;
        s.ub(0, kColorMapping)
            .ub(0, kColorDepth)
            .u16(width, kSourceWidth)
            .u16(height, kSourceHeight)
            .u16xy(width, height, kDestinationSize);
        return s.op(kBeginImage);
    };
    {
        PxlStream s = imageStart(64, 2);
        s.u16(0, kStartLine).u16(2, kBlockHeight).ub(0, kCompressMode).op(kReadImage).mark().data(Bytes(15, 0));
        add("image block too short", s, 0, "image block of 15 bytes where 2 rows of 8 bytes need 16");
    }
    {
        PxlStream s = imageStart(64, 2);
        // With no embedded data there is no data tag to point at, so the operator's own offset is
        // expected.
        s.u16(0, kStartLine).u16(2, kBlockHeight).ub(0, kCompressMode).mark().op(kReadImage);
        add("image block without data", s, 0, "image block of 0 bytes where 2 rows of 8 bytes need 16");
    }
    {
        PxlStream s = imageStart(64, 2);
        // 0xF9 fills row 0 with 8 bytes. 0xF8 then asks for 9 in row 1, one too many. The offset
        // is that packet: 2 bytes of data tag and length, and 2 of the first packet.
        s.u16(0, kStartLine).u16(2, kBlockHeight).ub(1, kCompressMode).op(kReadImage).mark().data({0xF9, 0, 0xF8, 1});
        add("run-length row too long", s, 2 + 2, "run-length row 1 decodes past its 8 bytes");
    }
    {
        PxlStream s = imageStart(64, 2);
        // 0xFA repeats 257 - 250 = 7 times, so row 1 lacks one byte when the data runs out. The
        // offset is the end of the block, after its 4 bytes.
        s.u16(0, kStartLine).u16(2, kBlockHeight).ub(1, kCompressMode).op(kReadImage).mark().data({0xF9, 0, 0xFA, 1});
        add("run-length data ending in a row", s, 2 + 4, "run-length data ends in row 1 after 7 of its 8 bytes");
    }
    {
        PxlStream s = imageStart(64, 1);
        // The first packet completes the single row. The second, a literal of one byte, has no row
        // left to go to.
        s.u16(0, kStartLine).u16(1, kBlockHeight).ub(1, kCompressMode).op(kReadImage).mark().data({0xF9, 0, 0x00, 1});
        add("run-length data after its rows", s, 2 + 2, "run-length data goes on after its 1 rows");
    }
    {
        PxlStream s = imageStart(64, 1);
        // 0x07 announces a literal of 8 bytes, which would suit the row, but only 2 follow.
        s.u16(0, kStartLine).u16(1, kBlockHeight).ub(1, kCompressMode).op(kReadImage).mark().data({0x07, 0, 0});
        add("run-length literal past the block", s, 2, "run-length packet runs past the end of its block");
    }
    {
        PxlStream s = imageStart(64, 4);
        s.u16(0, kStartLine).u16(1, kBlockHeight).ub(0, kCompressMode).op(kReadImage).data(Bytes(8, 0));
        // The first block covered row 0, so row 1 is due. The three attributes take 5 + 5 + 4 = 14
        // bytes, and the fault is placed at the operator after them.
        s.mark().u16(2, kStartLine).u16(1, kBlockHeight).ub(0, kCompressMode).op(kReadImage).data(Bytes(8, 0));
        add("block out of order", s, 14, "StartLine 2 where row 1 is next");
    }
    {
        PxlStream s = imageStart(64, 2);
        // 24 bytes are right for three rows of 8, so the block's size is not at fault, only its
        // reach beyond the image's two rows.
        s.mark().u16(0, kStartLine).u16(3, kBlockHeight).ub(0, kCompressMode).op(kReadImage).data(Bytes(24, 0));
        add("block past SourceHeight", s, 14, "block of 3 rows from row 0 runs past SourceHeight 2");
    }
    {
        PxlStream s = imageStart(64, 2);
        s.mark().u16(0, kStartLine).u16(2, kBlockHeight).ub(2, kCompressMode).op(kReadImage).data(Bytes(4, 0));
        add("unknown compression", s, 14, "unknown CompressMode 2");
    }
    {
        PxlStream s;
        // The attributes take 4 + 4 + 5 + 5 + 7 = 25 bytes. Without SourceHeight, in the next
        // case, they take 20.
        s.mark()
            .ub(0, kColorMapping)
            .ub(3, kColorDepth)
            .u16(1, kSourceWidth)
            .u16(1, kSourceHeight)
            .u16xy(1, 1, kDestinationSize)
            .op(kBeginImage);
        add("ColorDepth 3", s, 25, "ColorDepth 3 is not 0, 1 or 2");
    }
    {
        PxlStream s;
        s.mark()
            .ub(0, kColorMapping)
            .ub(0, kColorDepth)
            .u16(1, kSourceWidth)
            .u16xy(1, 1, kDestinationSize)
            .op(kBeginImage);
        add("BeginImage without SourceHeight", s, 20, "BeginImage without SourceHeight");
    }
    {
        PxlStream s = imageStart(8, 1);
        s.mark().op(kEndRastPattern);
        add("pattern end inside an image", s, 0, "EndRastPattern inside an image");
    }
    {
        PxlStream s;
        // Written out instead of calling imageStart, because the mark has to fall between the
        // attributes and BeginImage.
        s.ub(0, kColorMapping)
            .ub(0, kColorDepth)
            .u16(8, kSourceWidth)
            .u16(1, kSourceHeight)
            .u16xy(8, 1, kDestinationSize);
        s.mark().op(kBeginImage);
        add("image never ended", s, 0, "BeginImage without EndImage");
    }
    {
        PxlStream s;
        s.mark().u16(0, kStartLine).u16(1, kBlockHeight).ub(0, kCompressMode).op(kReadImage);
        add("ReadImage outside", s, 14, "ReadImage outside an image");
    }
    return cases;
}

TEST(PxlContentTest, MalformedBlocksFailAtTheirOffsetWithOrWithoutChecking)
{
    for (const Malformed& c : malformedStreams()) {
        // These faults must give the same offset and message in both modes, so checking may add
        // errors of its own but not change these.
        for (bool check : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (check ? " (checked)" : ""));
            const Decoded d = decodeStream(c.stream, check);
            EXPECT_FALSE(d.ok);
            EXPECT_EQ(d.error.offset, c.stream.marked() + c.delta);
            EXPECT_EQ(d.error.message, c.message);
        }
    }
}

// Jobs that decode whole but break a promise of the driver: each fails only
// when checking is on.
TEST(PxlContentTest, CheckingFailsBrokenPromisesAtTheirOffset)
{
    std::vector<Malformed> cases;
    // A deque keeps its elements in place as it grows. In a vector a reallocation could move the
    // strings and leave the earlier c_str() pointers dangling.
    std::deque<std::string> messages;  // texts the cases point into
    // For a seven-letter name the attributes take 13 + 7 + 5 = 25 bytes, so the SetFont operator
    // lies 25 past the mark. SymbolSet 2 differs from the 621 of the downloaded font, which the
    // checks let pass.
    auto setFont = [](PxlStream& s, const std::string& name) -> PxlStream& {
        return s.ubArray(name, kFontName).r32one(kCharSize).u16(2, kSymbolSet).op(kSetFont);
    };
    {
        PxlStream s;
        setFont(s.mark(), "1TTSans");
        // Must be computed before the download is appended: it is the offset of the coming
        // BeginFontHeader operator, after 13 bytes of name and 4 of format. The error is placed at
        // SetFont, and the message names this later offset.
        const size_t header = s.size() + 13 + 4;
        trueTypeFont(s);
        messages.push_back(
            "SetFont names font \"1TTSans\" before its header is sent at offset " + std::to_string(header));
        cases.push_back({"font used before its header", s, 25, messages.back().c_str()});
    }
    {
        PxlStream s;
        trueTypeFont(s);
        s.mark();
        // The second download is identical and well formed. Its operator lies 13 + 4 = 17 bytes
        // past the mark.
        trueTypeFont(s);
        cases.push_back({"font downloaded twice", s, 17, "font \"1TTSans\" is downloaded again without RemoveFont"});
    }
    {
        PxlStream s;
        trueTypeFont(s).ubArray("1TTSans", kFontName).op(kBeginChar).readChar(65, trueTypeGlyph(36, 2)).op(kEndChar);
        // Code 65 was downloaded and 66 was not, so the second letter fails. The array takes 6 + 2
        // = 8 bytes before the Text operator. The glyph index 36 plays no part, since text is
        // matched by character code.
        setFont(s, "1TTSans").mark().ubArray("AB", kTextData).op(kText);
        cases.push_back({"code not downloaded", s, 8, "Text code 66 is not downloaded in font \"1TTSans\""});
    }
    {
        PxlStream s;
        trueTypeFont(s).ubArray("1TTSans", kFontName).op(kBeginChar).readChar(300, trueTypeGlyph(36, 2)).op(kEndChar);
        // Two-byte codes make the array 6 + 4 = 10 bytes. Code 301 does not fit in a byte, so the
        // elements must be compared at full width.
        setFont(s, "1TTSans").mark().u16Array({300, 301}, kTextData).op(kText);
        cases.push_back({"16-bit code not downloaded", s, 10, "Text code 301 is not downloaded in font \"1TTSans\""});
    }
    {
        PxlStream s;
        trueTypeFont(s).ubArray("1TTSans", kFontName);
        // Taken after the name attribute and before the operator, so it is the offset of
        // RemoveFont itself, which the message quotes.
        const size_t removed = s.size();
        s.op(kRemoveFont);
        setFont(s.mark(), "1TTSans");
        messages.push_back(
            "SetFont names font \"1TTSans\", no longer downloaded since offset " + std::to_string(removed));
        cases.push_back({"font used after RemoveFont", s, 25, messages.back().c_str()});
    }
    {
        PxlStream s;
        trueTypeFont(s);
        setFont(s, "1TTSans").ubArray("1TTSans", kFontName);
        const size_t removed = s.size();
        // The font was selected while it was still present and no new SetFont follows, so the Text
        // has to be checked against the font's state at that moment.
        s.op(kRemoveFont).mark().ubArray("A", kTextData).op(kText);
        messages.push_back("Text in font \"1TTSans\", no longer downloaded since offset " + std::to_string(removed));
        cases.push_back({"text in a removed font", s, 7, messages.back().c_str()});
    }
    {
        // A soft font whose header never went: the printer would print from
        // a font of its own, or nothing.
        PxlStream s;
        // With no header later in the stream the SetFont passes, and the fault falls on the first
        // text printed in the font.
        setFont(s, "1TTSans").mark().ubArray("A", kTextData).op(kText);
        cases.push_back({"text in a font never downloaded", s, 7,
            "Text in font \"1TTSans\", which was never downloaded and is not printer-resident"});
    }
    {
        PxlStream s;
        trueTypeFont(s);
        // The font is downloaded and was selected, but BeginPage clears the selection.
        setFont(s, "1TTSans").op(kBeginPage).mark().ubArray("A", kTextData).op(kText);
        cases.push_back({"text on a new page before SetFont", s, 7, "Text without a font selected"});
    }
    {
        PxlStream s;
        // The quote and the control byte appear in the message as \x22 and \x01, so a name cannot
        // break the quoting or the line. Three bytes of name put the operator at 6 + 3 = 9.
        s.mark().ubArray(std::string("X\"\x01", 3), kFontName).op(kBeginChar).op(kEndChar);
        cases.push_back({"characters for a font never sent", s, 9,
            "BeginChar names font \"X\\x22\\x01\" whose header was not sent"});
    }
    {
        PxlStream s;
        s.mark().ubArray("X", kFontName).op(kRemoveFont);
        cases.push_back({"removing a font never sent", s, 7, "RemoveFont names font \"X\" that is not downloaded"});
    }
    {
        PxlStream s;
        s.ub(0, kColorMapping)
            .ub(0, kColorDepth)
            .u16(8, kSourceWidth)
            .u16(3, kSourceHeight)
            .u16xy(8, 3, kDestinationSize)
            .op(kBeginImage);
        // Two rows of 4 bytes, padded from 8 pixels each, out of a height of 3. The block is valid
        // by itself, and the shortfall shows at EndImage.
        s.u16(0, kStartLine).u16(2, kBlockHeight).ub(0, kCompressMode).op(kReadImage).data(Bytes(8, 0));
        s.mark().op(kEndImage);
        cases.push_back({"image ended early", s, 0, "EndImage after 2 of 3 rows"});
    }
    for (const Malformed& c : cases) {
        SCOPED_TRACE(c.name);
        // Shows that the stream is well formed, so that the failure below comes from the checks
        // alone.
        EXPECT_TRUE(decodeStream(c.stream, false).ok);
        const Decoded d = decodeStream(c.stream, true);
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.error.offset, c.stream.marked() + c.delta);
        EXPECT_EQ(d.error.message, c.message);
    }
}

TEST(PxlContentTest, CheckingAcceptsResidentFontsAndDownloadsAgainAfterRemoval)
{
    PxlStream s;
    // A font the model lists as printer-resident is never downloaded; its
    // codes are the printer's.
    s.ubArray("CourierBd", kFontName)
        .r32one(kCharSize)
        .u16(2, kSymbolSet)
        .op(kSetFont)
        .ubArray("xyz", kTextData)
        .op(kText);
    // RemoveFont makes the second download of the same name legitimate. Without it this would be
    // the "downloaded twice" fault.
    trueTypeFont(s).ubArray("1TTSans", kFontName).op(kRemoveFont);
    trueTypeFont(s).ubArray("1TTSans", kFontName).op(kBeginChar).readChar(65, trueTypeGlyph(36, 2)).op(kEndChar);
    // Three uses of code 65 need one download. The summary counts characters sent, not characters
    // printed.
    s.ubArray("1TTSans", kFontName)
        .r32one(kCharSize)
        .u16(2, kSymbolSet)
        .op(kSetFont)
        .ubArray("AAA", kTextData)
        .op(kText);
    // Without "CourierBd" in the resident set, the first Text would fail as text in a font that
    // was never downloaded.
    const Decoded d = decodeStream(s, true, {"CourierBd"});
    ASSERT_TRUE(d.ok) << d.error.offset << ": " << d.error.message;
    // Each download has its own entry even under one name: the removed one with 0 characters and
    // the second with 1.
    EXPECT_NE(d.listing.find("Summary: fonts 2, characters 1, images 0, patterns 0\n"
                             "  font \"1TTSans\" TrueType: characters 0\n"
                             "  font \"1TTSans\" TrueType: characters 1\n"),
        std::string::npos)
        << d.listing;
}

}  // namespace

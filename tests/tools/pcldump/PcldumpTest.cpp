/*
 * Builds small PCL jobs byte by byte, runs them through pcldump::decode or the pcldump program,
 * and compares the listing, the error, the collected rasters and fonts, or the exit code with
 * fixed expectations. The string builders come first: escape adds the lead byte, pe encodes vector
 * coordinates, and the font builders produce data blocks whose lengths must agree with the byte
 * counts written in the commands before them. Tests that need just the listing or the error go
 * through decoded; those that collect rasters or fonts call decode themselves with a pointer in
 * the options. Faults in the byte stream are tested with the check off, broken job promises with
 * it both off and on. Two tests start the built program and one starts Ghostscript, so these work
 * with files in a temporary directory.
 */
#include "tools/pcldump/PclDecoder.h"

#include "tests/support/FileBytes.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The vector language's polyline-encoded number (sign in the lowest bit,
// base-64 digits low first, the last one from 191).
std::string pe(int32_t value)
{
    // The value is widened to 64 bits before it is doubled, so even the lowest int32_t has a
    // magnitude that fits. 10 becomes 20 and -1 becomes 3.
    uint64_t c = 2 * static_cast<uint64_t>(std::llabs(value)) + (value < 0 ? 1 : 0);
    std::string out;
    // Digits that have a successor use bytes 63 to 126 and the last one uses 191 to 254, so a
    // reader knows where a number ends without a separator. 100 becomes 200, which gives 63 + 8 =
    // 71, then 191 + 3 = 194.
    while (c >= 64) {
        out += static_cast<char>(63 + c % 64);
        c /= 64;
    }
    // Runs for zero as well, so pe(0) is the single byte 191 and not an empty string.
    out += static_cast<char>(191 + c);
    return out;
}

// What one decode call gave back. The error is worth reading only when ok is false.
struct Result {
    bool ok = false;
    std::string listing;
    pcldump::DecodeError error;
};

// Passes the size along with the pointer because jobs hold zero bytes, which would end a C string
// early.
Result decoded(const std::string& job, bool check)
{
    Result result;
    pcldump::DecodeOptions options;
    options.check = check;
    result.ok = pcldump::decode(
        reinterpret_cast<const uint8_t*>(job.data()), job.size(), options, result.listing, result.error);
    return result;
}

// A font header of `size` bytes in `format` whose bytes from 64 on sum to
// 0 (modulo 256) when `goodSum` is set.
std::string fontHeader(int format, size_t size, bool goodSum = true)
{
    // Byte 0 stays zero and byte 1 takes the size, so the size field is right only up to 255. The
    // callers use 68 and 72, and the same number must stand in the W command before the header.
    std::string header(size, '\0');
    header[1] = static_cast<char>(size);
    header[2] = static_cast<char>(format);
    // The last byte is left out of both loops because it is the checksum. With size 68, bytes 64
    // to 66 hold 64, 65 and 66.
    for (size_t i = 64; i + 1 < size; ++i)
        header[i] = static_cast<char>(i);
    unsigned sum = 0;
    for (size_t i = 64; i + 1 < size; ++i)
        sum += static_cast<uint8_t>(header[i]);
    // The outer modulo turns 256 into 0 when the sum is already a multiple of 256. For size 68 the
    // sum is 195, so the byte is 61 and the total 256; a bad sum stores 62, one off.
    header[size - 1] = static_cast<char>((256 - sum % 256) % 256 + (goodSum ? 0 : 1));
    return header;
}

// A TrueType character block with `glyph` bytes of data.
std::string trueTypeCharacter(const std::string& glyph, bool goodSum = true)
{
    // The size field counts itself, the two bytes after it and the glyph: 2 + 2 + 6 = 10 for
    // "abcdef". The whole block is 16 bytes, with 4 bytes in front and a zero byte and the
    // checksum behind, which is why the jobs below announce it with (s16W.
    const size_t size = glyph.size() + 4;
    std::string block = {15, 0, 2, 15, static_cast<char>(size >> 8), static_cast<char>(size), 0, 7};
    block += glyph;
    block += '\0';
    unsigned sum = 0;
    // Summing starts at the size field, so the first four bytes do not count. For "abcdef" the sum
    // is 0 + 10 + 0 + 7 + 597 = 614, which is 102 modulo 256, and the checksum byte becomes 154.
    for (size_t i = 4; i < block.size(); ++i)
        sum += static_cast<uint8_t>(block[i]);
    block += static_cast<char>((256 - sum % 256) % 256 + (goodSum ? 0 : 1));
    return block;
}

// The body arrives as a std::string made from a C string in most calls, so binary data with zero
// bytes is appended after the call, with an explicit length.
std::string escape(const std::string& body) { return "\x1b" + body; }

// A bitmap soft font 5 holding the letter A.
std::string fontFiveWithA()
{
    // The order matters: *c5D sets the font number that the header block then defines, and *c65E
    // sets the code that the character block is stored under. The character data must total the 18
    // bytes announced: 4 + 12 + 2. The lengths given to std::string keep the zero bytes in.
    return escape("*c5D") + escape(")s68W") + fontHeader(20, 68) + escape("*c65E") + escape("(s18W") +
        std::string("\x04\x00\x0e\x01", 4) + std::string(12, '\0') + "\xff\x81";
}

TEST(PcldumpTest, ListsAJobOneCommandALine)
{
    // Goes through the PJL, PCL and vector languages and back in one job, with the check on, so
    // the job must also keep the promises: A is sent before it prints, and two rows of one byte
    // follow a raster declared 8 wide and 2 high. The label ends with byte 3, and each 2-byte row
    // is a packed literal run, a zero count byte and one data byte.
    const std::string job = "\x1b%-12345X@PJL JOB\r\n@PJL ENTER LANGUAGE=PCL\r\n" + escape("E") + escape("&l2a1X") +
        fontFiveWithA() + escape("(5X") + "A" + escape("%0B") + "IN;SP1;PE=<" + pe(10) + pe(-1) + ";PE" + pe(100) +
        pe(0) + ";LBHi\x03" + escape("%0A") + escape("*r8s2t1A") + escape("*b2M") + escape("*b2W") +
        std::string("\x00\xAA", 2) + escape("*b2W") + std::string("\x00\x55", 2) + escape("*rC") + "\x0c" +
        "\x1b%-12345X";
    const Result result = decoded(job, true);
    ASSERT_TRUE(result.ok) << result.error.offset << ": " << result.error.message;
    // The whole text is compared, so a change to spacing or wording in the listing shows up here.
    // The encoded coordinates come back as decimal numbers, and data blocks appear as a byte
    // count, with the font number added for headers and characters.
    EXPECT_EQ(result.listing,
        "UEL\n"
        "PJL @PJL JOB\n"
        "PJL @PJL ENTER LANGUAGE=PCL\n"
        "ESC E\n"
        "ESC &l 2a 1X\n"
        "ESC *c 5D\n"
        "ESC )s 68W [68 bytes] font 5 header format 20\n"
        "ESC *c 65E\n"
        "ESC (s 18W [18 bytes] font 5 code 65\n"
        "ESC ( 5X\n"
        "TEXT \"A\"\n"
        "ESC % 0B\n"
        "GL IN\n"
        "GL SP 1\n"
        "GL PE =<10,-1;\n"
        "GL PE 100,0;\n"
        "GL LB \"Hi\"\n"
        "ESC % 0A\n"
        "ESC *r 8s 2t 1A\n"
        "ESC *b 2M\n"
        "ESC *b 2W [2 bytes]\n"
        "ESC *b 2W [2 bytes]\n"
        "ESC *r C\n"
        "FF\n"
        "UEL\n");
}

// These faults are reported with the check off, as the bytes cannot be decoded at all. A sequence,
// block, label or PJL line that is cut off is reported where it starts, while an unexpected byte
// is reported at its own place.
TEST(PcldumpTest, MalformedJobsNameTheOffsetOfTheFault)
{
    // Offsets count from zero over the whole job. The switch %0B takes 4 bytes, so a vector
    // instruction after it starts at 4; in "PE" + pe(1) + ";" the coordinate is one byte at 6 and
    // the fault is the ';' at 7. Two five-byte escapes put the row data of the raster cases at 10.
    const struct {
        std::string job;
        size_t offset;
        const char* message;
    } cases[] = {
        {"\x1b", 0, "escape cut off"},
        {escape("\x05"), 1, "escape followed by a byte that starts no command"},
        {escape("&l2"), 0, "escape sequence cut off"},
        {escape("&l2\x01"), 4, "bad parameter character in an escape sequence"},
        {escape("&l1.2.3X"), 6, "value with two decimal points"},
        {escape("&l1-2X"), 4, "sign inside a value"},
        {escape("*b5W") + "\x01\x02", 0, "data block runs past the end of the job"},
        {escape("*b-5W"), 0, "data block with a bad byte count"},
        {escape("*b2M") + escape("*b2W") + "\x05\x01", 10, "literal run past the row's data"},
        {escape("*b5M") + escape("*b3W") + std::string("\x09\x00\x00", 3), 10, "unknown adaptive command 9"},
        {"\x1b%-12345X@PJL JOB", 9, "PJL line without its line feed"},
        {escape("%0B") + "PE<" + pe(1), 4, "PE without its closing ';'"},
        {escape("%0B") + "PE" + pe(1) + ";", 7, "PE ends with half a coordinate pair"},
        {escape("%0B") + "PE\x20;", 6, "byte outside the polyline encoding"},
        {escape("%0B") + "LBabc", 4, "label without its terminator"},
        {escape("%0B") + "1,2", 4, "vector instruction expected"},
        {escape("%0B") + "P", 4, "vector instruction cut off"},
        {escape("%0B") + "CO\"no end", 6, "quoted text without its closing quote"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const Result result = decoded(c.job, false);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error.offset, c.offset);
        EXPECT_EQ(result.error.message, c.message);
    }
}

// Jobs that decode, but break a promise the driver makes; --check finds it.
TEST(PcldumpTest, CheckHoldsTheJobToFontsChecksumsRowsAndSwitches)
{
    // Ends with the command for a 16-byte character, so exactly one block from trueTypeCharacter
    // with a six-byte glyph has to follow it.
    const std::string trueTypeFont =
        escape("*c9D") + escape(")s72W") + fontHeader(15, 72) + escape("*c66E") + escape("(s16W");
    // Each job breaks one rule at most, so the message cannot come from another fault. The raster
    // cases count unpacked data: 01 AA BB is a literal run of 2 bytes against a width of 8 pixels,
    // or 1 byte. In the whole adaptive raster, command 2 gives one packed row, command 5 repeats
    // it once and command 4 adds one empty row, which makes the 3 declared.
    const struct {
        const char* name;
        std::string job;
        const char* message;  // null: the check passes too
    } cases[] = {
        {"a font selected before it is defined", escape("(7X"), "soft font 7 selected before it is defined"},
        {"a font selected by the vector language before it is defined", escape("%0BFI7;") + escape("%0A"),
            "soft font 7 selected before it is defined"},
        {"a deleted font selected", fontFiveWithA() + escape("*c5d2F") + escape("(5X"),
            "soft font 5 selected before it is defined"},
        {"a character printed before it is sent", fontFiveWithA() + escape("(5X") + "AB",
            "character 66 printed before it was sent to font 5"},
        {"a label character not sent", fontFiveWithA() + escape("%0BFI5;LBAB\x03") + escape("%0A"),
            "character 66 printed before it was sent to font 5"},
        {"sent characters print", fontFiveWithA() + escape("(5X") + "AA", nullptr},
        {"a printer font given a number prints every label character",
            escape("(8U") + escape("*c999D") + escape("*c6F") + escape("%0BFI999;LBAnything\x03") + escape("%0A"),
            nullptr},
        {"a soft font given another number keeps only its characters",
            fontFiveWithA() + escape("(5X") + escape("*c6D") + escape("*c6F") + escape("%0BFI6;LBAB\x03") +
                escape("%0A"),
            "character 66 printed before it was sent to font 6"},
        {"a font header whose checksum is off", escape("*c9D") + escape(")s72W") + fontHeader(15, 72, false),
            "font header checksum does not hold"},
        {"a TrueType character whose checksum is off", trueTypeFont + trueTypeCharacter("abcdef", false),
            "character checksum does not hold"},
        {"a good TrueType character", trueTypeFont + trueTypeCharacter("abcdef"), nullptr},
        {"a character for a font never defined",
            escape("*c3D") + escape("*c65E") + escape("(s16W") + trueTypeCharacter("abcdef"),
            "character for font 3, which is not defined"},
        {"a packed row wider than the raster", escape("*r8s1A") + escape("*b2M") + escape("*b3W") + "\x01\xAA\xBB",
            "raster row of 2 bytes is wider than the declared 1"},
        {"an adaptive block with more rows than declared",
            escape("*r8s1t1A") + escape("*b5M") + escape("*b3W") + std::string("\x05\x00\x02", 3) + escape("*rC"),
            "more raster rows than the declared 1"},
        {"a raster that ends early",
            escape("*r8s3t1A") + escape("*b2M") + escape("*b2W") + std::string("\x00\x01", 2) + escape("*rC"),
            "raster ends after 1 rows of the declared 3"},
        {"a whole adaptive raster",
            escape("*r8s3t1A") + escape("*b5M") + escape("*b8W") + std::string("\x02\x00\x02\x00\x0f\x05\x00\x01", 8) +
                escape("*b3W") + std::string("\x04\x00\x01", 3) + escape("*rC"),
            nullptr},
        {"two switches into the vector language", escape("%0B") + escape("%0B"),
            "switch into the vector language twice"},
        {"a switch back outside it", escape("%0A"), "switch back to PCL outside the vector language"},
        {"a job ending in the vector language", escape("%0BIN;"),
            "the job ends in the vector language without a switch back to PCL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The plain pass comes first to show that the job is well formed, so a failure with the
        // check on is down to the check alone.
        const Result plain = decoded(c.job, false);
        EXPECT_TRUE(plain.ok) << plain.error.message;
        const Result checked = decoded(c.job, true);
        EXPECT_EQ(checked.ok, c.message == nullptr);
        // A null message must not reach the comparison, since a std::string cannot be compared
        // with a null pointer.
        if (c.message != nullptr) {
            EXPECT_EQ(checked.error.message, c.message);
        }
    }
}

// Raster jobs of another writer: Ghostscript's PCL printers print a small
// PostScript program of ours (a filled triangle and a stroked circle) with
// compression modes 3, 0 and 2.
TEST(PcldumpTest, GhostscriptRasterJobsDecodeAndPassTheCheck)
{
    // The program and the jobs it is printed to share one temporary directory, one job file for
    // each device.
    const kv::test::TempStateRoot root;
    const fs::path program = root.path() / "shapes.ps";
    kv::test::writeFileBytes(program,
        "%!PS\nnewpath 72 72 moveto 300 72 lineto 300 300 lineto closepath fill\n"
        "200 500 80 0 360 arc 4 setlinewidth stroke\nshowpage\n");
    for (const char* device : {"ljet4", "laserjet", "ljet2p"}) {
        SCOPED_TRACE(device);
        const fs::path job = root.path() / (std::string(device) + ".pcl");
        // Starts at a value that WIFEXITED does not accept, so a status that was never filled in
        // cannot pass for a normal exit.
        int status = -1;
        const std::string output =
            kv::test::runProgram("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=" + std::string(device) +
                    " -r300 -sOutputFile='" + job.string() + "' '" + program.string() + "'",
                &status);
        // A run of gs that fails stops the test as a failure and does not skip it, so Ghostscript
        // has to be installed where the tests run. Its output is shown to tell why.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
        const Result result = decoded(kv::test::fileBytes(job), true);
        ASSERT_TRUE(result.ok) << result.error.offset << ": " << result.error.message;
        // Only landmarks are compared, because the exact bytes depend on Ghostscript: a reset at
        // the very start, some raster command, and a form feed on a line of its own. Searching
        // with rfind from position 0 means "starts with".
        EXPECT_EQ(result.listing.rfind("ESC E\n", 0), 0u);
        EXPECT_NE(result.listing.find("ESC *b "), std::string::npos);
        EXPECT_NE(result.listing.find("\nFF\n"), std::string::npos);
    }
}

TEST(PcldumpTest, RasterGraphicsComeBackRowByRow)
{
    // Two rasters: packed bits with a skipped blank row, then an adaptive
    // block of one row and its duplicate.
    const std::string job = escape("*r12s1A") + escape("*b2M") + escape("*b3W") + "\x01\xAA\x50" + escape("*b1Y") +
        escape("*b2W") + "\xFF\x0F" + escape("*rC") + escape("*r8s2t1A") + escape("*b5M") + escape("*b7W") +
        std::string("\x00\x00\x01\xC3\x05\x00\x01", 7) + escape("*rC");
    // The decoder fills this vector through the pointer in the options, so it has to outlive the
    // call.
    std::vector<pcldump::DecodedRaster> rasters;
    pcldump::DecodeOptions options;
    options.check = true;
    options.rasters = &rasters;
    std::string listing;
    pcldump::DecodeError error;
    ASSERT_TRUE(pcldump::decode(reinterpret_cast<const uint8_t*>(job.data()), job.size(), options, listing, error))
        << error.message;
    ASSERT_EQ(rasters.size(), 2u);
    EXPECT_EQ(rasters[0].width, 12);
    EXPECT_EQ(rasters[0].bitsPerPixel, 1);
    // A width of 12 pixels takes 2 bytes. The packed data 01 AA 50 is a literal run of two bytes,
    // the skipped row comes back as an empty vector and not as zeros, and FF 0F repeats 0F 257 -
    // 255 = 2 times.
    EXPECT_EQ(rasters[0].rows, (std::vector<std::vector<uint8_t>> {{0xAA, 0x50}, {}, std::vector<uint8_t>(2, 0x0F)}));
    EXPECT_EQ(rasters[1].width, 8);
    // In the adaptive block, 00 00 01 C3 is an uncompressed row of one byte and 05 00 01 repeats
    // it once, which gives the two declared rows.
    EXPECT_EQ(rasters[1].rows, (std::vector<std::vector<uint8_t>> {{0xC3}, {0xC3}}));
}

// Each raster takes its depth from the palette active when it starts: a job
// configures palettes under numbers of their own and selects one for each
// image, so the last configuration read is not always the one in force.
TEST(PcldumpTest, ARasterTakesTheDepthOfThePaletteItIsDrawnUnder)
{
    // Changes the palette that is active at that moment, so the jobs below select a palette first
    // and configure it afterwards. With encoding 1 the depth is the bits argument; with encoding 3
    // it is the sum of the last three bytes, 8 + 8 + 8 = 24.
    const auto configure = [](uint8_t encoding, uint8_t bits) {
        return escape("*v6W") + std::string {'\x00', static_cast<char>(encoding), static_cast<char>(bits), 8, 8, 8};
    };
    // One row of zeros, declared a pixel wide, in packed bits.
    const std::string raster =
        escape("*r1s1A") + escape("*b2M") + escape("*b2W") + std::string("\x00\x00", 2) + escape("*rC");
    // Ten rasters, one for each state of the palettes, and the state carries over from line to
    // line. A selection that names no palette leaves the active one alone. In the last two lines
    // the palettes are set to 4 bits before they are deleted or reset, so a leftover would show up
    // as a depth of 4 and not 1.
    const std::string job = raster +                                      // the default palette: 1
        escape("&p4i6C") + escape("&p4S") + configure(1, 8) + raster +    // palette 4 made 8: 8
        escape("&p7i6C") + escape("&p7S") + configure(3, 8) + raster +    // palette 7 made direct 24: 24
        escape("&p4S") + raster +                                         // back to 4: 8
        escape("&p9S") + raster +                                         // 9 is not defined: still 8
        escape("&p7i2C") + escape("&p7S") + raster +                      // 7 deleted: still 8
        escape("&p40000i6C") + escape("&p40000S") + raster +              // no number 40000: still 8
        escape("&p4i2C") + raster +                                       // the active one deleted: 1
        escape("&p4i6C") + configure(1, 4) + escape("&p0i0C") + raster +  // all deleted: 1
        escape("E") + configure(1, 4) + escape("&p5i6C") + escape("E") + escape("&p5S") + raster;  // reset: 1
    std::vector<pcldump::DecodedRaster> rasters;
    pcldump::DecodeOptions options;
    options.rasters = &rasters;
    std::string listing;
    pcldump::DecodeError error;
    ASSERT_TRUE(pcldump::decode(reinterpret_cast<const uint8_t*>(job.data()), job.size(), options, listing, error))
        << error.message;
    // Collecting the depths into one list checks the number of rasters as well, and a failure
    // prints the whole sequence.
    std::vector<int> depths;
    for (const pcldump::DecodedRaster& decoded : rasters)
        depths.push_back(decoded.bitsPerPixel);
    EXPECT_EQ(depths, (std::vector<int> {1, 8, 24, 8, 8, 8, 8, 1, 1, 1}));
}

// Keeps the low 16 bits, high byte first. The casts are needed because the braces build the string
// from single characters.
std::string big16(uint32_t value) { return {static_cast<char>(value >> 8), static_cast<char>(value)}; }
std::string big32(uint32_t value) { return big16(value >> 16) + big16(value & 0xFFFF); }

// A table segment: a directory of one "head" table of 8 bytes at
// `tableOffset`, and the table.
std::string tableSegment(uint32_t tableOffset = 28)
{
    // The fixed part takes 12 bytes and the single directory entry 16, so the table starts at 28
    // and the segment ends at 36. An offset of 40 therefore points outside it, and a cut to 20
    // bytes ends in the middle of the entry.
    return big32(0x00010000) + big16(1) + big16(16) + big16(0) + big16(0) + "head" + big32(0) + big32(tableOffset) +
        big32(8) + std::string(8, '\x5A');
}

// A format 16 TrueType header: the 72 fixed bytes, a character encoding
// segment, a table segment whose size field says `gtSize` (its real size
// when 0), the null segment, the reserved byte and the checksum.
std::string trueTypeHeader(const std::string& gt, uint32_t gtSize = 0)
{
    // With the default table segment the header has 72 + 14 + 42 + 6 + 2 = 136 bytes. Both
    // segments carry a two-byte name and a four-byte size that counts only the data after it.
    std::string header(72, '\0');
    header[2] = 16;
    header += "CE" + big32(8) + std::string("\0\0\0\x02\xFF\xFF\0\0", 8);
    header += "GT" + big32(gtSize != 0 ? gtSize : static_cast<uint32_t>(gt.size())) + gt;
    header += std::string("\xFF\xFF\0\0\0\0", 6) + std::string(2, '\0');
    // The size of the fixed part only, not of the whole header; the full length stands in the W
    // command that fontJob writes.
    header[1] = static_cast<char>(72);
    // Has to come after the last append, since the sum covers the segments too. Headers damaged on
    // purpose still get a matching checksum, so the check reports the damage and not the sum.
    unsigned sum = 0;
    for (size_t i = 64; i + 1 < header.size(); ++i)
        sum += static_cast<uint8_t>(header[i]);
    header.back() = static_cast<char>((256 - sum % 256) % 256);
    return header;
}

std::string fontJob(const std::string& header)
{
    // The byte count is taken from the finished header, so a header with a cut or mislabelled
    // segment still fills its data block exactly.
    return escape("*c9D") + escape(")s" + std::to_string(header.size()) + "W") + header;
}

TEST(PcldumpTest, TrueTypeHeadersListTheirSegmentsAndGiveTheirTables)
{
    // Kept apart from the header because the extracted font file must equal this segment byte for
    // byte.
    const std::string gt = tableSegment();
    std::vector<pcldump::ExtractedFont> fonts;
    pcldump::DecodeOptions options;
    options.check = true;
    options.extractedFonts = &fonts;
    const std::string job = fontJob(trueTypeHeader(gt));
    std::string listing;
    pcldump::DecodeError error;
    ASSERT_TRUE(pcldump::decode(reinterpret_cast<const uint8_t*>(job.data()), job.size(), options, listing, error))
        << error.message;
    EXPECT_NE(listing.find("font 9 header format 16 segments CE,GT(head)"), std::string::npos) << listing;
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_EQ(fonts[0].fontId, 9);
    EXPECT_EQ(std::string(fonts[0].file.begin(), fonts[0].file.end()), gt);

    // The three faults sit at different depths: 400 exceeds the whole 136-byte header, the table
    // at offset 40 misses its 36-byte segment, and the directory entry does not fit in 20 bytes.
    const struct {
        const char* name;
        std::string job;
        const char* message;
    } damaged[] = {
        {"a segment longer than the header", fontJob(trueTypeHeader(gt, 400)),
            "font header segment runs past the header"},
        {"a table outside its segment", fontJob(trueTypeHeader(tableSegment(40))),
            "font table head lies outside its segment"},
        {"a directory longer than its segment", fontJob(trueTypeHeader(tableSegment().substr(0, 20))),
            "font table directory runs past its segment"},
    };
    for (const auto& c : damaged) {
        SCOPED_TRACE(c.name);
        const Result result = decoded(c.job, true);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error.message, c.message);
        // The same header passes without the check, so damage inside a font does not keep the rest
        // of a job from being listed.
        EXPECT_TRUE(decoded(c.job, false).ok);
    }
}

TEST(PcldumpTest, ExtractFontsWritesEachTableSegment)
{
    const kv::test::TempStateRoot root;
    const fs::path job = root.path() / "fonts.pcl";
    const std::string gt = tableSegment();
    // The same font number is defined twice, so the second file needs a name of its own:
    // font-9.ttf is followed by font-9-1.ttf, and neither replaces the other.
    kv::test::writeFileBytes(job, fontJob(trueTypeHeader(gt)) + fontJob(trueTypeHeader(gt)));
    int status = -1;
    (void)kv::test::runProgram(
        std::string(KV_PCLDUMP_PATH) + " --check --extract-fonts '" + root.path().string() + "' '" + job.string() + "'",
        &status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(kv::test::fileBytes(root.path() / "font-9.ttf"), gt);
    EXPECT_EQ(kv::test::fileBytes(root.path() / "font-9-1.ttf"), gt);

    (void)kv::test::runProgram(std::string(KV_PCLDUMP_PATH) + " --extract-fonts '" + (root.path() / "none").string() +
            "' '" + job.string() + "'",
        &status);
    ASSERT_TRUE(WIFEXITED(status));
    // The job itself is good; the code comes from the output directory, which does not exist.
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

TEST(PcldumpTest, TheProgramExitsByOutcome)
{
    const kv::test::TempStateRoot root;
    const fs::path good = root.path() / "good.pcl";
    const fs::path bad = root.path() / "bad.pcl";
    // The good job is 2 + 5 + 1 = 8 bytes, the size that the summary line shows. In the bad one
    // the reset takes 2 bytes, so the fault is at offset 2.
    kv::test::writeFileBytes(good, escape("E") + escape("&l1X") + "\x0c");
    kv::test::writeFileBytes(bad, escape("E") + escape("(7X"));
    // Exit code 0 means the job was read and passed what was asked, 1 that the job is at fault,
    // and 2 that the command line or the file is. A failed check still prints the listing up to
    // the fault, unless --summary leaves the listing out.
    const struct {
        std::string arguments;
        int code;
        std::string output;
    } cases[] = {
        {"'" + good.string() + "'", 0,
            "ESC E\nESC &l 1X\nFF\nSummary: escapes 2, vector instructions 0, soft fonts 0, characters 0, raster "
            "rows 0\n"},
        {"--check '" + bad.string() + "'", 1,
            "ESC E\npcldump: " + bad.string() + ": offset 2: soft font 7 selected before it is defined\n"},
        {"'" + (root.path() / "none.pcl").string() + "'", 2,
            "pcldump: cannot read " + (root.path() / "none.pcl").string() + ": no such file\n"},
        {"--check --summary '" + good.string() + "'", 0,
            good.string() +
                ": PCL 5 job, 8 bytes\nSummary: escapes 2, vector instructions 0, soft fonts 0, characters 0, raster "
                "rows 0\nChecks passed: soft fonts, characters, checksums, raster rows, language switches\n"},
        {"--summary --check '" + bad.string() + "'", 1,
            "pcldump: " + bad.string() + ": offset 2: soft font 7 selected before it is defined\n"},
        {"--bogus", 2,
            "pcldump: The following argument was not expected: --bogus\n"
            "usage: pcldump [--check] [--summary] [--extract-fonts DIR] [FILE]\n(pcldump --help tells more)\n"},
        {"--extract-fonts", 2,
            "pcldump: --extract-fonts: 1 required DIR missing\n"
            "usage: pcldump [--check] [--summary] [--extract-fonts DIR] [FILE]\n(pcldump --help tells more)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        int status = -1;
        // The arguments are pasted into a command line, so the cases put their own quotes around
        // paths.
        const std::string output = kv::test::runProgram(std::string(KV_PCLDUMP_PATH) + " " + c.arguments, &status);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.code);
        EXPECT_EQ(output, c.output);
    }
}

}  // namespace

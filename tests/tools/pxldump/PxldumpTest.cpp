/*
 * Checks how PCL XL job bytes are turned into a listing, or into an error with an offset, at two
 * levels. The first tests call pxldump::decode directly on byte vectors, and the later ones write
 * such vectors to files and run the program at KV_PXLDUMP_PATH through a shell command. One
 * complete job and its expected listing serve both levels, so a change to either has to be made in
 * step with the other. The program's exit status is part of what is tested: 0 for a job that reads
 * well, 1 for a fault in the job, and 2 for wrong arguments or an input that cannot be read.
 */
#include "tools/pxldump/PxlDecoder.h"

#include "tests/support/RunProgram.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Taking ints lets hex values, small decimals and character literals stand in one list. Just the
// low eight bits of a value are kept.
Bytes pxlBytes(std::initializer_list<int> values)
{
    Bytes out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

// Takes the left side by value and appends to it, so neither operand changes and pieces can be
// chained in one expression.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes pxlText(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The malformed streams below state their offsets relative to the length of this header.
const Bytes kHeader = pxlText(") KV-PCL XL;2;0;Comment test\n");
const std::string kHeaderLine = "StreamHeader \") KV-PCL XL;2;0;Comment test\"\n";
// The complete summary of a job without content. One test also uses its length to cut the summary
// off an expected listing.
const std::string kNoContent = "Summary: fonts 0, characters 0, images 0, patterns 0\n";

// A whole job as the driver frames it: PJL, the stream header, a session of
// one page whose operators use every data type, both array-length forms,
// both embedded-data forms and a vendor block with raw data, then the PJL end.
Bytes pxlJob()
{
    // The escape sequence is the universal exit that starts PJL, and the ENTER LANGUAGE line hands
    // over to PCL XL. Without that line the decoder refuses the prefix.
    Bytes job = pxlText("\x1B%-12345X@PJL JOB NAME=\"t\"\r\n@PJL ENTER LANGUAGE=PCLXL\r\n") + kHeader;
    // Values come low byte first: 58 02 is 600. An attribute is the value, then 0xF8 and its
    // identifier, and the operator 0x41 closes the group.
    job = job +
        pxlBytes({0xD1, 0x58, 0x02, 0x58, 0x02, 0xF8, 0x89, 0xC0, 0x00, 0xF8, 0x86, 0xC0, 0x00, 0xF8, 0x8F, 0x41});
    job = job + pxlBytes({0xC0, 0x00, 0xF8, 0x88, 0xC0, 0x00, 0xF8, 0x82, 0x48});
    job = job + pxlBytes({0xC0, 0x01, 0xF8, 0x28, 0xC0, 0x02, 0xF8, 0x25, 0x43});
    // 00 00 80 3F is 0x3F800000, the real32 value 1.
    job = job + pxlBytes({0xC5, 0x00, 0x00, 0x80, 0x3F, 0xF8, 0xA1, 0x64});  // real32
    // 2C 01 00 00 is 300, and four bytes of FF are -1 as a signed value. The attributes have no
    // meaning for a Comment operator, but the decoder lists them as they come.
    job = job +
        pxlBytes({0xC2, 0x2C, 0x01, 0x00, 0x00, 0xF8, 0xA3, 0xC4, 0xFF, 0xFF, 0xFF, 0xFF, 0xF8, 0xA7,
            0x47});                                                                                  // uint32, sint32
    job = job + pxlBytes({0xD0, 1, 2, 0xF8, 0x4C, 0x6B});                                            // ubyte_xy
    job = job + pxlBytes({0xD2, 1, 0, 0, 0, 2, 0, 0, 0, 0xF8, 0x4C, 0x6B});                          // uint32_xy
    // FE FF reads as -2 in a sint16 and 2C 01 as 300, so the listing shows that the sign is kept.
    job = job + pxlBytes({0xD3, 0xFE, 0xFF, 0x2C, 0x01, 0xF8, 0x45, 0x9B});                          // sint16_xy
    job = job + pxlBytes({0xD4, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0xF8, 0x45, 0x9B});              // sint32_xy
    // 0x3F000000 is 0.5 and 0xBF800000 is -1.
    job = job + pxlBytes({0xD5, 0, 0, 0, 0x3F, 0, 0, 0x80, 0xBF, 0xF8, 0x2B, 0x77});                 // real32_xy
    job = job + pxlBytes({0xE0, 1, 2, 3, 4, 0xF8, 0x42, 0xA1});                                      // ubyte_box
    job = job + pxlBytes({0xE1, 1, 0, 2, 0, 3, 0, 4, 0, 0xF8, 0x42, 0xA1});                          // uint16_box
    job = job + pxlBytes({0xE2, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 0xF8, 0x42, 0xA1});  // uint32_box
    job = job + pxlBytes({0xE3, 0xFF, 0xFF, 2, 0, 3, 0, 4, 0, 0xF8, 0x42, 0x99});                    // sint16_box
    job = job +
        pxlBytes({0xE4, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0xF8, 0x42, 0x99});  // sint32_box
    job = job +
        pxlBytes(
            {0xE5, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0x40, 0x40, 0xF8, 0x42, 0x99});  // real32_box
    // An array has its element type, then a length with a type tag of its own: 0xC0 for one byte
    // here, 0xC1 for two in the next operator.
    job = job + pxlBytes({0xC8, 0xC0, 0x03, 'a', 'b', 'c', 0xF8, 0x81, 0x47});                         // ubyte length
    job = job +
        pxlBytes({0xC9, 0xC1, 0x02, 0x00, 3, 0, 1, 0, 0xF8, 0x4A, 0xC1, 0, 0, 0xF8, 0x43, 0x70});  // uint16 length
    // The bytes 4, 3, 2, 1 make 0x01020304, listed as 16909060. A wrong byte order would give a
    // different number.
    job = job + pxlBytes({0xCA, 0xC0, 0x01, 4, 3, 2, 1, 0xF8, 0x0E, 0xC0, 8, 0xF8, 0x0F, 0x63});
    // One operator carries four arrays: signed 16-bit -2, signed 32-bit -1, real 1.5 (0x3FC00000)
    // and an empty ubyte array, which is valid and listed as [].
    job = job +
        pxlBytes({0xCB, 0xC1, 0x01, 0x00, 0xFE, 0xFF, 0xF8, 0xAF, 0xCC, 0xC0, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xF8, 0xB0,
            0xCD, 0xC0, 0x01, 0, 0, 0xC0, 0x3F, 0xF8, 0x21, 0xC8, 0xC1, 0x00, 0x00, 0xF8, 0xAB, 0xA8});
    // 0xFB introduces embedded data with a one-byte length. It comes after the operator it belongs
    // to.
    job = job + pxlBytes({0xC1, 0x02, 0x00, 0xF8, 0x4D, 0xC0, 0x00, 0xF8, 0x50, 0x9D, 0xFB, 0x04, 1, 2, 3, 4});
    // The width 20 08 is 2080 pixels, which at 1 bit is 260 bytes a row and needs no padding. A
    // row this size forces the long data form below.
    job = job +
        pxlBytes({0xC0, 0, 0xF8, 0x64, 0xC0, 0, 0xF8, 0x62, 0xC1, 0x20, 0x08, 0xF8, 0x6C, 0xC1, 1, 0, 0xF8, 0x6B, 0xD1,
            0x20, 0x08, 1, 0, 0xF8, 0x67, 0xB0});
    // 0xFA has a four-byte length, and 04 01 00 00 is 260. That is more than the one-byte form can
    // express.
    job = job +
        pxlBytes(
            {0xC1, 0, 0, 0xF8, 0x6D, 0xC1, 1, 0, 0xF8, 0x63, 0xC0, 0, 0xF8, 0x65, 0xB1, 0xFA, 0x04, 0x01, 0x00, 0x00}) +
        Bytes(260, 0x55) + pxlBytes({0xB2});
    // One operator may be followed by several data blocks, and a block may be empty. Both appear
    // on its line, as data(8) and data(0).
    job = job + pxlBytes({0xB9, 0xFB, 0x08, 0x03, 0, 0, 0, 0, 0, 0, 0x02, 0xFB, 0x00});
    // The two bytes after the operator 0x46 are raw, with no data tag. Only the VUDataLength of 2
    // tells the decoder where the next operator begins.
    job = job + pxlBytes({0xC2, 0x03, 0x10, 0x76, 0x6B, 0xF8, 0x91, 0xC2, 0x02, 0, 0, 0, 0xF8, 0x92, 0x46, 0xAA, 0xBB});
    // This extension gives no data length and has no raw bytes after it. The extension 0x6B761003
    // above fails without its length, as the table of malformed streams shows.
    job = job + pxlBytes({0xC2, 0x02, 0x00, 0x76, 0x6B, 0xF8, 0x91, 0xC0, 0x01, 0xF8, 0x93, 0x46});
    // 0xBF is accepted and listed by its number because the decoder has no name for it. 0x45, in
    // contrast, is refused as undefined.
    job = job + pxlBytes({0xBF, 0xC1, 0x01, 0x00, 0xF8, 0x31, 0x44, 0x49, 0x42});
    return job + pxlText("\x1B%-12345X@PJL EOJ\r\n\x1B%-12345X");
}

// The PJL lines come first in the job but are listed beneath the stream header, with their quotes
// written as \x22. The PJL after the session is not listed. There is no summary here, because the
// plain form of decode does not add one.
const char* const kJobListing =
    "StreamHeader \") KV-PCL XL;2;0;Comment test\"\n"
    "  PJL JOB NAME=\\x22t\\x22\n"
    "  PJL ENTER LANGUAGE=PCLXL\n"
    "BeginSession UnitsPerMeasure=uint16_xy(600,600) Measure=ubyte(0) ErrorReport=ubyte(0)\n"
    "OpenDataSource SourceType=ubyte(0) DataOrg=ubyte(0)\n"
    "BeginPage Orientation=ubyte(1) MediaSize=ubyte(2)\n"
    "SetCharAngle CharAngle=real32(1)\n"
    "Comment CharDataSize=uint32(300) FontHeaderLength=sint32(-1)\n"
    "SetCursor Point=ubyte_xy(1,2)\n"
    "SetCursor Point=uint32_xy(1,2)\n"
    "LinePath EndPoint=sint16_xy(-2,300)\n"
    "LinePath EndPoint=sint32_xy(-1,1)\n"
    "SetPageScale PageScale=real32_xy(0.5,-1)\n"
    "RectanglePath BoundingBox=ubyte_box(1,2,3,4)\n"
    "RectanglePath BoundingBox=uint16_box(1,2,3,4)\n"
    "RectanglePath BoundingBox=uint32_box(1,2,3,4)\n"
    "EllipsePath BoundingBox=sint16_box(-1,2,3,4)\n"
    "EllipsePath BoundingBox=sint32_box(-1,0,1,2)\n"
    "EllipsePath BoundingBox=real32_box(1,2,0,3)\n"
    "Comment CommentData=ubyte_array(3)[97,98,99]\n"
    "SetLineDash LineDashStyle=uint16_array(2)[3,1] DashOffset=uint16(0)\n"
    "SetBrushSource PrimaryArray=uint32_array(1)[16909060] PrimaryDepth=ubyte(8)\n"
    "Text XSpacingData=sint16_array(1)[-2] YSpacingData=sint32_array(1)[-1] DeviceMatrix=real32_array(1)[1.5] "
    "TextData=ubyte_array(0)[]\n"
    "LineRelPath NumberOfPoints=uint16(2) PointType=ubyte(0) data(4)\n"
    "BeginImage ColorMapping=ubyte(0) ColorDepth=ubyte(0) SourceWidth=uint16(2080) SourceHeight=uint16(1) "
    "DestinationSize=uint16_xy(2080,1)\n"
    "  image 2080x1, 1-bit gray, 260 bytes a row, destination 2080x1\n"
    "ReadImage StartLine=uint16(0) BlockHeight=uint16(1) CompressMode=ubyte(0) data(260)\n"
    "  rows 0 to 0, uncompressed, 260 bytes\n"
    "EndImage\n"
    "  image of 1 rows, 260 bytes sent\n"
    "ScanLineRel data(8) data(0)\n"
    "VendorUnique VUExtension=uint32(0x6b761003) VUDataLength=uint32(2) raw(2)\n"
    "VendorUnique VUExtension=uint32(0x6b760002) VUAttr1=ubyte(1)\n"
    "Operator_0xbf\n"
    "EndPage PageCopies=uint16(1)\n"
    "CloseDataSource\n"
    "EndSession\n";

TEST(PxldumpTest, ListsAFramedJobOneOperatorPerLine)
{
    // The vector must stay alive during the call, since decode receives a pointer and a size.
    const Bytes job = pxlJob();
    std::string listing;
    pxldump::DecodeError error;
    ASSERT_TRUE(pxldump::decode(job.data(), job.size(), listing, error)) << error.offset << ": " << error.message;
    EXPECT_EQ(listing, kJobListing);
}

TEST(PxldumpTest, LongArraysAreElidedAfterThirtyTwoElements)
{
    // The length byte is 40, so eight elements lie beyond the limit. The listing still gives the
    // full count in parentheses and marks the cut with "...".
    Bytes stream = kHeader + pxlBytes({0xC8, 0xC0, 40}) + Bytes(40, 7) + pxlBytes({0xF8, 0x81, 0x47});
    std::string listing;
    pxldump::DecodeError error;
    ASSERT_TRUE(pxldump::decode(stream.data(), stream.size(), listing, error));
    std::string elements;
    for (int i = 0; i < 32; ++i)
        elements += i == 0 ? "7" : ",7";
    EXPECT_EQ(listing, kHeaderLine + "Comment CommentData=ubyte_array(40)[" + elements + ",...]\n");
}

TEST(PxldumpTest, MalformedStreamsFailAtTheOffsetOfTheFault)
{
    // Faults are placed where the faulty item starts. A truncated value is reported at its type
    // tag, not at the end of the stream, while a wrong array length tag is reported at that tag,
    // one byte later.
    const size_t h = kHeader.size();
    // In "attributes at the end" nothing is left to point at, so the offset is the end of the
    // stream. In "long data" the length 00 00 00 01 is 0x01000000, or 16777216. In "vendor data
    // past the end" two attributes of 7 bytes put the operator at h + 14.
    const struct {
        const char* name;
        Bytes stream;
        size_t offset;
        const char* message;
    } cases[] = {
        {"empty", {}, 0, "missing stream header"},
        {"no header", pxlBytes({0x41}), 0, "missing stream header"},
        {"big-endian binding", pxlText("( KV\n"), 0, "stream header names a binding other than binary little-endian"},
        {"unterminated header", pxlText(") KV"), 0, "unterminated stream header"},
        {"PJL without language", pxlText("\x1B%-12345X@PJL JOB\r\n"), 0, "PJL prefix without ENTER LANGUAGE=PCLXL"},
        {"undefined operator", kHeader + pxlBytes({0x42, 0x45}), h + 1, "undefined operator or tag 0x45"},
        {"undefined attribute", kHeader + pxlBytes({0xC0, 1, 0xF8, 0x2E, 0x41}), h + 2, "undefined attribute 0x2e"},
        {"unknown type tag", kHeader + pxlBytes({0xC6, 0, 0xF8, 0x01}), h, "unknown data type tag 0xc6"},
        {"truncated scalar", kHeader + pxlBytes({0x42, 0xC2, 1, 2}), h + 1, "truncated uint32"},
        {"truncated box", kHeader + pxlBytes({0xE1, 1, 0, 2, 0, 3}), h, "truncated box"},
        {"array length tag", kHeader + pxlBytes({0xC8, 0xC2, 1, 0, 0, 0, 9}), h + 1,
            "array length has data type tag 0xc2, not ubyte or uint16"},
        {"truncated array", kHeader + pxlBytes({0xC9, 0xC1, 3, 0, 1, 0, 2}), h, "truncated uint16_array"},
        {"value without attribute", kHeader + pxlBytes({0xC0, 1, 0x41}), h, "value not followed by an attribute"},
        {"value at the end", kHeader + pxlBytes({0xC0, 1}), h, "value not followed by an attribute"},
        {"attribute without value", kHeader + pxlBytes({0xF8, 0x01, 0x41}), h, "attribute without a value"},
        {"attributes at the end", kHeader + pxlBytes({0xC0, 1, 0xF8, 0x01}), h + 4,
            "attributes without an operator at the end of the stream"},
        {"data first", kHeader + pxlBytes({0xFB, 0}), h, "embedded data without an operator"},
        {"data after attributes", kHeader + pxlBytes({0x42, 0xC0, 1, 0xF8, 0x01, 0xFB, 0}), h + 5,
            "embedded data without an operator"},
        {"short data", kHeader + pxlBytes({0x9D, 0xFB, 3, 1, 2}), h + 1, "embedded data of 3 bytes runs past the end"},
        {"long data", kHeader + pxlBytes({0x9D, 0xFA, 0, 0, 0, 1}), h + 1,
            "embedded data of 16777216 bytes runs past the end"},
        {"vendor data past the end",
            kHeader + pxlBytes({0xC2, 3, 0x10, 0x76, 0x6B, 0xF8, 0x91, 0xC2, 5, 0, 0, 0, 0xF8, 0x92, 0x46, 1}), h + 14,
            "vendor data of 5 bytes runs past the end"},
        {"vendor data without length", kHeader + pxlBytes({0xC2, 3, 0x10, 0x76, 0x6B, 0xF8, 0x91, 0x46}), h + 7,
            "vendor extension without its data length"},
        {"stray escape", kHeader + pxlBytes({0x42, 0x1B, 'x'}), h + 1, "escape byte that starts no universal exit"},
    };
    // The listing and error are new for each case, so nothing from one case can satisfy the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string listing;
        pxldump::DecodeError error;
        EXPECT_FALSE(pxldump::decode(c.stream.data(), c.stream.size(), listing, error));
        EXPECT_EQ(error.offset, c.offset);
        EXPECT_EQ(error.message, c.message);
    }
}

// The stream is closed when the function returns, so the bytes are in the file before a program is
// started on it. The path goes into shell commands without quotes, so it must hold no blanks or
// shell characters.
std::string pxlWriteFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

TEST(PxldumpTest, TheProgramPrintsTheListingOrOneLineWithTheOffset)
{
    kv::test::TempStateRoot root;
    int status = 0;
    const std::string good = pxlWriteFile(root.path() / "job.pxl", pxlJob());
    // The program ends the listing with its summary.
    const std::string listing = std::string(kJobListing) + "Summary: fonts 0, characters 0, images 1, patterns 0\n";
    // The same job is read once by name and once from standard input, and must give the same
    // listing both ways.
    EXPECT_EQ(kv::test::runProgram(std::string(KV_PXLDUMP_PATH) + " " + good, &status), listing);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(kv::test::runProgram(std::string(KV_PXLDUMP_PATH) + " < " + good, &status), listing);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const std::string bad = pxlWriteFile(root.path() / "bad.pxl", kHeader + pxlBytes({0x42, 0x45}));
    // The order of the redirections matters: standard error is first sent to the captured output,
    // then standard output alone is dropped. Reversed, both would be lost. The first operator,
    // 0x42, is valid, so the fault lies one byte after the header.
    EXPECT_EQ(kv::test::runProgram("(" + std::string(KV_PXLDUMP_PATH) + " " + bad + " 2>&1 >/dev/null)", &status),
        "pxldump: " + bad + ": offset " + std::to_string(kHeader.size() + 1) + ": undefined operator or tag 0x45\n");
    EXPECT_EQ(WEXITSTATUS(status), 1);

    // Status 2 separates a file that could not be read from a job that was read and found faulty,
    // which gives 1.
    kv::test::runProgram(std::string(KV_PXLDUMP_PATH) + " " + (root.path() / "absent.pxl").string(), &status);
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

TEST(PxldumpTest, TheCheckOptionFailsABrokenPromiseWithItsOffset)
{
    kv::test::TempStateRoot root;
    int status = 0;
    const std::string pxldump = KV_PXLDUMP_PATH;
    // Text with no font selected decodes, but breaks the driver's promise.
    const std::string job =
        pxlWriteFile(root.path() / "text.pxl", kHeader + pxlBytes({0xC8, 0xC1, 0, 0, 0xF8, 0xAB, 0xA8}));
    const std::string listing = kHeaderLine + "Text TextData=ubyte_array(0)[]\n" + kNoContent;
    // Without --check the text passes, and the listing ends with the usual summary.
    EXPECT_EQ(kv::test::runProgram(pxldump + " " + job, &status), listing);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // With --check the listing still goes as far as the offending operator, but the error line
    // takes the place of the summary. The empty array attribute takes 6 bytes, so Text stands 6
    // after the header.
    EXPECT_EQ(kv::test::runProgram("(" + pxldump + " --check " + job + " 2>&1)", &status),
        listing.substr(0, listing.size() - kNoContent.size()) + "pxldump: " + job + ": offset " +
            std::to_string(kHeader.size() + 6) + ": Text without a font selected\n");
    EXPECT_EQ(WEXITSTATUS(status), 1);

    // A header with nothing after it is a complete job. It passes the checks, having nothing to
    // break them.
    const std::string good = pxlWriteFile(root.path() / "empty.pxl", kHeader);
    EXPECT_EQ(kv::test::runProgram(pxldump + " --check < " + good, &status),
        kHeaderLine + kNoContent +
            "Checks passed: fonts downloaded once before use, characters present, images complete\n");
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // An unknown option and a second input, with or without --check, are usage errors. The good
    // file in each case makes sure that the arguments alone cause status 2.
    for (const std::string& arguments : {" --verbose " + good, " " + good + " " + good, " --check " + good + " x"}) {
        SCOPED_TRACE(arguments);
        kv::test::runProgram(pxldump + arguments + " 2>/dev/null", &status);
        EXPECT_EQ(WEXITSTATUS(status), 2);
    }
}

// --summary leaves the listing out of a job that reads whole; a job that
// fails its check still names the fault's offset.
TEST(PxldumpTest, TheSummaryOptionGivesTheJobsSizeAndPagesInPlaceOfTheListing)
{
    kv::test::TempStateRoot root;
    int status = 0;
    const std::string pxldump = KV_PXLDUMP_PATH;
    const Bytes job = pxlJob();
    const std::string good = pxlWriteFile(root.path() / "job.pxl", job);
    // The size is that of the whole file, with the PJL around the stream included. One page is
    // written "1 page", while the empty job below gives "0 pages".
    EXPECT_EQ(kv::test::runProgram(pxldump + " --summary " + good, &status),
        good + ": PCL XL job, " + std::to_string(job.size()) +
            " bytes, 1 page\nSummary: fonts 0, characters 0, images 1, patterns 0\n");
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string empty = pxlWriteFile(root.path() / "empty.pxl", kHeader);
    // Standard input has no name, so the line starts with "-" in place of a path.
    EXPECT_EQ(kv::test::runProgram(pxldump + " --summary --check < " + empty, &status),
        "-: PCL XL job, " + std::to_string(kHeader.size()) + " bytes, 0 pages\n" + kNoContent +
            "Checks passed: fonts downloaded once before use, characters present, images complete\n");
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const std::string text =
        pxlWriteFile(root.path() / "text.pxl", kHeader + pxlBytes({0xC8, 0xC1, 0, 0, 0xF8, 0xAB, 0xA8}));
    // Both output streams are captured, so this also shows that a failed check prints no size line
    // and no summary, just the error.
    EXPECT_EQ(kv::test::runProgram("(" + pxldump + " --check --summary " + text + " 2>&1)", &status),
        "pxldump: " + text + ": offset " + std::to_string(kHeader.size() + 6) + ": Text without a font selected\n");
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

// What is not a job file is refused on one line without reading it:
// nothing waits on a FIFO or reads a device without end. Each run has a
// deadline, so a pxldump that waits fails the case instead of hanging.
TEST(PxldumpTest, InputsThatAreNotAJobFileAreRefusedOnOneLine)
{
    kv::test::TempStateRoot root;
    const std::filesystem::path dir = root.path();
    // A FIFO without a writer would block a program that opens it for reading in the ordinary way.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    {
        const int fd = ::open((dir / "huge.pxl").c_str(), O_WRONLY | O_CREAT, 0600);
        // Setting the length makes the file one byte larger than 1 GiB without writing a gigabyte
        // of data. The shift is done in off_t so that it has that type's range.
        ASSERT_EQ(::ftruncate(fd, (off_t(1) << 30) + 1), 0);
        ::close(fd);
    }
    // The last input is quoted because a bare newline would end the shell command. In the message
    // that newline must appear as a backslash and an "n", or the error would spread over two
    // lines.
    const struct {
        std::string input;  // as the shell is given it
        std::string shown;
    } cases[] = {
        {dir.string(), dir.string() + ": it is a directory"},
        {"/dev/zero", "/dev/zero: it is not a regular file"},
        {(dir / "fifo").string(), (dir / "fifo").string() + ": it is not a regular file"},
        {(dir / "huge.pxl").string(), (dir / "huge.pxl").string() + ": it is larger than 1 GiB"},
        {(dir / "absent.pxl").string(), (dir / "absent.pxl").string() + ": no such file"},
        {"\"" + dir.string() + "/two\nlines.pxl\"", dir.string() + "/two\\nlines.pxl: no such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        int status = 0;
        // If the deadline passes, timeout ends the program and exits with 124, so the comparison
        // with 2 fails.
        EXPECT_EQ(kv::test::runProgram("timeout 20 " + std::string(KV_PXLDUMP_PATH) + " --check " + c.input, &status),
            "pxldump: cannot read " + c.shown + "\n");
        // WEXITSTATUS has a meaning only after a normal exit, so that is checked first.
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2);
    }
}

}  // namespace

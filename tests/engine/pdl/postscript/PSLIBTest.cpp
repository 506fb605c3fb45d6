// The PostScript writer byte for byte: numbers, hexadecimal, ASCII85 and
// tagged binary data, the document structure, the page-device dictionary
// and the drawing operators.
#include "engine/pdl/postscript/PSLIB.h"
#include "tests/support/TextCounts.h"

using kv::test::occurrences;

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

// A named namespace: the tests of this directory share one unity source.
namespace pslib_test {

// A sink that keeps everything in memory. It offers no halftone matrix, and it records the size of
// each delivery beside the joined text so that a test can also check how the buffer was drained.
class StringSink final : public PSLIBSink {
public:
    const GDitherMatrix* halftone() const override { return nullptr; }
    void write(const uint8_t* data, uint32_t length) override
    {
        // Appending by length keeps zero bytes, which binary output such as the scan line mark
        // contains.
        text.append(reinterpret_cast<const char*>(data), length);
        writes.push_back(length);
    }
    std::string text;
    std::vector<uint32_t> writes;
};

// What `body` writes through a fresh writer, flushed.
std::string written(const std::function<void(PSLIB&)>& body)
{
    // The sink is declared before the writer, so it is destroyed after it and the writer's pointer
    // stays valid.
    StringSink sink;
    PSLIB writer(&sink);
    body(writer);
    // The writer holds its output in a buffer; without this flush a short text would not have
    // reached the sink.
    EXPECT_EQ(writer.flush(), 0);
    return sink.text;
}

// writeReal drops the leading zero of a fraction, writes whole numbers without decimals and ends
// each with a space. 0.7f is stored slightly below 0.7, so cutting it gives .6999, and 72 / 600
// gives .1199 for the same reason. 0.00005f has nothing left after four decimals and becomes a
// plain 0.
TEST(PSLIBTest, RealsForAnglesAndFactorsAreTruncatedToFourDecimals)
{
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.7f, ".6999 "},
        {2.0f, "2 "},
        {-0.5f, "-.5000 "},
        {0.00005f, "0 "},
        {1.5f, "1.5000 "},
        {0.25f, ".2500 "},
        {-0.0f, "0 "},
        {0.0012f, ".0012 "},
        {1.1f, "1.1000 "},
        {-90.0f, "-90 "},
        {72.0f / 600.0f, ".1199 "},
        // Not an angle or a factor: held to the 16-bit range, never wrapped.
        {100000.0f, "32767.9999 "},
        {std::numeric_limits<float>::quiet_NaN(), "0 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(written([&](PSLIB& w) { EXPECT_EQ(w.writeReal(c.value), 0); }), c.text);
    }
}

// formatReal keeps the first position for the sign, a space or a minus, and unlike writeReal it
// does not hold values to the 16-bit range: 100000.5 comes out whole. Infinity and NaN have no
// PostScript form, so a comment line goes out in place of the number.
TEST(PSLIBTest, FontMatrixRealsCarryASignCharacter)
{
    const struct {
        float value;
        const char* text;
        // The answer expected from formatReal itself; 6 goes with the two values that cannot be
        // converted.
        uint16_t status;
    } cases[] = {
        {12.0f, " 12 ", 0},
        {-12.0f, "-12 ", 0},
        {0.0f, " 0 ", 0},
        {0.25f, " .2500 ", 0},
        {-0.25f, "-.2500 ", 0},
        {-1.5f, "-1.5000 ", 0},
        {100000.5f, " 100000.5000 ", 0},
        {std::numeric_limits<float>::infinity(), "\r\n%% PSLIB error in converting GReal to asc\r\n", 6},
        {std::numeric_limits<float>::quiet_NaN(), "\r\n%% PSLIB error in converting GReal to asc\r\n", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(written([&](PSLIB& w) { EXPECT_EQ(w.formatReal(c.value), c.status); }), c.text);
    }
}

TEST(PSLIBTest, HexadecimalLinesHold78DigitsAcrossCalls)
{
    StringSink sink;
    PSLIB writer(&sink);
    const std::vector<uint8_t> bytes(40, 0xA5);
    // 39 bytes make the 78 digits of a full line, so the 40th byte starts a new one and leaves the
    // column at 2.
    EXPECT_EQ(writer.writeHex(bytes.data(), 40), 0);
    EXPECT_EQ(writer.hexColumn(), 2u);
    // The column carries over from the first call: 2 digits are there already, 38 more bytes
    // complete the line, and the 39th starts another. A column reset with each call would break
    // the line in a different place.
    EXPECT_EQ(writer.writeHex(bytes.data(), 39), 0);
    EXPECT_EQ(writer.hexColumn(), 2u);
    ASSERT_EQ(writer.flush(), 0);
    const std::string line(78, 'x');
    std::string expected;
    for (int i = 0; i < 39; ++i)
        expected += "A5";
    expected += "\r\nA5";
    for (int i = 0; i < 38; ++i)
        expected += "A5";
    expected += "\r\nA5";
    EXPECT_EQ(sink.text, expected);
}

TEST(PSLIBTest, TaggedBinaryQuotesTheProtocolsBytes)
{
    // Each byte value occurs once, so both the bytes that need quoting and those that must pass
    // unchanged are covered.
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i)
        all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    const std::string quoted = written([&](PSLIB& w) {
        // The mode is set before the data is written, since quoting happens as the bytes go out.
        w.setTaggedBinary(1);
        EXPECT_EQ(w.writePassThrough(all.data(), 256), 0);
    });
    std::string expected;
    for (int i = 0; i < 256; ++i) {
        // These nine control bytes have a meaning for the connection itself, so inside data they
        // must be quoted.
        const bool reserved = i == 0x01 || i == 0x03 || i == 0x04 || i == 0x05 || i == 0x11 || i == 0x13 || i == 0x14 ||
            i == 0x1B || i == 0x1C;
        if (reserved) {
            // A quoted byte is 0x01 followed by the byte with bit 0x40 flipped: 0x04 becomes 01 44
            // and 0x1B becomes 01 5B. The quoting byte 0x01 is itself quoted, as 01 41. The 256
            // bytes therefore grow to 265.
            expected += '\x01';
            expected += static_cast<char>(i ^ 0x40);
        } else {
            expected += static_cast<char>(i);
        }
    }
    EXPECT_EQ(quoted, expected);
    // Without the protocol the data goes out as it is.
    EXPECT_EQ(written([&](PSLIB& w) { EXPECT_EQ(w.writePassThrough(all.data(), 256), 0); }),
        std::string(reinterpret_cast<const char*>(all.data()), 256));
}

TEST(PSLIBTest, Ascii85GroupsBytesAcrossCallsAndClosesTheHeldOnes)
{
    // Four bytes make five characters, and the bytes left at the end, padded with zeros, make one
    // character more than their number: the two bytes of "is" give Bla. The short form z stands
    // for a full group of zeros, so a single held zero byte is written as !! instead.
    const struct {
        const char* name;
        // Each inner vector is one call of writeImageData. Splitting "Man " in two must give the
        // same 9jqo^ as one call, so the writer has to hold an unfinished group between calls.
        std::vector<std::vector<uint8_t>> calls;
        const char* text;
    } cases[] = {
        {"four zero bytes", {{0, 0, 0, 0}}, "z~>\r\n"},
        {"one held zero byte", {{0}}, "!!~>\r\n"},
        {"a group split over calls", {{'M', 'a'}, {'n', ' '}}, "9jqo^~>\r\n"},
        {"a group and two held bytes", {{'M', 'a', 'n', ' ', 'i', 's'}}, "9jqo^Bla~>\r\n"},
        {"nothing", {}, "~>\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(written([&](PSLIB& w) {
            w.setAscii85(1);
            for (const auto& bytes : c.calls)
                EXPECT_EQ(w.writeImageData(bytes.data(), static_cast<int32_t>(bytes.size())), 0);
            // Ending the data is what writes out the held bytes, and with ASCII85 on it adds the
            // end mark ~>.
            EXPECT_EQ(w.endImageData(0, 1), 0);
        }),
            c.text);
    }
}

TEST(PSLIBTest, Ascii85BreaksALineOnce65CharactersAreCollected)
{
    const std::vector<uint8_t> bytes(60, 0xFF);  // 15 groups of "s8W-!"
    const std::string text = written([&](PSLIB& w) {
        w.setAscii85(1);
        EXPECT_EQ(w.writeImageData(bytes.data(), 60), 0);
    });
    // 13 groups of 5 characters reach 65 and the line breaks there; the other two groups follow on
    // the next line. The data is not ended here, so no ~> appears.
    std::string expected;
    for (int i = 0; i < 13; ++i)
        expected += "s8W-!";
    expected += "\r\ns8W-!s8W-!";
    EXPECT_EQ(text, expected);
}

TEST(PSLIBTest, ImageDataEndsAsTheEncodingAsks)
{
    // The end mark depends on the encoding in use. Binary run-length data closes with 0x80, the
    // end-of-data count 128 of run-length coding, and the compression flag matters for binary data
    // alone: the hexadecimal row has it set and still ends with >. With close at 0 the rows give a
    // line end and no mark.
    const struct {
        const char* name;
        int32_t taggedBinary;
        int32_t ascii85;
        int32_t compression;
        int32_t close;
        std::string text;
    } cases[] = {
        {"binary run-length data ends with its end mark", 1, 0, 1, 1, std::string("\x80\r\n", 3)},
        {"binary data ends with a line end only", 1, 0, 0, 1, "\r\n"},
        {"hexadecimal data", 0, 0, 1, 1, ">\r\n"},
        {"ASCII85 data", 0, 1, 0, 1, "~>\r\n"},
        {"left open", 1, 0, 1, 0, "\r\n"},
        {"hexadecimal left open", 0, 0, 0, 0, "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(written([&](PSLIB& w) {
            // Both encodings off means hexadecimal, which is why the rows for it hold zeros in
            // both columns.
            w.setTaggedBinary(c.taggedBinary);
            w.setAscii85(c.ascii85);
            EXPECT_EQ(w.endImageData(c.compression, c.close), 0);
        }),
            c.text);
    }
}

TEST(PSLIBTest, ResetMatrixPutsTheOriginAtTheTopLeftInDots)
{
    // AE moves the origin, AD rotates and AC scales. The scale is 72 points over 600 dots, cut to
    // .1199, and its negative y makes rows count downwards. Portrait moves up by the page height
    // of 792 and landscape by 612, the height once the pair is ordered for it. Turned by 180
    // degrees, the page starts from its right edge instead, and mirroring flips x across the width
    // of 612 before everything else.
    const struct {
        const char* name;
        uint8_t orientation;
        int32_t mirror;
        std::array<int16_t, 2> size;
        const char* text;
    } cases[] = {
        {"portrait at 600 dpi", 0, 0, {612, 792}, "AF\r\n0 792 AE\r\n.1199 -.1199 AC\r\n"},
        {"landscape", 1, 0, {612, 792}, "AF\r\n0 612 AE\r\n.1199 -.1199 AC\r\n"},
        {"upside down", 2, 0, {612, 792}, "AF\r\n612 0 AE\r\n180 AD\r\n.1199 -.1199 AC\r\n"},
        {"mirrored", 0, 1, {612, 792}, "AF\r\n[-1 0 0 1 612 0] concat\r\n0 792 AE\r\n.1199 -.1199 AC\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(written([&](PSLIB& w) {
            w.setHWResolution(600, 600);
            // The orientation comes before the size because setPageSize orders width and height by
            // the orientation in force at that moment.
            w.setOrientation(c.orientation);
            w.setPageSize(c.size[0], c.size[1]);
            w.setMirror(c.mirror);
            EXPECT_EQ(w.resetMatrix(), 0);
        }),
            c.text);
    }
}

TEST(PSLIBTest, PageDeviceDictionaryHoldsThePendingItemsInOrder)
{
    // The frame around the items. The bracket leaves a mark on the stack, stopped catches an error
    // from a printer that refuses an item, and cleartomark removes whatever is left, so the job
    // goes on either way.
    const auto dictionary = [](const std::string& items) {
        return "[{\r\n<<" + items + ">> setpagedevice\r\n} stopped cleartomark\r\n";
    };
    // Text values are written as PostScript strings: parentheses and backslashes get a backslash
    // and the byte 0x01 becomes \001, so a media type cannot end its string early and run as code.
    // An empty media type is written as null.
    const struct {
        const char* name;
        std::function<void(PSLIB&)> set;
        std::string text;
    } cases[] = {
        {"only the output bin", [](PSLIB& w) { w.setOutputBin(2, 2); }, dictionary("")},
        {"landscape letter",
            [](PSLIB& w) {
                // Set first so that the size is stored as 792 by 612. The writer adds the empty
                // ImagingBBox to the size item itself.
                w.setOrientation(1);
                w.setPageSize(612, 792);
            },
            dictionary("/PageSize [792 612] /ImagingBBox null\r\n")},
        {"the items in the table's order",
            [](PSLIB& w) {
                // The setters run in exactly the reverse of the expected order, so the output
                // shows that the sequence comes from the writer and not from the calls.
                w.setExtendedPrintArea(1);
                w.setEconoMode(1);
                w.setPostRenderingEnhance(4);
                w.setCollate(1);
                w.setNumCopies(3);
                w.setMediaPosition(3);
                w.setManualFeed(1);
                w.setMediaType("Bond");
                w.setPreRenderingEnhance(2);
                w.setHWResolution(600, 300);
                w.setDeferredMediaSelection(1);
            },
            dictionary("/DeferredMediaSelection true\r\n/HWResolution [600 300]\r\n/PreRenderingEnhance true\r\n"
                       "/MediaType (Bond)\r\n/ManualFeed true\r\n/MediaPosition 3\r\n/NumCopies 3\r\n"
                       "/Collate true\r\n/PostRenderingEnhance true\r\n/EconoMode true\r\n"
                       "/ExtendedPrintArea true\r\n")},
        {"false values",
            [](PSLIB& w) {
                // These settings do not share one code for off: deferred selection uses 0,
                // pre-rendering enhancement 1, manual feed and economy mode 2. Above,
                // pre-rendering enhancement is true at 2, while manual feed and economy mode are
                // true at 1.
                w.setDeferredMediaSelection(0);
                w.setPreRenderingEnhance(1);
                w.setManualFeed(2);
                w.setEconoMode(2);
            },
            dictionary("/DeferredMediaSelection false\r\n/PreRenderingEnhance false\r\n/ManualFeed false\r\n"
                       "/EconoMode false\r\n")},
        {"no copies and a position the printer chooses change nothing",
            [](PSLIB& w) {
                w.setNumCopies(0);
                w.setMediaPosition(254);
                w.setMediaPosition(255);
                // As the first row shows, the output bin alone marks the dictionary pending though
                // it adds no item. That satisfies the pending check below even when the other
                // calls change nothing.
                w.setOutputBin(1, 2);
            },
            dictionary("")},
        {"a media type as an escaped string", [](PSLIB& w) { w.setMediaType("a) 0 0 moveto (\\\x01"); },
            dictionary("/MediaType (a\\) 0 0 moveto \\(\\\\\\001)\r\n")},
        {"an empty media type", [](PSLIB& w) { w.setMediaType(""); }, dictionary("/MediaType null\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(written([&](PSLIB& w) {
            c.set(w);
            // A setter marks the dictionary pending and writing it clears the mark, so the same
            // settings are not sent again with the next page.
            EXPECT_TRUE(w.pageDevicePending());
            EXPECT_EQ(w.writePageDevice(), 0);
            EXPECT_FALSE(w.pageDevicePending());
        }),
            c.text);
    }
}

TEST(PSLIBTest, DuplexFollowsTheOrientationAndTheTumbleChoice)
{
    // Tested by the printer while it runs the job: the two alternatives differ in their tumble
    // value, and ifelse picks the first if userdict holds this dictionary.
    const char* fiery = "userdict /FieryXJdict known ";
    // In orientation 0, duplex 1 tumbles and 2 does not, and the inverted choice swaps them. The
    // landscape rows mostly leave the choice to the printer's test, but 2 in orientation 3 with
    // the choice inverted is written plainly. The values 0 and 3 both give simplex, whatever the
    // other settings.
    const struct {
        int16_t duplex;
        uint8_t orientation;
        bool inverted;
        std::string item;
    } cases[] = {
        {1, 0, false, "/Duplex true /Tumble true"},
        {1, 0, true, "/Duplex true /Tumble false"},
        {1, 1, false, std::string(fiery) + "{/Duplex true /Tumble false}{/Duplex true /Tumble true} ifelse"},
        {1, 3, true, std::string(fiery) + "{/Duplex true /Tumble false}{/Duplex true /Tumble true} ifelse"},
        {2, 0, false, "/Duplex true /Tumble false"},
        {2, 1, false, std::string(fiery) + "{/Duplex true /Tumble true}{/Duplex true /Tumble false} ifelse"},
        {2, 3, true, "/Duplex true /Tumble false"},
        {0, 0, false, "/Duplex false"},
        {3, 1, true, "/Duplex false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.duplex) + " in orientation " + std::to_string(c.orientation));
        const std::string text = written([&](PSLIB& w) {
            w.setOrientation(c.orientation);
            if (c.inverted) w.setTumbleInverted();
            w.setDuplex(c.duplex);
            (void)w.writePageDevice();
        });
        // A non-zero orientation marks the page size pending although no size was set here, so it
        // is written as [0 0] ahead of the duplex item.
        const std::string pageSize = c.orientation != 0 ? "/PageSize [0 0] /ImagingBBox null\r\n" : "";
        EXPECT_EQ(text, "[{\r\n<<" + pageSize + c.item + "\r\n>> setpagedevice\r\n} stopped cleartomark\r\n");
    }
}

TEST(PSLIBTest, PageSizeIsPendingOnlyWhenItsOrderedPairChanges)
{
    StringSink sink;
    PSLIB writer(&sink);
    // In orientation 0 the smaller side becomes the width, so 792 by 612 is stored as 612 by 792.
    writer.setPageSize(792, 612);
    EXPECT_EQ(writer.pageWidth(), 612);
    (void)writer.writePageDevice();
    // Once ordered this is the pair already stored, so nothing new has to go to the printer.
    writer.setPageSize(612, 792);
    EXPECT_FALSE(writer.pageDevicePending());
    // A new orientation marks the size pending but keeps its stored order
    // until the next size.
    writer.setOrientation(1);
    EXPECT_TRUE(writer.pageDevicePending());
    EXPECT_EQ(writer.pageWidth(), 612);
    // Only now is the pair ordered for the new orientation, with the larger side as the width.
    writer.setPageSize(612, 792);
    EXPECT_EQ(writer.pageWidth(), 792);
    EXPECT_EQ(writer.pageHeight(), 612);
}

// The header up to the first resource of the prolog.
std::string headerHead(const std::string& title)
{
    // The text runs past the title to the start of the prolog, so a title that broke out of its
    // line would push the following comments away and fail the match. The (atend) entries promise
    // values that the trailer supplies.
    return "%!PS-Adobe-3.0\r\n"
           "%%Copyright: Copyright (c) Quarrow Systems 2000. All rights reserved.\r\n"
           "%%Copyright: Procedure sets copyright (c) Korvane. All rights reserved.\r\n"
           "%%Title: " +
        title +
        "\r\n"
        "%%Creator: KV/Quarrow PS2 Driver\r\n"
        "%%BoundingBox: (atend)\r\n"
        "%%Pages: (atend)\r\n"
        "%%PageOrder: Special\r\n"
        "%%DocumentNeededResources: (atend)\r\n"
        "%%DocumentSuppliedResources: (atend)\r\n"
        "%%DocumentData: Clean8Bit\r\n"
        "%%LanguageLevel: 2\r\n"
        "%%EndComments\r\n\r\n"
        "%%BeginProlog\r\n";
}

TEST(PSLIBTest, HeaderTitlesCannotLeaveTheirComment)
{
    // Each control byte becomes one space, so CR LF leaves two. The long title is cut to 246
    // characters: with the 9 of "%%Title: " the line reaches 255, the limit for a DSC line. The
    // control byte string is written in pieces because a hexadecimal escape would otherwise take
    // in the letters b and c after it.
    const struct {
        const char* name;
        std::string title;
        std::string shown;
    } cases[] = {
        {"no title", "", "Untitled Document"},
        {"a plain title", "Quarterly report", "Quarterly report"},
        {"line ends and PostScript", "Report\r\nshowpage (x) =\n", "Report  showpage (x) = "},
        {"control bytes",
            std::string("a\x04"
                        "b\x1B"
                        "c\x7F",
                6),
            "a b c "},
        {"a title longer than a DSC line", std::string(300, 'T'), std::string(246, 'T')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = written([&](PSLIB& w) {
            w.setTitle(c.title);
            EXPECT_EQ(w.writeHeader(0), 0);
        });
        EXPECT_EQ(text.substr(0, headerHead(c.shown).size()), headerHead(c.shown));
    }
}

TEST(PSLIBTest, HeaderStartsWithCtrlDAndTheProtocolSwitchWhenAsked)
{
    // The argument 1 asks for the leading 0x04. With tagged binary on, 0x01 and M follow to switch
    // the connection to that protocol, and only then does the %! of the document begin.
    const std::string text = written([](PSLIB& w) {
        w.setTaggedBinary(1);
        (void)w.writeHeader(1);
    });
    EXPECT_EQ(text.substr(0, 5), std::string("\x04\x01M%!", 5));
}

TEST(PSLIBTest, HeaderWritesPrologAndSetupInOrder)
{
    const std::string text = written([](PSLIB& w) {
        w.setSetupLine1("(one) pop");
        w.setSetupLine2("(two) pop");
        w.setProcessColorCmyk(1);
        (void)w.writeHeader(0);
    });
    // Pieces that must appear in this sequence: both procsets, the end of the prolog, the two
    // setup lines as given, the colour model, and then the opening of both dictionaries with the
    // saved graphics state.
    const std::vector<std::string> order = {"%%BeginProlog\r\n",
        "%%BeginResource: procset KV_Standard_Proc 1.0 0\r\n/KV_Standard_Proc 200 dict dup begin\r\n",
        "%%EndResource\r\n%%BeginResource: procset MS_Win35_Proc 3 1\r\n/MS_Win35_Proc 94 dict dup begin\r\n",
        "%%EndResource\r\n%%EndProlog\r\n\r\n%%BeginSetup\r\n(one) pop\r\n(two) pop\r\n"
        "<</ProcessColorModel /DeviceCMYK>> setpagedevice\r\n",
        "KV_Standard_Proc begin\r\nMS_Win35_Proc begin\r\n/pagegstatesave gstate def\r\n%%EndSetup\r\n"};
    size_t at = 0;
    for (const std::string& part : order) {
        SCOPED_TRACE(part);
        const size_t found = text.find(part, at);
        // The search position is taken from this result, so a missing piece has to end the test.
        ASSERT_NE(found, std::string::npos);
        at = found + part.size();
    }
    // The last piece must also be the end of the header; text written after it would leave the
    // position short of the size.
    EXPECT_EQ(at, text.size());
    // No page setting was made, so the header carries no guarded page-device dictionary.
    EXPECT_EQ(occurrences(text, "setpagedevice\r\n} stopped"), 0u);
}

TEST(PSLIBTest, ErrorHandlerComesWithTheLevelCheckAndAPageDeviceDictionary)
{
    const std::string text = written([](PSLIB& w) {
        // Even a 0 brings an empty dictionary into the header, which the header above, written
        // without this call, does not have. The level check asks for languagelevel with where,
        // because an interpreter that lacks the name has to be taken as level 1.
        w.setErrorHandler(0);
        (void)w.writeHeader(0);
    });
    EXPECT_EQ(occurrences(text, "KV_PS_ErrorHandler"), 0u);
    EXPECT_NE(text.find("<</ProcessColorModel /DeviceGray>> setpagedevice\r\n[{\r\n/languagelevel where{pop "
                        "languagelevel}{1}ifelse 1 eq{(Error: This job will only work on a level 2 PostScript "
                        "compatible printer) show}if\r\n} stopped cleartomark[{\r\n<<>> setpagedevice\r\n} stopped "
                        "cleartomark\r\nKV_Standard_Proc begin\r\n"),
        std::string::npos);

    const std::string withHandler = written([](PSLIB& w) {
        // With 1 the handler becomes the first resource of the prolog, in place before the
        // procsets are defined, and the trailer has to name it among the supplied resources.
        w.setErrorHandler(1);
        (void)w.writeHeader(0);
        (void)w.writeTrailer(0);
    });
    EXPECT_NE(
        withHandler.find("%%BeginProlog\r\n%%BeginResource: file KV_PS_ErrorHandler 1.0 0\r\n"), std::string::npos);
    EXPECT_NE(
        withHandler.find("%%DocumentSuppliedResources:\r\n%%+ file KV_PS_ErrorHandler 1.0 0\r\n"), std::string::npos);
}

TEST(PSLIBTest, ProcsetsAreWrittenOnceExceptOnRequest)
{
    const std::string text = written([](PSLIB& w) {
        (void)w.writeHeader(0);
        // The header has already written both procsets, so asking for 0 or 1 answers success and
        // writes nothing.
        EXPECT_EQ(w.writeProcset(0), 0);
        EXPECT_EQ(w.writeProcset(1), 0);
        // 2 writes the standard procset again each time it is asked. With the copy in the header,
        // these two calls make the three occurrences counted below.
        EXPECT_EQ(w.writeProcset(2), 0);
        EXPECT_EQ(w.writeProcset(2), 0);
        EXPECT_EQ(w.writeProcset(3), PSLIB::kStatusBadProcset);
        (void)w.beginPage();
        (void)w.endPage();
        (void)w.writeTrailer(1);
    });
    EXPECT_EQ(occurrences(text, "%%BeginResource: procset KV_Standard_Proc 1.0 0\r\n"), 3u);
    EXPECT_EQ(occurrences(text, "%%BeginResource: procset MS_Win35_Proc 3 1\r\n"), 1u);
    // Each procset is listed once however often it was written, and the page count is the one page
    // begun above. The closing 0x04 comes from the argument 1 of writeTrailer.
    const std::string trailer = "%%Trailer\r\n%%BoundingBox: TBD - Max of all pages\r\n%%DocumentNeededResources:\r\n"
                                "%%DocumentSuppliedResources:\r\n%%+ procset KV_Standard_Proc 1.0 0\r\n"
                                "%%+ procset MS_Win35_Proc 3 1\r\nend\r\n%%Pages: 1\r\n(%%[LastPage]%%) =\r\n"
                                "%%EOF\r\n\x04";
    // A shorter text would make the subtraction below wrap round, so the test ends here instead.
    ASSERT_GE(text.size(), trailer.size());
    EXPECT_EQ(text.substr(text.size() - trailer.size()), trailer);
}

TEST(PSLIBTest, ProcsetNamesAndDictionaries)
{
    StringSink sink;
    PSLIB writer(&sink);
    // Starts with other text to show that a successful call replaces it, even by an empty name:
    // number 2 is accepted but has no name of its own.
    std::string name = "x";
    EXPECT_EQ(writer.procsetName(0, name), 0);
    EXPECT_EQ(name, "KV_Standard_Proc");
    EXPECT_EQ(writer.procsetName(2, name), 0);
    EXPECT_EQ(name, "");
    EXPECT_EQ(writer.procsetName(7, name), PSLIB::kStatusBadProcset);
    EXPECT_EQ(name, "");
    // A dictionary closes only when it was the last one opened.
    EXPECT_EQ(writer.beginProcsetDict(0), 0);
    EXPECT_EQ(writer.beginProcsetDict(1), 0);
    EXPECT_EQ(writer.beginProcsetDict(1), 0);
    EXPECT_EQ(writer.openProcsetDicts(), 3u);
    // Dictionary 1 was opened last, so closing 0 answers success and changes nothing: the count
    // stays at 3.
    EXPECT_EQ(writer.endProcsetDict(0), 0);
    EXPECT_EQ(writer.openProcsetDicts(), 3u);
    // Two closing calls take the count from 3 to 0, so the repeated opening of dictionary 1 does
    // not need a closing call of its own. In the text, too, that dictionary is begun once.
    EXPECT_EQ(writer.endProcsetDict(1), 0);
    EXPECT_EQ(writer.endProcsetDict(0), 0);
    EXPECT_EQ(writer.openProcsetDicts(), 0u);
    ASSERT_EQ(writer.flush(), 0);
    EXPECT_EQ(occurrences(sink.text, "\r\nKV_Standard_Proc begin\r\n"), 1u);
    EXPECT_EQ(occurrences(sink.text, "\r\nMS_Win35_Proc begin\r\n"), 1u);
    EXPECT_EQ(sink.text.substr(sink.text.size() - 10), "end\r\nend\r\n");
}

TEST(PSLIBTest, PagesCountAndCarryTheirSetup)
{
    const std::string text = written([](PSLIB& w) {
        (void)w.beginPage();
        (void)w.endPage();
        // These settings are made between the pages, so the first page shows the plain setup and
        // the second the full one.
        w.setNegative(1);
        // The six strings are copied out as they stand, one to a line, ahead of the transfer
        // function.
        w.setColorSmart({"a", "b", "c", "d", "e", "f"});
        // The pending copy count is written inside the second page's setup, before its gsave.
        w.setNumCopies(2);
        (void)w.beginPage();
        (void)w.beginCell();
        (void)w.endPage();
    });
    // Every page sets the procset's drawing state as the procset defines it:
    // those names outlive the page's grestore. A further page on the sheet
    // goes back to the setup's graphics state without erasing the sheet.
    EXPECT_EQ(text,
        "%%Page: 1 1\r\n%%BeginPageSetup\r\ngsave\r\n1 T 1 U E 0 0 0 L 0 Z 0 m 204 R3\r\n/MOVE 1 def\r\n"
        "%%EndPageSetup\r\nAS\r\ngrestore\r\n(%%[Page: 1]%%) =\r\n%%PageTrailer\r\n"
        "%%Page: 2 2\r\n%%BeginPageSetup\r\n[{\r\n<</NumCopies 2\r\n>> setpagedevice\r\n} stopped cleartomark\r\n"
        "gsave\r\na\r\nb\r\nc\r\nd\r\ne\r\nf\r\n{1 exch sub} settransfer erasepage\r\n"
        "1 T 1 U E 0 0 0 L 0 Z 0 m 204 R3\r\n/MOVE 1 def\r\n%%EndPageSetup\r\n"
        "grestore\r\ngsave\r\na\r\nb\r\nc\r\nd\r\ne\r\nf\r\n{1 exch sub} settransfer\r\n"
        "1 T 1 U E 0 0 0 L 0 Z 0 m 204 R3\r\n/MOVE 1 def\r\n"
        "AS\r\ngrestore\r\n(%%[Page: 2]%%) =\r\n%%PageTrailer\r\n");
}

TEST(PSLIBTest, RenderingSetupCarriesTheScreen)
{
    const std::string text = written([](PSLIB& w) {
        w.setInstallRendering(1);
        // The frequency is given in tenths: 853 is written as 85.3.
        w.setScreenFrequency(853);
        (void)w.writeHeader(0);
    });
    // currentscreen pushes frequency, angle and spot function; the two exch pop pairs drop the
    // first two. The spot function in force is therefore kept, under the new frequency and an
    // angle of 45.
    EXPECT_NE(text.find("{} settransfer false setstrokeadjust\r\n}\r\n>> setpagedevice\r\n} stopped cleartomark\r\n"
                        "85.3 45.0 currentscreen exch pop exch pop setscreen\r\n"),
        std::string::npos);
    // A reset keeps the setup lines but clears the rendering request.
    const std::string again = written([](PSLIB& w) {
        w.setInstallRendering(1);
        w.reset();
        (void)w.writeHeader(0);
    });
    EXPECT_EQ(again.find("setscreen"), std::string::npos);
}

TEST(PSLIBTest, BufferDrainsInBufferSizedPieces)
{
    StringSink sink;
    PSLIB writer(&sink);
    // Longer than two full buffers, so one call has to drain the buffer more than once and still
    // leave a rest.
    const std::string longText(PSLIB::kBufferSize * 2 + 100, 'x');
    EXPECT_EQ(writer.write("abc"), 0);
    EXPECT_EQ(writer.write(longText), 0);
    // The long text does not fit behind the three bytes already held, so those go out alone,
    // followed by two full pieces. The last 100 characters wait for the flush.
    EXPECT_EQ(sink.writes, (std::vector<uint32_t> {3, PSLIB::kBufferSize, PSLIB::kBufferSize}));
    ASSERT_EQ(writer.flush(), 0);
    EXPECT_EQ(sink.text, "abc" + longText);

    // Without a sink, writing succeeds as long as the buffer has room. The flush reports the
    // missing sink and keeps the 3 bytes.
    PSLIB unsunk(nullptr);
    EXPECT_EQ(unsunk.write("abc"), 0);
    EXPECT_EQ(unsunk.flush(), PSLIB::kStatusNoSink);
    EXPECT_EQ(unsunk.used(), 3u);
    EXPECT_EQ(unsunk.write(longText), PSLIB::kStatusNoSink);
    const std::vector<uint8_t> bytes(PSLIB::kBufferSize, 1);
    // A block as large as the whole buffer cannot join the 3 bytes already held, so this call
    // needs a delivery as well and fails in the same way.
    EXPECT_EQ(unsunk.writeData(bytes.data(), static_cast<int32_t>(bytes.size())), PSLIB::kStatusNoSink);
}

TEST(PSLIBTest, DrawingOperatorsAndTheirOperands)
{
    // A negative length is passed through as it stands, giving [30 -10 ]. The row after it passes
    // a null pointer with a count of 0, which writes the empty array that stands for a solid line.
    const int16_t dashes[] = {30, -10};
    // Written as hexadecimal digits between angle brackets, so the three bytes appear as <007FFF>.
    const uint8_t palette[] = {0x00, 0x7F, 0xFF};
    // Codes arrive in 16-bit units even where each is written as one byte: A and B give <4142>.
    const uint16_t bytes[] = {'A', 'B'};
    // Written with two bytes to a code, high byte first, giving <01210221>.
    const uint16_t wide[] = {0x0121, 0x0221};
    // Where x and y advances are both given, they are interleaved per character as 40 40 50 50 for
    // the XYS operator; y advances alone go to YS. A single character uses plain SH even if
    // advances are passed.
    const int16_t advances[] = {40, 50};
    // Operands often leave in another order than they come in. A rectangle from 10,20 to 110,70 is
    // written as width 100 and height 50 before its corner, and an arc puts its last four
    // coordinates before its box. Of the raster operation 0xA0CC the low byte 0xCC is written, as
    // 204. A font of size 0 gets a matrix of .0099 instead of zeros.
    const struct {
        const char* name;
        std::function<void(PSLIB&)> draw;
        // A std::string, because the scan line mark holds a zero byte at which a plain C string
        // would end; that row states its length of 14.
        std::string text;
    } cases[] = {
        {"figure frame", [](PSLIB& w) { (void)w.beginFigure(), (void)w.closePath(), (void)w.paintFigure(); },
            "O\r\nN\r\nP\r\n"},
        {"move and line count", [](PSLIB& w) { (void)w.moveTo(-5, 7), (void)w.lineToCount(3); }, "-5 7 Q\r\n3 c M\r\n"},
        {"curve count", [](PSLIB& w) { (void)w.curveToCount(6); }, "6 c BZ\r\n"},
        {"arc", [](PSLIB& w) { (void)w.arc(1, 2, 3, 4, 5, 6, 7, 8, 1); }, "1 a 5 6 7 8 1 2 3 4 b A\r\n"},
        {"chord and pie", [](PSLIB& w) { (void)w.chord(1, 2, 3, 4, 5, 6, 7, 8), (void)w.pie(1, 2, 3, 4, 5, 6, 7, 8); },
            "5 6 7 8 1 2 3 4 b C\r\n5 6 7 8 1 2 3 4 b AA\r\n"},
        {"ellipse and rounded rectangle",
            [](PSLIB& w) { (void)w.ellipse(1, 2, 3, 4), (void)w.roundRectangle(1, 2, 30, 40, 5, 6); },
            "1 2 3 4 b D\r\n1 2 30 40 b 5 6 d AB\r\n"},
        {"rectangles", [](PSLIB& w) { (void)w.rectangle(10, 20, 110, 70, 1), (void)w.rectangle(10, 20, 110, 70, 0); },
            "100 50 10 20 B\r\n100 50 10 20 BP\r\n"},
        {"scan lines", [](PSLIB& w) { (void)w.scanLines(40, 10, 2), (void)w.scanLineMark(); },
            std::string("S\r\n10 40 2 \0\r\n", 14)},
        {"clips",
            [](PSLIB& w) {
                (void)w.setClipRule(0), (void)w.clip(1), (void)w.clipRectangle(1, 2, 11, 22, 0), (void)w.initClip();
            },
            "0 U\r\n1 e AG\r\n0 e 10 20 1 2 CB\r\nY\r\n"},
        {"paints",
            [](PSLIB& w) {
                (void)w.setBrushGray(76), (void)w.noBrush(), (void)w.setBrushPattern(), (void)w.setBrushRgb(1, 2, 3);
                (void)w.setPenGray(150), (void)w.noPen(), (void)w.setPenPattern(2), (void)w.setPenRgb(4, 5, 6);
            },
            "76 F\r\nE\r\nG\r\n1 2 3 H\r\n150 J\r\nI\r\n2 K\r\n4 5 6 L\r\n"},
        {"lines",
            [&](PSLIB& w) {
                (void)w.setLineWidth(8), (void)w.setLineCap(1), (void)w.setLineJoin(0), (void)w.setMiterLimit(10);
                (void)w.setDash(dashes, 2, 7), (void)w.setDash(nullptr, 0, 0), (void)w.setFillRule(1);
            },
            "8 V\r\n1 AH\r\n0 AI\r\n10 AJ\r\n[30 -10 ]W\r\n[]W\r\n1 T\r\n"},
        {"transformations", [](PSLIB& w) { (void)w.translate(3, -4), (void)w.rotate(-90), (void)w.scale(0.5f, 2); },
            "3 -4 AE\r\n-90 AD\r\n.5000 2 AC\r\n"},
        {"raster operation and state",
            [](PSLIB& w) {
                (void)w.setRop(0xA0CC), (void)w.setTransparency(1), (void)w.gsave(), (void)w.grestore(),
                    (void)w.showPage();
            },
            "204 R3\r\n1 Z\r\ngsave\rgrestore\rAS\r\n"},
        {"colour spaces", [&](PSLIB& w) { (void)w.setColorSpace(1), (void)w.setIndexedColorSpace(1, 8, palette, 3); },
            "1 AK\r\n1 8 <007FFF>AL\r\n"},
        {"an image and its block",
            [](PSLIB& w) {
                (void)w.beginImage(1, 8, 20, 10, 40, 30), w.setDataLength(0), (void)w.imageBlockHeader(0, 10, 1);
                (void)w.beginImageData(1, 0), (void)w.endImageData(1, 1), (void)w.endImage();
            },
            "1 h 8 i 20 j 10 k 40 30 g AP\r\n0 10 1 1 AQ\r\n0 l \r\n>\r\nAR\r\n"},
        {"a binary image block",
            [](PSLIB& w) {
                // Tagged binary data starts straight after the length line, with no opening mark.
                // The fourth number of the block header names the encoding: 0 here, 1 in the
                // hexadecimal row above and 2 for the ASCII85 pattern below.
                w.setTaggedBinary(1), w.setDataLength(600), (void)w.imageBlockHeader(0, 10, 0),
                    (void)w.beginImageData(0, 1);
            },
            "0 10 0 0 AQ\r\n600 l\r\n"},
        {"a pattern and its block",
            [](PSLIB& w) {
                // The encoding has to be chosen before the block header, which states it, and
                // before beginImageData, which opens ASCII85 data with <~.
                w.setAscii85(1), (void)w.beginPatternImage(0, 1, 8, 8, 32, 32, 1), w.setDataLength(8);
                (void)w.patternBlockHeader(0, 8, 0), (void)w.beginImageData(0, 1), (void)w.endPatternImage();
            },
            "0 h 1 i 1 m 8 j 8 k 32 32 g AM\r\n0 8 0 2 AN\r\n8 l \r\n<~AO\r\n"},
        {"a font of size 0", [](PSLIB& w) { (void)w.selectFont("/F001000", 0, 0, 0, 1, 1, 0); },
            "[  .0099  0  0 -.0099  0 0 ]  0  /F001000 DF "},
        {"byte text", [&](PSLIB& w) { (void)w.showText(bytes, 2, 1, nullptr, nullptr, 0); }, "\r\n<4142>  0  SH\r\n"},
        {"one character with advances shows plainly",
            [&](PSLIB& w) { (void)w.showText(bytes, 1, 1, advances, nullptr, 3); }, "\r\n<41>  3  SH\r\n"},
        {"wide text with both advances", [&](PSLIB& w) { (void)w.showText(wide, 2, 2, advances, advances, 2); },
            "<01210221> [40 40 50 50 ] 2  XYS\r\n"},
        {"y advances", [&](PSLIB& w) { (void)w.showText(bytes, 2, 1, nullptr, advances, 0); },
            "\r\n<4142> [40 50 ] 0  YS\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The comparison covers the entire output of the row's calls, so it also checks the
        // separators between operators, which are not uniform: gsave and grestore end in a lone
        // CR.
        EXPECT_EQ(written(c.draw), c.text);
    }
}

TEST(PSLIBTest, WideTextBreaksItsLineAfter19Codes)
{
    // One code more than a line takes, so the break falls before the last one.
    std::vector<uint16_t> codes(20, 0x0121);
    const std::string text = written([&](PSLIB& w) { (void)w.showText(codes.data(), 20, 2, nullptr, nullptr, 0); });
    // With the opening bracket and 19 codes of four digits the first line is 77 characters long.
    // Unlike text of single bytes, wide text does not begin with a line end.
    std::string expected = "<";
    for (int i = 0; i < 19; ++i)
        expected += "0121";
    expected += "\r\n0121>  0  SH\r\n";
    EXPECT_EQ(text, expected);
}

}  // namespace pslib_test

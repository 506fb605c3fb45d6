// The variable-data forms' table: names, the texts each form escape sends,
// and the numbers of a placing matrix.
#include "render/GVdpFormTable.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <string>

namespace {

// A 76-byte record carrying the name (its bytes as given, then NULs).
std::array<uint8_t, GVdpFormTable::kRecordSize> recordNamed(const std::string& name)
{
    // The zero fill supplies the NULs behind a short name, since the copy below writes no
    // terminator of its own.
    std::array<uint8_t, GVdpFormTable::kRecordSize> record {};
    record[0] = GVdpFormTable::kRecordSize;
    // At most 33 bytes are copied, one more than the longest plain name has. The 33-character case
    // of the name test thus reaches the table uncut, with no NUL among those bytes.
    std::memcpy(record.data() + GVdpFormTable::kNameAt, name.data(), std::min<size_t>(name.size(), 33));
    return record;
}

// The table takes its numbers as raw IEEE 754 bits. Cases for infinity and NaN can therefore give
// the pattern itself instead of a float.
uint32_t bitsOf(float value) { return std::bit_cast<uint32_t>(value); }

TEST(GVdpFormTableTest, TheDefinitionIsTheProceduresTheResourceAndTheStore)
{
    // The text is compared as a whole, so blanks, line ends and the lines holding only blanks
    // count too. The arguments show up in few places: the name as the resource key and in both
    // file paths, the intent behind /FormIntent, and the four box numbers in /BBox in the order
    // given.
    const std::string expected = "            /STORE % <pathname> store -\n"
                                 "            {\n"
                                 "                /tempstr 2024 string def\n"
                                 "                /tmpfile exch (w)file def\n"
                                 "                /srcfile currentfile 0 (%%VDP_ENDFORM) /SubFileDecode filter def\n"
                                 "                {\n"
                                 "                    srcfile tempstr readstring\n"
                                 "                    {tmpfile exch writestring}\n"
                                 "                    {dup length 0 ne\n"
                                 "                        {tmpfile exch writestring}\n"
                                 "                        {pop}ifelse\n"
                                 "                        tmpfile flushfile tmpfile closefile\n"
                                 "                        srcfile closefile exit\n"
                                 "                    }ifelse\n"
                                 "                }loop\n"
                                 "            } bind def\n"
                                 "            \n"
                                 "            /nfexec { /Form findresource /KV_execform where {pop KV_execform}\n"
                                 "                {execform}ifelse } bind def\n"
                                 "            \n"
                                 "            /Logo\n"
                                 "<<\n"
                                 " /FormType 1\n"
                                 " /Matrix [ 1 0 0 1 0 0 ]\n"
                                 " /FormIntent 2\n"
                                 "  /PaintProc\n"
                                 " {\n"
                                 "    begin\n"
                                 "     1 dict begin\n"
                                 "     gsave\n"
                                 "     (%disk0%KV_VDP1.0/Logo.ps) run\n"
                                 "     grestore\n"
                                 "     end\n"
                                 "    end\n"
                                 " } bind\n"
                                 " /BBox [ 0 -10 612 792 ]\n"
                                 ">> /Form defineresource pop\n"
                                 "(%disk0%KV_VDP1.0/Logo.ps) STORE\n"
                                 "\n"
                                 "  /showpage {} def\n";
    EXPECT_EQ(GVdpFormTable::definitionText("Logo", 2, {0, -10, 612, 792}), expected);
    // An intent outside 0 to 3 is sent as 0.
    EXPECT_NE(GVdpFormTable::definitionText("Logo", 4, {0, 0, 1, 1}).find("\n /FormIntent 0\n"), std::string::npos);
}

TEST(GVdpFormTableTest, EndPlaceAndDeleteTexts)
{
    // This marker is the string at which the SubFileDecode filter of the STORE procedure ends the
    // form's data. The two texts must change together, or the printer would read on past the form.
    EXPECT_EQ(GVdpFormTable::endText(), "%%VDP_ENDFORM\n");
    // Each number brings its own sign column and trailing blank from numberText, and a separator
    // follows. That is why three blanks stand between 1 and 0. The values 100 and 200 come last,
    // where a PostScript matrix has its translation.
    EXPECT_EQ(GVdpFormTable::placeText("Logo", {bitsOf(1), bitsOf(0), bitsOf(0), bitsOf(1), bitsOf(100), bitsOf(200)}),
        "gsave\n[  1   0   0   1   100   200   ] concat\n/Logo nfexec\ngrestore\n");
    EXPECT_EQ(GVdpFormTable::deleteText("Logo"), "(%disk0%KV_VDP1.0/Logo.ps) deletefile\n");
    // A matrix value that cannot be spelled places nothing.
    EXPECT_FALSE(GVdpFormTable::placeText("Logo", {bitsOf(1), 0x7FC00000u, 0, bitsOf(1), 0, 0}));
}

TEST(GVdpFormTableTest, NumbersHaveASignTheIntegerAndFourDecimals)
{
    // The sign column holds a minus or a blank, and a blank ends the text. Four decimals appear
    // only when the fraction has a nonzero digit among them: -2.5 gives "-2.5000 " but 1 gives " 1
    // ". An integer part of zero is left out before a fraction, as in " .2500 ". Once nothing is
    // left but zero, the text is " 0 " without a sign, as for -0.0. Magnitudes from 2^31 up have
    // no text.
    const struct {
        uint32_t bits;
        const char* text;  // null: none
    } cases[] = {
        {bitsOf(1.0f), " 1 "}, {bitsOf(-2.5f), "-2.5000 "}, {bitsOf(0.25f), " .2500 "},
        {bitsOf(612.0625f), " 612.0625 "}, {bitsOf(0.0f), " 0 "}, {bitsOf(-0.0f), " 0 "}, {bitsOf(-0.0625f), "-.0625 "},
        {bitsOf(3.0009f), " 3.0009 "}, {bitsOf(12.005f), " 12.0050 "},
        {bitsOf(0.0002f), " .0001 "},  // the float lies just below 0.0002: the fraction is truncated
        {bitsOf(0.00001f), " 0 "}, {bitsOf(-2147483520.0f), "-2147483520 "},  // the largest float below 2^31
        {bitsOf(2147483648.0f), nullptr}, {bitsOf(-3e38f), nullptr}, {0x7F800000u, nullptr},  // infinity
        {0x7FC00000u, nullptr},                                                               // NaN
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        const std::optional<std::string> text = GVdpFormTable::numberText(c.bits);
        // A null text means that numberText must return no value. In the other branch value_or
        // turns a missing result into an ordinary mismatch instead of an exception.
        if (c.text == nullptr)
            EXPECT_FALSE(text) << *text;
        else
            EXPECT_EQ(text.value_or("(none)"), c.text);
    }
}

TEST(GVdpFormTableTest, OnlyPlainNamesAreTakenAsGiven)
{
    // A plain name here has 1 to 32 characters, made of letters, digits, underscore, hyphen and
    // dot. Two dots in a row are refused even in the middle of a name, while the single dot of
    // "form_1-a.b" passes.
    const struct {
        std::string name;
        bool plain;
    } cases[] = {
        {"Logo", true},
        {"form_1-a.b", true},
        {std::string(32, 'x'), true},
        {std::string(33, 'x'), false},
        {"", false},
        {"a)b", false},  // would end the PostScript string
        {"../x", false},
        {"a/..", false},
        {"a..b", false},
        {"a b", false},
        {"a(b", false},
        {"a\\b", false},
        {"a%b", false},
        {"\x80x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GVdpFormTable::isPlainName(c.name), c.plain);
        // Each case gets an empty table, so that every refused name can expect the first generated
        // name, KVVDPFORM1.
        GVdpFormTable table;
        auto record = recordNamed(c.name);
        const std::optional<std::string> taken = table.acceptName(record.data());
        ASSERT_TRUE(taken);
        EXPECT_EQ(*taken, c.plain ? c.name : "KVVDPFORM1");
        // acceptName leaves the name it took in the caller's record. After "a)b" was refused,
        // reading the record again gives KVVDPFORM1, so later readers of the record and the table
        // agree on one name.
        EXPECT_EQ(GVdpFormTable::givenName(record.data()), *taken);
        // The name as it was sent is kept apart from the one taken, even when it was refused.
        EXPECT_EQ(table.lastGivenName(), c.name.substr(0, 33));
    }
}

TEST(GVdpFormTableTest, AGeneratedNameIsNeverOneTheTableHolds)
{
    GVdpFormTable table;
    table.enter("Logo");
    // A form named as the next generated name would be.
    table.enter("KVVDPFORM1");
    // Logo is plain but already held, so a name is generated for it. KVVDPFORM1 is held as well,
    // and the search moves on to KVVDPFORM2.
    auto record = recordNamed("Logo");
    EXPECT_EQ(table.acceptName(record.data()), "KVVDPFORM2");
    table.enter("KVVDPFORM2");
    record = recordNamed("a)b");
    EXPECT_EQ(table.acceptName(record.data()), "KVVDPFORM3");
    // Only enter adds to the table: Logo, KVVDPFORM1 and KVVDPFORM2 make three. KVVDPFORM3 was
    // handed out by acceptName and is not counted.
    EXPECT_EQ(table.size(), 3u);

    // Entries are told apart by name; removing one leaves the others.
    EXPECT_TRUE(table.remove("KVVDPFORM1"));
    EXPECT_FALSE(table.remove("KVVDPFORM1"));
    EXPECT_TRUE(table.contains("Logo"));
    EXPECT_TRUE(table.contains("KVVDPFORM2"));

    // Clearing drops the names, leaves no form open and makes KVVDPFORM1 available again for the
    // next refused name.
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    EXPECT_FALSE(table.isOpen());
    record = recordNamed("");
    EXPECT_EQ(table.acceptName(record.data()), "KVVDPFORM1");
}

}  // namespace

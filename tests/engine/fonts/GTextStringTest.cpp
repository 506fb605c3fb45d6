/*
 * Checks how a text of 8-bit or 16-bit character codes is built over an element block, converted
 * between numbered character sets, saved, compared and copied. Most tests walk a table of rows: a
 * helper makes the text, one operation is applied, and the codes are read back into a vector for
 * comparison. The block decides who owns the codes, while the text adds a length, a width in bytes
 * and a set number, and some rows let the two disagree. Remapping draws on a table that counts up
 * as it hands out codes, so a row that expects numbering from 256 needs a fresh table.
 */
#include "engine/fonts/GTextString.h"

#include "engine/fonts/GElementBlock.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GCodeRemapTable.h"
#include "tests/engine/attributes/AttributeTestSupport.h"
#include "tests/engine/foundation/HostFactoryFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

using namespace kv::test;

// Const references let a caller pass a temporary, whose address it could not take itself; the
// temporary lives until the comparison is done.
bool sameStoredObject(const MPersistentObject& a, const MPersistentObject& b) { return a.isEquivalent(&b); }

// Codes counted up from 256.
class CountingRemapTable : public GCodeRemapTable {
protected:
    // Steps the next code after an assignment; without it two new characters would share one code.
    // After 0x3042 takes 256, the next new character takes 257. The cast keeps the value in 16
    // bits.
    void codeAssigned() override { setNextCode(static_cast<uint16_t>(nextCode() + 1)); }
};

// Builds a text of width 1, one byte for each code. The block is handed over to the text and is
// not deleted here. The length is cut to 16 bits, so the vector must hold at most 65535 codes.
GTextString narrow(const std::vector<uint8_t>& bytes, int32_t encoding)
{
    return GTextString(new GElementBlock(GElementBlock::eWidth_Byte, static_cast<uint32_t>(bytes.size()), bytes.data()),
        static_cast<uint16_t>(bytes.size()), 1, encoding);
}

// The count given to the block is in elements, not bytes: two codes make a count of 2 at width 2,
// which is four bytes of storage.
GTextString wide(const std::vector<uint16_t>& codes, int32_t encoding)
{
    return GTextString(new GElementBlock(GElementBlock::eWidth_Word, static_cast<uint32_t>(codes.size()), codes.data()),
        static_cast<uint16_t>(codes.size()), 2, encoding);
}

// Reads through charAt instead of a raw array, so it works for both widths and also where the
// block is short or absent.
std::vector<uint16_t> codesOf(const GTextString& text)
{
    std::vector<uint16_t> codes;
    for (uint16_t i = 0; i < text.length(); ++i)
        codes.push_back(text.charAt(i));
    return codes;
}

class GTextStringTest : public HostFactoryFixture {
protected:
    // Turns a text into stored bytes and back. Googletest builds a new fixture object for each
    // test, so no state passes from one test to the next.
    FileForm m_form;
};

TEST_F(GTextStringTest, ConvertsBetweenCharacterSets)
{
    // The width has to be spelled out in each row because the target alone does not settle it: set
    // 16 gives width 2 from a code page but width 1 from glyph indices, where the result is only
    // zero bytes.
    const struct {
        const char* name;
        GTextString source;
        int32_t target;
        int32_t width;
        std::vector<uint16_t> codes;
    } cases[] = {
        {"same set: a copy", wide({0x20AC, 0x41}, 16), 16, 2, {0x20AC, 0x41}},
        {"to glyph indices: zero bytes", wide({0x20AC, 0x41}, 16), 1, 1, {0, 0}},
        {"from glyph indices: zero bytes", wide({7, 8}, 1), 16, 1, {0, 0}},
        {"from remapped codes: zero bytes", narrow({7}, 2), 4, 1, {0}},
        {"Unicode to a single-byte set", wide({0x20AC, 0x41}, 16), 4, 1, {0x80, 0x41}},
        {"a single-byte set to Unicode", narrow({0x80, 0xE9}, 4), 16, 2, {0x20AC, 0xE9}},
        {"Unicode to a double-byte set", wide({0x3042}, 16), 17, 2, {0x82A0}},
        {"a double-byte set to Unicode", wide({0x82A0, 0x41}, 17), 16, 2, {0x3042, 0x41}},
        // Between two code pages the character goes through Unicode: the
        // caron S is 0x8A in the Central European set and 0xD0 in the Baltic.
        {"one code page to another", narrow({0x8A, 0x41}, 5), 12, 2, {0xD0, 0x41}},
        {"symbols to Unicode", narrow({0xF0}, 3), 16, 2, {0xF0}},
        {"bytes to remapped codes: a copy", narrow({0x41, 0xFF}, 4), 2, 1, {0x41, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No remap table is passed, so the row into set 2 expects 0x41 and 0xFF to come through
        // unchanged.
        const GTextString converted(c.source, c.target, nullptr);
        EXPECT_EQ(converted.encoding(), c.target);
        EXPECT_EQ(converted.charWidth(), c.width);
        // The number of characters is kept even where the codes are lost. A double-byte code such
        // as 0x82A0 counts as one character of width 2, not as two.
        EXPECT_EQ(converted.length(), c.source.length());
        EXPECT_EQ(codesOf(converted), c.codes);
    }
}

TEST_F(GTextStringTest, WideCodesAreRemappedForADownloadedFont)
{
    CountingRemapTable table;
    // The repeated 0x3042 must get its first code back: position 0 takes 256, position 2 gets 256
    // again, and 0x4E00 therefore takes 257 and not 258. 0x41 is ASCII and stays.
    const GTextString converted(wide({0x3042, 0x41, 0x3042, 0x4E00}, 16), 2, &table);
    EXPECT_EQ(converted.charWidth(), 2);
    EXPECT_EQ(codesOf(converted), (std::vector<uint16_t> {256, 0x41, 256, 257}));
}

// A table that notes each code it is asked for.
class RecordingRemapTable : public CountingRemapTable {
public:
    // Notes the code before passing it on, so the list holds repeats too and keeps the order in
    // which the conversion asked.
    uint16_t remap(uint16_t code) override
    {
        asked.push_back(code);
        return CountingRemapTable::remap(code);
    }

    std::vector<uint16_t> asked;
};

// Codes below 0x80 never reach the table, wherever they stand among the
// others; a text whose block is shorter than it ends in zeros.
TEST_F(GTextStringTest, OnlyCodesBeyondAsciiAskTheRemapTable)
{
    // Two elements under a text of length 4 in the row below. Positions 2 and 3 read as 0, which
    // is below 0x80, so the table is not asked for them.
    const std::vector<uint16_t> shortBlock = {0x3042, 0x41};
    // The rows put the code beyond ASCII at the start and the end of a group of four, after such a
    // group, and in a text shorter than one. 0x7F and 0x80 stand on either side of the limit. For
    // 0x80 and 0xFF the table is asked but answers the code itself; 0x3042 and 0x4E00 get 256.
    const struct {
        const char* name;
        GTextString source;
        std::vector<uint16_t> codes;
        std::vector<uint16_t> asked;
    } cases[] = {
        {"ASCII only", wide({0x41, 0x42, 0x7F, 0x20, 0x43, 0x44, 0x45}, 16), {0x41, 0x42, 0x7F, 0x20, 0x43, 0x44, 0x45},
            {}},
        {"first of four", wide({0x3042, 0x41, 0x42, 0x43}, 16), {256, 0x41, 0x42, 0x43}, {0x3042}},
        {"last of four", wide({0x41, 0x42, 0x43, 0x80}, 16), {0x41, 0x42, 0x43, 0x80}, {0x80}},
        {"after the fours", wide({0x41, 0x42, 0x43, 0x44, 0x45, 0x4E00}, 16), {0x41, 0x42, 0x43, 0x44, 0x45, 256},
            {0x4E00}},
        {"shorter than four", wide({0x41, 0xFF}, 16), {0x41, 0xFF}, {0xFF}},
        {"block shorter than the text",
            GTextString(new GElementBlock(GElementBlock::eWidth_Word, 2, shortBlock.data()), 4, 2, 16),
            {256, 0x41, 0, 0}, {0x3042}},
        {"empty", wide({}, 16), {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new table for each row: with a shared one the second assigned code would be 257 and
        // the list of asked codes would still hold those of earlier rows.
        RecordingRemapTable table;
        const GTextString converted(c.source, 2, &table);
        EXPECT_EQ(converted.charWidth(), 2);
        EXPECT_EQ(converted.length(), c.source.length());
        EXPECT_EQ(codesOf(converted), c.codes);
        EXPECT_EQ(table.asked, c.asked);
        // The same conversion without a table has nothing to assign codes from and must leave them
        // as they were, those above 0x7F included.
        const GTextString unmapped(c.source, 2, nullptr);
        EXPECT_EQ(codesOf(unmapped), codesOf(c.source));
    }
}

TEST_F(GTextStringTest, StoredFormHoldsTheCharactersAtTheirWidth)
{
    struct {
        GTextString text;
        std::string characters;
    } cases[] = {
        {narrow({0x41, 0x80}, 4), "\x41\x80"},
        {wide({0x20AC, 0x41}, 16), u16(0x20AC) + u16(0x41)},
        {GTextString(), ""},
    };
    for (auto& c : cases) {
        // Key and serial number are part of the stored body, so they are set before saving to
        // values that can be told apart in the bytes.
        c.text.setKey(9);
        c.text.setSerialNumber(3);
        // The length takes 16 bits, while the width and the set take 32 each. Before the
        // characters stand 4 + 4 + 4 + 4 + 2 + 4 + 4 = 26 bytes, so the first row, with two
        // one-byte characters, has a body of 28.
        const std::string body = u32(1) + u32(9) + u32(3) + u32(1) + u16(c.text.length()) +
            u32(static_cast<uint32_t>(c.text.charWidth())) + u32(static_cast<uint32_t>(c.text.encoding())) +
            c.characters;
        const std::string bytes = m_form.save(&c.text);
        EXPECT_EQ(hex(bytes), hex(kFileMarker + object(ClassID::GTextString, body)));
        EXPECT_EQ(c.text.binaryStoreSize(), body.size());
        const auto restored = m_form.restore<GTextString>(bytes);
        ASSERT_NE(restored, nullptr);
        EXPECT_TRUE(restored->isEquivalent(&c.text));
        // Saving the restored text again also shows that the key and the serial number came back,
        // since both are in the bytes.
        EXPECT_EQ(m_form.save(restored.get()), bytes);
    }
}

TEST_F(GTextStringTest, DamagedStoredFormsChangeNothing)
{
    GTextString text = wide({0x20AC, 0x41}, 16);
    const std::string bytes = m_form.save(&text);
    // Every truncation fails the restore.
    for (size_t length = 0; length < bytes.size(); ++length)
        EXPECT_EQ(m_form.restore<GTextString>(bytes.substr(0, length)), nullptr) << length;
    // Another version stops after the version word and keeps the defaults.
    std::string other = bytes;
    // Index 18 is the first byte of the version word, which follows the file marker and the
    // object's header.
    other[4 + 2 + 12] = 2;
    // The cut at 22 falls right after the version word. With version 1 the loop above expects null
    // for this length; with another version the reader asks for nothing more and an object comes
    // back.
    const auto restored = m_form.restore<GTextString>(other.substr(0, 4 + 2 + 16));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->length(), 0);
    EXPECT_EQ(restored->charWidth(), 0);
}

TEST_F(GTextStringTest, EquivalenceComparesTheCharacters)
{
    const GTextString a = wide({1, 2}, 16);
    EXPECT_TRUE(a.isEquivalent(&a));
    EXPECT_TRUE(sameStoredObject(a, wide({1, 2}, 16)));
    // Each of these differs from the first text in one respect: the second code, the set number,
    // or the width with the same codes and set.
    const GTextString differentCode = wide({1, 3}, 16), differentSet = wide({1, 2}, 17), narrowed = narrow({1, 2}, 16);
    for (const GTextString* other : {&differentCode, &differentSet, &narrowed})
        EXPECT_FALSE(a.isEquivalent(other));
    const GTextString empty;
    EXPECT_FALSE(a.isEquivalent(&empty));
    EXPECT_TRUE(sameStoredObject(empty, GTextString()));
}

TEST_F(GTextStringTest, CopiesOwnTheirCharacters)
{
    std::vector<uint16_t> borrowed = {0x41, 0x42};
    // The text reads straight from the vector's storage until it is told to own its characters.
    GTextString text(GElementBlock::borrowing(GElementBlock::eWidth_Word, 2, borrowed.data()), 2, 2, 16);
    const GTextString copy(text);
    text.ownCharacters();
    // Written after the copy and after ownCharacters: if either text still read the caller's
    // array, its first code would now be 0x5A.
    borrowed[0] = 0x5A;
    EXPECT_EQ(text.charAt(0), 0x41);
    EXPECT_EQ(copy.charAt(0), 0x41);
    EXPECT_NE(copy.wideChars(), text.wideChars());
    EXPECT_EQ(GTextString().wideChars(), nullptr);
    // A width that carries no characters reads as 0.
    const GTextString none(nullptr, 3, 0, 16);
    // The length says 3, but there is no block and the width is 0. Position 1 must answer 0
    // without touching the null block.
    EXPECT_EQ(none.charAt(1), 0);
}

// Reading borrowed 16-bit characters used to answer null (and crash in
// charAt) until the text owned them.
TEST_F(GTextStringTest, BorrowedWideCharactersReadAsTheCallersCodes)
{
    // Has to outlive the text, whose block only points into it. Being declared first, it is
    // destroyed last.
    const std::vector<uint16_t> borrowed = {0x3042, 0x41};
    const GTextString text(GElementBlock::borrowing(GElementBlock::eWidth_Word, 2, borrowed.data()), 2, 2, 16);
    EXPECT_EQ(text.wideChars(), borrowed.data());
    EXPECT_EQ(text.charAt(0), 0x3042);
    EXPECT_EQ(text.charAt(1), 0x41);
    // The same codes in a block that owns its copy: equivalence goes by the characters and not by
    // who holds them.
    const GTextString owned(new GElementBlock(GElementBlock::eWidth_Word, 2, borrowed.data()), 2, 2, 16);
    EXPECT_TRUE(text.isEquivalent(&owned));
}

// An array handed over is the text's own: read and written in place, copied
// by a copy of the text and freed with the text (with delete[], as made).
TEST_F(GTextStringTest, AdoptedWideCharactersAreTheTextsOwn)
{
    auto* codes = new uint16_t[3] {0x3042, 0x41, 0x42};
    GTextString text(GElementBlock::adopting(3, codes), 3, 2, 16);
    EXPECT_EQ(text.wideChars(), codes);
    EXPECT_EQ(text.charAt(0), 0x3042);
    EXPECT_EQ(text.charAt(2), 0x42);
    // The text owns the array already, so this must neither copy nor move it; the address checked
    // next is the one handed over.
    text.ownCharacters();
    EXPECT_EQ(text.wideChars(), codes);
    const GTextString copy(text);
    // A copy needs an array of its own, or both texts would free the same one.
    EXPECT_NE(copy.wideChars(), codes);
    EXPECT_TRUE(copy.isEquivalent(&text));
    // With a count of 0 an array is still handed over and not freed here; the block then shows no
    // elements and a null pointer.
    const std::unique_ptr<GElementBlock> empty(GElementBlock::adopting(0, new uint16_t[1]));
    EXPECT_EQ(empty->count(), 0U);
    EXPECT_EQ(empty->words(), nullptr);
}

// Every way of making a block gives the elements asked for; the owned ones
// are writable and each kind is freed as it was made.
TEST_F(GTextStringTest, EveryKindOfBlockHoldsItsElements)
{
    const std::vector<uint16_t> words = {0x3042, 0x41, 0xFFFD};
    const std::vector<uint16_t> zeros(3, 0);
    const struct {
        const char* name;
        GElementBlock* block;
        std::vector<uint16_t> codes;
        // Also tells whether the non-const words() gives a pointer. The empty inlined block counts
        // as not owned.
        bool owned;
    } cases[] = {
        {"copied", new GElementBlock(GElementBlock::eWidth_Word, 3, words.data()), words, true},
        {"zeros", new GElementBlock(GElementBlock::eWidth_Word, 3), zeros, true},
        {"inlined copy", GElementBlock::inlined(GElementBlock::eWidth_Word, 3, words.data()), words, true},
        {"inlined zeros", GElementBlock::inlined(GElementBlock::eWidth_Word, 3), zeros, true},
        {"inlined, empty", GElementBlock::inlined(GElementBlock::eWidth_Word, 0, words.data()), {}, false},
        {"borrowed", GElementBlock::borrowing(GElementBlock::eWidth_Word, 3, words.data()), words, false},
        {"adopted", GElementBlock::adopting(3, new uint16_t[3] {0x3042, 0x41, 0xFFFD}), words, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes over the raw pointer from the row, so each row can be visited only once.
        const std::unique_ptr<GElementBlock> block(c.block);
        EXPECT_EQ(block->width(), GElementBlock::eWidth_Word);
        ASSERT_EQ(block->count(), c.codes.size());
        EXPECT_EQ(block->owned(), c.owned);
        // The const overload gives the elements for reading whoever owns them; the non-const one,
        // checked below, answers null unless the block owns them.
        const uint16_t* read = std::as_const(*block).words();
        EXPECT_EQ(std::vector<uint16_t>(read, read + block->count()), c.codes);
        EXPECT_EQ(block->words() != nullptr, c.owned);
        // Owned elements stay where they are and take writes.
        block->makeOwned();
        // Leaves out the borrowed block, which may have moved to storage of its own, and the empty
        // one, which has no element 0 to write.
        if (c.owned) {
            EXPECT_EQ(std::as_const(*block).words(), read);
            block->words()[0] = 0x42;
            EXPECT_EQ(read[0], 0x42);
        }
    }
    // A borrowed block made its own no longer reads the caller's elements.
    const std::unique_ptr<GElementBlock> borrowed(
        GElementBlock::borrowing(GElementBlock::eWidth_Word, 3, words.data()));
    // Copies the three words, after which the write of 0x43 goes to the copy and the caller's
    // second word stays 0x41.
    borrowed->makeOwned();
    ASSERT_NE(borrowed->words(), nullptr);
    borrowed->words()[1] = 0x43;
    EXPECT_EQ(words[1], 0x41);
    // Inlined bytes of an odd count.
    const uint8_t bytes[] = {0x41, 0xE9, 0xFF};
    const std::unique_ptr<GElementBlock> narrowBlock(GElementBlock::inlined(GElementBlock::eWidth_Byte, 3, bytes));
    EXPECT_EQ(
        std::vector<uint8_t>(narrowBlock->bytes(), narrowBlock->bytes() + 3), std::vector<uint8_t>(bytes, bytes + 3));
}

// The loops over a whole text read what charAt reads, position by position,
// also where the block is shorter than the text, of another width or absent.
TEST_F(GTextStringTest, EachCodeIsTheCharacterAtItsPosition)
{
    const std::vector<uint8_t> bytes = {0x41, 0xE9, 0x00, 0xFF};
    const std::vector<uint16_t> words = {0x3042, 0x41, 0xFFFD};
    const struct {
        const char* name;
        GTextString text;
        std::vector<uint16_t> codes;
        // Whether allWideChars may give out the array: the elements must be 16 bits wide and at
        // least as many as the text's length. Three words under a length of 2 qualify, two under a
        // length of 4 do not, and an empty text answers null.
        bool wholeWide;
    } cases[] = {
        {"bytes", narrow(bytes, 3), {0x41, 0xE9, 0x00, 0xFF}, false},
        {"words", wide(words, 16), {0x3042, 0x41, 0xFFFD}, true},
        {"borrowed words", GTextString(GElementBlock::borrowing(GElementBlock::eWidth_Word, 3, words.data()), 3, 2, 16),
            {0x3042, 0x41, 0xFFFD}, true},
        {"block shorter than the text",
            GTextString(new GElementBlock(GElementBlock::eWidth_Word, 2, words.data()), 4, 2, 16), {0x3042, 0x41, 0, 0},
            false},
        {"words beyond the text", GTextString(new GElementBlock(GElementBlock::eWidth_Word, 3, words.data()), 2, 2, 16),
            {0x3042, 0x41}, true},
        {"block longer than the text",
            GTextString(new GElementBlock(GElementBlock::eWidth_Byte, 4, bytes.data()), 2, 1, 3), {0x41, 0xE9}, false},
        {"block of another width",
            GTextString(new GElementBlock(GElementBlock::eWidth_Byte, 4, bytes.data()), 2, 2, 16), {0, 0}, false},
        {"no block", GTextString(nullptr, 3, 2, 16), {0, 0, 0}, false},
        {"empty", wide({}, 16), {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint16_t> visited;
        c.text.forEachCode([&](uint16_t i, uint16_t code) {
            // The vector's size is the number of codes visited so far, so a skipped, repeated or
            // misordered position fails here.
            EXPECT_EQ(i, visited.size());
            visited.push_back(code);
        });
        EXPECT_EQ(visited, c.codes);
        EXPECT_EQ(codesOf(c.text), c.codes);
        // The whole array only where it holds every code at width 2.
        const uint16_t* all = c.text.allWideChars();
        EXPECT_EQ(all != nullptr, c.wholeWide);
        if (all != nullptr) {
            // Reads length() elements and not the block's count, which leaves out a third word
            // beyond a text of length 2.
            EXPECT_EQ(std::vector<uint16_t>(all, all + c.text.length()), c.codes);
        }
    }
}

TEST(GTextStringSetsTest, SingleByteSetsForConversion)
{
    // Runs from below the first set to beyond the last, so the gaps at 13 and from 16 to 23 are
    // checked as well as both ends.
    for (int32_t set = -1; set < 60; ++set) {
        const bool expected = (set >= 3 && set <= 12) || set == 14 || set == 15 || (set >= 24 && set <= 52);
        EXPECT_EQ(GTextString::isSingleByteSet(set), expected) << set;
    }
}

}  // namespace

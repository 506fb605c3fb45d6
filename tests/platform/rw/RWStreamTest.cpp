/*
 * Runs the same writes and reads through three stored forms, a portable text, a plain binary and a
 * binary behind a nine-byte header, and pins down their exact bytes. A Kind picks a writer and a
 * reader behind their base classes; bytesOf collects what a write function produces, and the tests
 * compare those bytes, read them back or cut them short. Values carry no type mark, so a reader
 * must ask for them in the order they were written, with a string's count read ahead of its
 * characters.
 */
#include "platform/rw/RWbistream.h"
#include "platform/rw/RWbostream.h"
#include "platform/rw/RWeistream.h"
#include "platform/rw/RWeostream.h"
#include "platform/rw/RWpistream.h"
#include "platform/rw/RWpostream.h"
#include "tests/support/FixedBuffer.h"
#include "tests/support/FileBytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace {

// A new value needs a case in both makeOut and makeIn; without one they return null, which their
// callers dereference.
enum Kind {
    eKind_Portable,
    eKind_Binary,
    eKind_Endian
};

std::unique_ptr<RWvostream> makeOut(Kind kind, std::ostream& out)
{
    switch (kind) {
    case eKind_Portable:
        return std::make_unique<RWpostream>(out);
    case eKind_Binary:
        return std::make_unique<RWbostream>(out);
    case eKind_Endian:
        return std::make_unique<RWeostream>(out);
    }
    return nullptr;
}

std::unique_ptr<RWvistream> makeIn(Kind kind, std::istream& in)
{
    switch (kind) {
    case eKind_Portable:
        return std::make_unique<RWpistream>(in);
    case eKind_Binary:
        return std::make_unique<RWbistream>(in);
    case eKind_Endian:
        return std::make_unique<RWeistream>(in);
    }
    return nullptr;
}

std::string bytesOf(Kind kind, const std::function<void(RWvostream&)>& write)
{
    std::ostringstream out;
    {
        // The inner block destroys the writer before the bytes are taken, so whatever it might
        // still write at its end is included, and out outlives it.
        auto s = makeOut(kind, out);
        write(*s);
        EXPECT_TRUE(s->good());
    }
    return out.str();
}

using kv::test::bin;

// The header in front of the first endian value. Its fourth byte is 0 here, and the values after
// it are little-endian; the big-endian test below has 1 there.
const std::string kEndianHeader = bin({0x65, 0x73, 0x01, 0x00, 0x02, 0x04, 0x04, 0x02, 0x04});

// Writes every primitive once; the reader below mirrors it.
void writeSample(RWvostream& s)
{
    const std::string text = "a{b}\"c\\ d\xff";
    const std::u16string wide = u"W\u00e9\uffff";
    s << ':' << int16_t {-2} << uint16_t {65535} << int32_t {-3} << uint32_t {4000000000u};
    s.putBytes("\x80\x7f\x00", 3);
    s << static_cast<uint32_t>(text.size());
    s.putString(text.data(), text.size());
    s << static_cast<uint32_t>(wide.size());
    s.putWide(wide.data(), wide.size());
    s << '}';
}

void readSample(RWvistream& s)
{
    char colon = 0, brace = 0;
    int16_t a = 0;
    uint16_t b = 0;
    int32_t c = 0;
    uint32_t d = 0, n = 0, m = 0;
    char block[3] = {};
    std::string text;
    std::u16string wide;
    s >> colon >> a >> b >> c >> d;
    s.getBytes(block, 3);
    s >> n;
    s.getString(text, n);
    s >> m;
    s.getWide(wide, m);
    s >> brace;
    // ASSERT_TRUE leaves just this helper, not the calling test, and skips comparisons that would
    // mean nothing after a failed read.
    ASSERT_TRUE(s.good()) << s.failReason() << " at " << s.failOffset();
    EXPECT_EQ(colon, ':');
    EXPECT_EQ(a, -2);
    EXPECT_EQ(b, 65535);
    EXPECT_EQ(c, -3);
    EXPECT_EQ(d, 4000000000u);
    EXPECT_EQ(std::string(block, 3), std::string("\x80\x7f\x00", 3));
    EXPECT_EQ(text, "a{b}\"c\\ d\xff");
    EXPECT_EQ(wide, u"W\u00e9\uffff");
    EXPECT_EQ(brace, '}');
}

TEST(RWStreamTest, PrimitivesHaveTheirStoredBytes)
{
    // Each case gives the text form and the binary form. Binary numbers are little-endian: 777 is
    // 0x0309 and is stored as 09 03. In the text form a number ends in a newline while a character
    // stands alone, and a byte block is written as signed decimals, so 0x80 becomes -128.
    const struct {
        const char* name;
        std::function<void(RWvostream&)> write;
        std::string portable;
        std::string binary;
    } cases[] = {
        {"colon", [](RWvostream& s) { s << ':'; }, ":", ":"},
        {"braces", [](RWvostream& s) { s << '{' << '}'; }, "\\[\\]", "{}"},
        {"at sign", [](RWvostream& s) { s << '@'; }, "@", "@"},
        {"int16", [](RWvostream& s) { s << int16_t {-1}; }, "-1\n", bin({0xFF, 0xFF})},
        {"uint16", [](RWvostream& s) { s << uint16_t {777}; }, "777\n", bin({0x09, 0x03})},
        {"int32", [](RWvostream& s) { s << int32_t {-3}; }, "-3\n", bin({0xFD, 0xFF, 0xFF, 0xFF})},
        {"uint32", [](RWvostream& s) { s << uint32_t {0xFFFFFFFF}; }, "4294967295\n", bin({0xFF, 0xFF, 0xFF, 0xFF})},
        {"byte block", [](RWvostream& s) { s.putBytes("\x80\xff\x05", 3); }, "-128\n-1\n5\n", "\x80\xff\x05"},
        {"empty narrow string",
            [](RWvostream& s) {
                s << uint32_t {0};
                s.putString("", 0);
            },
            "0\n\"\"", bin({0, 0, 0, 0, 0, 0, 0, 0})},
        {"narrow string",
            [](RWvostream& s) {
                // The caller writes the count, and the binary putString then writes a length word
                // of its own, so 2 appears twice before the letters. putWide adds no such word.
                s << uint32_t {2};
                s.putString("ab", 2);
            },
            "2\n\"ab\"", bin({2, 0, 0, 0, 2, 0, 0, 0, 'a', 'b'})},
        {"wide string",
            [](RWvostream& s) {
                s << uint32_t {2};
                s.putWide(u"A\uffff", 2);
            },
            "2\n65\n65535\n", bin({2, 0, 0, 0, 0x41, 0, 0xFF, 0xFF})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bytesOf(eKind_Portable, c.write), c.portable);
        EXPECT_EQ(bytesOf(eKind_Binary, c.write), c.binary);
        EXPECT_EQ(bytesOf(eKind_Endian, c.write), kEndianHeader + c.binary);
    }
}

// A newline in the data becomes an escape, so a raw newline between quotes can be taken as a mere
// line break. Braces turn into escaped square brackets, which keeps them apart from the data's own
// brackets.
TEST(RWStreamTest, PortableEscapesUseTheCClassification)
{
    const struct {
        unsigned char byte;
        const char* text;
    } cases[] = {
        {0x08, "\\b"},
        {0x09, "\\t"},
        {0x0A, "\\n"},
        {0x0C, "\\f"},
        {0x0D, "\\r"},
        {'"', "\\\""},
        {'\\', "\\\\"},
        {'{', "\\["},
        {'}', "\\]"},
        {' ', "\\x20"},
        {0xFF, "\\xff"},
        {0x80, "\\x80"},
        {0xE9, "\\xe9"},
        {0x00, "\\x00"},
        {0x7F, "\\x7f"},
        {':', ":"},
        {'@', "@"},
        {'~', "~"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        EXPECT_EQ(bytesOf(eKind_Portable, [&](RWvostream& s) { s << static_cast<char>(c.byte); }), c.text);
        std::istringstream in(c.text);
        RWpistream reader(in);
        char back = 0;
        reader >> back;
        EXPECT_TRUE(reader.good());
        // Plain char may be signed; without the cast 0xFF would compare as -1 with 255.
        EXPECT_EQ(static_cast<unsigned char>(back), c.byte);
    }
}

TEST(RWStreamTest, PortableStringOfMarksAndBlanks)
{
    const std::string text = "{}\"\\ \xff";
    const std::string bytes = bytesOf(eKind_Portable, [&](RWvostream& s) {
        s << static_cast<uint32_t>(text.size());
        s.putString(text.data(), text.size());
    });
    EXPECT_EQ(bytes, "6\n\"\\[\\]\\\"\\\\\\x20\\xff\"");
}

TEST(RWStreamTest, PortableBreaksLinesAfterEightyColumns)
{
    const std::string text(100, 'a');
    const std::string bytes = bytesOf(eKind_Portable, [&](RWvostream& s) {
        s << static_cast<uint32_t>(text.size());
        s.putString(text.data(), text.size());
    });
    // The quote and 79 letters fill 80 columns; the 80th letter starts a line.
    EXPECT_EQ(bytes, "100\n\"" + std::string(79, 'a') + "\n" + std::string(21, 'a') + "\"");

    // An escape that would pass column 80 moves to the next line whole.
    const std::string escaped = std::string(79, 'b') + "\xff";
    EXPECT_EQ(bytesOf(eKind_Portable, [&](RWvostream& s) { s.putString(escaped.data(), escaped.size()); }),
        "\"" + std::string(79, 'b') + "\n\\xff\"");

    // Reading back drops the inserted line break: 100 letters return, though 101 characters lie
    // between the quotes.
    std::istringstream in(bytes);
    RWpistream reader(in);
    uint32_t n = 0;
    std::string back;
    reader >> n;
    reader.getString(back, n);
    EXPECT_TRUE(reader.good());
    EXPECT_EQ(back, text);
}

// The writer escapes bytes such as 0xE9, yet the reader takes them unescaped as well, so both
// spellings yield the same string.
TEST(RWStreamTest, PortableReaderAcceptsRawHighBytes)
{
    std::istringstream in("3\n\"\xe9\xff\x80\"");
    RWpistream reader(in);
    uint32_t n = 0;
    std::string back;
    reader >> n;
    reader.getString(back, n);
    EXPECT_TRUE(reader.good());
    EXPECT_EQ(back, "\xe9\xff\x80");
}

// The count limits what is stored, not what is consumed: of abcd just ab is kept, but the reader
// moves on past the closing quote, or the next number would start at c and fail.
TEST(RWStreamTest, PortableStringReceivesAtMostItsStoredLength)
{
    std::istringstream in("2 \"abcd\" 9");
    RWpistream reader(in);
    uint32_t n = 0, after = 0;
    std::string back;
    reader >> n;
    reader.getString(back, n);
    reader >> after;
    EXPECT_TRUE(reader.good());
    EXPECT_EQ(back, "ab");
    EXPECT_EQ(after, 9u);
}

TEST(RWStreamTest, EveryKindRoundTrips)
{
    for (Kind kind : {eKind_Portable, eKind_Binary, eKind_Endian}) {
        SCOPED_TRACE(kind);
        std::istringstream in(bytesOf(kind, writeSample));
        auto reader = makeIn(kind, in);
        readSample(*reader);
    }
}

// Tries every proper prefix, from the empty one up to one byte short. The reads run on unchecked
// after a failure, so the fail state must persist to the end, and the reported offset can't lie
// beyond the bytes supplied.
TEST(RWStreamTest, EveryTruncationFailsCleanly)
{
    for (Kind kind : {eKind_Portable, eKind_Binary, eKind_Endian}) {
        SCOPED_TRACE(kind);
        const std::string whole = bytesOf(kind, writeSample);
        // The portable form ends in an escaped brace; losing its last character
        // leaves a lone backslash, which is the shortest damage to detect.
        for (size_t cut = 0; cut < whole.size(); ++cut) {
            std::istringstream in(whole.substr(0, cut));
            auto reader = makeIn(kind, in);
            char colon = 0, brace = 0;
            int16_t a = 0;
            uint16_t b = 0;
            int32_t c = 0;
            uint32_t d = 0, n = 0, m = 0;
            char block[3];
            std::string text;
            std::u16string wide;
            *reader >> colon >> a >> b >> c >> d;
            reader->getBytes(block, 3);
            *reader >> n;
            reader->getString(text, n);
            *reader >> m;
            reader->getWide(wide, m);
            *reader >> brace;
            EXPECT_TRUE(reader->fail()) << "cut at " << cut;
            EXPECT_LE(reader->failOffset(), cut);
        }
    }
}

// The offset tells where reading stopped, which isn't always the bad byte. A wrong quote fails in
// place at 2, but in the unknown escape the q at 4 has been consumed, giving 5, and the g at 5 is
// reported as 7, after both digit places. A bad header is judged after all nine bytes, so both
// such cases give 9. getString still runs when the count failed and must leave text empty.
TEST(RWStreamTest, MalformedInputFailsWithItsOffset)
{
    const struct {
        Kind kind;
        std::string bytes;
        uint64_t offset;
    } cases[] = {
        {eKind_Portable, "x", 0},                                                  // not a number
        {eKind_Portable, "99999999999\n", 11},                                     // beyond 32 bits
        {eKind_Portable, "5\n'abcde'", 2},                                         // no opening quote
        {eKind_Portable, "1\n\"\\q\"", 5},                                         // unknown escape
        {eKind_Portable, "1\n\"\\xg0\"", 7},                                       // bad hexadecimal digit
        {eKind_Binary, bin({3, 0, 0, 0, 4, 0, 0, 0, 'a', 'b', 'c'}), 8},           // length words differ
        {eKind_Binary, bin({0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F}), 8},  // longer than the data
        {eKind_Endian, bin({0x65, 0x74, 0x01, 0, 2, 4, 4, 2, 4, 3, 0, 0, 0}), 9},  // bad magic
        {eKind_Endian, bin({0x65, 0x73, 0x01, 0, 2, 4, 8, 2, 8, 3, 0, 0, 0}), 9},  // 64-bit longs
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::istringstream in(c.bytes);
        auto reader = makeIn(c.kind, in);
        uint32_t n = 0;
        std::string text;
        *reader >> n;
        reader->getString(text, n);
        EXPECT_TRUE(reader->fail());
        EXPECT_EQ(reader->failOffset(), c.offset) << reader->failReason();
        EXPECT_TRUE(text.empty());
    }
}

// The fourth header byte is 1, so the most significant byte comes first: 03 09 gives 777, where
// little-endian order would give 2307.
TEST(RWStreamTest, EndianReaderFollowsADeclaredBigEndianOrder)
{
    std::istringstream in(bin({0x65, 0x73, 0x01, 0x01, 2, 4, 4, 2, 4, 0x03, 0x09, 0xFF, 0xFF, 0xFF, 0xFD}));
    RWeistream reader(in);
    uint16_t id = 0;
    int32_t value = 0;
    reader >> id >> value;
    EXPECT_TRUE(reader.good());
    EXPECT_TRUE(reader.isBigEndian());
    EXPECT_EQ(id, 777);
    EXPECT_EQ(value, -3);
}

TEST(RWStreamTest, FullOutputFailsTheStream)
{
    // One uint32 fits exactly, because the binary form has no header. Filling the buffer isn't an
    // error; the fifth byte is what fails.
    char area[4];
    kv::test::FixedBuffer buf(area, sizeof area);
    std::ostream out(&buf);
    RWbostream writer(out);
    writer << uint32_t {1};
    EXPECT_TRUE(writer.good());
    writer << char {1};
    EXPECT_TRUE(writer.fail());
}

}  // namespace

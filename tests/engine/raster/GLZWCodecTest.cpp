/*
 * Checks an LZW codec in both directions by stating streams as lists of code and width pairs,
 * which lzwPack turns into bytes without help from the codec. The helpers lzwEncode and lzwDecode
 * build a new codec for each call, so no dictionary carries over from one to the next. Codes below
 * 256 stand for bytes, 256 ends the data, 257 widens the codes by one bit, 258 empties the
 * dictionary, and new entries are numbered from 259. The last test checks the bit packing
 * underneath by itself.
 */
#include "engine/raster/GBitWriter.h"
#include "engine/raster/GLZWCodec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using LzwCodes = std::vector<std::pair<uint32_t, uint32_t>>;  // code, width

// Packs codes most significant bit first and pads the last byte with zero
// bits, written out independently of GBitWriter.
std::string lzwPack(const LzwCodes& codes)
{
    std::string out;
    uint32_t byte = 0;
    int filled = 0;
    for (const auto& [code, width] : codes) {
        for (uint32_t bit = width; bit-- > 0;) {
            byte = (byte << 1) | ((code >> bit) & 1u);
            if (++filled == 8) {
                out.push_back(static_cast<char>(byte));
                byte = 0;
                filled = 0;
            }
        }
    }
    // Left-aligns the leftover bits. 65 and 256 in 9 bits each make 18 bits: 0x20, 0xC0, and two
    // zero bits that become a third byte, 0x00.
    if (filled > 0) out.push_back(static_cast<char>(byte << (8 - filled)));
    return out;
}

std::string lzwEncode(const std::string& input)
{
    GLZWCodec codec;
    std::istringstream in(input);
    std::ostringstream out;
    EXPECT_EQ(codec.encode(in, out), 1);
    return out.str();
}

// Fills `decoded` on failure too, so a test can check what was written before the decoder stopped.
int32_t lzwDecode(const std::string& stream, std::string& decoded)
{
    GLZWCodec codec;
    std::istringstream in(stream);
    std::ostringstream out;
    const int32_t result = codec.decode(in, out);
    decoded = out.str();
    return result;
}

// A sequence in which every ordered pair of bytes follows once: the encoder
// never finds a pair in its dictionary.
std::string lzwEveryPairOnce()
{
    std::string out;
    std::vector<int> a(2 * 256, 0);
    // Builds a de Bruijn sequence from Lyndon words: `t` is the place being filled and `p` the
    // length of the part that repeats. The output starts 0, 0 1, 0 2 and so on to 0 255, then 1, 1
    // 2. The lambda takes itself as `self` because it cannot name itself.
    auto db = [&](auto&& self, int t, int p) -> void {
        if (t > 2) {
            if (2 % p == 0)
                for (int j = 1; j <= p; ++j)
                    out.push_back(static_cast<char>(a[j]));
            return;
        }
        a[t] = a[t - p];
        self(self, t + 1, p);
        for (int j = a[t - p] + 1; j < 256; ++j) {
            a[t] = j;
            self(self, t + 1, t);
        }
    };
    db(db, 1, 1);
    // The sequence is a cycle of 65536 bytes, so its last pair is closed by repeating the first
    // byte.
    out.push_back(out.front());
    return out;
}

// One literal, then 24 widen codes, each in the width the one before it set. The last is 32 bits
// wide and asks for 33.
LzwCodes lzwWidenedPast32()
{
    LzwCodes codes {{65, 9}};
    for (uint32_t width = 9; width <= 32; ++width)
        codes.push_back({257, width});
    return codes;
}

TEST(GLZWCodecTest, EncodesTheDocumentedCodeStreams)
{
    // In ABABABA, sending A, B and 259 (AB) makes the entries AB, BA and ABA. The encoder sends
    // 261 (ABA) at once, while a decoder has yet to complete that entry and must form it from the
    // previous string and that string's first byte.
    const struct {
        const char* name;
        std::string input;
        LzwCodes codes;
    } cases[] = {
        {"empty", "", {{256, 9}, {256, 9}}},
        {"one byte", "A", {{0x41, 9}, {256, 9}}},
        {"string naming the entry being made", "ABABABA", {{65, 9}, {66, 9}, {259, 9}, {261, 9}, {256, 9}}},
        {"run", "aaaa", {{97, 9}, {259, 9}, {97, 9}, {256, 9}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lzwEncode(c.input), lzwPack(c.codes));
        std::string decoded;
        EXPECT_EQ(lzwDecode(lzwPack(c.codes), decoded), 1);
        EXPECT_EQ(decoded, c.input);
    }
    // The length is passed because the literal holds a zero byte, which would otherwise end the
    // string.
    EXPECT_EQ(lzwEncode(""), std::string("\x80\x40\x00", 3));
    EXPECT_EQ(lzwEncode("A"), std::string("\x20\xC0\x00", 3));
}

TEST(GLZWCodecTest, WidensAfterEntry511)
{
    // Bytes 0 to 253: each byte after the first makes an entry and sends the
    // byte before it; the entry 511 is followed by the widen code in 9 bits.
    std::string input;
    LzwCodes codes;
    // 254 bytes make 253 entries, exactly 259 to 511. One byte fewer would never reach the widen
    // code.
    for (int b = 0; b <= 253; ++b)
        input.push_back(static_cast<char>(b));
    for (uint32_t b = 0; b <= 252; ++b)
        codes.push_back({b, 9});
    codes.push_back({257, 9});
    codes.push_back({253, 10});
    codes.push_back({256, 10});
    EXPECT_EQ(lzwEncode(input), lzwPack(codes));
}

TEST(GLZWCodecTest, FlushesAfterEntry32767AndStartsAgainAt9Bits)
{
    const std::string input = lzwEveryPairOnce();
    ASSERT_EQ(input.size(), 65537u);
    LzwCodes codes;
    uint32_t width = 9;
    uint32_t next = 259;
    uint32_t limit = 511;
    int flushes = 0;
    // Models the encoder for input without a repeated pair: each step sends one literal and makes
    // one entry. The cast to uint8_t keeps bytes from 128 up from turning into huge codes.
    for (size_t k = 1; k < input.size(); ++k) {
        codes.push_back({static_cast<uint8_t>(input[k - 1]), width});
        // The flush is tested first because 32767 is also the limit for 15 bits. At that entry 258
        // goes out in the old width and no widen code is sent, so codes never reach 16 bits.
        if (++next > 32767) {
            codes.push_back({258, width});
            ++flushes;
            width = 9;
            next = 259;
            limit = 511;
        } else if (next > limit) {
            codes.push_back({257, width});
            ++width;
            limit = limit * 2 + 1;
        }
    }
    codes.push_back({static_cast<uint8_t>(input.back()), width});
    codes.push_back({256, width});
    // Each full dictionary takes 32509 entries. The 65536 pairs fill two and leave 518 entries,
    // enough to widen once more after the second flush.
    EXPECT_EQ(flushes, 2);
    const std::string stream = lzwEncode(input);
    EXPECT_EQ(stream, lzwPack(codes));
    std::string decoded;
    EXPECT_EQ(lzwDecode(stream, decoded), 1);
    EXPECT_EQ(decoded, input);
}

TEST(GLZWCodecTest, RoundTripsAMebibyteOfRandomAndRepetitiveData)
{
    std::mt19937 random(16);
    std::string noise(1 << 20, '\0');
    for (auto& c : noise)
        c = static_cast<char>(random());
    std::string text;
    while (text.size() < (1u << 20))
        text += "the quick brown fox " + std::to_string(random() % 1000) + " jumps\n";
    for (const std::string* input : {&noise, &text}) {
        const std::string stream = lzwEncode(*input);
        std::string decoded;
        ASSERT_EQ(lzwDecode(stream, decoded), 1);
        EXPECT_EQ(decoded, *input);
    }
    EXPECT_LT(lzwEncode(text).size(), text.size() / 3);
}

TEST(GLZWCodecTest, RejectsDamagedStreams)
{
    // After 65 and 66 the decoder has 259 and could at most be completing 260, so 261 is out of
    // reach. The stream cut to 3 bytes has 24 bits, which leaves 6 of the third code's 9.
    const struct {
        const char* name;
        std::string stream;
        std::string written;  // decoded before the damage was met
    } cases[] = {
        {"code beyond the dictionary", lzwPack({{65, 9}, {66, 9}, {261, 9}, {256, 9}}), "AB"},
        {"dictionary code first", lzwPack({{259, 9}, {256, 9}}), ""},
        {"control code first", lzwPack({{257, 9}, {65, 10}, {256, 10}}), ""},
        {"no end code", lzwPack({{65, 9}, {66, 9}}), "AB"},
        {"ends inside a code", lzwPack({{65, 9}, {66, 9}, {259, 9}}).substr(0, 3), "AB"},
        {"empty", "", ""},
        {"widened past 32 bits", lzwPack(lzwWidenedPast32()), "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string decoded;
        EXPECT_EQ(lzwDecode(c.stream, decoded), 0);
        EXPECT_EQ(decoded, c.written);
    }
}

TEST(GLZWCodecTest, StopsWhenTheOutputFails)
{
    const std::string stream = lzwEncode(std::string(4096, 'x'));
    GLZWCodec codec;
    std::istringstream in(stream);
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    EXPECT_EQ(codec.decode(in, out), 0);
    std::istringstream input("abc");
    EXPECT_EQ(codec.encode(input, out), 0);
}

TEST(GBitWriterTest, PacksAndUnpacksFromTheMostSignificantBit)
{
    std::ostringstream out;
    {
        GBitWriter writer(out);
        EXPECT_EQ(writer.putBit(1), 1);
        EXPECT_EQ(writer.putBits(0x5, 3), 1);  // 101
        EXPECT_EQ(writer.putBits(0x1FF, 9), 1);
        uint32_t unused = 0;
        EXPECT_EQ(writer.getBit(unused), 0);
    }
    // Checked after the writer's scope ends, when the last 5 of the 13 bits must be out too: 1,
    // 101 and nine ones give 11011111 11111000.
    EXPECT_EQ(out.str(), std::string("\xDF\xF8", 2));
    std::istringstream in(out.str());
    GBitWriter reader(in);
    uint32_t value = 0;
    EXPECT_EQ(reader.getBits(value, 4), 1);
    EXPECT_EQ(value, 0xDu);
    // These 12 bits cross a byte boundary and take in the three padding bits, which read as
    // ordinary zeros. Only then is the input at its end.
    EXPECT_EQ(reader.getBits(value, 12), 1);
    EXPECT_EQ(value, 0xFF8u);
    EXPECT_EQ(reader.getBit(value), 0);
    EXPECT_EQ(reader.putBit(1), 0);
    GBitWriter none;
    EXPECT_EQ(none.putBit(1), 0);
    EXPECT_EQ(none.getBit(value), 0);
}

}  // namespace

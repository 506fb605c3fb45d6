#include "engine/raster/GAdaptiveCompressionStage.h"
#include "engine/raster/GDeltaRowStage.h"
#include "engine/raster/GInvertPadStage.h"
#include "engine/raster/GRunLengthStage.h"

#include "tests/engine/raster/TestRowSource.h"
#include "tests/fuzz/PlainPackBits.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Our own decoders of the three encodings.
Bytes encUnpackBits(const Bytes& in)
{
    Bytes out;
    for (size_t i = 0; i < in.size();) {
        const uint8_t n = in[i++];
        if (n < 0x80) {
            out.insert(out.end(), in.begin() + static_cast<long>(i), in.begin() + static_cast<long>(i + n + 1));
            i += n + 1u;
        } else if (n != 0x80) {
            out.insert(out.end(), static_cast<size_t>(257 - n), in[i++]);
        } else {
            ADD_FAILURE() << "no-op packet";
        }
    }
    return out;
}

void encApplyDelta(const uint8_t* in, size_t size, Bytes& seed)
{
    size_t position = 0;
    for (size_t i = 0; i < size;) {
        const uint8_t command = in[i++];
        const size_t k = (command >> 5) + 1u;
        size_t offset = command & 31u;
        if (offset == 31) {
            uint8_t more;
            do {
                more = in[i++];
                offset += more;
            } while (more == 0xFF);
        }
        position += offset;
        for (size_t j = 0; j < k; ++j)
            seed.at(position++) = in[i++];
    }
}

// Applies adaptive blocks to `seed`; answers the rows they stand for.
std::vector<Bytes> encApplyAdaptive(const Bytes& in, Bytes& seed)
{
    std::vector<Bytes> rows;
    for (size_t i = 0; i < in.size();) {
        const uint8_t method = in[i];
        // The 16-bit field is the data length, or the count of duplicates.
        const size_t size = static_cast<size_t>(in[i + 1] << 8) | in[i + 2];
        if (method == 5) {
            rows.insert(rows.end(), size, seed);
            i += 3;
            continue;
        }
        const Bytes data(in.begin() + static_cast<long>(i + 3), in.begin() + static_cast<long>(i + 3 + size));
        i += 3 + size;
        switch (method) {
        case 0:
            std::copy(data.begin(), data.begin() + static_cast<long>(seed.size()), seed.begin());
            rows.push_back(seed);
            break;
        case 2: {
            const Bytes row = encUnpackBits(data);
            std::copy(row.begin(), row.begin() + static_cast<long>(seed.size()), seed.begin());
            rows.push_back(seed);
            break;
        }
        case 3:
            encApplyDelta(data.data(), data.size(), seed);
            rows.push_back(seed);
            break;
        default:
            ADD_FAILURE() << "method " << int(method);
            return rows;
        }
    }
    return rows;
}

std::vector<TestRowSource::Row> encRowsOf(const std::vector<Bytes>& rows)
{
    std::vector<TestRowSource::Row> out;
    for (const auto& row : rows)
        out.push_back({row, 1});
    return out;
}

// Encodes rows of `width` 8-bit pixels through `stage` linked to a test
// source.
// With `exactly`, one result per row, empty ones included. A stage of the
// same kind and flags encodes the rows again from a source that lends them,
// every row and every other row, into the same results.
template <class Stage>
std::vector<TestStageRow> encRun(
    Stage& stage, const std::vector<TestRowSource::Row>& rows, int width, bool exactly = false)
{
    const GRect bounds(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(rows.size()));
    const size_t limit = exactly ? rows.size() : rows.size() + 1;
    TestRowSource source(bounds, 8, rows);
    stage.setSource(&source);
    EXPECT_EQ(stage.prepare(), 1);
    const std::vector<TestStageRow> written = pullRows(stage, limit, exactly);
    for (const size_t every : {1, 2}) {
        Stage twin(stage.padMultiple(), stage.invert());
        TestRowSource lender(bounds, 8, rows);
        lender.lendEvery = every;
        twin.setSource(&lender);
        EXPECT_EQ(twin.prepare(), 1);
        const std::vector<TestStageRow> lent = pullRows(twin, limit, exactly);
        EXPECT_EQ(lent.size(), written.size()) << "lending every " << every;
        for (size_t n = 0; n < std::min(lent.size(), written.size()); ++n) {
            EXPECT_EQ(lent[n].bytes, written[n].bytes) << "row " << n << " lending every " << every;
            EXPECT_EQ(lent[n].number, written[n].number) << "row " << n << " lending every " << every;
            EXPECT_EQ(lent[n].repeat, written[n].repeat) << "row " << n << " lending every " << every;
            EXPECT_EQ(lent[n].covered, written[n].covered) << "row " << n << " lending every " << every;
        }
    }
    return written;
}

Bytes encPackBitsOf(const Bytes& row, uint16_t pad = 1, int32_t invert = 0)
{
    GRunLengthStage stage(pad, invert);
    const auto out = encRun(stage, encRowsOf({row}), static_cast<int>(row.size()));
    return out.empty() ? Bytes() : out[0].bytes;
}

Bytes encCat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes encCounting(size_t n, uint8_t first = 0)
{
    Bytes out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(first + i);
    return out;
}

TEST(GRunLengthStageTest, EncodesPackBitsPackets)
{
    const uint8_t A = 'A', B = 'B', C = 'C';
    const struct {
        const char* name;
        Bytes row;
        Bytes expected;
    } cases[] = {
        {"A A A B", {A, A, A, B}, {0xFE, A, 0x00, B}},
        {"A B B B: the pair held as literals turns into a repeat", {A, B, B, B}, {0x00, A, 0xFE, B}},
        {"A B B C", {A, B, B, C}, {0x03, A, B, B, C}},
        {"one byte", {A}, {0x00, A}},
        {"A A", {A, A}, {0xFF, A}},
        {"130 equal bytes", Bytes(130, 7), {0x81, 7, 0xFF, 7}},
        {"128 equal bytes", Bytes(128, 7), {0x81, 7}},
        {"129 distinct bytes", encCounting(129), encCat({{0x7F}, encCounting(128), {0x00, 128}})},
        {"126 distinct then a pair then another", encCat({encCounting(126), {200, 200, 201}}),
            encCat({{0x7F}, encCounting(126), {200, 200}, {0x00, 201}})},
        {"125 distinct then a pair then another", encCat({encCounting(125), {200, 200, 201}}),
            encCat({{0x7F}, encCounting(125), {200, 200, 201}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encPackBitsOf(c.row), c.expected);
        EXPECT_EQ(kv::test::plainPackBits(c.row), c.expected);
    }
}

// Rows built from runs of random lengths around the packet limits.
Bytes encRandomRow(std::mt19937& random, size_t size)
{
    static const size_t kLengths[] = {1, 1, 1, 2, 2, 3, 4, 7, 8, 9, 125, 126, 127, 128, 129, 130, 255, 256, 257};
    Bytes row;
    while (row.size() < size) {
        const size_t run = kLengths[random() % std::size(kLengths)];
        const bool literal = random() % 2 == 0;
        const auto value = static_cast<uint8_t>(random() % 4);
        for (size_t k = 0; k < run && row.size() < size; ++k)
            row.push_back(literal ? static_cast<uint8_t>(random()) : value);
    }
    return row;
}

TEST(GRunLengthStageTest, MatchesTheStateMachineByteForByteOnRandomRows)
{
    std::mt19937 random(116);
    for (int n = 0; n < 2000; ++n) {
        const Bytes row = encRandomRow(random, 1 + random() % 700);
        const Bytes encoded = encPackBitsOf(row);
        ASSERT_EQ(encoded, kv::test::plainPackBits(row)) << "row " << n;
        ASSERT_EQ(encUnpackBits(encoded), row);
    }
}

// Rows of the kinds a page sends, one after another through one stage, so
// that the stage goes from rows of short packets to rows of long ones and
// back: glyph rows (blank margins, short bursts of bytes, now and then three
// or more zeros), noisy photograph rows (pairs and runs of three among
// literals of every length, some reaching 128) and rows of a few long runs;
// each row's packets are those of the state machine.
Bytes encPageRow(std::mt19937& random, size_t size)
{
    Bytes row(size, 0);
    switch (random() % 4) {
    case 0:
        for (size_t i = size / 16; i + size / 16 < size; ++i)
            row[i] = random() % 3 == 0 ? 0 : static_cast<uint8_t>(random());
        break;
    case 1: {
        const auto noise = static_cast<uint8_t>(1 + random() % 16);
        for (size_t i = 0; i < size; ++i)
            row[i] = static_cast<uint8_t>(i / 23 * 7 + random() % noise);
        break;
    }
    case 2:
        return encRandomRow(random, size);
    default:
        for (size_t i = 0; i < size; i += 1 + random() % 300)
            std::fill(row.begin() + static_cast<long>(i), row.end(), static_cast<uint8_t>(random() % 3));
        break;
    }
    return row;
}

TEST(GRunLengthStageTest, MatchesTheStateMachineOnRowsOfEveryKindInTurn)
{
    std::mt19937 random(1116);
    for (int page = 0; page < 60; ++page) {
        const uint32_t width = 1 + random() % 700;
        std::vector<Bytes> rows;
        for (int k = 0; k < 30; ++k)
            rows.push_back(encPageRow(random, width));
        GRunLengthStage stage(1, 0);
        const auto out = encRun(stage, encRowsOf(rows), static_cast<int>(width));
        ASSERT_EQ(out.size(), rows.size());
        for (size_t k = 0; k < rows.size(); ++k)
            ASSERT_EQ(out[k].bytes, kv::test::plainPackBits(rows[k])) << "width " << width << " row " << k;
    }
}

// Bytes of short packets, a burst of distinct bytes then three zeros, over
// and over: what makes the encoder take a row's packets from its repeats.
Bytes encShortPackets(size_t n)
{
    Bytes out(n, 0);
    for (size_t i = 0; i < n; ++i)
        if (i % 8 < 5) out[i] = static_cast<uint8_t>(100 + i % 8);
    return out;
}

// The places where the writer of rows of short packets changes its way: a
// repeat as long as one compare of 33 bytes sees and longer, a literal as
// long as its two whole stores hold and longer, packets that meet the
// limits, a repeat right after another, each at places across the first
// vectors of the row and near its end, whose last packets go through
// buffers of their own, in rows from a few bytes to some hundreds.
TEST(GRunLengthStageTest, MatchesTheStateMachineWhereTheShortPacketWriterChangesItsWay)
{
    const struct {
        const char* name;
        size_t literal;  // distinct bytes
        size_t run;      // then equal ones
    } cases[] = {
        {"a single byte", 1, 0},
        {"a pair", 0, 2},
        {"a repeat after a repeat", 0, 3},
        {"a repeat of 32", 4, 32},
        {"a repeat of 33", 4, 33},
        {"a repeat of 34", 4, 34},
        {"a repeat of 64", 4, 64},
        {"a repeat of 65", 4, 65},
        {"a repeat of 128", 4, 128},
        {"a repeat of 129", 4, 129},
        {"a repeat of 300", 4, 300},
        {"a literal of 62", 62, 3},
        {"a literal of 63", 63, 3},
        {"a literal of 64", 64, 3},
        {"a literal of 65", 65, 3},
        {"a literal of 126", 126, 3},
        {"a literal of 127", 127, 3},
        {"a literal of 128", 128, 3},
        {"a literal of 129", 129, 3},
        {"a literal of 126 then a pair", 126, 2},
        {"a literal of 300", 300, 3},
    };
    const size_t places[] = {0, 1, 31, 32, 33, 63, 64, 65};
    const size_t tails[] = {0, 1, 2, 31, 32, 33, 65, 66, 67, 125, 159, 160, 161, 191, 192, 193, 300};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const size_t before : places) {
            for (const size_t after : tails) {
                const Bytes row = encCat({encShortPackets(before), encCounting(c.literal, 1),
                    Bytes(c.run, static_cast<uint8_t>(250)), encShortPackets(after)});
                ASSERT_EQ(encPackBitsOf(row), kv::test::plainPackBits(row))
                    << before << " bytes before, " << after << " after";
            }
        }
    }
}

// What follows the packet in the rows below: nothing, a repeat, a literal
// ending in a pair before a repeat, pairs, or short packets.
std::vector<Bytes> encPacketTails()
{
    return {
        {},
        {250, 250, 250},
        {7, 250, 250, 250, 9},
        {7, 8, 8, 250, 250, 250},
        {250, 250, 251, 251},
        encShortPackets(3),
        encShortPackets(70),
    };
}

// A literal and a repeat of each of `lengths` after `before` bytes of short
// packets, from firstBefore(length) to lastBefore, followed by each of
// `tails`, encode as the state machine encodes them.
void expectPacketsAsTheStateMachine(std::initializer_list<size_t> lengths,
    const std::function<size_t(size_t)>& firstBefore, size_t lastBefore, const std::vector<Bytes>& tails)
{
    for (const size_t length : lengths) {
        for (const bool repeat : {false, true}) {
            SCOPED_TRACE(testing::Message() << (repeat ? "a repeat of " : "a literal of ") << length);
            const Bytes packet = repeat ? Bytes(length, static_cast<uint8_t>(240)) : encCounting(length, 1);
            for (size_t before = firstBefore(length); before <= lastBefore; ++before) {
                for (size_t t = 0; t < tails.size(); ++t) {
                    const Bytes row = encCat({encShortPackets(before), packet, tails[t]});
                    ASSERT_EQ(encPackBitsOf(row), kv::test::plainPackBits(row))
                        << before << " bytes before, tail " << t;
                }
            }
        }
    }
}

// The writer of 64 places at a time where the processor can compress bytes
// (the best path on such a machine; the other runs of these tests take the
// other writers over the same rows): packets that reach 126 to 130 bytes, and
// shorter ones, starting at every place of the first 64-byte chunks, so that
// they cross from one chunk to the next at every place.
TEST(GRunLengthStageTest, MatchesTheStateMachineWithLongPacketsAtEveryPlaceOfAChunk)
{
    expectPacketsAsTheStateMachine(
        {2, 3, 62, 63, 64, 65, 125, 126, 127, 128, 129, 130}, [](size_t) { return size_t {0}; }, 130, encPacketTails());
}

// The same about the edge between the first two groups of eight chunks, at
// byte 512, where the writer's maps of a chunk come from the group and the
// one before it: packets of every kind that cross the edge at every place of
// their length, or start just after it, followed by the same tails, in rows
// that end in the first chunks of the second group or well after.
TEST(GRunLengthStageTest, MatchesTheStateMachineWithPacketsAcrossTheEdgeOfEightChunks)
{
    std::vector<Bytes> tails = encPacketTails();
    tails.push_back(encShortPackets(600));
    expectPacketsAsTheStateMachine(
        {1, 2, 3, 4, 5, 62, 63, 64, 65, 125, 126, 127, 128, 129, 130},
        [](size_t length) { return 512 - std::min<size_t>(length + 1, 512); }, 518, tails);
}

// Rows of packets of random lengths about the limits and the 64-byte chunks,
// literals, pairs and repeats in any order, in rows of every length from 1 to
// 200 bytes and some of thousands, padded to multiples of 1, 2, 3 and 4,
// through one stage a width so that the rows go by short packets and by long
// ones; and packBits of the same rows.
Bytes encChunkEdgeRow(std::mt19937& random, size_t size)
{
    static const size_t kLengths[] = {1, 1, 1, 1, 2, 2, 2, 3, 3, 4, 5, 6, 13, 31, 32, 33, 61, 62, 63, 64, 65, 66, 67,
        124, 125, 126, 127, 128, 129, 130, 131, 190, 191, 192, 193};
    Bytes row;
    auto value = static_cast<uint8_t>(random());
    while (row.size() < size) {
        const size_t run = kLengths[random() % std::size(kLengths)];
        const bool literal = random() % 2 == 0;
        for (size_t k = 0; k < run && row.size() < size; ++k) {
            if (literal || k == 0) value = static_cast<uint8_t>(value + 1 + random() % 3);
            row.push_back(value);
        }
    }
    return row;
}

TEST(GRunLengthStageTest, MatchesTheStateMachineOnRowsOfEveryLength)
{
    std::mt19937 random(4116);
    std::vector<uint32_t> widths;
    for (uint32_t width = 1; width <= 200; ++width)
        widths.push_back(width);
    for (const uint32_t width : {255u, 256u, 257u, 447u, 448u, 511u, 512u, 513u, 575u, 576u, 638u, 639u, 640u, 641u,
             1000u, 1023u, 1024u, 1025u, 1087u, 1088u, 2047u, 2048u, 2049u, 4095u, 5100u})
        widths.push_back(width);
    for (const uint32_t width : widths) {
        for (const uint16_t pad : {1, 2, 3, 4}) {
            std::vector<Bytes> rows;
            for (int k = 0; k < 12; ++k) {
                switch (random() % 4) {
                case 0:
                    rows.push_back(encPageRow(random, width));
                    break;
                case 1:
                    rows.push_back(Bytes(width, static_cast<uint8_t>(random() % 2 == 0 ? 0 : random())));
                    break;
                default:
                    rows.push_back(encChunkEdgeRow(random, width));
                    break;
                }
            }
            GRunLengthStage stage(pad, 0);
            SCOPED_TRACE(testing::Message() << "width " << width << " pad " << pad);
            const auto out = encRun(stage, encRowsOf(rows), static_cast<int>(width));
            ASSERT_EQ(out.size(), rows.size());
            const uint32_t padded = (width + pad - 1) / pad * pad;
            for (size_t k = 0; k < rows.size(); ++k) {
                Bytes expected = rows[k];
                expected.resize(padded, 0);
                ASSERT_EQ(out[k].bytes, kv::test::plainPackBits(expected))
                    << "width " << width << " pad " << pad << " row " << k;
                const size_t room = padded + (padded + 126) / 127 + 2;
                Bytes packed(room + 1, 0xCD);
                packed.resize(GRunLengthStage::packBits(expected.data(), padded, packed.data()));
                ASSERT_EQ(packed, kv::test::plainPackBits(expected)) << "packBits, width " << width << " row " << k;
            }
        }
    }
}

TEST(GRunLengthStageTest, MatchesTheStateMachineOnRandomRowsAboutTheChunks)
{
    std::mt19937 random(5116);
    for (int n = 0; n < 4000; ++n) {
        const Bytes row = encChunkEdgeRow(random, 1 + random() % 900);
        ASSERT_EQ(encPackBitsOf(row), kv::test::plainPackBits(row)) << "row " << n;
    }
}

// Rows of one byte are answered before any packet is looked for, by a look
// at the whole row: 32 bytes a compare, the last 32 over some already seen,
// or where the processor can compress bytes, the first 64 alone, then 64 a
// compare and the rest under a mask. A row of one byte but for another at
// any place, about the ends of the compares and of the 64-byte chunks above
// all, is not one of them, and a row of one byte whatever its length is.
TEST(GRunLengthStageTest, MatchesTheStateMachineOnRowsOfOneByteButOne)
{
    for (const uint32_t width : {2u, 63u, 64u, 65u, 127u, 128u, 129u, 130u, 191u, 192u, 193u, 256u, 257u, 638u}) {
        for (const uint8_t value : {uint8_t {0}, uint8_t {0xFF}}) {
            const Bytes uniform(width, value);
            ASSERT_EQ(encPackBitsOf(uniform), kv::test::plainPackBits(uniform)) << "width " << width;
            for (uint32_t place = 0; place < width; ++place) {
                Bytes row = uniform;
                row[place] = static_cast<uint8_t>(~value);
                ASSERT_EQ(encPackBitsOf(row), kv::test::plainPackBits(row))
                    << "width " << width << " other byte at " << place;
            }
        }
    }
}

// libtiff's PackBits decoder reading rows we wrote as the raw strips of a
// one-row-per-strip, 8-bit TIFF.
std::vector<Bytes> encTiffDecode(const std::vector<Bytes>& encoded, uint32_t width)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("kv_packbits_" + std::to_string(getpid()) + ".tif")).string();
    TIFF* out = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(out, nullptr);
    if (out == nullptr) return {};
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(encoded.size()));
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, 1);
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    for (size_t k = 0; k < encoded.size(); ++k) {
        auto bytes = encoded[k];
        EXPECT_EQ(TIFFWriteRawStrip(out, static_cast<uint32_t>(k), bytes.data(), static_cast<tmsize_t>(bytes.size())),
            static_cast<tmsize_t>(bytes.size()));
    }
    TIFFClose(out);
    std::vector<Bytes> rows;
    TIFF* in = TIFFOpen(path.c_str(), "r");
    EXPECT_NE(in, nullptr);
    if (in != nullptr) {
        for (size_t k = 0; k < encoded.size(); ++k) {
            Bytes row(width);
            EXPECT_EQ(
                TIFFReadEncodedStrip(in, static_cast<uint32_t>(k), row.data(), width), static_cast<tmsize_t>(width));
            rows.push_back(row);
        }
        TIFFClose(in);
    }
    std::filesystem::remove(path);
    return rows;
}

TEST(GRunLengthStageTest, RandomRowsRoundTripThroughLibtiff)
{
    std::mt19937 random(3116);
    for (const uint16_t pad : {1, 4}) {
        for (const int32_t invert : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "pad " << pad << " invert " << invert);
            const uint32_t width = 5 + random() % 900;
            std::vector<Bytes> rows;
            for (int k = 0; k < 40; ++k)
                rows.push_back(encRandomRow(random, width));
            GRunLengthStage stage(pad, invert);
            const auto out = encRun(stage, encRowsOf(rows), static_cast<int>(width));
            ASSERT_EQ(out.size(), rows.size());
            std::vector<Bytes> encoded;
            for (const auto& row : out)
                encoded.push_back(row.bytes);
            const uint32_t padded = (width + pad - 1) / pad * pad;
            const auto decoded = encTiffDecode(encoded, padded);
            ASSERT_EQ(decoded.size(), rows.size());
            for (size_t k = 0; k < rows.size(); ++k) {
                Bytes expected = rows[k];
                if (invert != 0)
                    for (auto& b : expected)
                        b = static_cast<uint8_t>(~b);
                expected.resize(padded, 0);
                EXPECT_EQ(decoded[k], expected) << "row " << k;
                EXPECT_EQ(encUnpackBits(encoded[k]), expected) << "row " << k;
            }
        }
    }
}

TEST(GRunLengthStageTest, ReportsTheWorstCaseRowSize)
{
    const struct {
        uint16_t pad;
        int width;
        uint32_t bytes;
    } cases[] = {{1, 1, 2}, {1, 127, 128}, {1, 128, 130}, {4, 5, 8 + 1}, {4, 8, 9},
        // Two bytes of padding after 127 unlike each other: a literal of
        // 128 and one of the last zero.
        {3, 127, 129 + 2}};
    for (const auto& c : cases) {
        GRunLengthStage stage(c.pad, 0);
        TestRowSource source(GRect(0, 0, static_cast<int16_t>(c.width), 1), 8, {});
        stage.setSource(&source);
        ASSERT_EQ(stage.prepare(), 1);
        EXPECT_EQ(stage.bytesPerRow(), c.bytes) << c.width;
    }
    GRunLengthStage orphan(1, 0);
    EXPECT_EQ(orphan.prepare(), 0);
}

// The delta encoding of a row against the zeroed seed.
Bytes encDeltaOf(const Bytes& row)
{
    GDeltaRowStage stage(1, 0);
    return encRun(stage, encRowsOf({row}), static_cast<int>(row.size()), true).at(0).bytes;
}

TEST(GDeltaRowStageTest, EncodesChangedBytesWithTheirOffsets)
{
    const Bytes zero(600, 0);
    auto changedAt = [&](std::initializer_list<size_t> positions) {
        Bytes row = zero;
        for (const size_t p : positions)
            row[p] = static_cast<uint8_t>(0x40 + p % 64);
        return row;
    };
    const struct {
        const char* name;
        Bytes row;
        Bytes expected;
    } cases[] = {
        {"offset 0", changedAt({0}), {0x00, 0x40}},
        {"offset 30", changedAt({30}), {0x1E, 0x5E}},
        {"offset 31", changedAt({31}), {0x1F, 0x00, 0x5F}},
        {"offset 40", changedAt({40}), {0x1F, 9, 0x68}},
        {"offset 286", changedAt({286}), {0x1F, 0xFF, 0x00, 0x5E}},
        {"offset 541", changedAt({541}), {0x1F, 0xFF, 0xFF, 0x00, 0x5D}},
        {"two bytes, then one after a gap", changedAt({2, 3, 6}), {0x22, 0x42, 0x43, 0x02, 0x46}},
        {"nine in a row", changedAt({5, 6, 7, 8, 9, 10, 11, 12, 13}),
            {0xE5, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x00, 0x4D}},
        {"unchanged", zero, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encDeltaOf(c.row), c.expected);
    }
}

TEST(GDeltaRowStageTest, RandomRowsRoundTripThroughOurDecoder)
{
    std::mt19937 random(316);
    const uint32_t width = 777;
    std::vector<Bytes> rows;
    Bytes row(width, 0);
    for (int k = 0; k < 60; ++k) {
        // Sparse, dense and whole-row changes.
        const uint32_t changes = k % 3 == 0 ? width : 1 + random() % (k % 3 == 1 ? 8 : 300);
        for (uint32_t n = 0; n < changes; ++n)
            row[random() % width] = static_cast<uint8_t>(random());
        rows.push_back(row);
    }
    for (const int32_t invert : {0, 1}) {
        GDeltaRowStage stage(4, invert);
        const auto out = encRun(stage, encRowsOf(rows), static_cast<int>(width), true);
        ASSERT_EQ(out.size(), rows.size());
        Bytes printer(width, 0);
        for (size_t k = 0; k < rows.size(); ++k) {
            encApplyDelta(out[k].bytes.data(), out[k].bytes.size(), printer);
            Bytes expected = rows[k];
            if (invert != 0)
                for (auto& b : expected)
                    b = static_cast<uint8_t>(~b);
            ASSERT_EQ(printer, expected) << "row " << k << " invert " << invert;
        }
    }
}

TEST(GDeltaRowStageTest, InvertedRowsAreComparedAsThePrinterHoldsThem)
{
    // The printer's seed starts zeroed. A row of zero bytes sent inverted is
    // all 0xFF there, so it must be sent although it equals the zero seed
    // before inversion; comparing uninverted bytes used to send nothing.
    GDeltaRowStage stage(1, 1);
    const auto out = encRun(stage, encRowsOf({Bytes(3, 0x00), Bytes(3, 0xFF)}), 3);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].bytes, (Bytes {0x40, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(out[1].bytes, (Bytes {0x40, 0x00, 0x00, 0x00}));
}

std::vector<TestStageRow> encAdaptive(
    const std::vector<TestRowSource::Row>& rows, int width, uint16_t pad = 1, int32_t invert = 0)
{
    GAdaptiveCompressionStage stage(pad, invert);
    return encRun(stage, rows, width);
}

TEST(GAdaptiveCompressionStageTest, ChoosesTheMethodPerRow)
{
    const Bytes literal = encCounting(9, 1);  // c 9, t 3, no two neighbours equal
    Bytes nearly = literal;
    nearly[4] = 0xEE;
    const Bytes flat(9, 0x55);
    const struct {
        const char* name;
        std::vector<TestRowSource::Row> rows;
        int width;
        uint16_t pad;
        std::vector<Bytes> expected;
    } cases[] = {
        {"unencoded, then a repeat of the seed, then one changed byte", {{literal, 1}, {literal, 1}, {nearly, 1}}, 9, 1,
            {encCat({{0, 0, 9}, literal}), {3, 0, 0}, {3, 0, 2, 0x04, 0xEE}}},
        {"run length when neighbours match more than the seed", {{flat, 1}}, 9, 1, {{2, 0, 2, 0xF8, 0x55}}},
        {"unencoded rows are padded", {{literal, 1}}, 9, 4, {encCat({{0, 0, 12}, literal, {0, 0, 0}})}},
        {"run length includes the padding", {{flat, 1}}, 9, 4, {{2, 0, 4, 0xF8, 0x55, 0xFE, 0x00}}},
        {"a repeated row gets a duplicate block", {{flat, 4}}, 9, 1, {{2, 0, 2, 0xF8, 0x55, 5, 0, 3}}},
        {"first row of two distinct bytes: t, s and r all 0", {{{1, 2}, 1}}, 2, 1, {{3, 0, 3, 0x20, 1, 2}}},
        {"a short row padded by more than three bytes, repeated, fits the reported size", {{{1, 2, 3, 4}, 2}}, 4, 8,
            {{0, 0, 8, 1, 2, 3, 4, 0, 0, 0, 0, 5, 0, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = encAdaptive(c.rows, c.width, c.pad);
        ASSERT_EQ(out.size(), c.expected.size());
        for (size_t k = 0; k < out.size(); ++k)
            EXPECT_EQ(out[k].bytes, c.expected[k]) << "row " << k;
    }
    const auto repeated = encAdaptive({{flat, 4}}, 9);
    ASSERT_EQ(repeated.size(), 1u);
    EXPECT_EQ(repeated[0].repeat, 1);
    EXPECT_EQ(repeated[0].covered, 4);
}

// An adaptive stage without padding or inversion on a test source of rows
// of 8-bit pixels that lends every `lendEvery`-th row (0: none); next()
// answers one getRow call's bytes.
class AdaptiveRowPuller {
public:
    AdaptiveRowPuller(const std::vector<Bytes>& rows, int width, size_t lendEvery = 0)
        : m_source(GRect(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(rows.size())), 8, encRowsOf(rows))
    {
        m_source.lendEvery = lendEvery;
        m_stage.setSource(&m_source);
        EXPECT_EQ(m_stage.prepare(), 1);
        m_buffer.resize(m_stage.bytesPerRow());
    }
    Bytes next()
    {
        int16_t number;
        uint32_t length = 0;
        uint8_t repeat;
        uint8_t covered;
        EXPECT_EQ(m_stage.getRow(m_buffer.data(), number, length, repeat, covered), 0);
        return Bytes(m_buffer.begin(), m_buffer.begin() + length);
    }
    GAdaptiveCompressionStage& stage() { return m_stage; }

private:
    TestRowSource m_source;
    GAdaptiveCompressionStage m_stage {1, 0};
    std::vector<uint8_t> m_buffer;
};

TEST(GAdaptiveCompressionStageTest, FirstRowAfterAResetCountsNoSeedMatches)
{
    // A zero row matches the zeroed seed everywhere, yet the first row is
    // never sent as a delta: its neighbours decide (run length here).
    AdaptiveRowPuller rows({Bytes(12, 0), Bytes(12, 0), Bytes(12, 0)}, 12);
    const Bytes first = rows.next();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0], 2);
    EXPECT_EQ(rows.next(), (Bytes {3, 0, 0}));
    rows.stage().resetSeedRow();
    const Bytes afterReset = rows.next();
    ASSERT_FALSE(afterReset.empty());
    EXPECT_EQ(afterReset[0], 2);
}

// A reset zeroes the seed as the printer does at a raster's start, also
// when the row before was one the source lent: the rest of a short row
// after it is zeros, not that row's.
TEST(GAdaptiveCompressionStageTest, AShortRowAfterAResetKeepsZerosAfterIt)
{
    for (const size_t lendEvery : {0, 1}) {
        SCOPED_TRACE(lendEvery != 0 ? "lent rows" : "rows read");
        AdaptiveRowPuller rows({Bytes(12, 0x11), Bytes {1, 2, 3, 4}}, 12, lendEvery);
        Bytes printer(12, 0);
        encApplyAdaptive(rows.next(), printer);
        rows.stage().resetSeedRow();
        printer.assign(12, 0);
        const auto decoded = encApplyAdaptive(rows.next(), printer);
        ASSERT_EQ(decoded.size(), 1u);
        EXPECT_EQ(decoded[0], encCat({Bytes {1, 2, 3, 4}, Bytes(8, 0)}));
    }
}

TEST(GAdaptiveCompressionStageTest, RandomRowsRoundTripThroughOurDecoder)
{
    std::mt19937 random(5116);
    for (const int32_t invert : {0, 1}) {
        const uint32_t width = 1 + random() % 600;
        std::vector<TestRowSource::Row> rows;
        Bytes row(width, 0);
        for (int k = 0; k < 80; ++k) {
            switch (random() % 4) {
            case 0:
                row = encRandomRow(random, width);
                break;
            case 1:
                for (auto& b : row)
                    b = static_cast<uint8_t>(random());
                break;
            case 2:
                row[random() % width] ^= 0x5A;
                break;
            default:
                break;
            }
            rows.push_back({row, static_cast<uint8_t>(random() % 5 == 0 ? 2 + random() % 9 : 1)});
        }
        const auto out = encAdaptive(rows, static_cast<int>(width), 4, invert);
        ASSERT_EQ(out.size(), rows.size());
        Bytes printer(width, 0);
        std::vector<Bytes> expected;
        std::vector<Bytes> decoded;
        for (size_t k = 0; k < rows.size(); ++k) {
            Bytes want = rows[k].bytes;
            if (invert != 0)
                for (auto& b : want)
                    b = static_cast<uint8_t>(~b);
            expected.insert(expected.end(), rows[k].repeat, want);
            const auto got = encApplyAdaptive(out[k].bytes, printer);
            decoded.insert(decoded.end(), got.begin(), got.end());
        }
        ASSERT_EQ(decoded.size(), expected.size()) << "invert " << invert;
        for (size_t k = 0; k < expected.size(); ++k)
            ASSERT_EQ(decoded[k], expected[k]) << "row " << k << " invert " << invert;
    }
}

// A row the source hands out shorter than the raw row keeps the rest of
// the row before as the printer holds it, with and without the invert flag
// (the stage reads each row into the buffer the row before last was in).
TEST(GAdaptiveCompressionStageTest, AShortRowKeepsTheRestOfTheRowBefore)
{
    std::mt19937 random(7);
    const uint32_t width = 70;
    std::vector<TestRowSource::Row> rows;
    for (const uint32_t length : {width, 30u, 50u, 20u, width, 10u}) {
        Bytes row(length);
        for (auto& b : row)
            b = static_cast<uint8_t>(random());
        rows.push_back({row, 1});
    }
    for (const int32_t invert : {0, 1}) {
        const auto out = encAdaptive(rows, static_cast<int>(width), 1, invert);
        ASSERT_EQ(out.size(), rows.size());
        Bytes printer(width, 0);
        Bytes expected(width, 0);
        for (size_t k = 0; k < rows.size(); ++k) {
            for (size_t i = 0; i < rows[k].bytes.size(); ++i)
                expected[i] = static_cast<uint8_t>(invert != 0 ? ~rows[k].bytes[i] : rows[k].bytes[i]);
            const auto decoded = encApplyAdaptive(out[k].bytes, printer);
            ASSERT_EQ(decoded.size(), 1u) << "row " << k;
            EXPECT_EQ(decoded[0], expected) << "row " << k << " invert " << invert;
        }
    }
}

// A block carries at most 65 535 data bytes. A wide row that would go
// unencoded goes by run length when that fits; a delta after it still
// compares with the printer's seed; a row that no method fits ends the rows
// instead of sending a length that wrapped.
TEST(GAdaptiveCompressionStageTest, WideRowsGoByAMethodWhoseBlockFits)
{
    constexpr int kWidth = 24000;  // 24-bit pixels: 72 000 bytes a row, t 24 000
    Bytes wide;
    while (wide.size() < 3 * kWidth) {
        // Nine equal bytes, then sixteen that differ from their neighbours:
        // fewer neighbours match than t, yet run length saves a quarter.
        wide.insert(wide.end(), 9, 0xF0);
        for (uint8_t k = 1; k <= 16; ++k)
            wide.push_back(k);
    }
    wide.resize(3 * kWidth);
    Bytes changed = wide;
    changed[100] = 0x77;
    changed[50000] = 0x78;
    Bytes noisy(wide.size());
    for (size_t i = 0; i < noisy.size(); ++i)
        noisy[i] = static_cast<uint8_t>(1 + (i * 7 + i / 255) % 250);
    for (size_t i = 1; i < noisy.size(); ++i)
        if (noisy[i] == noisy[i - 1] || noisy[i] == changed[i]) noisy[i] = static_cast<uint8_t>(noisy[i] ^ 0x80);

    GAdaptiveCompressionStage stage(1, 0);
    TestRowSource source(GRect(0, 0, kWidth, 3), 24, encRowsOf({wide, changed, noisy}));
    stage.setSource(&source);
    ASSERT_EQ(stage.prepare(), 1);
    std::vector<uint8_t> buffer(stage.bytesPerRow());
    int16_t number;
    uint32_t length;
    uint8_t repeat;
    uint8_t covered;
    Bytes printer(wide.size(), 0);
    for (const Bytes* expected : {&wide, &changed}) {
        ASSERT_EQ(stage.getRow(buffer.data(), number, length, repeat, covered), 0);
        ASSERT_GE(length, 3u);
        EXPECT_EQ(buffer[0], expected == &wide ? 2 : 3);
        EXPECT_EQ(size_t(buffer[1] << 8 | buffer[2]), length - 3u);
        const auto rows = encApplyAdaptive(Bytes(buffer.begin(), buffer.begin() + length), printer);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_TRUE(rows[0] == *expected);
    }
    EXPECT_EQ(stage.getRow(buffer.data(), number, length, repeat, covered), GAdaptiveCompressionStage::kRowTooLong);
    EXPECT_EQ(length, 0u);
}

TEST(GInvertPadStageTest, InvertsAndPadsWithZeros)
{
    GInvertPadStage stage(4, 1);
    const auto out = encRun(stage, encRowsOf({{1, 2, 3, 4, 5}}), 5);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].bytes, (Bytes {0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0, 0, 0}));
    GInvertPadStage plain(1, 0);
    EXPECT_EQ(encRun(plain, encRowsOf({{1, 2, 3}}), 3)[0].bytes, (Bytes {1, 2, 3}));
    GInvertPadStage orphan(4, 0);
    EXPECT_EQ(orphan.prepare(), 0);
}

TEST(RowEncoderTest, EndOfSourceReportsLengthZeroAndLeavesTheSeed)
{
    const Bytes row = encCounting(12, 1);
    std::vector<std::unique_ptr<GScanLineStage>> stages;
    stages.push_back(std::make_unique<GRunLengthStage>(4, 1));
    stages.push_back(std::make_unique<GDeltaRowStage>(1, 0));
    stages.push_back(std::make_unique<GAdaptiveCompressionStage>(1, 0));
    stages.push_back(std::make_unique<GInvertPadStage>(4, 1));
    for (auto& stage : stages) {
        TestRowSource source(GRect(0, 0, 12, 1), 8, encRowsOf({row}));
        stage->setSource(&source);
        ASSERT_EQ(stage->prepare(), 1);
        std::vector<uint8_t> buffer(stage->bytesPerRow(), 0xAB);
        int16_t number;
        uint32_t length = 99;
        uint8_t repeat;
        uint8_t covered;
        EXPECT_EQ(stage->getRow(buffer.data(), number, length, repeat, covered), 0);
        EXPECT_GT(length, 0u);
        std::fill(buffer.begin(), buffer.end(), 0xAB);
        EXPECT_EQ(stage->getRow(buffer.data(), number, length, repeat, covered), 0);
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(buffer, std::vector<uint8_t>(buffer.size(), 0xAB));
        if (auto* delta = dynamic_cast<GDeltaRowStage*>(stage.get())) {
            EXPECT_EQ(Bytes(delta->seedRow(), delta->seedRow() + 12), row);
        }
    }
}

}  // namespace

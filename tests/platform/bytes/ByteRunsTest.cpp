#include "platform/bytes/ByteRuns.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

using kv::platform::bitsFrom;
using kv::platform::byteBitWords;
using kv::platform::copyBytes;
using kv::platform::differingByteBits;
using kv::platform::differingByteBitsCopying;
using kv::platform::equalByteCount;
using kv::platform::equalByteCounts;
using kv::platform::equalByteCountsCopying;
using kv::platform::equalNeighbourBits;
using kv::platform::runEnd;
using kv::platform::setBitCount;
using kv::platform::tripleEnd;

bool bitOf(const std::vector<uint64_t>& bits, size_t j) { return (bits[j / 64] >> (j % 64) & 1) != 0; }

// Lengths around the rounds' edges (sixteen bytes with vector registers, 64
// to a word, several words made 32 bytes a compare where the processor can),
// each over bytes of few values so that equal neighbours and
// equal bytes are common, one place changed after another; every bit is
// checked against a byte-at-a-time comparison, and the bits after the last
// byte stay 0.
TEST(ByteRunsTest, BitmapsMarkEveryByteOfARow)
{
    std::mt19937 random(64);
    for (const size_t length : {1u, 2u, 15u, 16u, 17u, 31u, 63u, 64u, 65u, 80u, 127u, 128u, 129u, 200u, 256u, 300u}) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> a(length);
        std::vector<uint8_t> b(length);
        for (size_t i = 0; i < length; ++i) {
            a[i] = static_cast<uint8_t>(random() % 3);
            b[i] = static_cast<uint8_t>(random() % 3);
        }
        for (size_t changed = 0; changed <= length; ++changed) {
            if (changed < length) a[changed] = static_cast<uint8_t>(a[changed] + 1);
            // A word of 1s after the bitmap: what is written stops at its end.
            std::vector<uint64_t> equal(byteBitWords(length) + 1, ~uint64_t {0});
            std::vector<uint64_t> differ(byteBitWords(length) + 1, ~uint64_t {0});
            equalNeighbourBits(a.data(), length, equal.data());
            differingByteBits(a.data(), b.data(), length, differ.data());
            ASSERT_EQ(equal.back(), ~uint64_t {0});
            ASSERT_EQ(differ.back(), ~uint64_t {0});
            // The copying form marks the same bytes and leaves `a` in the
            // copy of `b`.
            std::vector<uint8_t> seed = b;
            std::vector<uint64_t> differCopying(byteBitWords(length) + 1, ~uint64_t {0});
            differingByteBitsCopying(a.data(), seed.data(), length, differCopying.data());
            ASSERT_EQ(differCopying, differ);
            ASSERT_EQ(seed, a);
#if defined(KV_BYTE_RUNS_AVX2)
            // The 512-bit form for a seed that stays, either way a row is
            // loaded, marks them too and tells whether any differs.
            if (kv::platform::byte_runs::hasCompressBytes()) {
                for (const bool justWritten : {false, true}) {
                    std::vector<uint64_t> bits(byteBitWords(length) + 1, ~uint64_t {0});
                    const bool any = justWritten
                        ? kv::platform::byte_runs::differingBits512<true>(a.data(), b.data(), length, bits.data())
                        : kv::platform::byte_runs::differingBits512<false>(a.data(), b.data(), length, bits.data());
                    ASSERT_EQ(bits, differ) << "just written " << justWritten;
                    ASSERT_EQ(any, a != b) << "just written " << justWritten;
                }
                // Without a bitmap: a row that differs from `b` in the one
                // byte at `changed`, in the first word, after it or in the
                // last word's part, differs; `b` itself does not.
                std::vector<uint8_t> one = b;
                if (changed < length) one[changed] = static_cast<uint8_t>(one[changed] ^ 0x80);
                ASSERT_EQ(
                    kv::platform::byte_runs::anyDiffering512<false>(one.data(), b.data(), length), changed < length);
                ASSERT_EQ(
                    kv::platform::byte_runs::anyDiffering512<true>(one.data(), b.data(), length), changed < length);
                std::vector<uint64_t> none(byteBitWords(length) + 1, ~uint64_t {0});
                ASSERT_FALSE(kv::platform::byte_runs::differingBits512<false>(b.data(), b.data(), length, none.data()));
                ASSERT_EQ(kv::platform::setBitCount(none.data(), length), 0u);
                ASSERT_EQ(none.back(), ~uint64_t {0});
            }
#endif
            size_t equalCount = 0;
            size_t differCount = 0;
            for (size_t j = 0; j < byteBitWords(length) * 64; ++j) {
                const bool equalHere = j > 0 && j < length && a[j] == a[j - 1];
                const bool differHere = j < length && a[j] != b[j];
                ASSERT_EQ(bitOf(equal, j), equalHere) << "equal bit " << j;
                ASSERT_EQ(bitOf(differ, j), differHere) << "differing bit " << j;
                equalCount += equalHere ? 1 : 0;
                differCount += differHere ? 1 : 0;
            }
            EXPECT_EQ(setBitCount(equal.data(), length), equalCount);
            EXPECT_EQ(setBitCount(differ.data(), length), differCount);
        }
    }
}

// Every start and limit over rows of few values, against byte-at-a-time
// loops: the ends of runs and of three equal bytes, never read from the
// row's end on (the sanitizer build sees a read past it).
TEST(ByteRunsTest, RunsAndTriplesEndWhereTheBytesSay)
{
    std::mt19937 random(3);
    for (const size_t length : {3u, 16u, 17u, 18u, 40u, 100u}) {
        for (const bool pairs : {false, true}) {
            SCOPED_TRACE(testing::Message() << length << (pairs ? " bytes in pairs" : " random bits"));
            // Pairs of equal bytes never make three.
            const auto row = std::make_unique<uint8_t[]>(length);
            for (size_t i = 0; i < length; ++i)
                row[i] = static_cast<uint8_t>(pairs ? i / 2 % 2 : random() % 2);
            for (size_t from = 0; from < length; ++from) {
                for (size_t limit = from; limit <= length; ++limit) {
                    size_t end = from;
                    while (end < limit && row[end] == row[from])
                        ++end;
                    ASSERT_EQ(runEnd(row.get(), from, limit, row[from]), end) << from << " " << limit;
                    if (from < 2) continue;
                    const size_t last = limit;
                    size_t triple = from;
                    while (triple <= last && triple < length &&
                        !(row[triple] == row[triple - 1] && row[triple - 1] == row[triple - 2]))
                        ++triple;
                    ASSERT_EQ(tripleEnd(row.get(), from, last, length), triple < length ? triple : last + 1)
                        << from << " " << last;
                }
            }
        }
    }
}

#if defined(KV_BYTE_RUNS_AVX2)
// The look for rows of one byte where the processor can compress bytes, at
// lengths about its first 64 bytes, its words and its last bytes under a
// mask: a row of one byte is one, with any other byte just after it; a row
// with another byte at any place is not.
TEST(ByteRunsTest, FindsRowsOfOneByteAtEveryLength)
{
    if (!kv::platform::byte_runs::hasCompressBytes()) GTEST_SKIP() << "no byte compress on this processor";
    for (const size_t length : {1u, 2u, 63u, 64u, 65u, 127u, 128u, 129u, 191u, 192u, 193u, 638u, 8193u}) {
        for (const uint8_t value : {uint8_t {0}, uint8_t {0xFF}}) {
            SCOPED_TRACE(testing::Message() << "length " << length << " value " << int {value});
            std::vector<uint8_t> row(length + 1, value);
            row[length] = static_cast<uint8_t>(~value);
            EXPECT_TRUE(kv::platform::byte_runs::allLikeFirst512(row.data(), length));
            for (size_t place = 1; place < length; ++place) {
                row[place] = static_cast<uint8_t>(value ^ 1);
                ASSERT_FALSE(kv::platform::byte_runs::allLikeFirst512(row.data(), length)) << "other at " << place;
                row[place] = value;
            }
        }
    }
}
#endif

TEST(ByteRunsTest, CountsAndReadsBitsAcrossWords)
{
    const std::vector<uint64_t> bits {0x8000000000000001ull, 0xFFull, 0};
    const struct {
        size_t from;
        uint64_t expected;
    } reads[] = {{0, 0x8000000000000001ull}, {63, 0x1FFull}, {64, 0xFFull}, {1, 0xC000000000000000ull}};
    for (const auto& read : reads)
        EXPECT_EQ(bitsFrom(bits.data(), read.from), read.expected) << read.from;
    const struct {
        size_t count;
        size_t set;
    } counts[] = {{0, 0}, {1, 1}, {63, 1}, {64, 2}, {65, 3}, {72, 10}, {128, 10}};
    for (const auto& count : counts)
        EXPECT_EQ(setBitCount(bits.data(), count.count), count.set) << count.count;
}

// Lengths around the rounds' edges and past the 255 rounds a lane counts
// before it is emptied, over bytes of few values; against a byte-at-a-time
// count.
TEST(ByteRunsTest, CountsEqualBytesAtEveryLength)
{
    std::mt19937 random(5);
    for (const size_t length : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 100u, 4080u, 4081u, 8160u, 8161u, 20000u}) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> a(length);
        std::vector<uint8_t> b(length);
        size_t expected = 0;
        for (size_t i = 0; i < length; ++i) {
            a[i] = static_cast<uint8_t>(random() % 2);
            // A stretch all equal, longer than 255 rounds of 32, fills a
            // lane's count fastest.
            b[i] = i < 9000 ? a[i] : static_cast<uint8_t>(random() % 2);
            expected += a[i] == b[i] ? 1 : 0;
        }
        EXPECT_EQ(equalByteCount(a.data(), b.data(), length), expected);
    }
}

// Both counts of one pass against their byte-at-a-time counts, with and
// without the seed, at lengths around the rounds' edges (the first place
// has no neighbour; rounds of 32 or 64 from place 1, the rest under a mask
// where the processor can) and past the 255 rounds a lane counts before it
// is emptied.
TEST(ByteRunsTest, CountsSeedAndNeighbourMatchesInOnePass)
{
    std::mt19937 random(55);
    for (const size_t length : {0u, 1u, 2u, 32u, 33u, 34u, 63u, 64u, 65u, 66u, 97u, 100u, 128u, 129u, 130u, 8160u,
             8161u, 8193u, 8200u, 20000u}) {
        std::vector<uint8_t> row(length);
        std::vector<uint8_t> seed(length);
        size_t seedExpected = 0;
        size_t neighbourExpected = 0;
        for (size_t i = 0; i < length; ++i) {
            row[i] = static_cast<uint8_t>(i < 9000 ? 4 : random() % 2);
            seed[i] = i % 3 == 0 ? row[i] : static_cast<uint8_t>(random() % 2);
            seedExpected += row[i] == seed[i] ? 1 : 0;
            neighbourExpected += i > 0 && row[i] == row[i - 1] ? 1 : 0;
        }
        for (const bool withSeed : {true, false}) {
            SCOPED_TRACE(testing::Message() << "length " << length << " seed " << withSeed);
            size_t seedEqual = 99;
            size_t neighbourEqual = 99;
            equalByteCounts(row.data(), seed.data(), length, withSeed, seedEqual, neighbourEqual);
            EXPECT_EQ(seedEqual, withSeed ? seedExpected : 0);
            EXPECT_EQ(neighbourEqual, neighbourExpected);
            // The copying form counts the same and leaves the row, and
            // nothing after it, where it copies to.
            std::vector<uint8_t> copy(length + 1, 0xA5);
            equalByteCountsCopying(row.data(), seed.data(), length, withSeed, copy.data(), seedEqual, neighbourEqual);
            EXPECT_EQ(seedEqual, withSeed ? seedExpected : 0);
            EXPECT_EQ(neighbourEqual, neighbourExpected);
            EXPECT_EQ(std::vector<uint8_t>(copy.begin(), copy.begin() + static_cast<long>(length)), row);
            EXPECT_EQ(copy.back(), 0xA5);
        }
    }
}

// Every length up to a few rounds of sixteen and of 32 (where the processor
// can), from and to places off any alignment: the bytes arrive, and none is
// written before or after them.
TEST(ByteRunsTest, CopiesExactlyTheBytesAsked)
{
    std::vector<uint8_t> from(160);
    for (size_t i = 0; i < from.size(); ++i)
        from[i] = static_cast<uint8_t>(i * 7 + 1);
    for (size_t count = 0; count <= 150; ++count) {
        SCOPED_TRACE(count);
        std::vector<uint8_t> to(count + 9, 0xEE);
        copyBytes(to.data() + 3, from.data() + 5, count);
        for (size_t i = 0; i < to.size(); ++i)
            ASSERT_EQ(to[i], i >= 3 && i < 3 + count ? from[i + 2] : 0xEE) << "byte " << i;
    }
}

}  // namespace

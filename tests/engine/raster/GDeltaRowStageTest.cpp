#include "engine/raster/GDeltaRowStage.h"

#include "tests/engine/raster/TestRowSource.h"
#include "tests/fuzz/PlainDeltaRow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The next row: stretches kept from `seed` and stretches changed, of the
// lengths where commands split, offsets take extension bytes, and the bitmap
// of changed bytes crosses a word.
Bytes deltaNextRow(const Bytes& seed, std::mt19937& random)
{
    static const size_t kKept[] = {0, 1, 2, 3, 29, 30, 31, 32, 33, 63, 64, 65, 284, 285, 286, 287, 288, 541};
    static const size_t kChanged[] = {1, 2, 3, 4, 7, 8, 9, 15, 16, 17, 23, 24, 25, 31, 32, 33, 63, 64, 65, 100};
    Bytes row = seed;
    const uint32_t style = random() % 4;
    size_t j = style == 0 ? 0 : random() % 40;
    while (j < row.size()) {
        const size_t changed = style == 1 ? 1 + random() % 5 : kChanged[random() % std::size(kChanged)];
        for (size_t k = 0; k < changed && j < row.size(); ++k, ++j)
            row[j] = static_cast<uint8_t>(row[j] ^ (1 + random() % 255));
        j += style == 1 ? random() % 3 : kKept[random() % std::size(kKept)];
    }
    return row;
}

// Encodes `rows` in turn with a stage `width` bytes wide, each against the
// one before (the first against zeros), and checks every row's commands
// with the plain encoder's and the seed left with the row.
void expectPlainEncoding(uint32_t width, const std::vector<Bytes>& rows, const std::string& what)
{
    TestRowSource source(GRect(0, 0, static_cast<int16_t>(width), 1), 8, {});
    GDeltaRowStage stage(1, 0);
    stage.setSource(&source);
    ASSERT_EQ(stage.prepare(), 1);
    // Exactly the room the stage asks for, so that a store past it shows
    // in the sanitizer build.
    Bytes out(stage.bytesPerRow());
    Bytes seed(width, 0);
    for (size_t n = 0; n < rows.size(); ++n) {
        const uint32_t length = stage.encodeRow(rows[n].data(), out.data());
        ASSERT_LE(length, out.size()) << what << " row " << n;
        ASSERT_EQ(Bytes(out.begin(), out.begin() + length), kv::test::plainDeltaRow(rows[n], seed))
            << what << " row " << n;
        ASSERT_EQ(Bytes(stage.seedRow(), stage.seedRow() + width), rows[n]) << what << " row " << n;
        seed = rows[n];
    }
}

TEST(GDeltaRowStageTest, EncodesRandomRowsAsAPlainEncoderDoes)
{
    std::mt19937 random(79);
    for (uint32_t width = 0; width <= 700; ++width) {
        std::vector<Bytes> rows;
        Bytes seed(width, 0);
        for (int n = 0; n < 8; ++n) {
            rows.push_back(n == 7 ? seed : deltaNextRow(seed, random));
            seed = rows.back();
        }
        ASSERT_NO_FATAL_FAILURE(expectPlainEncoding(width, rows, "width " + std::to_string(width)));
    }
}

// Rows of given stretches, kept from a zeroed seed and changed, at the
// places where the commands of 64-byte words of the bitmap are written in
// one pass or again one by one: offsets of 30 and 31 and those taking one
// and two extension bytes, small offsets that together look like 31, runs of
// 8 and 9 bytes, pieces across a word's end, rows whose last words are too
// near the end for whole stores, and runs whose pieces go on from one 8
// words of the bitmap, whose starts are found together, into the next.
TEST(GDeltaRowStageTest, EncodesTheEdgesOfTheWordPassAsAPlainEncoderDoes)
{
    struct Case {
        const char* name;
        uint32_t width;
        std::vector<std::pair<size_t, size_t>> keptThenChanged;
    };
    const Case kCases[] = {
        {"offset 30 in the first word", 200, {{30, 3}, {2, 5}}},
        {"offset 31 in the first word", 200, {{31, 3}, {2, 5}}},
        {"offset 31 after commands of the word", 200, {{0, 4}, {31, 2}, {1, 1}}},
        {"offset 32 across a word's end", 200, {{40, 2}, {32, 6}}},
        {"offsets 16 and 15 in one word", 200, {{16, 2}, {15, 2}, {3, 8}}},
        {"offset 285, one extension byte", 500, {{2, 1}, {285, 4}}},
        {"offset 286, two extension bytes", 500, {{2, 1}, {286, 4}}},
        {"offset 541 across words", 800, {{0, 9}, {541, 1}, {1, 1}}},
        {"runs of 8 and 9", 200, {{3, 8}, {1, 9}, {1, 8}}},
        {"runs of 16 and 17", 200, {{3, 16}, {2, 17}}},
        {"a run of 8 ending a word", 200, {{56, 8}, {1, 3}}},
        {"a run of 9 across a word's end", 200, {{58, 9}}},
        {"a run across two words' ends", 300, {{60, 100}, {2, 2}}},
        {"a run across three words' ends", 300, {{61, 140}, {2, 2}}},
        {"every byte changed", 200, {{0, 200}}},
        {"changes in the last 16 bytes", 144, {{128, 1}, {1, 8}, {5, 1}}},
        {"the last word just far enough", 144, {{64, 64}, {0, 16}}},
        {"the last word one byte short", 143, {{64, 64}, {0, 15}}},
        {"a first word just far enough", 80, {{10, 54}, {1, 15}}},
        {"a row shorter than a store", 7, {{1, 2}, {1, 3}}},
        {"a run across the 8th word's end", 1100, {{505, 26}, {3, 2}}},
        {"a run through the 8th and 9th words", 1100, {{420, 200}, {1, 1}}},
        {"a run through words 7 to 17", 1200, {{443, 650}, {2, 3}}},
        {"a run from the 9th word's first byte", 1100, {{500, 11}, {1, 40}}},
    };
    for (const Case& c : kCases) {
        TestRowSource source(GRect(0, 0, static_cast<int16_t>(c.width), 1), 8, {});
        GDeltaRowStage stage(1, 0);
        stage.setSource(&source);
        ASSERT_EQ(stage.prepare(), 1);
        Bytes row(c.width, 0);
        size_t at = 0;
        uint8_t value = 1;
        for (const auto& [kept, changed] : c.keptThenChanged) {
            at += kept;
            for (size_t k = 0; k < changed && at < row.size(); ++k, ++at)
                row[at] = value++;
        }
        Bytes out(stage.bytesPerRow());
        const uint32_t length = stage.encodeRow(row.data(), out.data());
        ASSERT_LE(length, out.size()) << c.name;
        EXPECT_EQ(Bytes(out.begin(), out.begin() + length), kv::test::plainDeltaRow(row, Bytes(c.width, 0))) << c.name;
    }
}

// Rows whose bytes change one by one with a given likelihood, from every
// 64th of a word to all of them, at every width to 200 bytes and at some
// of hundreds and thousands, about the ends of 8 and 16 words of the
// bitmap among them: the commands of words of every fill, and rows that end
// at every place of their last word and of the 128 bytes before their end.
TEST(GDeltaRowStageTest, EncodesRowsOfEveryDensityOfChangesAsAPlainEncoderDoes)
{
    std::mt19937 random(5);
    std::vector<uint32_t> widths;
    for (uint32_t width = 1; width <= 200; ++width)
        widths.push_back(width);
    for (const uint32_t width : {255u, 256u, 257u, 511u, 512u, 513u, 575u, 577u, 1000u, 1024u, 1025u, 4097u, 5100u})
        widths.push_back(width);
    for (const uint32_t percent : {2u, 10u, 30u, 50u, 70u, 90u, 98u, 100u}) {
        for (const uint32_t width : widths) {
            std::vector<Bytes> rows;
            Bytes row(width, 0);
            for (int n = 0; n < 4; ++n) {
                for (auto& byte : row)
                    if (random() % 100 < percent) byte = static_cast<uint8_t>(byte + 1 + random() % 255);
                rows.push_back(row);
            }
            expectPlainEncoding(width, rows, std::to_string(percent) + "% of " + std::to_string(width) + " bytes");
        }
    }
}

// Two runs of changed bytes, the second after a gap of each length that
// changes how its offset is found (under 6, 6 to 12, 13 to 30, 31 and
// more, and those with extension bytes) and of each length that changes how
// it is cut (8 and 9, 16 and 17), placed at every byte from a little before
// the end of a 64-byte word to a little after. The first run ends in the
// same word, in the word before, or across the word's start, so that the
// second is its word's first piece or not, and follows bytes of a piece
// begun in the word before or not. Also at a row's end: through the last
// word whose commands go out in whole stores, into the partial word after
// it and to the row's last byte.
TEST(GDeltaRowStageTest, EncodesRunsAndGapsAcrossTheEdgesOfWordsAsAPlainEncoderDoes)
{
    const struct {
        uint32_t width;
        size_t from;
        size_t to;
    } kPlaces[] = {{1400, 640 - 12, 640 + 12}, {638, 560, 637}};
    const size_t kGaps[] = {1, 2, 5, 6, 7, 8, 12, 13, 14, 15, 30, 31, 32, 63, 64, 285, 286, 300, 541};
    const size_t kLengths[] = {1, 7, 8, 9, 16, 17, 64, 65};
    const size_t kFirstLengths[] = {1, 3, 9, 70};
    for (const auto& [width, from, to] : kPlaces) {
        for (const size_t firstLength : kFirstLengths) {
            for (const size_t gap : kGaps) {
                for (const size_t length : kLengths) {
                    for (size_t at = std::max(from, gap + firstLength); at <= to; ++at) {
                        Bytes row(width, 0);
                        const size_t firstStart = at - gap - firstLength;
                        for (size_t k = 0; k < firstLength; ++k)
                            row[firstStart + k] = static_cast<uint8_t>(0x10 + k);
                        for (size_t k = 0; k < length && at + k < width; ++k)
                            row[at + k] = static_cast<uint8_t>(0x80 + k);
                        expectPlainEncoding(width, {row, Bytes(width, 0)},
                            "width " + std::to_string(width) + ", first " + std::to_string(firstLength) + ", gap " +
                                std::to_string(gap) + ", " + std::to_string(length) + " at " + std::to_string(at));
                    }
                }
            }
        }
    }
}

}  // namespace

// Rows pulled through getRow, which makes the row read the next seed:
// each row's commands as the plain encoder writes them against the row
// before as the printer holds it, with and without the invert flag, and the
// seed left with the row. Among the rows: ones whose 8 words of the bitmap
// between changed ones are unchanged, ones equal to the row before, and
// ones the source hands out shorter than the raw row, whose rest stays as
// the row before had it, with the invert flag too. The source writes each
// row, or lends every row, or every other row.
TEST(GDeltaRowStageTest, EncodesRowsPulledThroughGetRowAsAPlainEncoderDoes)
{
    struct Case {
        const char* name;
        uint32_t width;
        bool alsoInverted;
        // Each row: its length as the source hands it out and the stretches
        // changed from the row before, first byte and count.
        std::vector<std::pair<size_t, std::vector<std::pair<size_t, size_t>>>> rows;
    };
    const Case kCases[] = {
        {"unchanged 8 words between changed ones", 1100, true,
            {{1100, {{3, 40}, {1030, 20}}}, {1100, {{500, 5}}}, {1100, {{0, 9}, {1095, 5}}}}},
        {"a run to the 8th word's end, 8 unchanged words, a run from the 17th's start", 1100, true,
            {{1100, {{480, 32}, {1024, 40}}}, {1100, {{490, 22}, {1024, 3}}}}},
        {"unchanged first 8 words", 1100, true, {{1100, {{512, 1}}}, {1100, {{600, 300}}}}},
        {"rows equal to the row before", 700, true, {{700, {{37, 560}}}, {700, {}}, {700, {{100, 1}}}, {700, {}}}},
        {"shorter rows", 700, true, {{700, {{0, 700}}}, {300, {{10, 20}}}, {640, {{600, 40}}}, {700, {{650, 50}}}}},
        {"a row of one word", 64, true, {{64, {{0, 64}}}, {64, {{63, 1}}}, {64, {{5, 5}}}}},
    };
    for (const auto& [invert, lendEvery] : {std::pair {0, 0}, {1, 0}, {0, 1}, {0, 2}}) {
        for (const Case& c : kCases) {
            if (invert != 0 && !c.alsoInverted) continue;
            const std::string what = std::string(c.name) + (invert != 0 ? ", inverted" : "") +
                (lendEvery != 0 ? ", lending every " + std::to_string(lendEvery) : "");
            std::vector<TestRowSource::Row> sent;
            std::vector<Bytes> held;  // each row as the printer holds it
            Bytes row(c.width, 0);
            Bytes printer(c.width, 0);
            uint8_t value = 1;
            for (const auto& [length, changes] : c.rows) {
                for (const auto& [first, count] : changes)
                    for (size_t k = first; k < first + count; ++k)
                        row[k] = static_cast<uint8_t>(row[k] + value++);
                sent.push_back({Bytes(row.begin(), row.begin() + length)});
                for (size_t k = 0; k < length; ++k)
                    printer[k] = static_cast<uint8_t>(invert != 0 ? ~row[k] : row[k]);
                held.push_back(printer);
            }
            TestRowSource source(GRect(0, 0, static_cast<int16_t>(c.width), 1), 8, sent);
            source.lendEvery = static_cast<size_t>(lendEvery);
            GDeltaRowStage stage(1, invert);
            stage.setSource(&source);
            ASSERT_EQ(stage.prepare(), 1);
            Bytes out(stage.bytesPerRow());
            Bytes seed(c.width, 0);
            for (size_t n = 0; n < held.size(); ++n) {
                int16_t number = 0;
                uint32_t length = 0;
                uint8_t repeat = 0;
                uint8_t covered = 0;
                ASSERT_EQ(stage.getRow(out.data(), number, length, repeat, covered), 0);
                ASSERT_LE(length, out.size()) << what << " row " << n;
                ASSERT_EQ(Bytes(out.begin(), out.begin() + length), kv::test::plainDeltaRow(held[n], seed))
                    << what << " row " << n;
                ASSERT_EQ(Bytes(stage.seedRow(), stage.seedRow() + c.width), held[n]) << what << " row " << n;
                seed = held[n];
            }
        }
    }
}

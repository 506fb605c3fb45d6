#include "engine/raster/GDeltaRowStage.h"

#include "tests/engine/raster/TestRowSource.h"
#include "tests/fuzz/PlainDeltaRow.h"

#include <gtest/gtest.h>

#include <random>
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

TEST(GDeltaRowStageTest, EncodesRandomRowsAsAPlainEncoderDoes)
{
    std::mt19937 random(79);
    for (uint32_t width = 0; width <= 700; ++width) {
        TestRowSource source(GRect(0, 0, static_cast<int16_t>(width), 1), 8, {});
        GDeltaRowStage stage(1, 0);
        stage.setSource(&source);
        ASSERT_EQ(stage.prepare(), 1);
        // Exactly the room the stage asks for, so that a store past it shows
        // in the sanitizer build.
        Bytes out(stage.bytesPerRow());
        Bytes seed(width, 0);
        for (int n = 0; n < 8; ++n) {
            const Bytes row = n == 7 ? seed : deltaNextRow(seed, random);
            const uint32_t length = stage.encodeRow(row.data(), out.data());
            ASSERT_LE(length, out.size());
            ASSERT_EQ(Bytes(out.begin(), out.begin() + length), kv::test::plainDeltaRow(row, seed))
                << "width " << width << " row " << n;
            ASSERT_EQ(Bytes(stage.seedRow(), stage.seedRow() + width), row) << "width " << width << " row " << n;
            seed = row;
        }
    }
}

}  // namespace

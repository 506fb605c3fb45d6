#include "engine/pdl/pclxl/GOceluneDownloadedFont.h"

#include "engine/fonts/GFontDownloader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// A generator that only notes the fonts it is asked to remove.
class RecordingDownloader : public GFontDownloader {
public:
    void releaseFontMemory(uint32_t) override { }
    void reserveFontMemory(uint32_t) override { }
    void removeFont(const RWCString& printerName) override { removed.emplace_back(printerName.data()); }

    std::vector<std::string> removed;
};

// The codes a record holds by its common set, which the flat table mirrors.
std::vector<uint32_t> commonCodes(const GOceluneDownloadedFont& record)
{
    std::vector<uint32_t> codes;
    (void)record.forEachCode(
        [](uint32_t code, void* user) {
            static_cast<std::vector<uint32_t>*>(user)->push_back(code);
            return 1;
        },
        &codes);
    return codes;
}

// Codes at the edges of the table's words and ends, and glyph marks that
// share their low 16 bits with a character code.
const uint32_t kProbes[] = {0, 1, 63, 64, 0x7F, 0x80, 0xFF, 0x100, 0x141, 0xFFC0, 0xFFFF, 0x10000, 0x10041, 0x1FFFF};

void expectTableMatchesCommonSet(const GOceluneDownloadedFont& record)
{
    const std::vector<uint32_t> held = commonCodes(record);
    for (const uint32_t code : kProbes) {
        const bool inSet = std::find(held.begin(), held.end(), code) != held.end();
        EXPECT_EQ(record.containsCode(code), inSet ? 1 : 0) << code;
        if (code <= 0xFFFF) {
            const auto wide = static_cast<uint16_t>(code);
            EXPECT_EQ(record.containsCodes(&wide, 1), inSet) << code;
        }
    }
}

TEST(GOceluneDownloadedFontTest, TheFlatTableFollowsEveryChangeOfTheCodesSent)
{
    RecordingDownloader downloader;
    GOceluneDownloadedFont record(&downloader);
    record.setName("1TTFace");
    expectTableMatchesCommonSet(record);

    // A glyph mark never marks the character code of its low 16 bits.
    for (const uint32_t code : {0u, 63u, 64u, 0xFFu, 0x100u, 0xFFFFu, 0x10041u})
        record.addCode(code);
    expectTableMatchesCommonSet(record);

    record.removeCode(64);
    record.removeCode(0xFFFF);
    record.removeCode(0x41);  // never sent
    expectTableMatchesCommonSet(record);

    // Without printer memory a release changes nothing, codes included.
    record.release();
    EXPECT_TRUE(downloader.removed.empty());
    expectTableMatchesCommonSet(record);
    EXPECT_EQ(record.containsCode(63), 1);

    (void)record.addSize(100);
    record.release();
    EXPECT_EQ(downloader.removed, std::vector<std::string> {"1TTFace"});
    expectTableMatchesCommonSet(record);
    EXPECT_EQ(record.containsCode(63), 0);

    record.addCode(0x80);
    expectTableMatchesCommonSet(record);
}

TEST(GOceluneDownloadedFontTest, ATextIsHeldOnlyWhenEveryOneOfItsCodesIs)
{
    GOceluneDownloadedFont record(nullptr);
    const uint16_t empty = 0;
    EXPECT_TRUE(record.containsCodes(&empty, 0));
    EXPECT_FALSE(record.containsCodes(&empty, 1));

    for (const uint16_t code : {0x20, 0x41, 0x42, 0x43, 0xFF, 0x100, 0xFFFF})
        record.addCode(code);
    // Texts of codes below 256 alone and of codes above it too, at every
    // length around the rounds of eight, with a code not sent at each place
    // in turn.
    const std::vector<uint16_t> texts[] = {
        {0x41, 0x20, 0xFF, 0x42, 0x43, 0x43, 0x41, 0x20, 0x42, 0x43, 0x41, 0x20, 0xFF, 0x42, 0x43, 0x43, 0x41, 0x20,
            0x42},
        {0x41, 0x20, 0xFFFF, 0x42, 0x100, 0x43, 0x41, 0x20, 0x42},
    };
    for (const std::vector<uint16_t>& heldCodes : texts) {
        for (uint16_t count = 0; count <= heldCodes.size(); ++count) {
            SCOPED_TRACE(count);
            EXPECT_TRUE(record.containsCodes(heldCodes.data(), count));
            for (uint16_t at = 0; at < count; ++at) {
                for (const uint16_t missing : {0x44, 0x0, 0xFE, 0x141, 0xFFFE}) {
                    std::vector<uint16_t> codes(heldCodes.begin(), heldCodes.begin() + count);
                    codes[at] = missing;
                    EXPECT_FALSE(record.containsCodes(codes.data(), count)) << at << " " << missing;
                }
            }
        }
    }
}

}  // namespace

#include "tests/fuzz/FontDownloadFuzz.h"

#include "tests/fuzz/FuzzSeeds.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

TEST(FontDownloadFuzzTest, SeedsAndTheirPrefixesDownloadCleanly)
{
    kv::fuzz::runSeeds("fuzz_font_download", fuzzFontDownload, kv::fuzz::Prefixes::eSampled);
}

using Bytes = std::vector<uint8_t>;

uint32_t big32(const Bytes& b, size_t at)
{
    return (uint32_t {b[at]} << 24) | (uint32_t {b[at + 1]} << 16) | (uint32_t {b[at + 2]} << 8) | b[at + 3];
}

void putBig32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The directory entry of `tag`, or 0.
size_t entryOf(const Bytes& font, const char* tag)
{
    if (font.size() < 12) return 0;
    const size_t count = (font[4] << 8) | font[5];
    for (size_t i = 0; i < count && 12 + 16 * i + 16 <= font.size(); ++i)
        if (std::string(font.begin() + static_cast<long>(12 + 16 * i), font.begin() + static_cast<long>(16 + 16 * i)) ==
            tag)
            return 12 + 16 * i;
    return 0;
}

// Damaged forms of a font: every third word of 'cmap', 'loca' and the first
// glyphs of 'glyf' set to 0xFFFF in turn (segments and range offsets
// pointing outside the map, offsets past the glyph data, component flags
// that always ask for more), and each of the three tables cut short.
std::vector<Bytes> damagedForms(const Bytes& font)
{
    std::vector<Bytes> forms;
    for (const char* tag : {"cmap", "loca", "glyf"}) {
        const size_t entry = entryOf(font, tag);
        if (entry == 0) continue;
        const uint32_t offset = big32(font, entry + 8);
        const uint32_t length = big32(font, entry + 12);
        if (offset > font.size() || length > font.size() - offset) continue;
        const uint32_t span = std::min<uint32_t>(length, 256);
        for (uint32_t at = 0; at + 1 < span; at += 6) {
            Bytes damaged = font;
            damaged[offset + at] = 0xFF;
            damaged[offset + at + 1] = 0xFF;
            forms.push_back(std::move(damaged));
        }
        for (const uint32_t kept : {0u, length / 3, length / 2, length - 1}) {
            Bytes cut = font;
            putBig32(cut, entry + 12, kept);
            forms.push_back(std::move(cut));
        }
    }
    return forms;
}

TEST(FontDownloadFuzzTest, DamagedTablesDownloadCleanly)
{
    const std::filesystem::path dir = std::filesystem::path(KV_FUZZ_SEEDS) / "fuzz_font_download";
    size_t forms = 0;
    for (const auto& seed : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(seed.path(), std::ios::binary);
        const Bytes font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const Bytes& damaged : damagedForms(font)) {
            fuzzFontDownload(damaged.data(), damaged.size());
            ++forms;
        }
    }
    EXPECT_GT(forms, 0u);
}

}  // namespace

#include "engine/pdl/GOceluneDownloadedFont.h"

#include <cstddef>

namespace {

constexpr uint32_t kSentCodeWords = 0x10000 / 64;

bool sentCodeBit(const uint64_t* words, uint16_t code) { return ((words[code >> 6] >> (code & 63)) & 1) != 0; }

}  // namespace

GOceluneDownloadedFont::GOceluneDownloadedFont(GFontDownloader* generator) : GDownloadedFont(generator) { }

GOceluneDownloadedFont::~GOceluneDownloadedFont() = default;

void GOceluneDownloadedFont::addCode(uint32_t code)
{
    GDownloadedFont::addCode(code);
    if (code > 0xFFFF) return;
    if (m_sentCodes == nullptr) m_sentCodes = std::make_unique<uint64_t[]>(kSentCodeWords);
    m_sentCodes[code >> 6] |= uint64_t {1} << (code & 63);
}

void GOceluneDownloadedFont::removeCode(uint32_t code)
{
    GDownloadedFont::removeCode(code);
    if (code <= 0xFFFF && m_sentCodes != nullptr) m_sentCodes[code >> 6] &= ~(uint64_t {1} << (code & 63));
}

void GOceluneDownloadedFont::release()
{
    // The common record forgets its codes only when it held printer memory.
    const bool forgets = size() != 0;
    GDownloadedFont::release();
    if (forgets) m_sentCodes.reset();
}

int32_t GOceluneDownloadedFont::containsCode(uint32_t code) const
{
    if (code > 0xFFFF) return GDownloadedFont::containsCode(code);
    return m_sentCodes != nullptr && sentCodeBit(m_sentCodes.get(), static_cast<uint16_t>(code)) ? 1 : 0;
}

bool GOceluneDownloadedFont::containsCodes(const uint16_t* codes, uint16_t count) const
{
    if (count == 0) return true;
    const uint64_t* words = m_sentCodes.get();
    if (words == nullptr) return false;
    // Bit 0 of `held` stays set while every code is; four codes a round and
    // no branch per code, as a text is nearly always held whole.
    const auto bit = [words](size_t code) { return words[code >> 6] >> (code & 63); };
    uint64_t held = 1;
    const uint16_t* code = codes;
    for (const uint16_t* fours = codes + (count & ~3u); code != fours; code += 4)
        held &= bit(code[0]) & bit(code[1]) & bit(code[2]) & bit(code[3]);
    for (const uint16_t* end = codes + count; code != end; ++code)
        held &= bit(*code);
    return (held & 1) != 0;
}

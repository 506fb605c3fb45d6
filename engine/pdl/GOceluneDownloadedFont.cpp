#include "engine/pdl/GOceluneDownloadedFont.h"

#include "engine/pdl/TextCodes.h"

namespace {

constexpr uint32_t kSentCodeWords = 0x10000 / 64;

}  // namespace

GOceluneDownloadedFont::GOceluneDownloadedFont(GFontDownloader* generator) : GDownloadedFont(generator) { }

GOceluneDownloadedFont::~GOceluneDownloadedFont() = default;

void GOceluneDownloadedFont::addCode(uint32_t code)
{
    GDownloadedFont::addCode(code);
    if (code < 256) {
        m_sentLowCodes[code] = 1;
    } else if (code <= 0xFFFF) {
        if (m_sentCodes == nullptr) m_sentCodes = std::make_unique<uint64_t[]>(kSentCodeWords);
        m_sentCodes[code >> 6] |= uint64_t {1} << (code & 63);
    }
}

void GOceluneDownloadedFont::removeCode(uint32_t code)
{
    GDownloadedFont::removeCode(code);
    if (code < 256)
        m_sentLowCodes[code] = 0;
    else if (code <= 0xFFFF && m_sentCodes != nullptr)
        m_sentCodes[code >> 6] &= ~(uint64_t {1} << (code & 63));
}

void GOceluneDownloadedFont::release()
{
    // The common record forgets its codes only when it held printer memory.
    const bool forgets = size() != 0;
    GDownloadedFont::release();
    if (!forgets) return;
    m_sentLowCodes.fill(0);
    m_sentCodes.reset();
}

int32_t GOceluneDownloadedFont::containsCode(uint32_t code) const
{
    if (code < 256) return m_sentLowCodes[code];
    if (code > 0xFFFF) return GDownloadedFont::containsCode(code);
    return m_sentCodes != nullptr && ((m_sentCodes[code >> 6] >> (code & 63)) & 1) != 0 ? 1 : 0;
}

bool GOceluneDownloadedFont::containsCodes(const uint16_t* codes, uint16_t count) const
{
    if (!textCodesBelow(codes, count, 256)) {
        for (uint16_t i = 0; i < count; ++i)
            if (GOceluneDownloadedFont::containsCode(codes[i]) == 0) return false;
        return true;
    }
    return containsLowCodes(codes, count);
}

bool GOceluneDownloadedFont::containsLowCodes(const uint16_t* codes, uint16_t count) const
{
    // Eight codes a round and no branch per code, as a text is nearly always
    // held whole; the last round of a text of eight codes or more overlaps
    // the one before it, a code looked up twice changing nothing.
    const uint8_t* sent = m_sentLowCodes.data();
    const auto eight = [sent](const uint16_t* at) {
        return static_cast<uint8_t>(sent[at[0]] & sent[at[1]] & sent[at[2]] & sent[at[3]] & sent[at[4]] & sent[at[5]] &
            sent[at[6]] & sent[at[7]]);
    };
    uint8_t held = 1;
    const uint16_t* code = codes;
    if (count >= 8) {
        for (const uint16_t* eights = codes + (count & ~7u); code != eights; code += 8)
            held &= eight(code);
        if ((count & 7u) != 0) held &= eight(codes + count - 8);
        return held != 0;
    }
    for (const uint16_t* end = codes + count; code != end; ++code)
        held &= sent[*code];
    return held != 0;
}

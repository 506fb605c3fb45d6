/*
 * Records the codes sent to the printer in flat tables beside the base record, a byte per code
 * below 256 and a bit per code up to 0xFFFF. Adding, removing and releasing call the base class
 * first and then bring the tables into line, so a new path that changes one must change the other.
 * Lookups of 16-bit codes read just the tables; larger codes are left to the base record.
 */
#include "engine/pdl/pclxl/GOceluneDownloadedFont.h"

#include "engine/pdl/TextCodes.h"
#include "platform/bytes/WordRuns.h"

namespace {

// 1024 words, one for each 64 codes; those for codes below 256 stay unused.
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
        // Code 0x141 sets bit 1 of word 5.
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
    // The size is read before this call, which may change it.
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
    // One code of 256 or more rules out the byte table, which has 256 entries.
    if (!textCodesBelow(codes, count, 256)) {
        for (uint16_t i = 0; i < count; ++i)
            if (GOceluneDownloadedFont::containsCode(codes[i]) == 0) return false;
        return true;
    }
    return containsLowCodes(codes, count);
}

bool GOceluneDownloadedFont::containsLowCodes(const uint16_t* codes, uint16_t count) const
{
    // No branch per code, as a text is nearly always held whole.
    return kv::platform::everyCodeFlagged(m_sentLowCodes.data(), codes, count);
}

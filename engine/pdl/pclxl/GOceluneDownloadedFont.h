#pragma once
#include "engine/fonts/GDownloadedFont.h"

#include <array>
#include <cstdint>
#include <memory>

// The PCL XL generator's record of a printer-side font: the common record,
// whether the TrueType font was sent with its vertical metrics, and the
// 16-bit codes sent kept also in flat tables, so that a whole text is
// checked against them without a search.
class GOceluneDownloadedFont : public GDownloadedFont {
public:
    explicit GOceluneDownloadedFont(GFontDownloader* generator);
    ~GOceluneDownloadedFont() override;

    void addCode(uint32_t code) override;
    void removeCode(uint32_t code) override;
    void release() override;
    int32_t containsCode(uint32_t code) const override;
    // Whether every one of the `count` codes has been sent.
    bool containsCodes(const uint16_t* codes, uint16_t count) const;
    // The same for codes the caller knows to lie below 256.
    bool containsLowCodes(const uint16_t* codes, uint16_t count) const;

    int32_t hasVerticalMetrics() const { return m_hasVerticalMetrics; }
    int32_t setHasVerticalMetrics(int32_t value) { return m_hasVerticalMetrics = value; }

private:
    int32_t m_hasVerticalMetrics = 0;
    // 1 for each code below 256 sent: most texts hold only such codes, and
    // a byte a code is the quickest to look up.
    std::array<uint8_t, 256> m_sentLowCodes {};
    // A bit per code from 256 to 0xFFFF sent, made with the first one; the
    // codes of glyphs (0x10000 and up) live in the common record only.
    std::unique_ptr<uint64_t[]> m_sentCodes;
};

#pragma once
#include "engine/fonts/GDownloadedFont.h"

#include <array>
#include <cstdint>

class GPcl5e;

// The PCL 5e generator's record of a downloaded font. The font goes to the
// printer either whole, under one font number, or split into up to 256 glyph
// fonts, one per 256-code page of its printer codes (the code's high byte),
// each under a font number of its own and marked once its header is on the
// printer. Font numbers come from one counter shared by every record in the
// process (PclNextFontNumber) and are never handed back.
class GPcl5eDownloadedFont : public GDownloadedFont {
public:
    // `generator` is borrowed and may be null.
    explicit GPcl5eDownloadedFont(GPcl5e* generator);

    // Back to not downloaded: the generator deletes the whole font, or each
    // glyph font that has a number (its mark is cleared, its number kept
    // for a later download), then the common release gives the bytes back.
    // A printer-resident font (kind 1) is only forgotten. Nothing happens
    // while the record holds no printer memory.
    void release() override;

    virtual void markWholeFont() { m_wholeFontMark = 1; }
    virtual void markPage(uint16_t code) { m_pages[code >> 8].marked = 1; }
    // The whole font's number, taken from the counter on first use.
    virtual int32_t fontNumber();
    // The number of the glyph font of `code`'s page, taken on first use.
    virtual int32_t pageFontNumber(uint16_t code);
    virtual int32_t isPageMarked(uint16_t code) const { return m_pages[code >> 8].marked; }
    int32_t wholeFontMark() const { return m_wholeFontMark; }

private:
    struct Page {
        int32_t number = 0;
        int32_t marked = 0;
    };

    GPcl5e* m_pcl;
    int32_t m_wholeFontNumber = 0;
    std::array<Page, 256> m_pages {};
    int32_t m_wholeFontMark = 0;
};

// The next font number of the process: 1, 2, 3, ... up to 32767, the largest
// font ID a printer takes, then 1 again. Safe to call from any thread.
int32_t PclNextFontNumber();

#pragma once
#include "engine/raster/GScanLineStage.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

// Letter pages at 600 dpi (5100 x 6600 pixels) of the kinds of content a
// printer driver sends: text, a photograph in gray and in colour, and blank
// paper. Each is made once and kept.
namespace bench {

constexpr int kPageWidth = 5100;
constexpr int kPageHeight = 6600;

struct Page {
    uint8_t bits = 8;
    uint32_t rowBytes = 0;
    std::vector<uint8_t> data;
    const uint8_t* row(int y) const { return data.data() + static_cast<size_t>(y) * rowBytes; }
    size_t bytes() const { return data.size(); }
};

// 1 bit a pixel: lines of text 50 rows high with 30 blank rows between
// them and blank margins; glyph rows are short runs of set bits.
inline const Page& textPage()
{
    static const Page page = [] {
        Page p;
        p.bits = 1;
        p.rowBytes = (kPageWidth + 7) / 8;
        p.data.assign(static_cast<size_t>(p.rowBytes) * kPageHeight, 0);
        std::mt19937 random(1);
        for (int y = 300; y < kPageHeight - 300; ++y) {
            if ((y - 300) % 80 >= 50) continue;
            uint8_t* row = p.data.data() + static_cast<size_t>(y) * p.rowBytes;
            for (int x = 300; x < kPageWidth - 300;) {
                const int run = 2 + static_cast<int>(random() % 6);
                if (random() % 3 != 0)
                    for (int k = x; k < x + run; ++k)
                        row[k >> 3] = static_cast<uint8_t>(row[k >> 3] | (0x80 >> (k & 7)));
                x += run + 3 + static_cast<int>(random() % 12);
            }
        }
        return p;
    }();
    return page;
}

// A smooth photograph with sensor noise: `channels` bytes a pixel.
inline Page makePhoto(int channels, int width = kPageWidth, int height = kPageHeight)
{
    Page p;
    p.bits = static_cast<uint8_t>(8 * channels);
    p.rowBytes = static_cast<uint32_t>(width * channels);
    p.data.resize(static_cast<size_t>(p.rowBytes) * height);
    std::mt19937 random(2);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = p.data.data() + static_cast<size_t>(y) * p.rowBytes;
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                const int smooth = (x / 23 + y / 31 + c * 40 + ((x / 400 + y / 500) % 2) * 60) & 0xFF;
                row[x * channels + c] = static_cast<uint8_t>(smooth + static_cast<int>(random() % 5));
            }
    }
    return p;
}

inline const Page& grayPage()
{
    static const Page page = makePhoto(1);
    return page;
}

inline const Page& colorPage()
{
    static const Page page = makePhoto(3);
    return page;
}

inline const Page& blankPage()
{
    static const Page page = [] {
        Page p;
        p.rowBytes = kPageWidth;
        p.data.assign(static_cast<size_t>(p.rowBytes) * kPageHeight, 0);
        return p;
    }();
    return page;
}

// Hands out a page's rows, one getRow call a row, as the first stage of a
// chain would; it lends them from the page, and tells where the next is, as
// the bitmap's first stage does with a bitmap's rows it reads as they are
// stored.
class PageSource : public GScanLineStage {
public:
    explicit PageSource(const Page& page) : m_page(page) { }
    int32_t getRow(
        uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount, uint8_t& rowsCovered) override
    {
        int32_t status = 0;
        const uint8_t* const row = lendRow(buffer, rowNumber, length, repeatCount, rowsCovered, status);
        std::memcpy(buffer, row, length);
        return status;
    }
    const uint8_t* lendRow(uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount,
        uint8_t& rowsCovered, int32_t& status) override
    {
        status = 0;
        repeatCount = 1;
        rowsCovered = 1;
        rowNumber = static_cast<int16_t>(m_next);
        if (m_next >= kPageHeight) {
            length = 0;
            return buffer;
        }
        length = m_page.rowBytes;
        const uint8_t* const row = m_page.row(m_next++);
        m_nextLent = m_next < kPageHeight ? m_page.row(m_next) : nullptr;
        return row;
    }
    uint32_t bytesPerRow() override { return m_page.rowBytes; }
    void bounds(GRect& out) override
    {
        out = GRect(0, 0, static_cast<int16_t>(m_page.rowBytes * 8 / m_page.bits), kPageHeight);
    }
    uint8_t bitsPerPixel() override { return m_page.bits; }

private:
    const Page& m_page;
    int m_next = 0;
};

}  // namespace bench

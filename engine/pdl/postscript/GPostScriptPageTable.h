#pragma once
#include <array>
#include <cstdint>
#include <vector>

// Which pages of printer codes (the high byte of a 16-bit printer code, 0 for
// 8-bit text) have their PostScript font defined, per downloaded font
// number: one row of 256 bits per font number. Font numbers are taken as
// unsigned 16-bit values and the table grows with them, so a font numbered
// 512 or above is marked like any other; a font whose page is never marked
// would define its page font again at every new glyph and lose the glyphs
// sent before.
class GPostScriptPageTable {
public:
    static constexpr uint32_t kInitialRows = 512;

    bool isPageDefined(int32_t font, uint8_t page) const;
    // Marks the page; the highest font number marked rises to `font`.
    void markPageDefined(int32_t font, uint8_t page);
    void clearFontPages(int32_t font);
    // -1 when no page is marked.
    int32_t highestPageFont() const { return m_highestPageFont; }
    uint32_t rows() const { return static_cast<uint32_t>(m_rows.size()); }

    GPostScriptPageTable() : m_rows(kInitialRows) { }

private:
    using Row = std::array<uint8_t, 32>;
    static uint16_t rowOf(int32_t font) { return static_cast<uint16_t>(font); }

    std::vector<Row> m_rows;
    int32_t m_highestPageFont = -1;
};

#pragma once
#include "engine/pdl/postscript/PSType1.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class GTTFont;

// The tables of one TrueType font that the PostScript downloads read,
// copied out of the font once. Fonts come from outside, so every lookup is
// bounded: a character map segment or range offset outside 'cmap', a 'loca'
// entry that falls back or leaves 'glyf', or a component record that leaves
// its glyph gives "no glyph", never a read past the data.
class PSTrueTypeData {
public:
    // The table numbers of GTTFont::readTable the downloads use.
    enum Table : uint32_t {
        eCmap = 0,
        eHead = 1,
        eGlyf = 2,
        eLoca = 3,
        eMaxp = 4,
        eCvt = 9,
        eFpgm = 13,
        eHhea = 16,
        eHmtx = 17,
        eVhea = 18,
        eVmtx = 19,
        ePrep = 23,
    };
    // Component records of a composite glyph are followed this deep.
    static constexpr int kMaxComponentDepth = 8;

    // False when a table the font cannot do without ('head', 'maxp') is
    // missing or shorter than its length.
    bool load(GTTFont& font);

    const std::vector<uint8_t>& table(uint32_t index) const;
    uint32_t glyphDataLength() const { return static_cast<uint32_t>(table(eGlyf).size()); }
    uint16_t glyphCount() const { return m_glyphCount; }
    uint16_t unitsPerEm() const { return m_unitsPerEm; }
    bool shortOffsets() const { return m_shortOffsets; }

    // The glyph's place in 'glyf'; false when 'loca' does not give a rising
    // range inside 'glyf'.
    bool glyphRange(uint16_t glyph, uint32_t& offset, uint32_t& length) const;
    // A Windows Unicode (3, 1) or else Macintosh Roman (1, 0) character map.
    bool hasCharacterMap() const { return m_cmapKind != eMap_None; }
    // The glyph of `character` in that map; 0 when it has none.
    uint16_t glyphForCharacter(uint16_t character) const;
    // The component glyphs of the composite glyph in `data`; false when a
    // record leaves the glyph.
    static bool components(const uint8_t* data, uint32_t length, std::vector<uint16_t>& out);
    // The glyph's outline in design units with its metrics; false when its
    // data is damaged (the glyph is then sent empty).
    bool outline(uint16_t glyph, PSType1::GlyphOutline& out) const;
    void horizontalMetrics(uint16_t glyph, int32_t& advance, int32_t& sideBearing) const;

    // A piece of 'glyf' sent as one string of a Type 42 font: whole glyphs,
    // at most kMaxString bytes.
    struct Chunk {
        uint32_t start = 0;
        uint32_t end = 0;
        uint32_t length() const { return end - start; }
    };
    // How a Type 42 font is sent: the TrueType image of every table but
    // 'glyf' (whose directory entry points past the image's end), cut into
    // strings at table boundaries, and the chunks of 'glyf'.
    struct Type42Layout {
        std::vector<uint8_t> image;
        std::vector<uint32_t> imageStarts;  // where each string of the image begins
        std::vector<Chunk> chunks;
        uint16_t tableCount = 0;
    };
    // The longest PostScript string the downloads write.
    static constexpr uint32_t kMaxString = 65535;
    static constexpr uint32_t kMaxChunks = 256;
    // Made on first use.
    const Type42Layout& type42Layout();
    // The chunk holding [offset, offset + length), or -1.
    int32_t chunkOf(uint32_t offset, uint32_t length) const;

private:
    bool appendOutline(uint16_t glyph, int32_t dx, int32_t dy, int depth, PSType1::GlyphOutline& out) const;

    std::array<std::vector<uint8_t>, 24> m_tables;
    uint16_t m_glyphCount = 0;
    uint16_t m_unitsPerEm = 0;
    bool m_shortOffsets = true;
    std::unique_ptr<Type42Layout> m_layout;
    enum MapKind : uint8_t {
        eMap_None,
        eMap_Format0,
        eMap_Format4
    };
    uint32_t m_cmapOffset = 0;
    MapKind m_cmapKind = eMap_None;
};

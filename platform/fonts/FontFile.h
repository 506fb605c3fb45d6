#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kv::fonts {

// A 1-bit glyph image: rows of `rowBytes` bytes (a multiple of 4, most
// significant bit first), the top-left corner at (originX, originY) from the
// glyph origin with y counted upward.
struct GlyphImage {
    std::vector<uint8_t> bits;
    uint32_t rowBytes = 0;
    uint32_t rows = 0;
    int32_t originX = 0;
    int32_t originY = 0;
    uint32_t pixelWidth = 0;  // the inked width in pixels
};

// A TrueType font file opened through FreeType: its tables, its character
// map and its glyphs rendered as 1-bit images. Calls are serialised inside.
class FontFile {
public:
    // Null when the file cannot be read as a font with sfnt tables. A
    // collection's face is chosen by its index.
    static std::unique_ptr<FontFile> open(const std::string& path, int32_t faceIndex = 0);
    ~FontFile();
    FontFile(const FontFile&) = delete;
    FontFile& operator=(const FontFile&) = delete;

    // Tags are the four characters as a big-endian number ('cmap' = 0x636D6170).
    uint32_t tableLength(uint32_t tag) const;  // 0 when the font lacks the table
    // Bytes copied: `length`, or 0 when the table lacks or the range leaves it.
    uint32_t readTable(uint32_t tag, uint32_t offset, uint8_t* destination, uint32_t length) const;
    // The glyph FreeType's character map gives the Unicode code point.
    uint32_t charIndex(uint32_t code) const;
    uint16_t unitsPerEm() const;
    // The glyph rendered at an em of `emPixels`; false when it cannot be.
    bool renderGlyph(uint32_t glyph, uint32_t emPixels, GlyphImage& image) const;
    // The same stretched by `xScale` and `yScale`, then turned `degrees`
    // counterclockwise about its origin.
    bool renderGlyph(
        uint32_t glyph, uint32_t emPixels, double xScale, double yScale, double degrees, GlyphImage& image) const;
    // Position (above the baseline, upward) and thickness at an em of
    // `emPixels`; false when the font has no such values.
    bool underline(int32_t emPixels, int32_t& position, int32_t& thickness) const;
    bool strikeOut(int32_t emPixels, int32_t& position, int32_t& thickness) const;

private:
    struct Face;
    explicit FontFile(std::unique_ptr<Face> face);
    std::unique_ptr<Face> m_face;
    mutable std::mutex m_mutex;
};

// The process-wide font identities of this host: a font file is given an ID
// when registered, and the font services find it by that ID.
int32_t registerFontFile(const std::string& path, int32_t faceIndex = 0);  // 0 when it cannot be opened
FontFile* fontFileOf(int32_t fontId);                                      // null for an unknown ID
void forgetFontFile(int32_t fontId);

// Starts fontconfig once for the process and has its configuration released
// when the process ends. Every user of fontconfig calls it first, so that a
// library holding fontconfig's data (cairo) registers its own release after
// this one and is released before it. False when fontconfig cannot start.
bool useFontconfig();

// An installed TrueType face that has a character, as fontconfig finds it.
struct FontMatch {
    std::string path;
    int32_t faceIndex = 0;  // in a collection
    std::string family;
};
// The installed TrueType face closest to `family` that has the Unicode
// character `code`; none when no installed TrueType face has it.
std::optional<FontMatch> findFontWithCharacter(const std::string& family, uint32_t code);

}  // namespace kv::fonts

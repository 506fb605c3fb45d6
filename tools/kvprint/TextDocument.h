#pragma once
#include "tools/kvprint/PageCommands.h"
#include "tools/kvprint/TextSetter.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kvprint {

// The part of a page text is set in, in device pixels from the printable
// area's origin.
struct PageFrame {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// UTF-8 as the UTF-16 codes kvprint prints: every ill-formed sequence (a
// stray or missing continuation byte, an overlong form, a surrogate, a value
// above U+10FFFF) becomes U+FFFD, and so does a character outside the Basic
// Multilingual Plane, which a 16-bit font code cannot name. A byte order
// mark at the start is dropped.
std::u16string decodeUtf8(std::string_view bytes);
// The code of the sequence at `at` (below the end) by the same rules, the
// byte order mark aside; `at` moves past the sequence.
char16_t decodeUtf8At(std::string_view bytes, size_t& at);

// The most characters of one line as printed, whatever their advances.
inline constexpr size_t kMaxLineCharacters = 4096;

// The measure of a line as breakLine takes it: the advances so far in
// 1/65536 of a device pixel, with half a pixel added so that dropping the
// fraction rounds to the pixel the text commands place a character at.
struct LineMeasure {
    uint64_t sum = 0x8000;

    // Adds the advance of a character, in 1/65536 of the em.
    void add(uint32_t advance, int16_t emPixels) { sum += static_cast<uint64_t>(advance) * emPixels; }
    // The distance from the line's start, in device pixels.
    int32_t pixels() const { return static_cast<int32_t>(sum >> 16); }
    // Whether the line measured so far, rounded to device pixels, is no
    // wider than `width`.
    bool fits(int32_t width) const { return sum <= limitOf(width); }
    static uint64_t limitOf(int32_t width) { return (static_cast<uint64_t>(std::max(width, 1)) << 16) + 0xFFFF; }
};

// Where the first line of `text` ends and where the next one starts, by the
// rule wrapText follows; `advance` has the advances of the text's face.
// `offsets`, when given, gets the distance of each character of the line
// from its start in device pixels, as TextSetter::run places them: room for
// kMaxLineCharacters, of which the first `end` are the line's.
struct LineBreak {
    size_t end;
    size_t next;
};
LineBreak breakLine(SampleFonts::Advances& advance, int16_t emPixels, std::u16string_view text, int32_t width,
    int32_t* offsets = nullptr);

// Breaks one line of text into lines no wider than `width`: at the last
// space that fits (the spaces at the break are dropped), or inside a word
// longer than the line. Every line holds at least one character.
std::vector<std::u16string> wrapText(
    TextSetter& setter, const FontStyle& style, int16_t emPixels, std::u16string_view text, int32_t width);

// `pages` pages of generated prose as UTF-8, about `charactersPerPage`
// characters each, the pages separated by form feeds: paragraphs of English
// words with now and then an accented, Greek or Cyrillic one. The same
// arguments give the same text.
std::string sampleProse(int pages, size_t charactersPerPage);

// The commands of a page of `lines` set in the frame from its top, a line
// height apart: one text command for each line that is not empty.
[[nodiscard]] std::unique_ptr<PageCommands> textPage(TextSetter& setter, const FontStyle& style, int16_t emPixels,
    const PageFrame& frame, const std::vector<std::u16string>& lines);

// A UTF-8 text laid out as pages of text in one font: lines end at line
// feeds (CR LF, LF or CR) and wrap at the frame's width; a tab advances to
// the next multiple of eight characters; a form feed ends the page (one at
// the very end adds no empty page); other control characters are not
// printed. A page ends when the next line would not fit the frame's height.
// An empty text is one empty page. The whole text is laid out at once
// (TextPager lays it out a page at a time).
class TextDocument {
public:
    TextDocument(TextSetter& setter, std::string_view utf8, const PageFrame& frame, const FontStyle& style = {},
        int16_t emPixels = emOfPoints(10));

    int pageCount() const { return static_cast<int>(m_pages.size()); }
    // The lines of page `index`, as printed.
    const std::vector<std::u16string>& lines(int index) const { return m_pages[static_cast<size_t>(index)]; }
    // Page `index`'s commands: one text command for each line that is not
    // empty.
    [[nodiscard]] std::unique_ptr<PageCommands> page(int index) const;

private:
    TextSetter& m_setter;
    PageFrame m_frame;
    FontStyle m_style;
    int16_t m_em;
    std::vector<std::vector<std::u16string>> m_pages;
};

}  // namespace kvprint

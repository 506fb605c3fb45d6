#pragma once
#include "tools/kvprint/PageCommands.h"
#include "tools/kvprint/TextDocument.h"
#include "tools/kvprint/TextSetter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvprint {

// Lays a UTF-8 text out a page at a time, as TextDocument tells, decoding
// the bytes as it goes: it holds only the page being made and the line
// being read, so its memory stays the same however many pages the text
// makes. The bytes must outlive the pager.
class TextPager {
public:
    // Reads up to `room` bytes into `into`; 0 at the end of the text.
    using ByteSource = std::function<size_t(char* into, size_t room)>;

    TextPager(TextSetter& setter, std::string_view utf8, const PageFrame& frame, const FontStyle& style = {},
        int16_t emPixels = emOfPoints(10));
    // Takes the bytes from `source` a window at a time as the pages are
    // made, so that the text is never held whole.
    TextPager(TextSetter& setter, ByteSource source, const PageFrame& frame, const FontStyle& style = {},
        int16_t emPixels = emOfPoints(10));

    // Lays out the next page and answers its lines, valid until the next
    // call; null once the text has no more pages.
    const std::vector<std::u16string>* nextLines();
    // The next page's commands: one text command for each line that is not
    // empty; null once the text has no more pages.
    [[nodiscard]] std::unique_ptr<PageCommands> nextPage();
    int pagesMade() const { return m_pagesMade; }

private:
    // A line of the page being made: its characters in m_pageText and their
    // offsets in m_pageOffsets from `start`.
    struct PageLine {
        size_t start;
        size_t length;
        bool ascii;  // every code below 0x80
    };

    // Lays out the next page into m_pageLines; false once the text has no
    // more pages.
    bool layOutPage();
    // Reads the next line as printed into m_held, measured into m_offsets,
    // with the form feeds met before it in m_breaks; false at the end of the
    // text.
    bool readLine();
    // Reads the text up to its next line end (or up to a form feed that
    // follows characters) into m_text; false at the end of the text.
    bool readTextLine();
    // True while at least `count` bytes follow m_at, or all that are left;
    // refills the window from the source when fewer are at hand.
    bool bytesAhead(size_t count) { return m_bytes.size() - m_at >= count || refill(count); }
    bool refill(size_t count);
    // Room for `count` more characters after the line read so far.
    char16_t* textRoom(size_t count)
    {
        return m_text.size() - m_textLength >= count ? m_text.data() + m_textLength : growText(count);
    }
    char16_t* growText(size_t count);
    // Takes the `count` characters put in the room into the line, measuring
    // them while the line fits.
    void measureAppended(size_t count);
    // Stops measuring the line once it is wider than the frame.
    void stillFits();
    // Learns what the printable ASCII `byte` adds to a line's measure; false
    // when the step is too large to keep beside the marks of m_steps.
    bool learnStep(uint8_t byte);

    TextSetter& m_setter;
    ByteSource m_source;               // none when the bytes were given whole
    std::unique_ptr<char[]> m_window;  // a source's bytes at hand
    std::string_view m_bytes;          // the bytes at hand: all of a text given whole
    size_t m_at = 0;
    PageFrame m_frame;
    FontStyle m_style;
    int16_t m_em;
    SampleFonts::Advances m_advance;
    // What each byte read as a character adds to a line's measure
    // (LineMeasure::add of its advance), learnt as the printable ASCII
    // characters are first met; a mark above every step for a byte whose
    // step is not known or that is not printable ASCII.
    std::array<uint64_t, 256> m_steps;
    size_t m_linesPerPage;

    // The line of the text being broken: its first m_textLength characters;
    // never shrinks.
    std::u16string m_text;
    size_t m_textLength = 0;
    bool m_textAscii = true;
    size_t m_nextStart = 0;  // where the next line as printed starts in m_text
    // The offset of each character of m_held from its start; while m_text
    // is read and fits the frame whole, of each of its characters, measured
    // by m_measure.
    std::vector<int32_t> m_offsets;
    LineMeasure m_measure;
    bool m_measured = false;
    int m_formFeeds = 0;               // met and not yet before a line
    std::pair<size_t, size_t> m_held;  // the part of m_text read and not yet placed
    bool m_holding = false;
    int m_breaks = 0;  // page ends before m_held
    int m_blankPagesOwed = 0;
    bool m_finished = false;
    int m_pagesMade = 0;
    // The page being made, reused from page to page.
    std::u16string m_pageText;
    std::vector<int32_t> m_pageOffsets;
    std::vector<PageLine> m_pageLines;
    std::vector<std::u16string> m_page;  // nextLines' copy
};

}  // namespace kvprint

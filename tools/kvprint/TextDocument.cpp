/*
 * Turns UTF-8 into 16-bit codes, breaks them into lines that fit a width, and sets pages of lines
 * as text commands. One decoder and one line-breaking rule serve every route: wrapText loops over
 * breakLine, and TextDocument has a TextPager lay out the whole text in its constructor and keeps
 * the lines. The commands of a page are made only when page() asks for them, by textPage, so a
 * document uses its setter long after construction and must not outlive it.
 */
#include "tools/kvprint/TextDocument.h"

#include "engine/commands/GTextGraphic.h"
#include "tools/kvprint/TextPager.h"

#include <algorithm>

namespace kvprint {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// The length of the well-formed sequence that starts with `lead`, and the
// range its second byte must fall in; 0 for a byte that starts none.
int sequenceLength(uint8_t lead, uint8_t& low, uint8_t& high)
{
    low = 0x80;
    high = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // A smaller second byte would be an overlong form: E0 9F BF would spell U+07FF, which
        // takes two bytes.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
        return 4;
    }
    return 0;
}

// breakLine, recording the offsets when `kRecords`.
template <bool kRecords>
LineBreak breakMeasuring(
    SampleFonts::Advances& advance, int16_t emPixels, std::u16string_view text, int32_t width, int32_t* offsets)
{
    if (text.empty()) return {0, 0};
    const uint64_t limit = LineMeasure::limitOf(width);
    const size_t count = std::min(text.size(), kMaxLineCharacters);
    // The first character always fits.
    size_t lastSpace = text[0] == u' ' ? 0 : std::u16string_view::npos;
    LineMeasure measure;
    // The offset is taken before the character's own advance is added, so the first one is 0.
    if constexpr (kRecords) offsets[0] = measure.pixels();
    measure.add(advance(text[0]), emPixels);
    size_t i = 1;
    for (; i < count; ++i) {
        const char16_t code = text[i];
        // Noted before the width test, so a space that itself overflows still marks the break:
        // when just "abc" of "abc def" fits, the line ends at 3 and the next starts at 4.
        if (code == u' ') lastSpace = i;
        LineMeasure next = measure;
        next.add(advance(code), emPixels);
        if (next.sum > limit) break;
        if constexpr (kRecords) offsets[i] = measure.pixels();
        measure = next;
    }
    // A line of the most characters breaks before the next one, at it when it
    // is a space.
    if (i == count && i < text.size() && text[i] == u' ') lastSpace = i;
    // Nothing is dropped when the text ends here or a word must be cut. A space at index 0 does
    // not count as a break, since the line before it would be empty.
    if (i == text.size() || lastSpace == std::u16string_view::npos || lastSpace == 0) return {i, i};
    size_t end = lastSpace;
    while (end > 0 && text[end - 1] == u' ')
        --end;
    size_t next = lastSpace;
    while (next < text.size() && text[next] == u' ')
        ++next;
    return {end, next};
}

}  // namespace

char16_t decodeUtf8At(std::string_view bytes, size_t& at)
{
    const auto lead = static_cast<uint8_t>(bytes[at]);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    uint8_t low = 0, high = 0;
    const int length = sequenceLength(lead, low, high);
    // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E2 82 AC
    // gives 0x2, then 0x82, then 0x20AC.
    uint32_t value = lead & (0x7F >> length);
    size_t next = at + 1;
    bool whole = length != 0;
    // A sequence cut short by a byte that does not belong to it is one
    // replacement; that byte starts afresh.
    for (int k = 1; whole && k < length; ++k, ++next) {
        const auto byte = next < bytes.size() ? static_cast<uint8_t>(bytes[next]) : 0;
        if (next >= bytes.size() || byte < low || byte > high) {
            whole = false;
            break;
        }
        value = (value << 6) | (byte & 0x3F);
        // Only the second byte has a narrowed range; later ones may be any continuation byte.
        low = 0x80;
        high = 0xBF;
    }
    // Moves on by at least one byte even on failure, so callers' loops end. E2 82 41 yields one
    // replacement and leaves `at` on 41.
    at = next;
    return whole && value <= 0xFFFF ? static_cast<char16_t>(value) : kReplacement;
}

std::u16string decodeUtf8(std::string_view bytes)
{
    std::u16string codes;
    // Each code uses up at least one byte, so this is enough for any input.
    codes.reserve(bytes.size());
    size_t i = 0;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
    while (i < bytes.size())
        codes.push_back(decodeUtf8At(bytes, i));
    return codes;
}

LineBreak breakLine(
    SampleFonts::Advances& advance, int16_t emPixels, std::u16string_view text, int32_t width, int32_t* offsets)
{
    // Two instances keep the test for `offsets` out of the loop over characters.
    return offsets != nullptr ? breakMeasuring<true>(advance, emPixels, text, width, offsets)
                              : breakMeasuring<false>(advance, emPixels, text, width, nullptr);
}

std::vector<std::u16string> wrapText(
    TextSetter& setter, const FontStyle& style, int16_t emPixels, std::u16string_view text, int32_t width)
{
    std::vector<std::u16string> lines;
    SampleFonts::Advances advance = setter.fonts().advances(style);
    // `next` is at least 1 for text that is not empty, so the loop ends; an empty text gives no
    // lines.
    for (size_t start = 0; start < text.size();) {
        const LineBreak line = breakLine(advance, emPixels, text.substr(start), width);
        lines.emplace_back(text.substr(start, line.end));
        start += line.next;
    }
    return lines;
}

std::string sampleProse(int pages, size_t charactersPerPage)
{
    static const char* const kWords[] = {"the", "printer", "driver", "sends", "each", "page", "as", "a", "stream", "of",
        "commands", "and", "fonts", "with", "outlines", "that", "arrive", "once", "before", "their", "first", "use",
        "while", "images", "travel", "in", "blocks", "rows", "text", "runs", "character", "positions", "café", "naïve",
        "Zürich", "façade", "λόγος", "μέτρο", "текст", "страница", "œuvre", "smörgåsbord"};
    constexpr size_t kWordCount = sizeof kWords / sizeof kWords[0];
    std::string text;
    // A fixed seed, carried on from page to page, makes the text repeatable; its unsigned
    // arithmetic wraps by definition.
    uint32_t seed = 12345;
    for (int page = 0; page < pages; ++page) {
        if (page > 0) text += '\f';
        size_t count = 0;
        size_t sentence = 0;
        while (count < charactersPerPage) {
            seed = seed * 1103515245u + 12345u;
            std::string word = kWords[(seed >> 16) % kWordCount];
            // Words that begin with a multibyte character, such as "œuvre", keep their small
            // letter.
            if (sentence == 0 && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 'a' + 'A');
            text += word;
            // Counts characters, not bytes: "café" is 4, though it takes 5 bytes.
            count += decodeUtf8(word).size();
            // The limit is drawn again after each word, from 8 to 16, so a sentence has at least 8
            // words and ends by the 16th unless the page ends first.
            if (++sentence >= 8 + (seed >> 8) % 9) {
                text += (seed >> 4) % 5 == 0 ? ".\n\n" : ". ";
                sentence = 0;
            } else {
                text += ' ';
            }
            ++count;
        }
        text += '\n';
    }
    return text;
}

std::unique_ptr<PageCommands> textPage(TextSetter& setter, const FontStyle& style, int16_t emPixels,
    const PageFrame& frame, const std::vector<std::u16string>& lines)
{
    class TextPage final : public PageCommands {
    public:
        TextPage(TextSetter& setter, const FontStyle& style, int16_t emPixels, const PageFrame& frame,
            const std::vector<std::u16string>& lines)
        {
            const int32_t lineHeight = std::max(1, setter.fonts().lineHeight(style, emPixels));
            int32_t baseline = frame.top + setter.fonts().ascent(style, emPixels);
            for (const std::u16string& line : lines) {
                // An empty line adds no command but still moves the baseline down.
                if (!line.empty()) add(setter.run(style, emPixels, line, frame.left, baseline));
                baseline += lineHeight;
            }
        }
    };
    return std::make_unique<TextPage>(setter, style, emPixels, frame, lines);
}

TextDocument::TextDocument(
    TextSetter& setter, std::string_view utf8, const PageFrame& frame, const FontStyle& style, int16_t emPixels)
    : m_setter(setter), m_frame(frame), m_style(style), m_em(emPixels)
{
    TextPager pager(setter, utf8, frame, style, emPixels);
    // The pager's lines are valid only until its next call, so each page is copied.
    while (const std::vector<std::u16string>* lines = pager.nextLines())
        m_pages.push_back(*lines);
}

// `index` is not checked: it must be from 0 to pageCount() - 1. Each call builds the commands
// anew.
std::unique_ptr<PageCommands> TextDocument::page(int index) const
{
    return textPage(m_setter, m_style, m_em, m_frame, lines(index));
}

}  // namespace kvprint

#include "tools/kvprint/TextPager.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kvprint {

namespace {

constexpr size_t kPagerTabColumns = 8;
constexpr size_t kPagerWindow = 64 * 1024;
// The longest UTF-8 sequence decoded, and a line end's "\r\n".
constexpr size_t kPagerLookahead = 4;
static_assert(kPagerLookahead < kPagerWindow);
// The most printable ASCII taken in one step.
constexpr size_t kPagerRunPiece = 256;

// The marks of TextPager::m_steps: a printable ASCII byte whose step is not
// known yet, and a byte that is not printable ASCII. A step kept is an
// advance (below 2^32) times an em (below 2^15), so eight of them add up to
// less than either mark, and a line's sum of kMaxLineCharacters steps with
// eight marks on top stays far below 2^64.
constexpr uint64_t kUnknownStep = uint64_t(1) << 56;
constexpr uint64_t kOtherByte = uint64_t(1) << 57;

// Measures the bytes from the first up to the first of the `count` whose
// step is marked: each gets in `offsets` the pixels of `sum` before its step
// is added. Answers how many it measured; the offsets after those may have
// been written over. Eight bytes go at a time, their steps added without a
// look at each: a mark among them lifts the eight's sum above what eight
// kept steps make, and those eight are then measured again one by one.
size_t measureKnownSteps(const uint8_t* bytes, size_t count, const uint64_t* steps, int32_t* offsets, uint64_t& sum)
{
    uint64_t at = sum;
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const uint64_t from = at;
#pragma GCC unroll 8
        for (size_t k = i; k < i + 8; ++k) {
            offsets[k] = static_cast<int32_t>(at >> 16);
            at += steps[bytes[k]];
        }
        if (at - from >= kUnknownStep) {
            at = from;
            break;
        }
    }
    for (; i < count; ++i) {
        const uint64_t step = steps[bytes[i]];
        if (step >= kUnknownStep) break;
        offsets[i] = static_cast<int32_t>(at >> 16);
        at += step;
    }
    sum = at;
    return i;
}

// Widens `count` bytes into UTF-16 codes, sixteen at a time through local
// copies that the compiler can keep in vector registers; the last sixteen
// overlap the ones before when `count` is no multiple of sixteen.
void widen(const uint8_t* bytes, size_t count, char16_t* into)
{
    if (count < 16) {
        for (size_t i = 0; i < count; ++i)
            into[i] = bytes[i];
        return;
    }
    for (size_t i = 0;; i += 16) {
        i = std::min(i, count - 16);
        uint8_t piece[16];
        std::memcpy(piece, bytes + i, sizeof piece);
        char16_t wide[16];
        for (size_t k = 0; k < 16; ++k)
            wide[k] = piece[k];
        std::memcpy(into + i, wide, sizeof wide);
        if (i + 16 == count) return;
    }
}

}  // namespace

TextPager::TextPager(
    TextSetter& setter, std::string_view utf8, const PageFrame& frame, const FontStyle& style, int16_t emPixels)
    : m_setter(setter),
      m_bytes(utf8),
      m_frame(frame),
      m_style(style),
      m_em(emPixels),
      m_advance(setter.fonts().advances(style)),
      m_linesPerPage(
          static_cast<size_t>(std::max(1, frame.height / std::max(1, setter.fonts().lineHeight(style, emPixels))))),
      m_offsets(kMaxLineCharacters)
{
    for (size_t byte = 0; byte < m_steps.size(); ++byte)
        m_steps[byte] = byte - 0x20u < 0x5Fu ? kUnknownStep : kOtherByte;
    if (m_bytes.substr(0, 3) == "\xEF\xBB\xBF") m_at = 3;
}

TextPager::TextPager(
    TextSetter& setter, ByteSource source, const PageFrame& frame, const FontStyle& style, int16_t emPixels)
    : TextPager(setter, std::string_view(), frame, style, emPixels)
{
    m_source = std::move(source);
    m_window = std::make_unique_for_overwrite<char[]>(kPagerWindow);
    if (bytesAhead(3) && m_bytes.substr(0, 3) == "\xEF\xBB\xBF") m_at = 3;
}

bool TextPager::refill(size_t count)
{
    // The bytes not read yet go to the window's start, the source's next
    // ones after them; `count` is never more than the window holds.
    while (m_source && m_bytes.size() - m_at < count) {
        const size_t kept = m_bytes.size() - m_at;
        if (kept != 0) std::memmove(m_window.get(), m_bytes.data() + m_at, kept);
        m_at = 0;
        const size_t n = m_source(m_window.get() + kept, kPagerWindow - kept);
        m_bytes = std::string_view(m_window.get(), kept + n);
        if (n == 0) m_source = nullptr;
    }
    return m_at < m_bytes.size();
}

const std::vector<std::u16string>* TextPager::nextLines()
{
    if (!layOutPage()) return nullptr;
    m_page.clear();
    for (const PageLine& line : m_pageLines)
        m_page.emplace_back(m_pageText, line.start, line.length);
    return &m_page;
}

std::unique_ptr<PageCommands> TextPager::nextPage()
{
    if (!layOutPage()) return nullptr;
    // The lines as textPage sets them, from the offsets measured when the
    // text was broken into lines.
    class MeasuredPage final : public PageCommands {
    public:
        MeasuredPage(TextSetter& setter, const FontStyle& style, int16_t emPixels, const PageFrame& frame,
            std::u16string_view text, const int32_t* offsets, const std::vector<PageLine>& lines)
        {
            const int32_t lineHeight = std::max(1, setter.fonts().lineHeight(style, emPixels));
            int32_t baseline = frame.top + setter.fonts().ascent(style, emPixels);
            MHandle<GGraphicBundle> bundle;
            for (const PageLine& line : lines) {
                if (line.length != 0)
                    add(setter.measuredRun(style, emPixels, text.substr(line.start, line.length), offsets + line.start,
                        line.ascii, frame.left, baseline, bundle));
                baseline += lineHeight;
            }
        }
    };
    return std::make_unique<MeasuredPage>(
        m_setter, m_style, m_em, m_frame, m_pageText, m_pageOffsets.data(), m_pageLines);
}

bool TextPager::layOutPage()
{
    if (m_finished) return false;
    m_pageText.clear();
    m_pageOffsets.clear();
    m_pageLines.clear();
    ++m_pagesMade;
    if (m_blankPagesOwed > 0) {
        --m_blankPagesOwed;
        return true;
    }
    for (;;) {
        if (!m_holding) {
            if (!readLine()) {
                m_finished = true;
                return true;
            }
            m_holding = true;
        }
        // Each form feed before the line ends a page, as a printer ejects
        // one; so does a full page.
        const int breaks = m_breaks == 0 && m_pageLines.size() >= m_linesPerPage ? 1 : m_breaks;
        if (breaks > 0) {
            m_blankPagesOwed = breaks - 1;
            m_breaks = 0;
            return true;
        }
        const auto [start, end] = m_held;
        m_pageLines.push_back({m_pageText.size(), end - start, m_textAscii});
        m_pageText.append(m_text, start, end - start);
        m_pageOffsets.insert(
            m_pageOffsets.end(), m_offsets.begin(), m_offsets.begin() + static_cast<std::ptrdiff_t>(end - start));
        m_holding = false;
    }
}

bool TextPager::readLine()
{
    if (m_nextStart >= m_textLength) {
        if (!readTextLine()) return false;
        m_nextStart = 0;
    }
    m_held = {0, 0};
    if (m_nextStart == 0 && m_measured) {
        // Measured as it was read, and printed whole.
        m_held = {0, m_textLength};
        m_nextStart = m_textLength;
    } else if (m_textLength != 0) {
        const std::u16string_view rest(m_text.data() + m_nextStart, m_textLength - m_nextStart);
        const LineBreak line = breakLine(m_advance, m_em, rest, m_frame.width, m_offsets.data());
        m_held = {m_nextStart, m_nextStart + line.end};
        m_nextStart += line.next;
    }
    m_breaks = m_formFeeds;
    m_formFeeds = 0;
    return true;
}

char16_t* TextPager::growText(size_t count)
{
    m_text.resize(std::max(2 * m_text.size(), m_textLength + count));
    return m_text.data() + m_textLength;
}

void TextPager::measureAppended(size_t count)
{
    const size_t from = m_textLength;
    m_textLength += count;
    if (!m_measured || m_textLength > kMaxLineCharacters) {
        m_measured = false;
        return;
    }
    for (size_t i = from; i < m_textLength; ++i) {
        m_offsets[i] = m_measure.pixels();
        m_measure.add(m_advance(m_text[i]), m_em);
    }
    stillFits();
}

void TextPager::stillFits()
{
    // The first character fits whatever its advance.
    m_measured = m_measured && (m_measure.fits(m_frame.width) || m_textLength == 1);
}

bool TextPager::learnStep(uint8_t byte)
{
    LineMeasure step {0};
    step.add(m_advance(byte), m_em);
    if (step.sum >= kUnknownStep) return false;
    m_steps[byte] = step.sum;
    return true;
}

bool TextPager::readTextLine()
{
    m_textLength = 0;
    m_textAscii = true;
    m_measure = {};
    m_measured = true;
    bool ended = false;
    while (!ended && bytesAhead(kPagerLookahead)) {
        // A run of printable ASCII, most of a usual line, goes in as it is
        // found, a piece at a time.
        const size_t room = std::min(m_bytes.size() - m_at, kPagerRunPiece);
        char16_t* into = textRoom(room);
        const char* from = m_bytes.data() + m_at;
        size_t run = 0;
        if (m_measured && m_textLength + room <= kMaxLineCharacters) {
            // Measured as it goes in, as breakLine would measure it: a look
            // in the table of steps tells a printable character and its
            // advance at once.
            const auto* bytes = reinterpret_cast<const uint8_t*>(from);
            int32_t* offsets = m_offsets.data() + m_textLength;
            for (;;) {
                run += measureKnownSteps(bytes + run, room - run, m_steps.data(), offsets + run, m_measure.sum);
                if (run == room || m_steps[bytes[run]] != kUnknownStep || !learnStep(bytes[run])) break;
            }
            widen(bytes, run, into);
        } else {
            m_measured = false;
            while (run < room && static_cast<uint8_t>(from[run]) - 0x20u < 0x5Fu) {
                into[run] = static_cast<uint8_t>(from[run]);
                ++run;
            }
        }
        if (run != 0) {
            m_textLength += run;
            m_at += run;
            stillFits();
            // The byte that ended the run is read at once when the window
            // holds its longest sequence.
            if (run == room || m_bytes.size() - m_at < kPagerLookahead) continue;
        }
        const size_t before = m_at;
        // ASCII, the usual byte, decodes in place.
        const auto byte = static_cast<uint8_t>(m_bytes[m_at]);
        const char16_t c = byte < 0x80 ? (++m_at, char16_t(byte)) : decodeUtf8At(m_bytes, m_at);
        if (c == u'\n' || c == u'\r') {
            if (c == u'\r' && bytesAhead(1) && m_bytes[m_at] == '\n') ++m_at;
            ended = true;
        } else if (c == u'\f') {
            // The form feed ends the page after this line's.
            if (m_textLength != 0) {
                m_at = before;
                ended = true;
            } else {
                ++m_formFeeds;
            }
        } else if (c == u'\t') {
            const size_t spaces = kPagerTabColumns - m_textLength % kPagerTabColumns;
            std::fill_n(textRoom(spaces), spaces, u' ');
            measureAppended(spaces);
        } else if (c >= 0x20 && (c < 0x7F || c > 0x9F)) {
            *textRoom(1) = c;
            measureAppended(1);
            m_textAscii = m_textAscii && c < 0x80;
        }
    }
    return ended || m_textLength != 0;
}

}  // namespace kvprint

/*
 * Turns a run of UTF-16 text into a text command by summing the font's advances and rounding each
 * partial sum to a pixel offset. run() measures the text itself and measuredRun() takes offsets
 * its caller has measured; both end in compose(), which splits the run by face and adds the
 * underline. turnedRun() builds its command alone, because its positions move along both axes. The
 * calls share the scratch vectors and the last paint, so one setter handles one run at a time.
 */
#include "tools/kvprint/TextSetter.h"

#include "engine/commands/GRectangleGraphic.h"
#include "engine/commands/GTextGraphic.h"
#include "engine/commands/GTextStringGraphic.h"
#include "engine/fonts/GTTFont.h"
#include "engine/fonts/unicode.h"
#include "engine/foundation/GPoint.h"
#include "tools/kvprint/PageCommands.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace kvprint {

namespace {

// Device pixels of an advance sum in 1/65536 em.
int32_t pixelsOf(uint64_t sum, int16_t emPixels) { return static_cast<int32_t>((sum * emPixels + 0x8000) >> 16); }

// A value outside the 16-bit range stops at its edge: 40000 becomes 32767, where a plain cast
// would wrap it to -25536.
int16_t clamped(int32_t value) { return static_cast<int16_t>(std::clamp<int32_t>(value, -32768, 32767)); }

}  // namespace

int32_t TextSetter::width(const FontStyle& style, int16_t emPixels, std::u16string_view text)
{
    SampleFonts::Advances advance = m_fonts.advances(style);
    uint64_t sum = 0;
    for (const char16_t code : text)
        sum += advance(code);
    // Rounding happens once, on the whole sum: three advances of half an em at 25 pixels make 37.5
    // and give 38, while rounding each one first would give 39.
    return pixelsOf(sum, emPixels);
}

GTextGraphic* TextSetter::run(const FontStyle& style, int16_t emPixels, std::u16string_view text, int32_t x,
    int32_t baseline, TextColor color, bool underline, int32_t* end)
{
    // The character count is kept in 16 bits further on, where 65536 characters would wrap to a
    // count of 0.
    text = text.substr(0, 0xFFFF);
    // The buffer only grows, so that a shorter run writes no more than its
    // own offsets.
    if (m_offsets.size() < text.size()) m_offsets.resize(text.size());
    // compose() resizes only m_positions and m_faces, so this pointer stays valid through the
    // call.
    int32_t* offsets = m_offsets.data();
    SampleFonts::Advances advance = m_fonts.advances(style);
    uint64_t sum = 0;
    bool ascii = true;
    for (size_t i = 0; i < text.size(); ++i) {
        // The offset is stored before the character's own advance is added, so the first is 0 and
        // each character starts where the one before it ends.
        offsets[i] = pixelsOf(sum, emPixels);
        ascii = ascii && text[i] < 0x80;
        sum += advance(text[i]);
    }
    const int32_t after = x + pixelsOf(sum, emPixels);
    // For an empty run this is x itself, as the sum is still 0.
    if (end != nullptr) *end = after;
    return compose(style, emPixels, text, offsets, ascii, x, baseline, color, underline, after);
}

GTextGraphic* TextSetter::turnedRun(
    const FontStyle& style, int16_t emPixels, std::u16string_view text, int32_t x, int32_t baseline, int16_t degrees)
{
    text = text.substr(0, 0xFFFF);
    const auto count = static_cast<uint16_t>(text.size());
    // Device y grows downwards: a baseline turned counter-clockwise climbs.
    const double turn = degrees * std::numbers::pi / 180.0;
    const double across = std::cos(turn), up = std::sin(turn);
    std::vector<GPoint>& positions = m_positions;
    positions.resize(count == 0 ? 1 : count);
    // The array is passed on even for an empty run, which then has the start point alone.
    positions[0] = GPoint(clamped(x), clamped(baseline));
    SampleFonts::Advances advance = m_fonts.advances(style);
    uint64_t sum = 0;
    for (uint16_t i = 0; i < count; ++i) {
        const int32_t offset = pixelsOf(sum, emPixels);
        // Each point is worked out from the unturned offset, so rounding errors do not add up. At
        // 90 degrees an offset of 100 leaves x as it is and gives baseline - 100.
        positions[i] = GPoint(clamped(x + static_cast<int32_t>(std::lround(offset * across))),
            clamped(baseline - static_cast<int32_t>(std::lround(offset * up))));
        sum += advance(text[i]);
    }
    auto* codes = new uint16_t[count == 0 ? 1 : count];
    std::copy_n(text.data(), count, codes);
    auto* command = new GTextGraphic;
    // The whole run is one string in the turned font; no other face is looked up for single
    // characters.
    command->insert(new GTextStringGraphic(m_fonts.turnedFont(style, emPixels, degrees), codes, 1, kCharSetUnicode,
        positions.data(), count, bundles::text(paintOf({}))));
    return command;
}

GTextGraphic* TextSetter::measuredRun(const FontStyle& style, int16_t emPixels, std::u16string_view text,
    const int32_t* offsets, bool ascii, int32_t x, int32_t baseline, MHandle<GGraphicBundle>& pageBundle)
{
    if (!pageBundle) pageBundle = MHandle<GGraphicBundle>(bundles::text(paintOf({})));
    // The x passed as `after` is read only for an underline, and this run has none.
    return compose(
        style, emPixels, text.substr(0, 0xFFFF), offsets, ascii, x, baseline, {}, false, x, pageBundle.get());
}

GPaint* TextSetter::paintOf(TextColor color)
{
    // The null test matters for the first run: m_paintColor already equals the default colour
    // before any paint exists.
    if (!m_paint || !(color == m_paintColor)) {
        m_paint = MHandle<GPaint>(bundles::paint(color.r, color.g, color.b));
        m_paintColor = color;
    }
    return m_paint.get();
}

GTextGraphic* TextSetter::compose(const FontStyle& style, int16_t emPixels, std::u16string_view text,
    const int32_t* offsets, bool ascii, int32_t x, int32_t baseline, TextColor color, bool underline, int32_t after,
    GGraphicBundle* bundle)
{
    const auto count = static_cast<uint16_t>(text.size());
    std::vector<GPoint>& positions = m_positions;
    // Every position below count is set below; an empty run has the one
    // position at x.
    positions.resize(count == 0 ? 1 : count);
    const int16_t y = clamped(baseline);
    positions[0] = GPoint(clamped(x), y);
    // The offsets grow along the run: when both ends fit 16 bits, every
    // position between them does.
    if (count != 0 && x + offsets[0] >= -32768 && x + offsets[count - 1] <= 32767) {
        GPoint* into = positions.data();
        size_t i = 0;
        // Eight at a time, a block the compiler sets in vector registers.
        for (; i + 8 <= count; i += 8)
            for (size_t k = i; k < i + 8; ++k)
                into[k] = GPoint(static_cast<int16_t>(x + offsets[k]), y);
        for (; i < count; ++i)
            into[i] = GPoint(static_cast<int16_t>(x + offsets[i]), y);
    } else {
        // Each point is clamped on its own here: with x at 32000, offsets 700 and 900 give 32700
        // and 32767.
        for (uint16_t i = 0; i < count; ++i)
            positions[i] = GPoint(clamped(x + offsets[i]), y);
    }
    // The style's own face prints all of ASCII; other codes may need another.
    std::vector<const SampleFonts::Face*>& faces = m_faces;
    // An ASCII run leaves m_faces as an earlier run filled it, so the loop below must not read it
    // in that case.
    if (!ascii) {
        faces.resize(count);
        for (uint16_t i = 0; i < count; ++i)
            faces[i] = m_fonts.faceOfCode(style, text[i]);
    }

    // One string for each stretch of characters that one face prints.
    auto* command = new GTextGraphic;
    uint16_t first = 0;
    // The body runs once even for an empty run, so the command always holds at least one string.
    do {
        const SampleFonts::Face* face = ascii || count == 0 ? nullptr : faces[first];
        uint16_t last = ascii ? count : first;
        // Faces A A B A give three strings, of 2, 1 and 1 characters. An ASCII run starts with
        // last at count and skips this loop.
        while (last < count && faces[last] == face)
            ++last;
        const auto length = static_cast<uint16_t>(last - first);
        auto* codes = new uint16_t[length == 0 ? 1 : length];
        std::copy_n(text.data() + first, length, codes);
        command->insert(new GTextStringGraphic(m_fonts.font(style, emPixels, face), codes, 1, kCharSetUnicode,
            positions.data() + first, length, bundle != nullptr ? bundle : bundles::text(paintOf(color))));
        first = last;
    } while (first < count);
    if (underline) {
        // Both measures follow the em size but never fall below one pixel: 100 pixels give a gap
        // of 11 and a thickness of 7, 8 pixels give 1 and 1.
        const int32_t top = baseline + std::max(1, emPixels / 9);
        const int32_t thickness = std::max(1, emPixels / 14);
        command->insert(new GRectangleGraphic(GRect(clamped(x), clamped(top), clamped(after), clamped(top + thickness)),
            bundles::filled(color.r, color.g, color.b), 0));
    }
    return command;
}

}  // namespace kvprint

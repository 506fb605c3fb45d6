#include "tools/kvprint/TextSetter.h"

#include "engine/commands/GRectangleGraphic.h"
#include "engine/commands/GTextGraphic.h"
#include "engine/commands/GTextStringGraphic.h"
#include "engine/fonts/GTTFont.h"
#include "engine/fonts/unicode.h"
#include "engine/foundation/GPoint.h"
#include "tools/kvprint/PageCommands.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace kvprint {

namespace {

// Device pixels of an advance sum in 1/65536 em.
int32_t pixelsOf(uint64_t sum, int16_t emPixels) { return static_cast<int32_t>((sum * emPixels + 0x8000) >> 16); }

int16_t clamped(int32_t value) { return static_cast<int16_t>(std::clamp<int32_t>(value, -32768, 32767)); }

}  // namespace

int32_t TextSetter::width(const FontStyle& style, int16_t emPixels, std::u16string_view text)
{
    SampleFonts::Advances advance = m_fonts.advances(style);
    uint64_t sum = 0;
    for (const char16_t code : text)
        sum += advance(code);
    return pixelsOf(sum, emPixels);
}

GTextGraphic* TextSetter::run(const FontStyle& style, int16_t emPixels, std::u16string_view text, int32_t x,
    int32_t baseline, TextColor color, bool underline, int32_t* end)
{
    const auto count = static_cast<uint16_t>(std::min<size_t>(text.size(), 0xFFFF));
    std::vector<GPoint>& positions = m_positions;
    std::vector<const SampleFonts::Face*>& faces = m_faces;
    // Every position below count is set in the loop; an empty run has the
    // one position at x.
    positions.resize(count == 0 ? 1 : count);
    positions[0] = GPoint(clamped(x), clamped(baseline));
    SampleFonts::Advances advance = m_fonts.advances(style);
    uint64_t sum = 0;
    bool ascii = true;
    for (uint16_t i = 0; i < count; ++i) {
        positions[i] = GPoint(clamped(x + pixelsOf(sum, emPixels)), clamped(baseline));
        ascii = ascii && text[i] < 0x80;
        sum += advance(text[i]);
    }
    const int32_t after = x + pixelsOf(sum, emPixels);
    if (end != nullptr) *end = after;
    // The style's own face prints all of ASCII; other codes may need another.
    faces.assign(count == 0 ? 1 : count, nullptr);
    for (uint16_t i = 0; i < count && !ascii; ++i)
        faces[i] = m_fonts.faceOfCode(style, text[i]);

    // One string for each stretch of characters that one face prints.
    auto* command = new GTextGraphic;
    uint16_t first = 0;
    do {
        uint16_t last = ascii ? count : first;
        while (last < count && faces[last] == faces[first])
            ++last;
        const auto length = static_cast<uint16_t>(last - first);
        auto* codes = new uint16_t[length == 0 ? 1 : length];
        for (uint16_t i = 0; i < length; ++i)
            codes[i] = text[first + i];
        command->insert(new GTextStringGraphic(m_fonts.font(style, emPixels, faces[first]), codes, 1, kCharSetUnicode,
            positions.data() + first, length, bundles::text(color.r, color.g, color.b)));
        first = last;
    } while (first < count);
    if (underline) {
        const int32_t top = baseline + std::max(1, emPixels / 9);
        const int32_t thickness = std::max(1, emPixels / 14);
        command->insert(new GRectangleGraphic(GRect(clamped(x), clamped(top), clamped(after), clamped(top + thickness)),
            bundles::filled(color.r, color.g, color.b), 0));
    }
    return command;
}

}  // namespace kvprint

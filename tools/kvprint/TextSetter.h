#pragma once
#include "engine/commands/GTextGraphic.h"
#include "engine/foundation/GPoint.h"
#include "engine/foundation/MHandle.h"
#include "engine/graphics/GGraphicBundle.h"
#include "engine/graphics/GPaint.h"
#include "tools/kvprint/SampleFonts.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace kvprint {

struct TextColor {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const TextColor&, const TextColor&) = default;
};

// Sets runs of text the way the rendering driver sends a text call: one
// `GTextGraphic` per run holding a `GTextStringGraphic` made from the run's
// UTF-16 codes and the device position of every character, the positions
// following the font's advances (rounded from the exact sum, so that a run
// does not drift), and after it an underline when asked for. Characters the
// style's face lacks go in strings of their own in the face found for them
// (SampleFonts::faceOfCode).
class TextSetter {
public:
    explicit TextSetter(SampleFonts& fonts) : m_fonts(fonts) { }

    // The advance of the whole run in device pixels.
    int32_t width(const FontStyle& style, int16_t emPixels, std::u16string_view text);
    // A new text command (the caller's) with the first character's origin at
    // (x, baseline); `end`, when given, gets the x after the run.
    [[nodiscard]] GTextGraphic* run(const FontStyle& style, int16_t emPixels, std::u16string_view text, int32_t x,
        int32_t baseline, TextColor color = {}, bool underline = false, int32_t* end = nullptr);
    // The run of `text` in the default colour and the style's own face, its
    // baseline from (x, baseline) turned by `degrees` counter-clockwise and
    // its characters turned with it.
    [[nodiscard]] GTextGraphic* turnedRun(const FontStyle& style, int16_t emPixels, std::u16string_view text, int32_t x,
        int32_t baseline, int16_t degrees);
    // The run that run() makes of `text` in the default colour, from the
    // caller's measure of it: `offsets` holds each character's distance from
    // x in device pixels, the rounded sum of the advances before it and so
    // never smaller than the one before (what breakLine records). `ascii`
    // tells that every code is below 0x80; false is never wrong, only slower.
    // `pageBundle` is the graphics bundle the runs of one page share, made by
    // the first of them: the lines of a page are drawn alike, so the printer
    // is given their state once. The caller starts each page with an empty
    // one, as the printer's state starts afresh at each page.
    [[nodiscard]] GTextGraphic* measuredRun(const FontStyle& style, int16_t emPixels, std::u16string_view text,
        const int32_t* offsets, bool ascii, int32_t x, int32_t baseline, MHandle<GGraphicBundle>& pageBundle);

    SampleFonts& fonts() { return m_fonts; }

private:
    // The command of a measured run; `after` is the x after it. Its strings
    // are drawn with `bundle`, or each with a new one when it is null.
    GTextGraphic* compose(const FontStyle& style, int16_t emPixels, std::u16string_view text, const int32_t* offsets,
        bool ascii, int32_t x, int32_t baseline, TextColor color, bool underline, int32_t after,
        GGraphicBundle* bundle = nullptr);
    // The paint of `color`, kept for the runs that follow in it.
    GPaint* paintOf(TextColor color);

    SampleFonts& m_fonts;
    // The paint of the last colour set, which its runs share.
    MHandle<GPaint> m_paint;
    TextColor m_paintColor;
    // The characters' offsets, positions and faces of the run being set,
    // kept from run to run so that their memory is reused.
    std::vector<int32_t> m_offsets;
    std::vector<GPoint> m_positions;
    std::vector<const SampleFonts::Face*> m_faces;
};

// Em size in device pixels of a size in points.
constexpr int16_t emOfPoints(double points)
{
    return static_cast<int16_t>(points * SampleFonts::kResolution / 72 + 0.5);
}

}  // namespace kvprint

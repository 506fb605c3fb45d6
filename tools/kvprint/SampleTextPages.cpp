/*
 * Builds two sample pages of text, one of sizes, styles and mixed runs and one of scripts and
 * symbols. Each constructor works from the top of the page down: Lines gives the baseline of the
 * next line, the setter turns text, style and baseline into a command, and add() puts it on the
 * page. Lines moves its top edge at every call, so next() has to be called once for each printed
 * line, in the order the lines stand.
 */
#include "tools/kvprint/SampleTextPages.h"

#include "tools/kvprint/TextDocument.h"
#include "tools/kvprint/TextSetter.h"

#include <string>

namespace kvprint {

namespace {

// Positions and widths are in device pixels, so at 600 dpi the left edge is half an inch in.
constexpr int32_t kLeft = 300;
constexpr int32_t kColumnWidth = 4300;
constexpr TextColor kBlack {0, 0, 0};
constexpr TextColor kHeading {0, 60, 130};

const FontStyle kSans {Family::Sans};
const FontStyle kSansBold {Family::Sans, true};

// Lines placed one under another from a top edge down.
class Lines {
public:
    Lines(TextSetter& setter, int32_t top) : m_setter(setter), m_top(top) { }
    // The baseline of a new line of `style` at `em`, and moves below it.
    int32_t next(const FontStyle& style, int16_t em, int32_t extra = 0)
    {
        // The extra space goes above the line and stays in the running top. With a top of 300, an
        // extra of 40, an ascent of 90 and a line height of 110, the baseline is 430 and the next
        // line's top 450.
        const int32_t baseline = m_top + extra + m_setter.fonts().ascent(style, em);
        m_top += extra + m_setter.fonts().lineHeight(style, em);
        return baseline;
    }

private:
    TextSetter& m_setter;
    int32_t m_top;
};

// Widens each byte to one UTF-16 code, which is right only for codes below 0x80; it is used here
// for the digits of a number.
std::u16string ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

const char16_t* familyName(Family family)
{
    switch (family) {
    case Family::Sans:
        return u"DejaVu Sans";
    case Family::Serif:
        return u"DejaVu Serif";
    case Family::Mono:
        return u"DejaVu Sans Mono";
    }
    return u"";
}

// The slanted Serif is named Italic and the other families' slanted faces Oblique; Book stands
// only when the style is neither bold nor slanted. Mono with both gives "DejaVu Sans Mono Bold
// Oblique". The synthetic flag does not show in the name.
std::u16string styleName(const FontStyle& style)
{
    std::u16string name = familyName(style.family);
    if (style.bold) name += u" Bold";
    if (style.italic) name += style.family == Family::Serif ? u" Italic" : u" Oblique";
    if (!style.bold && !style.italic) name += u" Book";
    return name;
}

}  // namespace

SampleTypePage::SampleTypePage(TextSetter& setter)
{
    Lines lines(setter, 300);
    add(setter.run(kSansBold, emOfPoints(20), u"Type faces, sizes and styles", kLeft,
        lines.next(kSansBold, emOfPoints(20)), kHeading));

    for (const int points : {6, 8, 10, 12, 14, 18, 24, 36}) {
        const int16_t em = emOfPoints(points);
        const std::u16string text = ascii(std::to_string(points)) + u" pt  The quick brown fox jumps over the lazy dog";
        // The test for 6 marks the first size of the list, which gets 40 pixels of space below the
        // heading. If another size is put first, the test must change with it.
        add(setter.run(kSans, em, text, kLeft, lines.next(kSans, em, points == 6 ? 40 : 0)));
    }

    const int16_t body = emOfPoints(11);
    bool first = true;
    // Twelve lines, in the order Book, slanted, bold, bold slanted for each family. Each is set in
    // the style it names, and only the first has the wider gap above it.
    for (const Family family : {Family::Sans, Family::Serif, Family::Mono})
        for (const bool bold : {false, true})
            for (const bool italic : {false, true}) {
                const FontStyle style {family, bold, italic};
                add(setter.run(style, body, styleName(style) + u": Sphinx of black quartz, judge my vow. 0123456789",
                    kLeft, lines.next(style, body, first ? 60 : 0)));
                first = false;
            }
    // The fourth value is `synthetic`: the regular Serif face is used, and the printer makes the
    // bold and the slant.
    const FontStyle made {Family::Serif, true, true, true};
    add(setter.run(made, body, u"DejaVu Serif Book, emboldened and slanted by the printer: Sphinx of black quartz.",
        kLeft, lines.next(made, body)));

    // Several runs on one line, each starting where the one before ended.
    const FontStyle italic {Family::Sans, false, true};
    // Taken once, because all the runs below share it. It is measured for regular Sans at 14
    // points, and the bold and oblique runs stand on the same baseline.
    const int32_t baseline = lines.next(kSans, emOfPoints(14), 60);
    int32_t x = kLeft;
    // The table points at its styles instead of copying them, so `italic` has to live until the
    // loop below is done.
    const struct {
        const FontStyle* style;
        std::u16string_view text;
        TextColor color;
        bool underline;
    } runs[] = {
        {&kSans, u"Runs on one line: ", kBlack, false},
        {&kSansBold, u"bold", kBlack, false},
        {&kSans, u", ", kBlack, false},
        {&italic, u"oblique", kBlack, false},
        {&kSans, u", ", kBlack, false},
        {&kSans, u"red", {200, 0, 0}, false},
        {&kSans, u", ", kBlack, false},
        {&kSansBold, u"blue", {0, 0, 200}, false},
        {&kSans, u" and ", kBlack, false},
        {&kSans, u"underlined", kBlack, true},
        {&kSans, u".", kBlack, false},
    };
    // `x` is where a run starts and, through the last argument, where its end is written for the
    // next one. The order of the table is therefore the order on the line.
    for (const auto& run : runs)
        add(setter.run(*run.style, emOfPoints(14), run.text, x, baseline, run.color, run.underline, &x));

    const FontStyle serif {Family::Serif};
    const std::u16string_view paragraph =
        u"A paragraph set in a column: each line is broken at the last space that fits the column's width, "
        u"measured with the advance widths of DejaVu Serif at eleven points, as a word processor sets its text "
        u"before it prints. The characters of every line travel as one text command with the position of each "
        u"character, and the printer receives the outlines of the characters the page uses, once for the whole "
        u"job, before the first text that needs them.";
    first = true;
    // The text is broken at half the column, 2150 pixels. Style and em must be the same here as in
    // the run below, or the lines would be measured in one font and printed in another.
    for (const std::u16string& line : wrapText(setter, serif, body, paragraph, kColumnWidth / 2)) {
        add(setter.run(serif, body, line, kLeft, lines.next(serif, body, first ? 60 : 0)));
        first = false;
    }
}

// The views point into string literals, which last as long as the program, and the list is built
// at the first call; the reference stays valid between pages.
const std::vector<std::u16string_view>& SampleScriptsPage::scriptLines()
{
    static const std::vector<std::u16string_view> kLines = {
        u"Ελληνικά: Ξεσκεπάζω την ψυχοφθόρα βδελυγμία.",
        u"Русский: Съешь же ещё этих мягких французских булок, да выпей чаю.",
        u"Українська: Чуєш їх, доцю, га? Кумедна ж ти, прощайся без ґольфів!",
        u"Français: Voix ambiguë d’un cœur qui, au zéphyr, préfère les jattes de kiwis.",
        u"Deutsch: Zwölf Boxkämpfer jagen Viktor quer über den großen Sylter Deich.",
        u"Čeština: Příliš žluťoučký kůň úpěl ďábelské ódy.",
        u"Polski: Pchnąć w tę łódź jeża lub ośm skrzyń fig.",
        u"Türkçe: Pijamalı hasta yağız şoföre çabucak güvendi.",
        u"Íslenska: Kæmi ný öxi hér, ykist þjófum nú bæði víl og ádrepa.",
        u"Tiếng Việt: Trăm năm trong cõi người ta, chữ tài chữ mệnh khéo là ghét nhau.",
    };
    return kLines;
}

const std::vector<std::u16string_view>& SampleScriptsPage::symbolLines()
{
    static const std::vector<std::u16string_view> kLines = {
        u"Arrows: ← ↑ → ↓ ↔ ↕ ⇐ ⇑ ⇒ ⇓ ⇔ ↺ ↻ ➔",
        u"Mathematics: ∀x ∈ ℝ: x² ≥ 0   ∑ ∏ √ ∞ ≈ ≠ ≤ ≥ ± × ÷ ∫ ∂ ∇ ∅ ∩ ∪ ⊂ ⊃",
        u"Signs: © ® ™ § ¶ † ‡ • … € £ ¥ ¢ ‰ ° № ℮ ½ ¼ ¾",
        u"Shapes: ■ □ ▲ △ ● ○ ◆ ◇ ★ ☆ ♠ ♣ ♥ ♦ ☺ ☼ ♪ ♫ ✓ ✗ ✔ ✘ ☎ ✈",
    };
    return kLines;
}

SampleScriptsPage::SampleScriptsPage(TextSetter& setter)
{
    Lines lines(setter, 300);
    add(setter.run(kSansBold, emOfPoints(20), u"Beyond the Western code page", kLeft,
        lines.next(kSansBold, emOfPoints(20)), kHeading));
    const int16_t body = emOfPoints(13);
    const FontStyle serif {Family::Serif};
    bool first = true;
    // The ten lines are set in Sans and then again in Serif, twenty in all. `first` is not reset
    // between the two, so there is no extra gap where Serif begins.
    for (const FontStyle* style : {&kSans, &serif})
        for (const std::u16string_view line : scriptLines()) {
            add(setter.run(*style, body, line, kLeft, lines.next(*style, body, first ? 40 : 0)));
            first = false;
        }

    // The larger gap of 80 pixels sets this second heading apart from the script lines above it.
    add(setter.run(kSansBold, emOfPoints(16), u"Symbols of DejaVu Sans", kLeft,
        lines.next(kSansBold, emOfPoints(16), 80), kHeading));
    for (const std::u16string_view line : symbolLines())
        add(setter.run(kSans, emOfPoints(16), line, kLeft, lines.next(kSans, emOfPoints(16))));
    const int16_t large = emOfPoints(40);
    // The line's own em goes to next(), so the baseline drops by the ascent of the 40 point size
    // and the large signs keep clear of the line above.
    add(setter.run(kSans, large, u"← ⇒ ∑ √ ∞ ★ ♥ ✓", kLeft, lines.next(kSans, large, 40), {150, 0, 80}));
}

}  // namespace kvprint

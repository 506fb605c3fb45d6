#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>

class GJobContext;
class GTTFont;

namespace kvprint {

// The type faces kvprint prints in: the DejaVu families, each in four styles.
enum class Family {
    Sans,
    Serif,
    Mono
};

struct FontStyle {
    Family family = Family::Sans;
    bool bold = false;
    bool italic = false;
    // The printer emboldens and slants the regular face instead of taking
    // the bold or italic file.
    bool synthetic = false;
    friend bool operator==(const FontStyle&, const FontStyle&) = default;
};

// Makes the TrueType pool of this host the process-wide one while it lives,
// unless another pool is installed already; fonts need it for their data.
class FontServices {
public:
    FontServices();
    ~FontServices();
    FontServices(const FontServices&) = delete;
    FontServices& operator=(const FontServices&) = delete;

private:
    bool m_installed = false;
};

// The realised fonts of one document, as an application's fonts on a 600 dpi
// page: one font body per style and size, which every text run in it shares
// through a handle of its own, so that the generator downloads each once.
// The font files are registered once for the process, from the build's font
// directory or the one KVPRINT_FONT_DIR names; a style whose file is
// missing is printed in the regular face of its family, emboldened and
// slanted by the printer. Advances are measured from the font's horizontal
// metrics and kept per file.
class SampleFonts {
public:
    // Device pixels per inch of the fonts' em sizes.
    static constexpr int kResolution = 600;

    // `owner` is the job context the fonts belong to, or null.
    explicit SampleFonts(GJobContext* owner);
    ~SampleFonts();
    SampleFonts(const SampleFonts&) = delete;
    SampleFonts& operator=(const SampleFonts&) = delete;

    struct Face;

    // A new handle (the caller's) on the font of `style` with an em of
    // `emPixels` device pixels.
    [[nodiscard]] GTTFont* font(const FontStyle& style, int16_t emPixels);
    // The same in `fallback`, a face faceOfCode found (null: the style's own).
    [[nodiscard]] GTTFont* font(const FontStyle& style, int16_t emPixels, const Face* fallback);
    // The style's font with its baseline and characters turned by `degrees`
    // counter-clockwise.
    [[nodiscard]] GTTFont* turnedFont(const FontStyle& style, int16_t emPixels, int16_t degrees);
    // The face that prints a code of the style: null for the style's own
    // face, when it has the code or no installed face does (the code then
    // prints as the own face's missing glyph); else an installed face that
    // has it, found through fontconfig (a Chinese, Japanese or Korean face
    // for those scripts), whose other styles the printer makes.
    const Face* faceOfCode(const FontStyle& style, char16_t code)
    {
        return code < 0x80 ? nullptr : faceOfWideCode(style, code);
    }
    // The advance of a UTF-16 code as it prints in the style, in 1/65536 of
    // the em: in the face that prints it, or as the missing-glyph box.
    uint32_t advance(const FontStyle& style, char16_t code);

    // The advances of one face as advance() answers them, found once for a
    // run of text: each code is then a look in the face's table, measured
    // the first time the process meets it. Valid while the fonts live.
    class Advances {
    public:
        uint32_t operator()(char16_t code)
        {
            const uint32_t known = ~m_table[code];
            return known != kUnmeasured ? known : m_fonts.measure(m_style, code);
        }

    private:
        friend SampleFonts;
        Advances(SampleFonts& fonts, const FontStyle& style, const uint32_t* table)
            : m_fonts(fonts), m_style(style), m_table(table)
        { }

        SampleFonts& m_fonts;
        FontStyle m_style;
        const uint32_t* m_table;
    };
    Advances advances(const FontStyle& style);
    // Whether the face has a glyph for the code.
    bool hasGlyph(const FontStyle& style, char16_t code);
    // Baseline-to-baseline distance for the em size, in device pixels.
    int32_t lineHeight(const FontStyle& style, int16_t emPixels);
    // Distance from the top of a line to its baseline.
    int32_t ascent(const FontStyle& style, int16_t emPixels);

    // The file the style's face comes from (empty when none of its family
    // could be read).
    static std::string fileOf(const FontStyle& style);
    // Why the style's face cannot be printed with, as one line naming its
    // file; empty when it can. A style whose own file is not there takes the
    // family's regular file, so only a damaged file of its own or a regular
    // file that is damaged or not there stops it.
    static std::string problemOf(const FontStyle& style);

private:
    // A face's table keeps each advance inverted, so that the zeros a new
    // table starts with read as this.
    static constexpr uint32_t kUnmeasured = 0xFFFFFFFF;

    Face& face(const FontStyle& style);
    // faceOfCode for a code from 0x80 up.
    const Face* faceOfWideCode(const FontStyle& style, char16_t code);
    // Measures the code's advance and keeps it in the face's table.
    uint32_t measure(const FontStyle& style, char16_t code);
    GTTFont& prototype(const FontStyle& style, int16_t emPixels);
    GTTFont& fallbackPrototype(const Face& fallback, const FontStyle& style, int16_t emPixels);
    // A font of `file` (none when null) measured by `metrics`; `synthetic`
    // when the printer makes the style from the regular face.
    std::unique_ptr<GTTFont> newPrototype(const Face* file, const Face& metrics, const std::string& faceName,
        int32_t family, int32_t fixedPitch, bool synthetic, const FontStyle& style, int16_t emPixels,
        int16_t degrees = 0) const;

    GJobContext* m_owner;
    // The face of each style once found, by family, bold, italic and
    // synthetic; null before.
    std::array<Face*, 24> m_faces {};
    std::map<std::tuple<int, bool, bool, bool, int16_t>, std::unique_ptr<GTTFont>> m_fonts;
    // The font prototype() answered last, asked for run after run.
    FontStyle m_lastFontStyle;
    int16_t m_lastFontEm = 0;
    GTTFont* m_lastFont = nullptr;
    // Fonts of the faces found for codes the own faces lack: by face, bold,
    // italic and em.
    std::map<std::tuple<const Face*, bool, bool, int16_t>, std::unique_ptr<GTTFont>> m_fallbackFonts;
    // Turned fonts: by family, bold, italic, synthetic, em and degrees.
    std::map<std::tuple<int, bool, bool, bool, int16_t, int16_t>, std::unique_ptr<GTTFont>> m_turnedFonts;
};

}  // namespace kvprint

#include "tools/kvprint/SampleFonts.h"

#include "engine/fonts/GFontRequest.h"
#include "engine/fonts/GTTFilePool.h"
#include "engine/fonts/GTTFont.h"
#include "engine/fonts/unicode.h"
#include "engine/host/HostTTFilePool.h"
#include "platform/bytes/BigEndian.h"
#include "platform/fonts/FontFile.h"

#include <cmath>
#include <mutex>
#include <vector>

namespace kvprint {

namespace {

constexpr uint32_t kTagHhea = 0x68686561;  // 'hhea'
constexpr uint16_t kFirstCharacter = 0x20;
constexpr uint16_t kLastCharacter = 0xFFFD;

struct FamilyFiles {
    const char* faceName;
    int32_t family;  // sans serif 32, roman 16, modern 48
    int32_t fixedPitch;
    // Regular, bold, italic, bold italic.
    const char* files[4];
};

const FamilyFiles& familyFiles(Family family)
{
    static const FamilyFiles kFamilies[] = {
        {"DejaVu Sans", 32, 0,
            {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf", "DejaVuSans-BoldOblique.ttf"}},
        {"DejaVu Serif", 16, 0,
            {"DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSerif-Italic.ttf", "DejaVuSerif-BoldItalic.ttf"}},
        {"DejaVu Sans Mono", 48, 1,
            {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf", "DejaVuSansMono-Oblique.ttf",
                "DejaVuSansMono-BoldOblique.ttf"}},
    };
    return kFamilies[static_cast<int>(family)];
}

int styleIndex(bool bold, bool italic) { return (bold ? 1 : 0) + (italic ? 2 : 0); }

}  // namespace

// What kvprint knows of one font file, for the whole process: its font ID,
// vertical metrics in design units, and the advances measured so far (in
// 1/65536 of the em).
struct SampleFonts::Face {
    std::string path;
    int32_t fontId = 0;
    int32_t unitsPerEm = 2048;
    int32_t ascender = 1901;
    int32_t descender = 483;
    int32_t lineGap = 0;
    std::vector<uint32_t> advances = std::vector<uint32_t>(0x10000, kUnmeasured);
    std::vector<int8_t> present = std::vector<int8_t>(0x10000, -1);
};

namespace {

// The faces of every file tried, kept for the process, as the font IDs are.
SampleFonts::Face* registeredFace(const std::string& path)
{
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<SampleFonts::Face>> faces;
    std::lock_guard lock(mutex);
    auto& slot = faces[path];
    if (!slot) {
        auto face = std::make_unique<SampleFonts::Face>();
        face->path = path;
        face->fontId = kv::fonts::registerFontFile(path);
        if (const kv::fonts::FontFile* file = kv::fonts::fontFileOf(face->fontId)) {
            if (file->unitsPerEm() != 0) face->unitsPerEm = file->unitsPerEm();
            uint8_t hhea[10] = {};
            if (file->readTable(kTagHhea, 0, hhea, sizeof hhea) == sizeof hhea) {
                face->ascender = static_cast<int16_t>(kv::platform::ReadBigEndian16(hhea + 4));
                face->descender = -static_cast<int16_t>(kv::platform::ReadBigEndian16(hhea + 6));
                face->lineGap = static_cast<int16_t>(kv::platform::ReadBigEndian16(hhea + 8));
            }
        }
        slot = std::move(face);
    }
    return slot->fontId != 0 ? slot.get() : nullptr;
}

// The face that prints `style`: its own file, else the regular file of the
// family (the printer then makes the style), else none.
SampleFonts::Face* faceFor(const FontStyle& style, bool& synthetic)
{
    const FamilyFiles& files = familyFiles(style.family);
    synthetic = style.synthetic && (style.bold || style.italic);
    if (!synthetic)
        if (SampleFonts::Face* own =
                registeredFace(std::string(KVPRINT_FONT_DIR "/") + files.files[styleIndex(style.bold, style.italic)]))
            return own;
    synthetic = style.bold || style.italic;
    return registeredFace(std::string(KVPRINT_FONT_DIR "/") + files.files[0]);
}

}  // namespace

FontServices::FontServices()
{
    auto* pool = new kv::host::HostTTFilePool;
    m_installed = InstallTTFilePool(pool);
    if (!m_installed) delete pool;
}

FontServices::~FontServices()
{
    if (m_installed) DestroyTTFilePool();
}

SampleFonts::SampleFonts(GJobContext* owner) : m_owner(owner) { }

SampleFonts::~SampleFonts() = default;

std::string SampleFonts::fileOf(const FontStyle& style)
{
    bool synthetic = false;
    const Face* face = faceFor(style, synthetic);
    return face != nullptr ? face->path : std::string();
}

SampleFonts::Face& SampleFonts::face(const FontStyle& style)
{
    static Face missing;
    Face*& slot = m_faces[static_cast<size_t>(static_cast<int>(style.family) * 8 + (style.bold ? 4 : 0) +
        (style.italic ? 2 : 0) + (style.synthetic ? 1 : 0))];
    if (slot == nullptr) {
        bool synthetic = false;
        Face* found = faceFor(style, synthetic);
        slot = found != nullptr ? found : &missing;
    }
    return *slot;
}

GTTFont& SampleFonts::prototype(const FontStyle& style, int16_t emPixels)
{
    auto& slot = m_fonts[{static_cast<int>(style.family), style.bold, style.italic, style.synthetic, emPixels}];
    if (!slot) {
        bool synthetic = false;
        const Face* file = faceFor(style, synthetic);
        const FamilyFiles& family = familyFiles(style.family);
        const Face& metrics = file != nullptr ? *file : face(style);
        const auto scaled = [&](int32_t units) {
            return static_cast<int16_t>(std::lround(static_cast<double>(units) * emPixels / metrics.unitsPerEm));
        };
        GFontRequest request;
        request.fontId = file != nullptr ? file->fontId : 0;
        GFontInfo& info = request.info;
        info.xResolution = kResolution;
        info.yResolution = kResolution;
        info.emSize = emPixels;
        info.ascent = scaled(metrics.ascender);
        info.internalLeading = static_cast<int16_t>(scaled(metrics.ascender + metrics.descender) - emPixels);
        info.externalLeading = scaled(metrics.lineGap);
        // A face made by the printer is the regular one: its own weight and
        // slant are what the request is compared with.
        info.weight = static_cast<uint16_t>(style.bold && !synthetic ? 700 : 400);
        info.isItalic = style.italic && !synthetic ? 1 : 0;
        info.characterSet = kCharSetUnicode;
        info.family = family.family;
        info.isFixedPitch = family.fixedPitch;
        info.averageCharWidth = scaled(metrics.unitsPerEm / 2);
        info.maxCharWidth = scaled(metrics.unitsPerEm);
        info.firstCharacter = kFirstCharacter;
        info.lastCharacter = kLastCharacter;
        info.defaultCharacter = kLastCharacter;
        info.breakCharacter = u' ';
        info.faceName = family.faceName;
        info.unitsPerEm = static_cast<int16_t>(metrics.unitsPerEm);
        request.rendition.requestedWeight = static_cast<uint16_t>(style.bold ? 700 : 400);
        request.rendition.requestedItalic = style.italic ? 1 : 0;
        request.owner = m_owner;
        slot = std::make_unique<GTTFont>(request);
    }
    return *slot;
}

GTTFont* SampleFonts::font(const FontStyle& style, int16_t emPixels) { return new GTTFont(prototype(style, emPixels)); }

uint32_t SampleFonts::advance(const FontStyle& style, char16_t code) { return advances(style)(code); }

SampleFonts::Advances SampleFonts::advances(const FontStyle& style)
{
    return Advances(*this, style, face(style).advances.data());
}

uint32_t SampleFonts::measure(const FontStyle& style, char16_t code)
{
    Face& file = face(style);
    uint32_t& known = file.advances[code];
    if (known == kUnmeasured) {
        GTTFont& font = prototype(style, static_cast<int16_t>(file.unitsPerEm));
        uint16_t advance = 0;
        int16_t sideBearing = 0;
        const int32_t units = font.horizontalMetrics(font.glyphIndex(code, kCharSetUnicode), advance, sideBearing) != 0
            ? advance
            : file.unitsPerEm / 2;
        known = static_cast<uint32_t>((static_cast<uint64_t>(units) << 16) / static_cast<uint32_t>(file.unitsPerEm));
    }
    return known;
}

bool SampleFonts::hasGlyph(const FontStyle& style, char16_t code)
{
    Face& file = face(style);
    int8_t& present = file.present[code];
    if (present < 0)
        present = prototype(style, static_cast<int16_t>(file.unitsPerEm)).glyphIndex(code, kCharSetUnicode) != 0;
    return present != 0;
}

int32_t SampleFonts::lineHeight(const FontStyle& style, int16_t emPixels)
{
    const Face& file = face(style);
    return static_cast<int32_t>(
        std::lround(static_cast<double>(file.ascender + file.descender + file.lineGap) * emPixels / file.unitsPerEm));
}

int32_t SampleFonts::ascent(const FontStyle& style, int16_t emPixels)
{
    const Face& file = face(style);
    return static_cast<int32_t>(std::lround(static_cast<double>(file.ascender) * emPixels / file.unitsPerEm));
}

}  // namespace kvprint

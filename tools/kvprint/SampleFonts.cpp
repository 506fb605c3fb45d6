#include "tools/kvprint/SampleFonts.h"

#include "engine/fonts/GFontRequest.h"
#include "engine/fonts/GTTFilePool.h"
#include "engine/fonts/GTTFont.h"
#include "engine/fonts/unicode.h"
#include "engine/host/HostTTFilePool.h"
#include "platform/bytes/BigEndian.h"
#include "platform/bytes/ZeroedArray.h"
#include "platform/files/PrintableName.h"
#include "platform/fonts/FontFile.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <tuple>
#include <vector>

namespace kvprint {

namespace {

constexpr uint32_t kTagHhea = 0x68686561;  // 'hhea'
constexpr uint32_t kTagHead = 0x68656164;  // 'head'
constexpr uint32_t kTagMaxp = 0x6D617870;  // 'maxp'
constexpr uint32_t kTagHmtx = 0x686D7478;  // 'hmtx'
constexpr uint32_t kTagLoca = 0x6C6F6361;  // 'loca'
constexpr uint32_t kTagGlyf = 0x676C7966;  // 'glyf'
constexpr uint32_t kTagCmap = 0x636D6170;  // 'cmap'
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

// The directory of the DejaVu files: KVPRINT_FONT_DIR from the environment
// when set, else the one the build names.
std::string fontDirectory()
{
    const char* chosen = std::getenv("KVPRINT_FONT_DIR");
    return chosen != nullptr && *chosen != 0 ? chosen : KVPRINT_FONT_DIR;
}

// The table whole, or nothing when the file lacks it or holds less of it
// than its directory entry promises (a cut file).
std::vector<uint8_t> wholeTable(const kv::fonts::FontFile& file, uint32_t tag)
{
    const uint32_t length = file.tableLength(tag);
    std::vector<uint8_t> bytes(length);
    if (length == 0 || file.readTable(tag, 0, bytes.data(), length) != length) return {};
    return bytes;
}

// The table's length when the file holds the whole of it (its last byte can
// be read), else 0: a check that does not copy a large table.
uint32_t lengthHeldWhole(const kv::fonts::FontFile& file, uint32_t tag)
{
    const uint32_t length = file.tableLength(tag);
    uint8_t last = 0;
    return length != 0 && file.readTable(tag, length - 1, &last, 1) == 1 ? length : 0;
}

// Why the printer could not be given the font, or nothing: the tables a
// TrueType soft font is made of must be there whole, and every glyph's range
// in 'loca' must lie inside 'glyf'.
std::string trueTypeProblem(const kv::fonts::FontFile& file)
{
    const std::vector<uint8_t> head = wholeTable(file, kTagHead);
    const std::vector<uint8_t> maxp = wholeTable(file, kTagMaxp);
    const std::vector<uint8_t> hhea = wholeTable(file, kTagHhea);
    for (const auto& [table, tag, least] : {std::tuple {&head, "head", size_t {54}},
             std::tuple {&maxp, "maxp", size_t {6}}, std::tuple {&hhea, "hhea", size_t {36}}})
        if (table->size() < least) return std::string("its '") + tag + "' table is missing or cut short";
    const uint32_t glyphs = kv::platform::ReadBigEndian16(maxp.data() + 4);
    const uint32_t longMetrics = kv::platform::ReadBigEndian16(hhea.data() + 34);
    const bool longOffsets = kv::platform::ReadBigEndian16(head.data() + 50) != 0;
    const std::vector<uint8_t> loca = wholeTable(file, kTagLoca);
    const uint32_t glyf = lengthHeldWhole(file, kTagGlyf);
    if (glyphs == 0 || longMetrics == 0 || lengthHeldWhole(file, kTagHmtx) < size_t {4} * longMetrics)
        return "its 'hmtx' table is missing or cut short";
    if (lengthHeldWhole(file, kTagCmap) == 0) return "its 'cmap' table is missing or cut short";
    if (loca.size() < (glyphs + size_t {1}) * (longOffsets ? 4 : 2)) return "its 'loca' table is missing or cut short";
    if (glyf == 0) return "its 'glyf' table is missing or cut short";
    uint32_t previous = 0;
    for (uint32_t i = 0; i <= glyphs; ++i) {
        const uint32_t offset = longOffsets ? kv::platform::ReadBigEndian32(loca.data() + 4 * i)
                                            : 2u * kv::platform::ReadBigEndian16(loca.data() + 2 * i);
        if (offset < previous || offset > glyf) return "a glyph reaches past its 'glyf' table";
        previous = offset;
    }
    return {};
}

}  // namespace

// What kvprint knows of one font file, for the whole process: its font ID,
// vertical metrics in design units, and the advances measured so far (in
// 1/65536 of the em).
struct SampleFonts::Face {
    std::string path;
    std::string faceName;  // of a face found for the characters DejaVu lacks
    // Why the file cannot be printed with; empty when it can.
    std::string problem;
    int32_t fontId = 0;
    int32_t unitsPerEm = 2048;
    int32_t ascender = 1901;
    int32_t descender = 483;
    int32_t lineGap = 0;
    // By code: the advance inverted, 0 until measured (the table is touched
    // only where the text's codes lie); whether the face has a glyph, 0
    // until looked up, then 1 for no and 2 for yes.
    kv::platform::ZeroedArray<uint32_t> advances {0x10000};
    kv::platform::ZeroedArray<uint8_t> present {0x10000};
};

namespace {

// The faces of every file tried, kept for the process, as the font IDs are:
// null for a file that is not there, a face with its problem for one that
// cannot be printed with.
SampleFonts::Face* registeredFace(const std::string& path, int32_t faceIndex = 0)
{
    static std::mutex mutex;
    static std::map<std::pair<std::string, int32_t>, std::unique_ptr<SampleFonts::Face>> faces;
    std::lock_guard lock(mutex);
    auto& slot = faces[{path, faceIndex}];
    if (!slot) {
        auto face = std::make_unique<SampleFonts::Face>();
        face->path = path;
        std::error_code error;
        const bool present = std::filesystem::exists(path, error);
        face->fontId = present ? kv::fonts::registerFontFile(path, faceIndex) : 0;
        const kv::fonts::FontFile* file = kv::fonts::fontFileOf(face->fontId);
        if (!present)
            face->problem = "there is no such file";
        else if (file == nullptr)
            face->problem =
                std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) == 0
                ? "it is empty"
                : "it cannot be opened as a TrueType font";
        else
            face->problem = trueTypeProblem(*file);
        if (!face->problem.empty()) {
            if (face->fontId != 0) kv::fonts::forgetFontFile(face->fontId);
            face->fontId = 0;
            file = nullptr;
        }
        if (file != nullptr) {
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
    return slot.get();
}

// The face that prints `style`: its own file, else, when that file is not
// there, the regular file of the family (the printer then makes the style).
// A face that cannot be printed with is answered with its problem; null
// means neither file is there.
SampleFonts::Face* faceFor(const FontStyle& style, bool& synthetic)
{
    const FamilyFiles& files = familyFiles(style.family);
    const std::string directory = fontDirectory() + "/";
    synthetic = style.synthetic && (style.bold || style.italic);
    if (!synthetic) {
        SampleFonts::Face* own = registeredFace(directory + files.files[styleIndex(style.bold, style.italic)]);
        if (own->fontId != 0 || own->problem != "there is no such file") return own;
    }
    synthetic = style.bold || style.italic;
    return registeredFace(directory + files.files[0]);
}

// Whether the face can be printed with.
bool usable(const SampleFonts::Face* face) { return face != nullptr && face->fontId != 0; }

// The installed face that has a character the DejaVu faces lack, found
// through fontconfig once for the process; null when none that can be
// printed with has it.
SampleFonts::Face* fallbackFace(char16_t code)
{
    static std::mutex mutex;
    static std::map<char16_t, SampleFonts::Face*> found;
    {
        std::lock_guard lock(mutex);
        if (const auto known = found.find(code); known != found.end()) return known->second;
    }
    SampleFonts::Face* face = nullptr;
    if (const auto match = kv::fonts::findFontWithCharacter("DejaVu Sans", code)) {
        face = registeredFace(match->path, match->faceIndex);
        const kv::fonts::FontFile* file = kv::fonts::fontFileOf(face->fontId);
        if (!usable(face) || file == nullptr || file->charIndex(code) == 0)
            face = nullptr;
        else if (face->faceName.empty())
            face->faceName = match->family.empty() ? std::string("Fallback") : match->family;
    }
    std::lock_guard lock(mutex);
    return found.emplace(code, face).first->second;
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
    return usable(face) ? face->path : std::string();
}

std::string SampleFonts::problemOf(const FontStyle& style)
{
    bool synthetic = false;
    const Face* face = faceFor(style, synthetic);
    if (usable(face)) return {};
    return "cannot read the font file " + kv::platform::printableName(face->path) + ": " + face->problem;
}

SampleFonts::Face& SampleFonts::face(const FontStyle& style)
{
    static Face missing;
    Face*& slot = m_faces[static_cast<size_t>(static_cast<int>(style.family) * 8 + (style.bold ? 4 : 0) +
        (style.italic ? 2 : 0) + (style.synthetic ? 1 : 0))];
    if (slot == nullptr) {
        bool synthetic = false;
        Face* found = faceFor(style, synthetic);
        slot = usable(found) ? found : &missing;
    }
    return *slot;
}

std::unique_ptr<GTTFont> SampleFonts::newPrototype(const Face* file, const Face& metrics, const std::string& faceName,
    int32_t family, int32_t fixedPitch, bool synthetic, const FontStyle& style, int16_t emPixels, int16_t degrees) const
{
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
    info.family = family;
    info.isFixedPitch = fixedPitch;
    info.averageCharWidth = scaled(metrics.unitsPerEm / 2);
    info.maxCharWidth = scaled(metrics.unitsPerEm);
    info.firstCharacter = kFirstCharacter;
    info.lastCharacter = kLastCharacter;
    info.defaultCharacter = kLastCharacter;
    info.breakCharacter = u' ';
    info.faceName = faceName.c_str();
    info.unitsPerEm = static_cast<int16_t>(metrics.unitsPerEm);
    request.rendition.requestedWeight = static_cast<uint16_t>(style.bold ? 700 : 400);
    request.rendition.requestedItalic = style.italic ? 1 : 0;
    request.rendition.escapement = static_cast<float>(degrees);
    request.rendition.orientation = static_cast<float>(degrees);
    request.owner = m_owner;
    return std::make_unique<GTTFont>(request);
}

GTTFont& SampleFonts::prototype(const FontStyle& style, int16_t emPixels)
{
    if (m_lastFont != nullptr && emPixels == m_lastFontEm && style == m_lastFontStyle) return *m_lastFont;
    auto& slot = m_fonts[{static_cast<int>(style.family), style.bold, style.italic, style.synthetic, emPixels}];
    if (!slot) {
        bool synthetic = false;
        const Face* file = faceFor(style, synthetic);
        if (!usable(file)) file = nullptr;
        const FamilyFiles& family = familyFiles(style.family);
        slot = newPrototype(file, file != nullptr ? *file : face(style), family.faceName, family.family,
            family.fixedPitch, synthetic, style, emPixels);
    }
    m_lastFontStyle = style;
    m_lastFontEm = emPixels;
    m_lastFont = slot.get();
    return *slot;
}

GTTFont& SampleFonts::fallbackPrototype(const Face& fallback, const FontStyle& style, int16_t emPixels)
{
    auto& slot = m_fallbackFonts[{&fallback, style.bold, style.italic, emPixels}];
    // The face has one style: the printer makes the others.
    if (!slot) slot = newPrototype(&fallback, fallback, fallback.faceName, 0, 0, true, style, emPixels);
    return *slot;
}

GTTFont* SampleFonts::font(const FontStyle& style, int16_t emPixels) { return new GTTFont(prototype(style, emPixels)); }

GTTFont* SampleFonts::turnedFont(const FontStyle& style, int16_t emPixels, int16_t degrees)
{
    if (degrees == 0) return font(style, emPixels);
    auto& slot =
        m_turnedFonts[{static_cast<int>(style.family), style.bold, style.italic, style.synthetic, emPixels, degrees}];
    if (!slot) {
        bool synthetic = false;
        const Face* file = faceFor(style, synthetic);
        if (!usable(file)) file = nullptr;
        const FamilyFiles& family = familyFiles(style.family);
        slot = newPrototype(file, file != nullptr ? *file : face(style), family.faceName, family.family,
            family.fixedPitch, synthetic, style, emPixels, degrees);
    }
    return new GTTFont(*slot);
}

GTTFont* SampleFonts::font(const FontStyle& style, int16_t emPixels, const Face* fallback)
{
    return fallback != nullptr ? new GTTFont(fallbackPrototype(*fallback, style, emPixels)) : font(style, emPixels);
}

const SampleFonts::Face* SampleFonts::faceOfWideCode(const FontStyle& style, char16_t code)
{
    if (hasGlyph(style, code)) return nullptr;
    return fallbackFace(code);
}

uint32_t SampleFonts::advance(const FontStyle& style, char16_t code) { return advances(style)(code); }

SampleFonts::Advances SampleFonts::advances(const FontStyle& style)
{
    return Advances(*this, style, face(style).advances.data());
}

uint32_t SampleFonts::measure(const FontStyle& style, char16_t code)
{
    Face& file = face(style);
    uint32_t& kept = file.advances[code];
    if (~kept != kUnmeasured) return ~kept;
    // A code the face lacks advances as it prints: in the face found for it.
    const Face* fallback = faceOfCode(style, code);
    const int32_t unitsPerEm = fallback != nullptr ? fallback->unitsPerEm : file.unitsPerEm;
    GTTFont& font = fallback != nullptr ? fallbackPrototype(*fallback, style, static_cast<int16_t>(unitsPerEm))
                                        : prototype(style, static_cast<int16_t>(unitsPerEm));
    uint16_t advance = 0;
    int16_t sideBearing = 0;
    const int32_t units = font.horizontalMetrics(font.glyphIndex(code, kCharSetUnicode), advance, sideBearing) != 0
        ? advance
        : unitsPerEm / 2;
    const auto known = static_cast<uint32_t>((static_cast<uint64_t>(units) << 16) / static_cast<uint32_t>(unitsPerEm));
    kept = ~known;
    return known;
}

bool SampleFonts::hasGlyph(const FontStyle& style, char16_t code)
{
    Face& file = face(style);
    uint8_t& present = file.present[code];
    if (present == 0)
        present =
            prototype(style, static_cast<int16_t>(file.unitsPerEm)).glyphIndex(code, kCharSetUnicode) != 0 ? 2 : 1;
    return present == 2;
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

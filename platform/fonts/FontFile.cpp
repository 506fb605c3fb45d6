/*
 * Opens TrueType files through FreeType, reads their tables, renders their glyphs as 1-bit images
 * and finds installed faces through fontconfig. A FontFile owns one face with its own library, and
 * its mutex serialises the FreeType calls made on that face after opening. The registry owns the
 * files opened by registerFontFile and gives them out by number, under a mutex of its own. The
 * fontconfig search stands apart from both: it answers a path and a face index that
 * registerFontFile can then open.
 */
#include "platform/fonts/FontFile.h"

#include "platform/fonts/FreeTypeFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

namespace kv::fonts {

// Completes the type that the header merely declares, so users of the header need no FreeType
// headers.
struct FontFile::Face : kv::fonts::FreeTypeFace { };

namespace {

int32_t scaled(int32_t units, int32_t emPixels, uint16_t unitsPerEm)
{
    if (unitsPerEm == 0) return 0;
    // Multiplied in 64 bits because units times pixels can pass 32 bits. The division cuts towards
    // zero: -150 units at 100 pixels and 2048 units per em give -15000 / 2048 = -7.
    return static_cast<int32_t>(static_cast<int64_t>(units) * emPixels / unitsPerEm);
}

// The mutex guards both the map and the counter. IDs start at 1, which leaves 0 free as the answer
// for a file that could not be opened.
struct Registry {
    std::mutex mutex;
    std::map<int32_t, std::unique_ptr<FontFile>> files;
    int32_t next = 1;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

}  // namespace

FontFile::FontFile(std::unique_ptr<Face> face) : m_face(std::move(face)) { }

FontFile::~FontFile() = default;

std::unique_ptr<FontFile> FontFile::open(const std::string& path, int32_t faceIndex)
{
    // Created before the checks, so that its destructor releases whatever FreeType has already
    // opened on an early return.
    auto face = std::make_unique<Face>();
    if (faceIndex < 0 || FT_Init_FreeType(&face->library) != 0) return nullptr;
    if (FT_New_Face(face->library, path.c_str(), faceIndex, &face->face) != 0) return nullptr;
    if (!FT_IS_SFNT(face->face)) return nullptr;
    return std::unique_ptr<FontFile>(new FontFile(std::move(face)));
}

uint32_t FontFile::tableLength(uint32_t tag) const
{
    std::lock_guard lock(m_mutex);
    // A length of 0 with no buffer makes FreeType answer the table's size without copying
    // anything.
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(m_face->face, tag, 0, nullptr, &length) != 0) return 0;
    return static_cast<uint32_t>(length);
}

uint32_t FontFile::readTable(uint32_t tag, uint32_t offset, uint8_t* destination, uint32_t length) const
{
    std::lock_guard lock(m_mutex);
    FT_ULong total = 0;
    if (FT_Load_Sfnt_Table(m_face->face, tag, 0, nullptr, &total) != 0) return 0;
    // Comparing with total - offset after offset <= total avoids an unsigned wrap: with a table of
    // 100 bytes, offset 90 and length 20, 20 > 10 is refused. A zero length must stop here too,
    // since FreeType would take it as a question for the size.
    if (offset > total || length > total - offset || length == 0 || destination == nullptr) return 0;
    FT_ULong wanted = length;
    if (FT_Load_Sfnt_Table(m_face->face, tag, offset, destination, &wanted) != 0) return 0;
    return length;
}

uint32_t FontFile::charIndex(uint32_t code) const
{
    std::lock_guard lock(m_mutex);
    return static_cast<uint32_t>(FT_Get_Char_Index(m_face->face, code));
}

uint16_t FontFile::unitsPerEm() const
{
    std::lock_guard lock(m_mutex);
    return m_face->face->units_per_EM;
}

bool FontFile::renderGlyph(uint32_t glyph, uint32_t emPixels, GlyphImage& image) const
{
    // Takes no lock of its own: the full overload locks m_mutex, which is not recursive, so a lock
    // here as well would deadlock.
    return renderGlyph(glyph, emPixels, 1.0, 1.0, 0.0, image);
}

bool FontFile::renderGlyph(
    uint32_t glyph, uint32_t emPixels, double xScale, double yScale, double degrees, GlyphImage& image) const
{
    std::lock_guard lock(m_mutex);
    FT_Face face = m_face->face;
    if (emPixels == 0 || FT_Set_Pixel_Sizes(face, 0, emPixels) != 0) return false;
    // Written as a negated range so that a NaN scale, for which every comparison is false, is
    // refused too.
    if (!(xScale > 0.0 && xScale <= 64.0 && yScale > 0.0 && yScale <= 64.0)) return false;
    const double radians = degrees * 3.14159265358979323846 / 180.0;
    const auto fixed = [](double value) { return static_cast<FT_Fixed>(std::lround(value * 65536.0)); };
    // Stretch first, then turn, in 16.16 fixed point where 1.0 is 65536. At 90 degrees with both
    // scales 1 the matrix is {0, -65536, 65536, 0}, which takes the point (1, 0) to (0, 1).
    FT_Matrix matrix {fixed(xScale * std::cos(radians)), fixed(-yScale * std::sin(radians)),
        fixed(xScale * std::sin(radians)), fixed(yScale * std::cos(radians))};
    FT_Set_Transform(face, &matrix, nullptr);
    const FT_Error loaded = FT_Load_Glyph(face, glyph, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME);
    // FreeType keeps the transform with the face, so it is reset before the result is looked at;
    // otherwise the next plain glyph would come out turned.
    FT_Set_Transform(face, nullptr, nullptr);
    if (loaded != 0) return false;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    // A glyph without ink, such as a space, has no rows and passes whatever its pixel mode says.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO && bitmap.rows != 0) return false;
    // Rows are padded to 32 bits: 33 pixels take (33 + 31) / 32 * 4 = 8 bytes, of which the source
    // supplies (33 + 7) / 8 = 5. The rest stay zero from the assign below.
    image.rowBytes = ((bitmap.width + 31) / 32) * 4;
    image.rows = bitmap.rows;
    image.originX = face->glyph->bitmap_left;
    image.originY = face->glyph->bitmap_top;
    image.pixelWidth = bitmap.width;
    image.bits.assign(static_cast<size_t>(image.rowBytes) * image.rows, 0);
    const uint32_t sourceBytes = (bitmap.width + 7) / 8;
    for (uint32_t row = 0; row < bitmap.rows; ++row) {
        const int pitch = bitmap.pitch;
        // A negative pitch means that the bottom row comes first in memory. With 3 rows and a
        // pitch of -4, row 0 is read at byte 8, so the image is stored top row first either way.
        const uint8_t* source = pitch >= 0 ? bitmap.buffer + static_cast<size_t>(row) * pitch
                                           : bitmap.buffer + static_cast<size_t>(bitmap.rows - 1 - row) * -pitch;
        std::memcpy(image.bits.data() + static_cast<size_t>(row) * image.rowBytes, source, sourceBytes);
    }
    return true;
}

bool FontFile::underline(int32_t emPixels, int32_t& position, int32_t& thickness) const
{
    std::lock_guard lock(m_mutex);
    FT_Face face = m_face->face;
    const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
    if (post == nullptr) return false;
    position = scaled(post->underlinePosition, emPixels, face->units_per_EM);
    thickness = scaled(post->underlineThickness, emPixels, face->units_per_EM);
    return true;
}

bool FontFile::strikeOut(int32_t emPixels, int32_t& position, int32_t& thickness) const
{
    std::lock_guard lock(m_mutex);
    FT_Face face = m_face->face;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // FreeType marks a face without a usable OS/2 table with version 0xFFFF.
    if (os2 == nullptr || os2->version == 0xFFFF) return false;
    position = scaled(os2->yStrikeoutPosition, emPixels, face->units_per_EM);
    thickness = scaled(os2->yStrikeoutSize, emPixels, face->units_per_EM);
    return true;
}

int32_t registerFontFile(const std::string& path, int32_t faceIndex)
{
    // Opened before the registry is locked, so that reading a file does not hold up look-ups on
    // other threads.
    std::unique_ptr<FontFile> file = FontFile::open(path, faceIndex);
    if (!file) return 0;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const int32_t id = r.next++;
    r.files.emplace(id, std::move(file));
    return id;
}

// The registry keeps ownership, so the pointer is good until forgetFontFile drops that ID.
FontFile* fontFileOf(int32_t fontId)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto found = r.files.find(fontId);
    return found != r.files.end() ? found->second.get() : nullptr;
}

void forgetFontFile(int32_t fontId)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.files.erase(fontId);
}

bool useFontconfig()
{
    // The static initialiser runs once even with several threads calling. A failed start is
    // remembered as well and is not tried again.
    static const bool started = [] {
        if (FcInit() != FcTrue) return false;
        (void)std::atexit(FcFini);
        return true;
    }();
    return started;
}

std::optional<FontMatch> findFontWithCharacter(const std::string& family, uint32_t code)
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (!useFontconfig()) return std::nullopt;
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* wanted = FcCharSetCreate();
    if (pattern == nullptr || wanted == nullptr) {
        if (pattern != nullptr) FcPatternDestroy(pattern);
        if (wanted != nullptr) FcCharSetDestroy(wanted);
        return std::nullopt;
    }
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcCharSetAddChar(wanted, code);
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions must come before the sort, as fontconfig needs the configured aliases and
    // the default values filled in to rank the fonts.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // Sorted closest first and untrimmed, so faces whose characters are already covered by an
    // earlier face stay in the list.
    FcFontSet* sorted = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    std::optional<FontMatch> found;
    for (int i = 0; sorted != nullptr && i < sorted->nfont && !found; ++i) {
        FcPattern* font = sorted->fonts[i];
        FcCharSet* has = nullptr;
        FcChar8* file = nullptr;
        FcChar8* format = nullptr;
        if (FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch || FcCharSetHasChar(has, code) != FcTrue ||
            FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch ||
            FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch ||
            std::strcmp(reinterpret_cast<const char*>(format), "TrueType") != 0)
            continue;
        // The strings belong to the font pattern, so they are copied into the match before the set
        // is destroyed below.
        FontMatch match;
        match.path = reinterpret_cast<const char*>(file);
        int index = 0;
        if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch) match.faceIndex = index;
        FcChar8* name = nullptr;
        if (FcPatternGetString(font, FC_FAMILY, 0, &name) == FcResultMatch)
            match.family = reinterpret_cast<const char*>(name);
        found = std::move(match);
    }
    if (sorted != nullptr) FcFontSetDestroy(sorted);
    FcCharSetDestroy(wanted);
    FcPatternDestroy(pattern);
    return found;
}

}  // namespace kv::fonts

// Font objects over FreeType faces of real font files, and glyph runs.
#include "platform/gdi/EngineObjects.h"

#include "platform/files/InputFile.h"
#include "platform/fonts/FreeTypeFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <atomic>
#include <cstring>

namespace kv::gdi {

struct Font::Face : kv::fonts::FreeTypeFace { };

namespace {

std::atomic<ULONG> g_fontUniq {1};

// The largest font file read, and the largest em height drawn.
constexpr size_t kMaxFontFileBytes = 64u << 20;
constexpr LONG kMaxFontEmPixels = 4096;

FIX fixOf26Dot6(FT_Pos v) { return static_cast<FIX>(v / 4); }

// Outline decomposition into a path: y grows downwards on the device, and
// conic segments become cubic ones.
struct OutlineBuilder {
    Path* path;
    POINTFIX last {};
    POINTFIX point(const FT_Vector* v) const { return {fixOf26Dot6(v->x), -fixOf26Dot6(v->y)}; }

    static int moveTo(const FT_Vector* to, void* self)
    {
        auto* b = static_cast<OutlineBuilder*>(self);
        if (b->path->figureOpen && !b->path->figureEmpty) PATHOBJ_bCloseFigure(b->path);
        b->last = b->point(to);
        PATHOBJ_bMoveTo(b->path, b->last);
        return 0;
    }
    static int lineTo(const FT_Vector* to, void* self)
    {
        auto* b = static_cast<OutlineBuilder*>(self);
        b->last = b->point(to);
        PATHOBJ_bPolyLineTo(b->path, &b->last, 1);
        return 0;
    }
    static int conicTo(const FT_Vector* control, const FT_Vector* to, void* self)
    {
        auto* b = static_cast<OutlineBuilder*>(self);
        POINTFIX c = b->point(control), e = b->point(to);
        POINTFIX cubic[3] = {{b->last.x + 2 * (c.x - b->last.x) / 3, b->last.y + 2 * (c.y - b->last.y) / 3},
            {e.x + 2 * (c.x - e.x) / 3, e.y + 2 * (c.y - e.y) / 3}, e};
        PATHOBJ_bPolyBezierTo(b->path, cubic, 3);
        b->last = e;
        return 0;
    }
    static int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* self)
    {
        auto* b = static_cast<OutlineBuilder*>(self);
        POINTFIX cubic[3] = {b->point(c1), b->point(c2), b->point(to)};
        PATHOBJ_bPolyBezierTo(b->path, cubic, 3);
        b->last = cubic[2];
        return 0;
    }
};

void appendWide(std::vector<uint8_t>& record, PTRDIFF& offset, const std::string& text)
{
    offset = static_cast<PTRDIFF>(record.size());
    for (char c : text) {
        char16_t w = static_cast<unsigned char>(c);
        record.insert(record.end(), reinterpret_cast<uint8_t*>(&w), reinterpret_cast<uint8_t*>(&w) + 2);
    }
    record.insert(record.end(), {0, 0});
}

std::vector<uint8_t> buildMetrics(FT_Face face)
{
    std::vector<uint8_t> record(sizeof(IFIMETRICS), 0);
    IFIMETRICS ifi {};
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    std::string family = face->family_name ? face->family_name : "";
    std::string style = face->style_name ? face->style_name : "";
    appendWide(record, ifi.dpwszFamilyName, family);
    appendWide(record, ifi.dpwszStyleName, style);
    appendWide(record, ifi.dpwszFaceName, family);
    appendWide(record, ifi.dpwszUniqueName, family + " " + style);
    bool symbol = false;
    for (int i = 0; i < face->num_charmaps; ++i)
        if (face->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL) symbol = true;
    ifi.dpCharSets = static_cast<PTRDIFF>(record.size());
    record.push_back(symbol ? 2 : 0);
    record.insert(record.end(), 15, 1);
    ifi.cjThis = static_cast<ULONG>(record.size());
    ifi.jWinCharSet = symbol ? 2 : 0;
    bool fixed = FT_IS_FIXED_WIDTH(face);
    ifi.jWinPitchAndFamily = fixed ? 0x31 : 0x22;
    ifi.usWinWeight = os2 ? os2->usWeightClass : (face->style_flags & FT_STYLE_FLAG_BOLD ? 700 : 400);
    ifi.flInfo = FM_INFO_TECH_TRUETYPE | (fixed ? FM_INFO_CONSTANT_WIDTH : 0);
    ifi.fsSelection = static_cast<USHORT>(os2 ? os2->fsSelection & 0x3F : 0);
    ifi.fwdUnitsPerEm = static_cast<FWORD>(face->units_per_EM);
    ifi.fwdWinAscender = static_cast<FWORD>(os2 ? os2->usWinAscent : face->ascender);
    ifi.fwdWinDescender = static_cast<FWORD>(os2 ? os2->usWinDescent : -face->descender);
    ifi.fwdMacAscender = static_cast<FWORD>(face->ascender);
    ifi.fwdMacDescender = static_cast<FWORD>(face->descender);
    ifi.fwdMacLineGap = static_cast<FWORD>(face->height - face->ascender + face->descender);
    ifi.fwdTypoAscender = static_cast<FWORD>(os2 ? os2->sTypoAscender : face->ascender);
    ifi.fwdTypoDescender = static_cast<FWORD>(os2 ? os2->sTypoDescender : face->descender);
    ifi.fwdTypoLineGap = static_cast<FWORD>(os2 ? os2->sTypoLineGap : 0);
    ifi.fwdAveCharWidth = static_cast<FWORD>(os2 ? os2->xAvgCharWidth : face->max_advance_width / 2);
    ifi.fwdMaxCharInc = static_cast<FWORD>(face->max_advance_width);
    ifi.fwdUnderscoreSize = static_cast<FWORD>(face->underline_thickness);
    ifi.fwdUnderscorePosition = static_cast<FWORD>(face->underline_position);
    ifi.fwdStrikeoutSize = static_cast<FWORD>(os2 ? os2->yStrikeoutSize : face->underline_thickness);
    ifi.fwdStrikeoutPosition = static_cast<FWORD>(os2 ? os2->yStrikeoutPosition : face->ascender / 3);
    ifi.wcFirstChar = static_cast<WCHAR>(os2 ? os2->usFirstCharIndex : 0x20);
    ifi.wcLastChar = static_cast<WCHAR>(os2 ? os2->usLastCharIndex : 0xFF);
    ifi.wcDefaultChar = u'?';
    ifi.wcBreakChar = u' ';
    ifi.chFirstChar = 0x20;
    ifi.chLastChar = 0xFF;
    ifi.chDefaultChar = '?';
    ifi.chBreakChar = ' ';
    ifi.rclFontBox = {static_cast<LONG>(face->bbox.xMin), static_cast<LONG>(face->bbox.yMax),
        static_cast<LONG>(face->bbox.xMax), static_cast<LONG>(face->bbox.yMin)};
    std::memcpy(record.data(), &ifi, sizeof ifi);
    return record;
}

}  // namespace

Font::Font() : FONTOBJ {} { registerObject(this, kKind); }
Font::~Font() { unregisterObject(this); }

HGLYPH Font::glyphIndex(char16_t c) const { return FT_Get_Char_Index(face->face, c); }

LONG Font::advance(HGLYPH glyph) const
{
    if (FT_Load_Glyph(face->face, glyph, FT_LOAD_DEFAULT)) return 0;
    return static_cast<LONG>((face->face->glyph->advance.x + 32) >> 6);
}

LONG Font::ascent() const { return static_cast<LONG>((face->face->size->metrics.ascender + 32) >> 6); }
LONG Font::descent() const { return static_cast<LONG>((-face->face->size->metrics.descender + 32) >> 6); }

std::unique_ptr<Font> openFont(const std::string& file, LONG emPixels, LONG dpi, std::string* problem)
{
    const auto refuse = [&](std::string reason) -> std::unique_ptr<Font> {
        if (problem) *problem = std::move(reason);
        return nullptr;
    };
    if (emPixels <= 0 || emPixels > kMaxFontEmPixels)
        return refuse(
            "the size " + std::to_string(emPixels) + " is out of range 1 to " + std::to_string(kMaxFontEmPixels));
    std::filesystem::path path =
        file.find('/') != std::string::npos ? std::filesystem::path(file) : EngineControl::fontDirectory() / file;
    kv::platform::InputBytes bytes = kv::platform::readInputFile(path, kMaxFontFileBytes);
    if (!bytes) return refuse(bytes.problem());
    auto font = std::make_unique<Font>();
    font->file.assign(bytes.bytes.begin(), bytes.bytes.end());
    font->face = std::make_unique<Font::Face>();
    if (FT_Init_FreeType(&font->face->library)) return refuse("the font library cannot start");
    if (FT_New_Memory_Face(
            font->face->library, font->file.data(), static_cast<FT_Long>(font->file.size()), 0, &font->face->face))
        return refuse("it is not a font file");
    FT_Face face = font->face->face;
    if (!FT_IS_SCALABLE(face) || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(emPixels)))
        return refuse("it is not a scalable font");
    font->ifi = buildMetrics(face);
    double scale = double(emPixels) / face->units_per_EM;
    font->xform.m11 = font->xform.m22 = scale;
    font->iUniq = g_fontUniq++;
    font->iFace = 1;
    font->cxMax = static_cast<ULONG>(face->max_advance_width * scale + 1);
    font->flFontType = FO_TYPE_TRUETYPE;
    font->iTTUniq = font->iFile = font->iUniq;
    font->sizLogResPpi = {dpi, dpi};
    font->ulStyleSize = static_cast<ULONG>(emPixels * 72 / std::max<LONG>(dpi, 1));
    font->engineValue = font->iUniq;
    return font;
}

std::unique_ptr<String> makeString(
    Font& font, const std::u16string& text, POINTL origin, bool givePositions, ULONG batch, FLONG accel)
{
    auto run = std::make_unique<String>();
    run->text.assign(text.begin(), text.end());
    run->text.push_back(0);
    // Pens past the end of the LONG range stay at its end rather than wrap
    // round to the other side of the page.
    LONG x = origin.x;
    for (char16_t c : text) {
        HGLYPH glyph = font.glyphIndex(c);
        run->glyphs.push_back({glyph, nullptr, {x, origin.y}});
        x = saturatedLong(int64_t(x) + font.advance(glyph));
    }
    run->positions = run->glyphs.data();
    run->cGlyphs = static_cast<ULONG>(run->glyphs.size());
    run->flAccel = accel | SO_HORIZONTAL;
    run->rclBkGround = {origin.x, saturatedLong(int64_t(origin.y) - font.ascent()), x,
        saturatedLong(int64_t(origin.y) + font.descent())};
    run->pgp = givePositions ? run->positions : nullptr;
    run->pwszOrg = reinterpret_cast<LPWSTR>(run->text.data());
    run->batch = batch ? batch : 8;
    run->codePage = 1252;
    return run;
}

String::String() : STROBJ {} { registerObject(this, kKind); }
String::~String() { unregisterObject(this); }

}  // namespace kv::gdi

using namespace kv::gdi;

ULONG FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph)
{
    Font* font = engineObject<Font>(pfo);
    if (!font || !phg || !ppvGlyph || cGlyph == 0 || (iMode != FO_GLYPHBITS && iMode != FO_PATHOBJ)) return 0;
    font->glyphs.clear();
    FT_Face face = font->face->face;
    auto glyph = std::make_unique<Font::Glyph>();
    glyph->data.hg = phg[0];
    FT_Int32 flags = iMode == FO_GLYPHBITS ? FT_LOAD_RENDER | FT_LOAD_TARGET_MONO : FT_LOAD_NO_BITMAP;
    if (FT_Load_Glyph(face, phg[0], flags)) return 0;
    FT_GlyphSlot slot = face->glyph;
    glyph->data.fxD = fixOf26Dot6(slot->advance.x);
    glyph->data.ptqD = {slot->advance.x << 26, 0};
    if (iMode == FO_GLYPHBITS) {
        const FT_Bitmap& bitmap = slot->bitmap;
        LONG width = std::max<LONG>(1, static_cast<LONG>(bitmap.width));
        LONG height = std::max<LONG>(1, static_cast<LONG>(bitmap.rows));
        size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
        // At least the whole record, so that a caller copying a GLYPHBITS of
        // a small glyph stays inside it.
        glyph->bits.assign(std::max(sizeof(GLYPHBITS), offsetof(GLYPHBITS, aj) + rowBytes * size_t(height)), 0);
        auto* bits = reinterpret_cast<GLYPHBITS*>(glyph->bits.data());
        bits->ptlOrigin = {slot->bitmap_left, -slot->bitmap_top};
        bits->sizlBitmap = {width, height};
        for (unsigned y = 0; y < bitmap.rows; ++y)
            std::memcpy(bits->aj + y * rowBytes, bitmap.buffer + ptrdiff_t(y) * bitmap.pitch,
                std::min<size_t>(rowBytes, static_cast<size_t>(std::abs(bitmap.pitch))));
        glyph->def.pgb = bits;
        glyph->data.rclInk = {
            bits->ptlOrigin.x, bits->ptlOrigin.y, bits->ptlOrigin.x + width, bits->ptlOrigin.y + height};
    } else {
        glyph->path = std::make_unique<Path>();
        OutlineBuilder builder {glyph->path.get()};
        FT_Outline_Funcs funcs {};
        funcs.move_to = &OutlineBuilder::moveTo;
        funcs.line_to = &OutlineBuilder::lineTo;
        funcs.conic_to = &OutlineBuilder::conicTo;
        funcs.cubic_to = &OutlineBuilder::cubicTo;
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_Outline_Decompose(&slot->outline, &funcs, &builder);
        if (glyph->path->figureOpen && !glyph->path->figureEmpty) PATHOBJ_bCloseFigure(glyph->path.get());
        glyph->def.ppo = glyph->path.get();
    }
    glyph->data.gdf = glyph->def;
    *ppvGlyph = &glyph->data;
    font->glyphs.push_back(std::move(glyph));
    return 1;
}

IFIMETRICS* FONTOBJ_pifi(FONTOBJ* pfo)
{
    Font* font = engineObject<Font>(pfo);
    return font ? reinterpret_cast<IFIMETRICS*>(font->ifi.data()) : nullptr;
}

XFORMOBJ* FONTOBJ_pxoGetXform(FONTOBJ* pfo)
{
    Font* font = engineObject<Font>(pfo);
    return font ? &font->xform : nullptr;
}

PVOID FONTOBJ_pvTrueTypeFontFile(FONTOBJ* pfo, ULONG* pcjFile)
{
    Font* font = engineObject<Font>(pfo);
    if (pcjFile) *pcjFile = font ? static_cast<ULONG>(font->file.size()) : 0;
    return font ? font->file.data() : nullptr;
}

void STROBJ_vEnumStart(STROBJ* pstro)
{
    if (String* run = engineObject<String>(pstro)) run->next = 0;
}

BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* pc, GLYPHPOS** ppgpos)
{
    if (!pstro || !pc || !ppgpos) return FALSE;
    String* run = engineObject<String>(pstro);
    if (!run) {
        *pc = pstro->pgp ? pstro->cGlyphs : 0;
        *ppgpos = pstro->pgp;
        return FALSE;
    }
    size_t count = run->pgp ? run->cGlyphs - run->next : std::min<size_t>(run->batch, run->cGlyphs - run->next);
    *pc = static_cast<ULONG>(count);
    *ppgpos = run->positions + run->next;
    run->next += count;
    return run->next < run->cGlyphs ? TRUE : FALSE;
}

DWORD STROBJ_dwGetCodePage(STROBJ* pstro)
{
    String* run = engineObject<String>(pstro);
    return run ? run->codePage : 0;
}

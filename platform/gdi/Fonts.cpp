// Font objects over FreeType faces of real font files, and glyph runs.
#include "platform/gdi/EngineObjects.h"

#include "platform/files/InputFile.h"
#include "platform/fonts/FreeTypeFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SFNT_NAMES_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <limits>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>

namespace kv::gdi {

struct Font::Face : kv::fonts::FreeTypeFace { };

namespace {

std::atomic<ULONG> g_fontUniq {1};

// The largest font file read, and the largest em height drawn.
constexpr size_t kMaxFontFileBytes = 64u << 20;
constexpr LONG kMaxFontEmPixels = 4096;
// The glyph bits a font object keeps at most; later ones last until the
// next call, as they always do.
constexpr size_t kMaxKeptGlyphs = 4096;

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

void appendWide(std::vector<uint8_t>& record, PTRDIFF& offset, const std::u16string& text)
{
    offset = static_cast<PTRDIFF>(record.size());
    for (char16_t w : text)
        record.insert(record.end(), {static_cast<uint8_t>(w & 0xFF), static_cast<uint8_t>(w >> 8)});
    record.insert(record.end(), {0, 0});
}

std::u16string latin1(const char* text)
{
    std::u16string wide;
    for (const char* c = text ? text : ""; *c; ++c)
        wide.push_back(static_cast<unsigned char>(*c));
    return wide;
}

// The face's full name as Windows names it (the Unicode record 4, US English
// first); the family name when it has none.
std::u16string fullName(FT_Face face)
{
    std::u16string found;
    const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName name {};
        if (FT_Get_Sfnt_Name(face, i, &name) || name.platform_id != 3 || name.encoding_id != 1 || name.name_id != 4)
            continue;
        if (!found.empty() && name.language_id != 0x409) continue;
        found.clear();
        for (FT_UInt k = 0; k + 1 < name.string_len; k += 2)
            found.push_back(static_cast<char16_t>(name.string[k] << 8 | name.string[k + 1]));
        if (name.language_id == 0x409) break;
    }
    return found.empty() ? latin1(face->family_name) : found;
}

std::vector<uint8_t> buildMetrics(FT_Face face, bool vertical)
{
    std::vector<uint8_t> record(sizeof(IFIMETRICS), 0);
    IFIMETRICS ifi {};
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const std::u16string prefix = vertical ? u"@" : u"";
    const std::u16string family = latin1(face->family_name);
    const std::u16string style = latin1(face->style_name);
    appendWide(record, ifi.dpwszFamilyName, prefix + family);
    appendWide(record, ifi.dpwszStyleName, style);
    appendWide(record, ifi.dpwszFaceName, prefix + fullName(face));
    appendWide(record, ifi.dpwszUniqueName, family + u" " + style);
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

// The slant of simulated italic: FreeType's own oblique, about 12 degrees.
constexpr double kItalicSlant = 0x0366A / 65536.0;

// The notional-to-device transform of the style at the scale (device
// pixels per font unit). Notional y runs down the em, as device y runs down
// the page: the baseline vector (m11, m12) and the em's downward one
// (m21, m22) are stretched, mirrored and sheared upright, then both turned
// counter-clockwise on the page.
void styleTransform(Xform& x, const FontStyle& style, double scale)
{
    double rightX = scale * style.stretch * (style.mirror ? -1 : 1), rightY = 0;
    double downX = -scale * style.shear, downY = scale;
    const double radians = style.angle * std::numbers::pi / 180;
    const double c = std::cos(radians), s = std::sin(radians);
    // Whole turns stay exact, so an upright run keeps its horizontal flag.
    const auto snapped = [](double v) { return std::abs(v) < 1e-12 ? 0.0 : v; };
    x.m11 = snapped(rightX * c + rightY * s);
    x.m12 = snapped(-rightX * s + rightY * c);
    x.m21 = snapped(downX * c + downY * s);
    x.m22 = snapped(-downX * s + downY * c);
}

FT_Fixed fixed16(double v) { return static_cast<FT_Fixed>(std::lround(v * 65536)); }

// FreeType's transform for the font's outlines (y up, after the pixel size
// scaled them): the font's own transform, with the simulated slant first.
void setFaceTransform(FT_Face face, const Xform& x, double scale, bool italic)
{
    // x' = xx x + xy y, y' = yx x + yy y with y up on both sides.
    const double xx = x.m11 / scale, xy = -x.m21 / scale, yx = -x.m12 / scale, yy = x.m22 / scale;
    const double slant = italic ? kItalicSlant : 0;
    FT_Matrix m {fixed16(xx), fixed16(xx * slant + xy), fixed16(yx), fixed16(yx * slant + yy)};
    FT_Set_Transform(face, &m, nullptr);
}

}  // namespace

Font::Font() : FONTOBJ {} { registerObject(this, kKind); }
Font::~Font() { unregisterObject(this); }

HGLYPH Font::lookUpGlyph(char16_t c) const
{
    if (glyphsOfCodes.empty()) glyphsOfCodes.assign(0x10000, kUnknownGlyph);
    HGLYPH& glyph = glyphsOfCodes[c];
    if (glyph == kUnknownGlyph) glyph = FT_Get_Char_Index(face->face, c);
    return glyph;
}

LONG Font::advance(HGLYPH glyph) const
{
    if (FT_Load_Glyph(face->face, glyph, FT_LOAD_DEFAULT)) return 0;
    return static_cast<LONG>((face->face->glyph->advance.x + 32) >> 6);
}

POINTL Font::measureAdvance(HGLYPH glyph) const
{
    if (style.vertical) return {0, static_cast<LONG>(face->face->size->metrics.y_ppem) * 64};
    const bool known = glyph < static_cast<HGLYPH>(face->face->num_glyphs);
    if (known && advances.size() > glyph && advances[glyph]) return *advances[glyph];
    POINTL step {0, 0};
    if (!FT_Load_Glyph(face->face, glyph, FT_LOAD_DEFAULT)) {
        const FT_Vector& v = face->face->glyph->advance;
        step = {static_cast<LONG>(v.x), static_cast<LONG>(-v.y)};
    }
    if (known) {
        if (advances.size() <= glyph) advances.resize(static_cast<size_t>(face->face->num_glyphs));
        advances[glyph] = step;
    }
    return step;
}

const Font::CodeStep& Font::measureCode(char16_t c) const
{
    auto& page = codeSteps[c >> 8];
    if (!page) page = std::make_unique<CodeStep[]>(256);
    CodeStep& kept = page[c & 0xFF];
    kept.glyph = glyphIndex(c);
    const POINTL step = advanceVector(kept.glyph);
    kept.step = {LONG((int64_t(step.x) + 32) >> 6), LONG((int64_t(step.y) + 32) >> 6)};
    kept.known = true;
    return kept;
}

LONG Font::ascent() const { return static_cast<LONG>((face->face->size->metrics.ascender + 32) >> 6); }
LONG Font::descent() const { return static_cast<LONG>((-face->face->size->metrics.descender + 32) >> 6); }

std::unique_ptr<Font> openFont(
    const std::string& file, LONG emPixels, LONG dpi, std::string* problem, const FontStyle& style)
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
    font->file.resize(bytes.bytes.size());
    if (!bytes.bytes.empty()) std::memcpy(font->file.data(), bytes.bytes.data(), bytes.bytes.size());
    font->face = std::make_unique<Font::Face>();
    if (FT_Init_FreeType(&font->face->library)) return refuse("the font library cannot start");
    if (style.faceIndex < 0) return refuse("the face index " + std::to_string(style.faceIndex) + " is negative");
    if (FT_New_Memory_Face(font->face->library, font->file.data(), static_cast<FT_Long>(font->file.size()),
            style.faceIndex, &font->face->face))
        return refuse(
            style.faceIndex == 0 ? "it is not a font file" : "it has no face " + std::to_string(style.faceIndex));
    FT_Face face = font->face->face;
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0 || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(emPixels)))
        return refuse("it is not a scalable font");
    font->style = style;
    font->ifi = buildMetrics(face, style.vertical);
    double scale = double(emPixels) / face->units_per_EM;
    styleTransform(font->xform, style, scale);
    if (!style.upright() || style.italic) setFaceTransform(face, font->xform, scale, style.italic);
    font->iUniq = g_fontUniq++;
    font->iFace = static_cast<ULONG>(style.faceIndex) + 1;
    // A damaged font may give a negative widest advance.
    const double widest = face->max_advance_width * scale * style.stretch + 1;
    font->cxMax = static_cast<ULONG>(std::clamp(widest, 0.0, double(std::numeric_limits<ULONG>::max())));
    font->flFontType = style.type | (style.bold ? FO_SIM_BOLD : 0) | (style.italic ? FO_SIM_ITALIC : 0);
    font->iFile = font->iUniq;
    font->iTTUniq = style.type == FO_TYPE_TRUETYPE ? font->iUniq : 0;
    font->sizLogResPpi = {dpi, dpi};
    font->ulStyleSize = static_cast<ULONG>(emPixels * 72 / std::max<LONG>(dpi, 1));
    font->engineValue = font->iUniq;
    return font;
}

std::unique_ptr<String> makeString(
    Font& font, const std::u16string& text, POINTL origin, bool givePositions, ULONG batch, FLONG accel, ULONG charInc)
{
    auto run = std::make_unique<String>();
    run->text.resize(text.size() + 1);
    run->glyphs.resize(text.size());
    layOutString(*run, font, text, origin, run->glyphs.data(), run->text.data(), givePositions, batch, accel, charInc);
    return run;
}

void layOutString(String& run, Font& font, std::u16string_view text, POINTL origin, GLYPHPOS* positions, char16_t* copy,
    bool givePositions, ULONG batch, FLONG accel, ULONG charInc)
{
    std::copy(text.begin(), text.end(), copy);
    copy[text.size()] = 0;
    const bool byIndex = (accel & SO_GLYPHINDEX_TEXTOUT) != 0;
    // The direction of a fixed increment: along the turned baseline.
    const double radians = font.style.angle * std::numbers::pi / 180;
    const double unitX = font.style.vertical ? 0 : std::cos(radians) * (font.style.mirror ? -1 : 1);
    const double unitY = font.style.vertical ? 1 : -std::sin(radians);
    // Pens past the end of the LONG range stay at its end rather than wrap
    // round to the other side of the page.
    LONG x = origin.x, y = origin.y;
    LONG left = x, right = x, top = y, bottom = y;
    if (charInc != 0) {
        for (size_t i = 0; i < text.size(); ++i) {
            positions[i] = {byIndex ? text[i] : font.glyphIndex(text[i]), nullptr, {x, y}};
            x = saturatedLong(std::llround(origin.x + unitX * double(charInc) * double(i + 1)));
            y = saturatedLong(std::llround(origin.y + unitY * double(charInc) * double(i + 1)));
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    } else {
        // Each pen is the one before plus the glyph's step, rounded to whole
        // pixels as the engine places glyphs. The pens are summed exactly
        // first: when none leaves the LONG range (a run on a page never
        // does) they are the pens, laid out in one pass.
        const auto codeStep = [&](size_t i) {
            const Font::CodeStep& code = font.stepOfCode(text[i]);
            return std::pair {code.glyph, code.step};
        };
        const auto indexStep = [&](size_t i) {
            const POINTL step = font.advanceVector(text[i]);
            return std::pair {
                HGLYPH(text[i]), POINTL {LONG((int64_t(step.x) + 32) >> 6), LONG((int64_t(step.y) + 32) >> 6)}};
        };
        int64_t penX = x, penY = y;
        int64_t leftmost = x, rightmost = x, topmost = y, bottommost = y;
        // One loop for each kind of text, so that no glyph asks which. A run
        // whose steps all go right along the baseline (almost every run)
        // spans from its first pen to its last; the steps' signs and their
        // y parts, gathered on the way, tell; any other run's extremes are
        // found by a second walk.
        const auto layOut = [&](auto stepOf) {
            uint32_t backwards = 0;
            uint32_t across = 0;
            for (size_t i = 0; i < text.size(); ++i) {
                const auto [glyph, step] = stepOf(i);
                GLYPHPOS& position = positions[i];
                position.hg = glyph;
                position.pgdf = nullptr;
                position.ptl.x = LONG(penX);
                position.ptl.y = LONG(penY);
                penX += step.x;
                penY += step.y;
                backwards |= uint32_t(step.x);
                across |= uint32_t(step.y);
            }
            if ((backwards >> 31) == 0 && across == 0) {
                rightmost = penX;
                return;
            }
            int64_t pen2X = x, pen2Y = y;
            for (size_t i = 0; i < text.size(); ++i) {
                const POINTL step = stepOf(i).second;
                pen2X += step.x;
                pen2Y += step.y;
                leftmost = std::min(leftmost, pen2X);
                rightmost = std::max(rightmost, pen2X);
                topmost = std::min(topmost, pen2Y);
                bottommost = std::max(bottommost, pen2Y);
            }
        };
        if (byIndex)
            layOut(indexStep);
        else
            layOut(codeStep);
        constexpr int64_t kLongMin = std::numeric_limits<LONG>::min(), kLongMax = std::numeric_limits<LONG>::max();
        if (leftmost >= kLongMin && rightmost <= kLongMax && topmost >= kLongMin && bottommost <= kLongMax) {
            x = LONG(penX);
            y = LONG(penY);
            left = LONG(leftmost);
            right = LONG(rightmost);
            top = LONG(topmost);
            bottom = LONG(bottommost);
        } else {
            // Some pen passed the end of the range: each stays at the end.
            for (size_t i = 0; i < text.size(); ++i) {
                const POINTL step = byIndex ? indexStep(i).second : codeStep(i).second;
                positions[i].ptl = {x, y};
                x = saturatedLong(int64_t(x) + step.x);
                y = saturatedLong(int64_t(y) + step.y);
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    run.positions = positions;
    run.cGlyphs = static_cast<ULONG>(text.size());
    run.ulCharInc = charInc;
    const bool horizontal = font.style.angle == 0 && !font.style.vertical;
    const bool vertical = font.style.vertical || (font.style.angle == 90 || font.style.angle == 270);
    // Reversed: the pens go left along a horizontal run or up a vertical one.
    const bool reversed = (horizontal && font.style.mirror) || (vertical && unitY < 0);
    run.flAccel =
        accel | (horizontal ? SO_HORIZONTAL : 0) | (vertical ? SO_VERTICAL : 0) | (reversed ? SO_REVERSED : 0);
    // The background box holds the pens' path and the em's height across it.
    const LONG ascent = font.ascent(), descent = font.descent();
    if (horizontal)
        run.rclBkGround = {left, saturatedLong(int64_t(y) - ascent), right, saturatedLong(int64_t(y) + descent)};
    else
        run.rclBkGround = {saturatedLong(int64_t(left) - ascent), saturatedLong(int64_t(top) - ascent),
            saturatedLong(int64_t(right) + ascent), saturatedLong(int64_t(bottom) + descent)};
    run.pgp = givePositions ? run.positions : nullptr;
    run.pwszOrg = reinterpret_cast<LPWSTR>(copy);
    run.batch = batch ? batch : 8;
    run.codePage = 1252;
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
    if (iMode == FO_GLYPHBITS)
        if (const auto kept = font->keptBits.find(phg[0]); kept != font->keptBits.end()) {
            *ppvGlyph = &kept->second->data;
            return 1;
        }
    FT_Face face = font->face->face;
    auto glyph = std::make_unique<Font::Glyph>();
    glyph->data.hg = phg[0];
    // Simulated bold thickens the outline before it is rendered. In an "@"
    // font a glyph narrower than the em (a Latin letter, a half-width form)
    // lies turned a quarter clockwise, as it reads down the column, in the em
    // square an upright glyph fills at the pen (from the ascent above the
    // baseline, from the pen to the right); a full-width glyph stands upright.
    const bool embolden = font->style.bold;
    const bool outlineFirst = embolden || font->style.vertical;
    FT_Int32 flags = iMode == FO_GLYPHBITS
        ? (outlineFirst ? FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO : FT_LOAD_RENDER | FT_LOAD_TARGET_MONO)
        : FT_LOAD_NO_BITMAP;
    if (FT_Load_Glyph(face, phg[0], flags)) return 0;
    FT_GlyphSlot slot = face->glyph;
    if (embolden) FT_GlyphSlot_Embolden(slot);
    if (font->style.vertical && slot->format == FT_GLYPH_FORMAT_OUTLINE &&
        slot->linearHoriAdvance < FT_Fixed(face->size->metrics.y_ppem) * 3 * 65536 / 4) {
        FT_Matrix clockwise {0, 0x10000, -0x10000, 0};  // along the baseline to down the page, up to right
        FT_Outline_Transform(&slot->outline, &clockwise);
        FT_Outline_Translate(&slot->outline, FT_Pos(font->descent()) * 64, FT_Pos(font->ascent()) * 64);
    }
    if (iMode == FO_GLYPHBITS && outlineFirst && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO)) return 0;
    // The advance along the turned baseline.
    const double advance = std::hypot(double(slot->advance.x), double(slot->advance.y));
    glyph->data.fxD = fixOf26Dot6(static_cast<FT_Pos>(std::lround(advance)));
    glyph->data.ptqD = {slot->advance.x << 26, -slot->advance.y << 26};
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
    if (iMode == FO_GLYPHBITS && font->keptBits.size() < kMaxKeptGlyphs)
        font->keptBits.emplace(phg[0], std::move(glyph));
    else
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
    // Only a TrueType font object has a file a driver may read.
    if (font && font->style.type != FO_TYPE_TRUETYPE) font = nullptr;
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

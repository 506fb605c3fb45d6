// Text through the PCL XL generator: symbol sets, printer fonts and their
// queries, the character state operators and the Text operator, byte for
// byte.
#include "engine/attributes/GStringAttribute.h"
#include "engine/commands/GTextStringGraphic.h"
#include "engine/fonts/GBitmapFont.h"
#include "engine/fonts/GDeviceFontList.h"
#include "engine/fonts/GDeviceFontListComposite.h"
#include "engine/fonts/GElementBlock.h"
#include "engine/fonts/GFontRequest.h"
#include "engine/fonts/GTTFilePool.h"
#include "engine/fonts/GTTFont.h"
#include "engine/fonts/GTextEscapements.h"
#include "engine/fonts/GTextString.h"
#include "engine/foundation/GPersistableULong.h"
#include "engine/foundation/MAssociationList.h"
#include "engine/foundation/MPersistentAssociation.h"
#include "engine/graphics/GNoBrush.h"
#include "engine/graphics/GRasterOperation.h"
#include "engine/graphics/GTransformAttribute.h"
#include "engine/host/HostTTFilePool.h"
#include "engine/pdl/pclxl/GOceluneDownloadedFontList.h"
#include "engine/pdl/pclxl/GOceluneDownloadedFontRef.h"
#include "engine/raster/GBitmap.h"
#include "engine/raster/GByteBlock.h"
#include "engine/raster/GRasterPaint.h"
#include "tests/engine/fonts/TestFonts.h"
#include "tests/engine/foundation/HostFactoryFixture.h"
#include "tests/engine/pdl/PdlTextSupport.h"
#include "tests/engine/pdl/pclxl/PclXlJobSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kv::test;

// Compares what the PCL XL generator writes for text with bytes built by hand, or with the lines
// of a decoded listing. The small helpers append typed operands, attributes and operators to an
// XLGolden in stream order, and other helpers build printer font descriptions and text commands. A
// test either calls the generator directly or sends commands between startDocument, startPage,
// endPage and endDocument, in that order. The later tests use a fixture with a TrueType file pool
// and check which characters, fonts and texts appear in the listing.
XLGolden& real(XLGolden& g, float v) { return g.raw({0xC5}).f32(v); }
XLGolden& setFont(XLGolden& g, const std::string& name, float size, uint16_t symbolSet)
{
    // An operand goes out as its value followed by the attribute that names it, and the operator
    // comes after all its operands. The order name, size, symbol set therefore matters here,
    // because the tests compare bytes and not decoded meaning.
    g.text(name).attr(0xA8);
    return real(g, size).attr(0xA6).u16(symbolSet).attr(0xAA).op(0x6F);
}
XLGolden& cursorAt(XLGolden& g, int16_t x, int16_t y) { return g.s16xy(x, y).attr(0x4C).op(0x6B); }
XLGolden& ubyteArray(XLGolden& g, std::initializer_list<uint8_t> values)
{
    // An array is its element tag, then the tag of a 16-bit count, the count in little-endian
    // order, and the elements. So {10, 255, 0} becomes C8 C1 03 00 0A FF 00. The count is in
    // elements, which for this type equals the number of bytes.
    g.raw({0xC8, 0xC1}).le16(static_cast<uint16_t>(values.size()));
    return g.raw(values);
}
XLGolden& uint16Array(XLGolden& g, std::initializer_list<uint16_t> values)
{
    g.raw({0xC9, 0xC1}).le16(static_cast<uint16_t>(values.size()));
    for (uint16_t v : values)
        g.le16(v);
    return g;
}
XLGolden& sint16Array(XLGolden& g, std::initializer_list<int16_t> values)
{
    // The cast keeps the bit pattern of a negative value, so -1 goes out as FF FF and 300 as 2C
    // 01.
    g.raw({0xCB, 0xC1}).le16(static_cast<uint16_t>(values.size()));
    for (int16_t v : values)
        g.le16(static_cast<uint16_t>(v));
    return g;
}
// Both transparency modes are written as a pair, the pattern mode first and the source mode
// second, in the order the generator uses. Mode 1 is transparent and 0 is opaque.
XLGolden& txModes(XLGolden& g, uint8_t mode) { return g.ub(mode).attr(0x2D).op(0x78).ub(mode).attr(0x2D).op(0x7C); }

GDeviceFontDescription description(const char* face, const char* selection, std::vector<int32_t> sets,
    int32_t scalable = 1, int16_t height = 0, int32_t italic = 0, uint16_t weight = 400, int32_t selectionKind = 2,
    uint16_t mappingId = 0, int32_t characterSet = 4)
{
    // The sets a font offers and its own character set are independent arguments: a test may offer
    // {3, 16} while the font's own set stays 4. The height only takes part in matching when
    // scalable is 0, as with the 50 and 48 unit fonts below.
    return GDeviceFontDescription(
        face, selection, characterSet, sets, weight, italic, 48, 1, scalable, height, mappingId, selectionKind);
}

MAssociationList* mappingTable(uint32_t key, const char* text)
{
    // The table and its entry are allocated here and the caller gets a plain pointer. The tests
    // pass it straight to a device font list and do not delete it themselves.
    auto* table = new MAssociationList;
    table->addAssociation(new MPersistentAssociation(new GPersistableULong(key), new GStringAttribute(text, 0), 0));
    return table;
}

// `length` bytes of `text` with the given advances, at (x, y).
GTextStringGraphic* byteText(
    GFont* font, int32_t encoding, const char* text, std::vector<int16_t> widths, int16_t x, int16_t y)
{
    // The position is packed into one word with x in the low half and y in the high half, so (30,
    // 40) gives 0x0028001E. Going through uint16_t first keeps the sign bits of a negative x from
    // spilling over y.
    const uint32_t origin = static_cast<uint16_t>(x) | (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16);
    auto* command = new GTextStringGraphic(
        font, encoding, text, widths.data(), static_cast<uint16_t>(widths.size()), origin, nullptr, nullptr);
    // The widths pointer given to the constructor leads into this function's own vector, which is
    // gone once the function returns. The command has to be made independent of it before that, so
    // this call cannot move to the caller.
    command->ownData();
    return command;
}

// One 16-bit code at (x, y), with no spacing.
GTextStringGraphic* oneCode(GFont* font, uint16_t code, int16_t x, int16_t y)
{
    // The code is on the heap because the command outlives this function. The 1 passed after the
    // array goes with storage from new[]; a test further down that passes a vector's storage gives
    // 0 instead.
    auto* codes = new uint16_t[1] {code};
    const GPoint position(x, y);
    return new GTextStringGraphic(font, codes, 1, 4, &position, 1, nullptr);
}

// What `draw` puts on a page whose printer holds `configuration`.
std::vector<uint8_t> drawnWith(GConfiguration* configuration, const std::function<void(PclXlPrinter&)>& draw)
{
    return drawnOnPage(draw, nullptr, configuration);
}

TEST(PclXlTextTest, PrinterFontsMatchByWeightStyleSetFaceAndFixedSize)
{
    // The base font wants face Courier, weight 400, set 4 and em size 50, and each refused case
    // departs from a matching pair in one respect. A scalable printer font accepts a stretch of
    // 1.5, while a fixed-size one accepts neither a stretch nor a height other than the em size:
    // 50 matches and 48 does not.
    GFontInfo info;
    info.faceName = "Courier";
    info.weight = 400;
    info.characterSet = 4;
    info.emSize = 50;
    GFontInfo stretched = info;
    stretched.xScale = 1.5f;
    GFontInfo other = info;
    other.faceName = "Helvetica";
    const struct {
        const char* name;
        GFontInfo info;
        GDeviceFontDescription description;
        bool matches;
    } cases[] = {
        {"scalable, same face", info, description("Courier", "c", {3, 4}), true},
        {"scalable, stretched", stretched, description("Courier", "c", {4}), true},
        {"scalable, other face", other, description("Courier", "c", {4}), false},
        {"set not offered", info, description("Courier", "c", {3, 16}), false},
        {"bolder", info, description("Courier", "c", {4}, 1, 0, 0, 700), false},
        {"italic", info, description("Courier", "c", {4}, 1, 0, 1), false},
        {"fixed size, same size", info, description("Courier", "c", {4}, 0, 50), true},
        {"fixed size, other size", info, description("Courier", "c", {4}, 0, 48), false},
        {"fixed size, stretched", stretched, description("Courier", "c", {4}, 0, 50), false},
        {"fixed size, other face", other, description("Courier", "c", {4}, 0, 50), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The matching rule is called directly with an info and a description, so these cases need
        // no printer and no open document.
        EXPECT_EQ(GOcelune::matchesDeviceFont(c.info, c.description), c.matches);
    }
}

TEST(PclXlTextTest, FontHandlingAnswersForTheRenderingDriver)
{
    // Courier is listed with selection kind 5 and Times with 2, and that is what separates the
    // answers 72 and 8. Arial is not listed, so its answers depend on the glyph kind alone. Glyph
    // kind 2 ignores printer fonts: Times with kind 2 gets the same 20 as Arial does.
    PclXlPrinter printer(printerFonts(
        {description("Courier", "c", {4}, 1, 0, 0, 400, 5), description("Times", "t", {4}, 1, 0, 0, 400, 2)}));
    const struct {
        const char* name;
        const char* face;
        int16_t kind;
        uint8_t answer;
    } cases[] = {
        {"no glyph kind", "Arial", 0, 4},
        {"TrueType data only", "Arial", 2, 20},
        {"bitmap", "Arial", 1, 32},
        {"TrueType", "Arial", 3, 48},
        {"bitmap with a special printer font", "Courier", 1, 72},
        {"TrueType with a printer font", "Times", 3, 8},
        {"TrueType data only ignores printer fonts", "Times", 2, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KindFont font(fontRequest(c.face), c.kind);
        EXPECT_EQ(printer.generator->fontDownloadKind(font), c.answer);
    }
}

TEST(PclXlTextTest, QueriesAnswerThePrinterFontAndItsMapping)
{
    GDeviceFontList* list = nullptr;
    GConfiguration* configuration = printerFonts(
        {description("Courier", "c", {4}, 1, 0, 0, 400, 6, 7), description("Times", "t", {4}, 1, 0, 0, 400, 2, 0)},
        &list);
    // The two tables are keyed differently. The 7 here is the mapping ID in Courier's description,
    // while the 4 in the next table is the character set of the font being asked for. Different
    // texts, PC-8 and Roman-8, let the test see which table was used.
    list->setMappingsById(mappingTable(7, "PC-8"));
    list->setMappingsByKey(mappingTable(4, "Roman-8"));
    PclXlPrinter printer(configuration);
    GFontInfo courier;
    courier.faceName = "Courier";
    courier.weight = 400;
    courier.characterSet = 4;
    GFontInfo times = courier;
    times.faceName = "Times";
    GFontInfo arial = courier;
    arial.faceName = "Arial";

    // A mapping kind of 0 looks up by mapping ID, 1 by character set, and 2 gives no mapping
    // although the font matches. Times has mapping ID 0, for which the table holds no entry, so
    // its mapping is null too. Request kind 3 answers 4 and reports no match even for Courier,
    // which is listed.
    const struct {
        const char* name;
        const GFontInfo& info;
        int32_t requestKind;
        int32_t mappingKind;
        uint8_t answer;
        const char* face;     // of the match, null for none
        const char* mapping;  // null for none
    } cases[] = {
        {"no printer font, outline request", arial, 0, 0, 32, nullptr, nullptr},
        {"no printer font, other request", arial, 1, 0, 48, nullptr, nullptr},
        {"no printer font, request 2", arial, 2, 1, 48, nullptr, nullptr},
        {"unknown request", courier, 3, 0, 4, nullptr, nullptr},
        {"by mapping ID", courier, 0, 0, 72, "Courier", "PC-8"},
        {"by character set", courier, 1, 1, 72, "Courier", "Roman-8"},
        {"no mapping ID", times, 0, 0, 8, "Times", nullptr},
        {"other mapping kind", courier, 2, 2, 72, "Courier", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from a non-null text proves that the query itself stores null when there is no
        // mapping. With a null start, a query that left the argument untouched would pass as well.
        const char* mapping = "unset";
        const GDeviceFontDescription* match = nullptr;
        EXPECT_EQ(printer.generator->queryFont(c.info, c.requestKind, c.mappingKind, mapping, 0, 0, match), c.answer);
        if (c.face == nullptr) {
            EXPECT_EQ(match, nullptr);
        } else {
            // The test must stop here when there is no match, because the next line reads through
            // the pointer.
            ASSERT_NE(match, nullptr);
            EXPECT_EQ(std::string(match->faceName().data()), c.face);
        }
        if (c.mapping == nullptr)
            EXPECT_EQ(mapping, nullptr);
        else
            EXPECT_STREQ(mapping, c.mapping);
    }
}

TEST(PclXlTextTest, ListedDownloadsAreMatchedByFaceKindAndRealisation)
{
    const GDeviceFontDescription scalable = description("Courier", "c", {4});
    const GDeviceFontDescription fixed = description("Courier", "c", {4}, 0, 50);
    // The listed kind and the font's glyph kind are different numberings. Listed kind 1 is a
    // printer font, 2 a bitmap download and 3 a TrueType download, whereas a font of glyph kind 1
    // is a bitmap font and one of kind 3 is TrueType. A bitmap font of kind 1 is therefore
    // expected to find a listing of kind 2.
    struct Listed {
        int32_t kind;
        GFontRequest request;
        const GDeviceFontDescription* device;
    };
    // Each request below differs from the plain one in a single property. Vertical, weight and
    // character set belong to the info, while turning and emboldening belong to the rendition, so
    // together they show which of the two halves a kind of download compares.
    GFontRequest vertical = fontRequest("Face");
    vertical.info.isVertical = 1;
    GFontRequest larger = fontRequest("Face", 60);
    GFontRequest turned = fontRequest("Face");
    turned.rendition.escapement = 90.0f;
    GFontRequest bolder = fontRequest("Face");
    bolder.info.weight = 700;
    GFontRequest otherSet = fontRequest("Face", 50, 16);
    GFontRequest emboldened = fontRequest("Face");
    emboldened.rendition.requestedWeight = 700;

    // A TrueType download serves any size, so 60 finds the one listed at 50, but face, weight,
    // character set and vertical writing must agree. A bitmap download is tied to its realisation,
    // so size, escapement and requested weight count as well. For a printer font the description
    // decides: the scalable one ignores the size and the one of height 50 does not.
    const struct {
        const char* name;
        Listed listed;
        int16_t fontKind;
        GFontRequest font;
        bool matches;
    } cases[] = {
        {"TrueType, same face", {3, fontRequest("Face"), nullptr}, 3, fontRequest("Face"), true},
        {"TrueType, other size", {3, fontRequest("Face"), nullptr}, 3, larger, true},
        {"TrueType, vertical", {3, fontRequest("Face"), nullptr}, 3, vertical, false},
        {"TrueType, other face", {3, fontRequest("Face"), nullptr}, 3, fontRequest("Other"), false},
        {"TrueType, bolder", {3, fontRequest("Face"), nullptr}, 3, bolder, false},
        {"TrueType, other character set", {3, fontRequest("Face"), nullptr}, 3, otherSet, false},
        {"bitmap font against a TrueType download", {3, fontRequest("Face"), nullptr}, 1, fontRequest("Face"), false},
        {"bitmap, same realisation", {2, fontRequest("Face"), nullptr}, 1, fontRequest("Face"), true},
        {"bitmap, other size", {2, fontRequest("Face"), nullptr}, 1, larger, false},
        {"bitmap, turned", {2, fontRequest("Face"), nullptr}, 1, turned, false},
        {"bitmap, emboldened", {2, fontRequest("Face"), nullptr}, 1, emboldened, false},
        {"printer font, scalable", {1, fontRequest("Face", 50, 4, 2), &scalable}, 1, fontRequest("Face", 60, 4, 2),
            true},
        {"printer font, fixed, other size", {1, fontRequest("Face", 50, 4, 2), &fixed}, 1,
            fontRequest("Face", 60, 4, 2), false},
        {"printer font, fixed, same size", {1, fontRequest("Face", 50, 4, 2), &fixed}, 3, fontRequest("Face", 50, 4, 2),
            true},
        {"printer font not asked for", {1, fontRequest("Face", 50, 4, 2), &scalable}, 3, fontRequest("Face"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GOceluneDownloadedFontList list;
        // The handle is passed to the list below and not deleted by the test. Its value carries
        // the address of the device description, which is how a listed printer font is known to be
        // scalable or fixed. The descriptions are declared outside the loop, so they outlive each
        // list.
        auto* handle = new GOceluneDownloadedFontRef(nullptr);
        (void)handle->setKind(c.listed.kind);
        (void)handle->setValue(reinterpret_cast<intptr_t>(c.listed.device));
        // Kind and value are set before the handle is listed, so the entry is complete when the
        // search reads it.
        list.add(c.listed.request.info, c.listed.request.rendition, handle);
        KindFont font(c.font, c.fontKind);
        // The caller owns the handle that the search returns, hence the unique_ptr. It is separate
        // from the listed one, which the list still holds.
        std::unique_ptr<GDownloadedFontRef> found(list.findMatching(font));
        EXPECT_EQ(found != nullptr, c.matches);
        if (found != nullptr) {
            // A new handle on the listed record.
            EXPECT_NE(found.get(), handle);
            EXPECT_EQ(found->record(), handle->record());
        }
    }
}

TEST(PclXlTextTest, TheFirstListedMatchIsFound)
{
    // Both entries have the same info, rendition and kind, so either would satisfy the search. The
    // handle found is a new object, which is why the records are compared and not the handles.
    GOceluneDownloadedFontList list;
    auto* first = new GOceluneDownloadedFontRef(nullptr);
    (void)first->setKind(3);
    auto* second = new GOceluneDownloadedFontRef(nullptr);
    (void)second->setKind(3);
    list.add(fontRequest("Face").info, fontRequest("Face").rendition, first);
    list.add(fontRequest("Face").info, fontRequest("Face").rendition, second);
    KindFont font(fontRequest("Face"), 3);
    std::unique_ptr<GDownloadedFontRef> found(list.findMatching(font));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->record(), first->record());
}

TEST(PclXlTextTest, SelectingAFontSendsOnlyWhatChanged)
{
    using State = GOcelune::TextState;
    // Each state starts as a copy of the one before and changes only what its step tests. The
    // operators expected for a step are therefore just those that the difference between two
    // neighbouring states calls for.
    State plain;
    plain.fontName = "Courier";
    plain.charSize = 50.0f;
    plain.symbolSet = 629;
    State bold = plain;
    bold.boldValue = 0.015f;
    State slanted = bold;
    slanted.shearX = 0.31623f;
    State vertical = slanted;
    vertical.subMode = 1;
    vertical.writingMode = 1;
    State empty = vertical;
    empty.charSize = 0.0f;

    XLGolden expected;
    // The plain state is selected twice but appears once in the expected bytes. The bold step then
    // adds only the bold value, with no new SetFont, because name, size and symbol set are
    // unchanged.
    setFont(expected, "Courier", 50.0f, 629);
    real(expected, 0.015f).attr(0xB1).op(0x7D);
    // Shear, scale and angle go out as a group. Only the shear changed here, yet the scale (1, 1)
    // and the angle 0 are expected along with it, in this order.
    expected.r32xy(0.31623f, 0.0f).attr(0xA5).op(0x66).r32xy(1.0f, 1.0f).attr(0xA4).op(0x65);
    real(expected, 0.0f).attr(0xA1).op(0x64);
    ubyteArray(expected, {1}).attr(0xAC).op(0x81).ub(1).attr(0xAD).op(0x56);
    // A character size of 0 is not written as such. The generator sends 0.000001 instead, and
    // since the size differs from the 50 sent before, the whole SetFont is repeated.
    setFont(expected, "Courier", 0.000001f, 629);
    // The removed font is selected again although nothing else changed.
    expected.text("Courier").attr(0xA8).op(0x55);
    setFont(expected, "Courier", 0.000001f, 629);

    EXPECT_EQ(drawnOnPage([&](PclXlPrinter& p) {
        p.generator->selectFont(plain);
        p.generator->selectFont(plain);
        p.generator->selectFont(bold);
        p.generator->selectFont(slanted);
        p.generator->selectFont(vertical);
        p.generator->selectFont(empty);
        p.generator->removeFont("Courier");
        // Removing the selected font puts a name in the state that the next selection does not
        // have. That forces the comparison to see a change and SetFont to be sent again.
        EXPECT_EQ(std::string(p.generator->textState().fontName.data()), "No Font");
        p.generator->selectFont(empty);
        // Removing another font leaves the selection alone.
        p.generator->removeFont("Times");
        p.generator->selectFont(empty);
    }),
        [&] {
            // Removing Times still writes its own operator, since the generator does not check the
            // name against the selection first. Nothing may follow it: the last selectFont must
            // find Courier still current.
            XLGolden g = expected;
            g.text("Times").attr(0xA8).op(0x55);
            return g.bytes;
        }());
}

TEST(PclXlTextTest, EveryPageStartsWithoutAFont)
{
    GOcelune::TextState state;
    state.fontName = "Courier";
    state.charSize = 12.0f;
    state.symbolSet = 629;
    state.boldValue = 0.015f;
    PclXlPrinter printer;
    // In these tests a document, page or send call answers -1 when it succeeds. The visit and
    // brush calls answer 0 instead, so the two must not be mixed up in new checks.
    ASSERT_EQ(printer.startDocument(), -1);
    ASSERT_EQ(printer.startPage(), -1);
    printer.generator->selectFont(state);
    ASSERT_EQ(printer.endPage(), -1);
    ASSERT_EQ(printer.startPage(), -1);
    // The state is read after the second page has started and before a font is selected on it. A
    // null name and a bold value of 0 show that starting the page cleared what the first page left
    // behind.
    EXPECT_TRUE(printer.generator->textState().fontName.isNull());
    EXPECT_EQ(printer.generator->textState().boldValue, 0.0f);
    printer.generator->selectFont(state);
    ASSERT_EQ(printer.endPage(), -1);
    ASSERT_EQ(printer.endDocument(), -1);

    XLGolden expected;
    expected.session().plainPage();
    // Both pages expect the same bytes although the same state is selected on each. Were the state
    // kept across the page break, the second page would have neither the bold value nor the
    // SetFont.
    for (int page = 0; page < 2; ++page) {
        if (page == 1) expected.endPage().plainPage();
        // The bold value is written before SetFont when both change at once, which the order of
        // these two lines pins down.
        real(expected, 0.015f).attr(0xB1).op(0x7D);
        setFont(expected, "Courier", 12.0f, 629);
    }
    expected.endPage().endSession();
    EXPECT_EQ(printer.body(), expected.bytes);
}

TEST(PclXlTextTest, TextCarriesItsCodesAndSpacing)
{
    // The two spacing lists sit on either side of the byte range. The list {10, 255, 0} just fits,
    // while {10, 300, -1} breaks it at both ends, above 255 and below 0.
    const std::vector<uint8_t> bytes = {'A', 'B', 'C'};
    const std::vector<uint16_t> words = {0x41, 0x3042, 0x100};
    const std::vector<int16_t> small = {10, 255, 0};
    const std::vector<int16_t> large = {10, 300, -1};
    // A null list gives a null block for that axis, and the axis is then left out of the Text
    // operator. When both are null the escapements object still exists, so the text is written
    // without spacing.
    const auto escapements = [](const std::vector<int16_t>* xs, const std::vector<int16_t>* ys) {
        return std::make_unique<GTextEscapements>(
            xs != nullptr ? new GElementBlock(GElementBlock::eWidth_Word, 3, xs->data()) : nullptr,
            ys != nullptr ? new GElementBlock(GElementBlock::eWidth_Word, 3, ys->data()) : nullptr, 3);
    };
    const auto header = [](XLGolden& g) -> XLGolden& { return cursorAt(g, 100, -20); };
    const struct {
        const char* name;
        int32_t width;
        const std::vector<int16_t>* xs;
        const std::vector<int16_t>* ys;
        XLGolden expected;
    } cases[] = {
        {"bytes", 1, nullptr, nullptr,
            [&] {
                XLGolden g;
                ubyteArray(header(g), {'A', 'B', 'C'}).attr(0xAB).op(0xA8);
                return g;
            }()},
        {"bytes, x in a byte", 1, &small, nullptr,
            [&] {
                XLGolden g;
                // Nested calls are read from the inside out: the cursor position first, then the
                // character codes with their attribute, then the spacing, and the operator last.
                ubyteArray(ubyteArray(header(g), {'A', 'B', 'C'}).attr(0xAB), {10, 255, 0}).attr(0xAF).op(0xA8);
                return g;
            }()},
        {"bytes, y beyond a byte", 1, nullptr, &large,
            [&] {
                XLGolden g;
                // One value outside 0 to 255 turns the whole list into signed 16-bit elements.
                // Here 300 alone would be enough, and so would -1.
                sint16Array(ubyteArray(header(g), {'A', 'B', 'C'}).attr(0xAB), {10, 300, -1}).attr(0xB0).op(0xA8);
                return g;
            }()},
        {"bytes, x and y", 1, &small, &small,
            [&] {
                XLGolden g;
                ubyteArray(header(g), {'A', 'B', 'C'}).attr(0xAB);
                // With spacing on both axes each list is sent in 16 bits, even though {10, 255, 0}
                // would fit in bytes. The byte form is only expected when a single axis is
                // present.
                sint16Array(sint16Array(g, {10, 255, 0}).attr(0xAF), {10, 255, 0}).attr(0xB0).op(0xA8);
                return g;
            }()},
        {"words", 2, nullptr, nullptr,
            [&] {
                XLGolden g;
                uint16Array(header(g), {0x41, 0x3042, 0x100}).attr(0xAB).op(0xA8);
                return g;
            }()},
        {"words, y in a byte", 2, nullptr, &small,
            [&] {
                XLGolden g;
                ubyteArray(uint16Array(header(g), {0x41, 0x3042, 0x100}).attr(0xAB), {10, 255, 0}).attr(0xB0).op(0xA8);
                return g;
            }()},
        {"words, x and y", 2, &large, &small,
            [&] {
                XLGolden g;
                uint16Array(header(g), {0x41, 0x3042, 0x100}).attr(0xAB);
                sint16Array(sint16Array(g, {10, 300, -1}).attr(0xAF), {10, 255, 0}).attr(0xB0).op(0xA8);
                return g;
            }()},
        {"another width", 4, &small, nullptr, XLGolden()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For width 4 the block is the same one used for width 2; only the width given to
        // GTextString differs. That case expects no bytes at all, so the generator must give up
        // before it writes the cursor position.
        GElementBlock* characters = c.width == 1 ? new GElementBlock(GElementBlock::eWidth_Byte, 3, bytes.data())
                                                 : new GElementBlock(GElementBlock::eWidth_Word, 3, words.data());
        const GTextString text(characters, 3, c.width, 16);
        const std::unique_ptr<GTextEscapements> spacing = escapements(c.xs, c.ys);
        EXPECT_EQ(drawnOnPage([&](PclXlPrinter& p) { p.generator->writeText(text, spacing.get(), 100, -20); }),
            c.expected.bytes);
    }
}

TEST(PclXlTextTest, TextInAPrinterFont)
{
    // The font's character set is offered by the printer font: the text goes
    // out unchanged in its symbol set.
    auto* font = new GBitmapFont(fontRequest("Courier", 50, 4, 0));
    // The printer font's selection string doubles as the name in SetFont. Both strings begin with
    // op 0x85, the NewPath operator, and carry one advance for each character, including the last.
    XLGolden expected;
    expected.op(0x85);
    setFont(expected, "\x1B(s3T", 50.0f, 629);
    ubyteArray(cursorAt(expected, 30, 40).text("Hi").attr(0xAB), {12, 8}).attr(0xAF).op(0xA8);
    // The second string finds the font on its body and selects nothing.
    expected.op(0x85);
    ubyteArray(cursorAt(expected, 50, 40).text("!").attr(0xAB), {5}).attr(0xAF).op(0xA8);

    PclXlPrinter printer(printerFonts({description("Courier", "\x1B(s3T", {3, 4})}));
    ASSERT_EQ(printer.startDocument(), -1);
    ASSERT_EQ(printer.startPage(), -1);
    // The copy is taken before the original is handed to a command, after which the test no longer
    // uses that pointer. Both are the same font to the generator, so the second string can find
    // the record that the first one left.
    auto* again = new GBitmapFont(*font);
    ASSERT_EQ(printer.send(byteText(font, 4, "Hi", {12, 8}, 30, 40)), -1);
    ASSERT_EQ(printer.send(byteText(again, 4, "!", {5}, 50, 40)), -1);
    ASSERT_EQ(printer.endPage(), -1);
    ASSERT_EQ(printer.endDocument(), -1);

    XLGolden whole;
    whole.session().plainPage();
    whole.bytes.insert(whole.bytes.end(), expected.bytes.begin(), expected.bytes.end());
    whole.endPage().endSession();
    EXPECT_EQ(printer.body(), whole.bytes);

    // One listed printer font holding memory for one character page and its
    // header page; it is only forgotten at the document's end.
    const GDownloadedFontList::Node* node = printer.generator->downloadedFonts()->first();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->next, nullptr);
    // Kind 1 marks a font that is in the printer already, as opposed to 2 for a bitmap download
    // and 3 for a TrueType one. Two strings were printed, so a list with a single node shows that
    // the second did not add another.
    EXPECT_EQ(node->handle->kind(), 1);
    EXPECT_EQ(*node->handle->name(), RWCString("\x1B(s3T"));
}

bool contains(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& part)
{
    // An empty part counts as found in any non-empty sequence, so a caller should pass bytes that
    // were really built.
    return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

// Prints one line in a copy of `font` on a one-page job of `printer`.
void printLine(PclXlPrinter& printer, const GBitmapFont& font)
{
    // A failed ASSERT leaves only this helper and not the test that called it, so the caller's own
    // checks still run afterwards.
    ASSERT_EQ(printer.startDocument(), -1);
    ASSERT_EQ(printer.startPage(), -1);
    // The command gets a copy of the font. The test can then look at the record through its own
    // font object, because copies share it.
    ASSERT_EQ(printer.send(byteText(new GBitmapFont(font), 4, "A", {0}, 0, 0)), -1);
    ASSERT_EQ(printer.endPage(), -1);
    ASSERT_EQ(printer.endDocument(), -1);
}

TEST(PclXlTextTest, AFontUsesOnlyTheRecordOfTheGeneratorPrintingIt)
{
    const GBitmapFont font(fontRequest("Courier"));
    XLGolden selection;
    setFont(selection, "c", 50.0f, 629);
    {
        // The inner scope ends this printer's life while the font lives on, so the font enters the
        // loop below with a record whose generator no longer exists.
        PclXlPrinter gone(printerFonts({description("Courier", "c", {4})}));
        printLine(gone, font);
        ASSERT_NE(font.downloadedFont(), nullptr);
    }
    // The record left on the font by a generator that is gone is stale; a
    // generator printing with the font makes its own, and so does another
    // generator printing with it meanwhile.
    PclXlPrinter first(printerFonts({description("Courier", "c", {4})}));
    PclXlPrinter second(printerFonts({description("Courier", "c", {4})}));
    // The first printer comes round again on purpose. By then the font carries the second
    // printer's record, so the first must not use it, although it has printed with this font
    // before.
    for (PclXlPrinter* printer : {&first, &second, &first}) {
        // The channel is emptied before each job. Otherwise the selection found in the first
        // printer's second job could be left over from its first one.
        printer->channel.data.clear();
        printLine(*printer, font);
        EXPECT_TRUE(contains(printer->channel.data, selection.bytes));
        ASSERT_NE(font.downloadedFont(), nullptr);
        EXPECT_EQ(font.downloadedFont()->record()->generator(), printer->generator);
    }
}

TEST(PclXlTextTest, PrinterFontsTakeMemoryForTheirCharacterPages)
{
    // Both ends of a range count. Codes 0 to 254 are 255 characters and take 2048 bytes, and one
    // more character raises that to 3072. The range 32 to 255 holds 224 characters and stays at
    // 2048, so it is the number of characters and not the highest code that decides.
    const struct {
        uint16_t first;
        uint16_t last;
        uint32_t bytes;
    } cases[] = {{32, 255, 2048}, {0, 254, 2048}, {0, 255, 3072}, {0, 0x3000, 51 * 1024}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last);
        PclXlPrinter printer(printerFonts({description("Courier", "c", {4})}));
        ASSERT_EQ(printer.startDocument(), -1);
        GFontRequest request = fontRequest("Courier");
        request.info.firstCharacter = c.first;
        request.info.lastCharacter = c.last;
        GBitmapFont font(request);
        GOceluneDownloadedFontRef* handle = printer.generator->findDeviceFont(font);
        ASSERT_NE(handle, nullptr);
        // Besides being returned, the handle is left on the font, which is where later strings
        // look for it.
        EXPECT_EQ(font.downloadedFont(), handle);
        EXPECT_EQ(static_cast<uint32_t>(handle->size()), c.bytes);
        // Only one font was taken from this generator, so the total in use must equal the size
        // held by that one handle.
        EXPECT_EQ(printer.generator->fontMemory().used(), c.bytes);
    }
}

TEST(PclXlTextTest, FontsAskingForHostGlyphsGetNoPrinterFont)
{
    // The two fonts fail for different reasons. The first matches Courier in face, size and set
    // but asks for host glyphs through the last argument, 1. The second has a face that is not
    // listed. Neither attempt may leave an entry in the list.
    PclXlPrinter printer(printerFonts({description("Courier", "c", {4})}));
    GBitmapFont hostGlyphs(fontRequest("Courier", 50, 4, 1));
    EXPECT_EQ(printer.generator->findDeviceFont(hostGlyphs), nullptr);
    GBitmapFont unmatched(fontRequest("Arial"));
    EXPECT_EQ(printer.generator->findDeviceFont(unmatched), nullptr);
    EXPECT_EQ(printer.generator->downloadedFonts()->first(), nullptr);
}

TEST(PclXlTextTest, PrinterFontSelectionFollowsTheFontsRendition)
{
    // A scalable printer font: emboldened, slanted and stretched as the font
    // asks; a fixed-size one is selected plain.
    GFontRequest request = fontRequest("Courier", 50, 4, 0);
    // The bold value follows from the weight requested in the rendition, the shear from the
    // requested italic, the angle from the escapement, and the scale from xScale as (2, 1).
    // Vertical writing adds the sub-mode array and the writing mode. All of them are expected
    // before SetFont.
    request.rendition.requestedWeight = 700;
    request.rendition.requestedItalic = 1;
    request.rendition.escapement = 90.0f;
    request.info.xScale = 2.0f;
    request.info.isVertical = 1;

    XLGolden scaled;
    scaled.op(0x85);
    real(scaled, 0.015f).attr(0xB1).op(0x7D);
    scaled.r32xy(0.31623f, 0.0f).attr(0xA5).op(0x66).r32xy(2.0f, 1.0f).attr(0xA4).op(0x65);
    real(scaled, 90.0f).attr(0xA1).op(0x64);
    ubyteArray(scaled, {1}).attr(0xAC).op(0x81).ub(1).attr(0xAD).op(0x56);
    setFont(scaled, "c", 50.0f, 629);
    // oneCode gives no spacing, so the Text operator carries only its codes. They go out as 16-bit
    // values although 0x41 would fit in a byte.
    uint16Array(cursorAt(scaled, 1, 2), {0x41}).attr(0xAB).op(0xA8);
    EXPECT_EQ(drawnWith(printerFonts({description("Courier", "c", {4})}),
                  [&](PclXlPrinter& p) { EXPECT_EQ(p.send(oneCode(new GBitmapFont(request), 0x41, 1, 2)), -1); }),
        scaled.bytes);

    GFontRequest fixedRequest = request;
    // The stretch has to be undone because a fixed-size printer font does not match a stretched
    // request, and then there would be no printer font to select. Weight, italic, escapement and
    // vertical writing stay set, and the expected bytes show that they are ignored.
    fixedRequest.info.xScale = 1.0f;
    XLGolden plain;
    plain.op(0x85);
    setFont(plain, "c", 50.0f, 629);
    uint16Array(cursorAt(plain, 1, 2), {0x41}).attr(0xAB).op(0xA8);
    EXPECT_EQ(drawnWith(printerFonts({description("Courier", "c", {4}, 0, 50)}),
                  [&](PclXlPrinter& p) { EXPECT_EQ(p.send(oneCode(new GBitmapFont(fixedRequest), 0x41, 1, 2)), -1); }),
        plain.bytes);
}

TEST(PclXlTextTest, PrinterFontCharacterSets)
{
    // Symbol text in a printer font whose own set is a mass-storage symbol
    // set: that set is selected and the codes go as they are.
    XLGolden symbol;
    symbol.op(0x85);
    setFont(symbol, "s", 50.0f, 18540);
    ubyteArray(cursorAt(symbol, 0, 0).text("a").attr(0xAB), {0}).attr(0xAF).op(0xA8);
    EXPECT_EQ(drawnWith(printerFonts({description("Sym", "s", {3, 53}, 1, 0, 0, 400, 2, 0, 53)}),
                  [&](PclXlPrinter& p) {
                      EXPECT_EQ(p.send(byteText(new GBitmapFont(fontRequest("Sym", 50, 3)), 3, "a", {0}, 0, 0)), -1);
                  }),
        symbol.bytes);

    // Unicode text the printer font does not offer: converted to the font's
    // own set, here the remapped codes, which start at 256.
    std::vector<uint16_t> codes = {0x3042, 0x41, 0x3044};
    // The advances come from the gaps between neighbouring positions: 10 - 0, then 20 - 10. The
    // last character has no neighbour, so its advance is 0.
    const GPoint positions[] = {{0, 0}, {10, 0}, {20, 0}};
    XLGolden remapped;
    remapped.op(0x85);
    setFont(remapped, "r", 50.0f, 2);
    uint16Array(cursorAt(remapped, 0, 0), {256, 0x41, 257}).attr(0xAB);
    ubyteArray(remapped, {10, 10, 0}).attr(0xAF).op(0xA8);
    EXPECT_EQ(drawnWith(printerFonts({description("Remap", "r", {2}, 1, 0, 0, 400, 2, 0, 4)}),
                  [&](PclXlPrinter& p) {
                      auto* text = new GTextStringGraphic(
                          new GBitmapFont(fontRequest("Remap", 50, 2)), codes.data(), 0, 16, positions, 3, nullptr);
                      EXPECT_EQ(p.send(text), -1);
                  }),
        remapped.bytes);
}

TEST(PclXlTextTest, TransparentModesAreMadeOpaqueAroundTextInAColourBrush)
{
    GRasterOperation transparent(0xA0CC, 1, 0);
    XLGolden expected;
    // Visiting the raster operation writes both modes as 1 and then the low byte of 0xA0CC. These
    // bytes come before the text and are what the text has to restore.
    txModes(expected, 1).ub(0xCC).attr(0x2C).op(0x7B);
    // The opaque modes come after NewPath and before the font selection, and the modes go back to
    // 1 right after the Text operator. Without the second pair, whatever is drawn next would lose
    // its transparency.
    txModes(expected.op(0x85), 0);
    setFont(expected, "c", 50.0f, 629);
    ubyteArray(cursorAt(expected, 0, 0).text("A").attr(0xAB), {0}).attr(0xAF).op(0xA8);
    txModes(expected, 1);
    EXPECT_EQ(drawnWith(printerFonts({description("Courier", "c", {4})}),
                  [&](PclXlPrinter& p) {
                      EXPECT_EQ(p.generator->visitRasterOperation(&transparent), 0);
                      EXPECT_EQ(p.send(byteText(new GBitmapFont(fontRequest("Courier")), 4, "A", {0}, 0, 0)), -1);
                  }),
        expected.bytes);
}

TEST(PclXlTextTest, TextWithoutAPrinterSideFontWritesOnlyItsPath)
{
    // Neither glyph kind, no printer font: nothing can print the text.
    XLGolden expected;
    expected.op(0x85);
    // Text that cannot be printed is not an error: both sends answer -1. One has a font with no
    // usable glyphs, the other is an empty command, and each leaves a single NewPath.
    EXPECT_EQ(drawnOnPage([&](PclXlPrinter& p) {
        EXPECT_EQ(p.send(byteText(new KindFont(fontRequest("Arial"), 0), 4, "A", {0}, 0, 0)), -1);
        EXPECT_EQ(p.send(new GTextStringGraphic()), -1);
    }),
        XLGolden().op(0x85).op(0x85).bytes);
}

// Text in downloaded TrueType fonts, checked through the decoder's listing.
class PclXlTrueTypeTextTest : public kv::test::HostFactoryFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the pool exists only while the
        // base fixture is in place.
        HostFactoryFixture::SetUp();
        ASSERT_TRUE(InstallTTFilePool(new kv::host::HostTTFilePool));
    }
    void TearDown() override
    {
        // The font is released before the pool it reads its file through. The member would
        // otherwise live until the fixture object itself is destroyed, after the pool has gone.
        m_font.reset();
        DestroyTTFilePool();
        HostFactoryFixture::TearDown();
    }

    // DejaVu Sans for Unicode text; the commands hold copies sharing its body.
    const GTTFont& dejaVu()
    {
        // Each call replaces the font held by the fixture, so a reference from an earlier call is
        // no longer valid after a new one. The range up to 0x4FF takes in the Greek and Cyrillic
        // codes that the tests use, such as 0x3B1 and 0x416.
        GFontRequest request = kv::test::testFontRequest(kv::test::dejaVuId());
        request.info.emSize = 40;
        request.info.firstCharacter = 32;
        request.info.lastCharacter = 0x4FF;
        request.rendition.flags = 1;
        m_font = std::make_unique<GTTFont>(request);
        return *m_font;
    }

    // Unicode codes at (x, 100) onwards, 20 units apart.
    static GTextStringGraphic* unicodeText(const GTTFont& font, std::vector<uint16_t> codes, int16_t x)
    {
        // With 20 units between positions, the listing shows an advance of 20 for each character
        // but the last, which has 0.
        std::vector<GPoint> positions;
        for (size_t i = 0; i < codes.size(); ++i)
            positions.emplace_back(static_cast<int16_t>(x + 20 * i), 100);
        // The codes are copied to the heap because the parameter ends with this call. The 1 passed
        // with the array goes with storage from new[], as in oneCode.
        auto* owned = new uint16_t[codes.size()];
        std::copy(codes.begin(), codes.end(), owned);
        return new GTextStringGraphic(
            new GTTFont(font), owned, 1, 16, positions.data(), static_cast<uint16_t>(codes.size()), nullptr);
    }

    // The listing's lines of the operators named.
    static std::vector<std::string> lines(const PclXlPrinter& printer, std::initializer_list<const char*> operators)
    {
        // A line counts when the operator name is the whole line or is followed by a space, so
        // asking for one operator does not bring in another whose longer name starts the same way.
        // The result keeps the order of the listing, not that of the names asked for.
        std::vector<std::string> found;
        std::istringstream in(printer.listing());
        for (std::string line; std::getline(in, line);)
            for (const char* op : operators)
                if (line.rfind(std::string(op) + " ", 0) == 0 || line == op) found.push_back(line);
        return found;
    }
    // The character codes of the ReadChar operators.
    static std::vector<std::string> charCodes(const PclXlPrinter& printer)
    {
        // The code is what stands between the first pair of brackets, so a line with
        // CharCode=uint16(65) gives 65. This relies on the character code being the first operand
        // in the line.
        std::vector<std::string> codes;
        for (const std::string& line : lines(printer, {"ReadChar"}))
            codes.push_back(line.substr(line.find('(') + 1, line.find(')') - line.find('(') - 1));
        return codes;
    }

    std::unique_ptr<GTTFont> m_font;
};

TEST_F(PclXlTrueTypeTextTest, EachStringSendsOnlyTheCharactersNotSentBefore)
{
    const GTTFont& font = dejaVu();
    PclXlPrinter printer;
    ASSERT_EQ(printer.startDocument(), -1);
    ASSERT_EQ(printer.startPage(), -1);
    ASSERT_EQ(printer.send(unicodeText(font, {'A', 'B'}, 10)), -1);
    // This string mixes two characters that are already in the printer with a new one, in a
    // different order. Only C may be sent, and the text itself must still list its codes as B, C,
    // A.
    ASSERT_EQ(printer.send(unicodeText(font, {'B', 'C', 'A'}, 60)), -1);
    ASSERT_EQ(printer.endPage(), -1);
    ASSERT_EQ(printer.endDocument(), -1);

    // The missing glyph first, then each character once.
    EXPECT_EQ(charCodes(printer), (std::vector<std::string> {"65535", "65", "66", "67"}));
    EXPECT_EQ(lines(printer, {"BeginFontHeader"}).size(), 1u);
    // The font name bytes spell "1TTDejaVu Sans". SetFont is expected once, ahead of the first
    // Text, since the second string finds the font already selected.
    EXPECT_EQ(lines(printer, {"SetFont", "Text"}),
        (std::vector<std::string> {"SetFont FontName=ubyte_array(14)[49,84,84,68,101,106,97,86,117,32,83,97,110,115] "
                                   "CharSize=real32(40) SymbolSet=uint16(2)",
            "Text TextData=uint16_array(2)[65,66] XSpacingData=ubyte_array(2)[20,0]",
            "Text TextData=uint16_array(3)[66,67,65] XSpacingData=ubyte_array(3)[20,20,0]"}));
}

TEST_F(PclXlTrueTypeTextTest, UnicodeCharactersAreRemappedToCompactCodes)
{
    const GTTFont& font = dejaVu();
    PclXlPrinter printer;
    ASSERT_EQ(printer.startDocument(), -1);
    ASSERT_EQ(printer.startPage(), -1);
    // Greek alpha, A, Cyrillic Zhe; then Zhe again and Greek beta.
    ASSERT_EQ(printer.send(unicodeText(font, {0x3B1, 'A', 0x416}, 10)), -1);
    ASSERT_EQ(printer.send(unicodeText(font, {0x416, 0x3B2}, 90)), -1);
    ASSERT_EQ(printer.endPage(), -1);
    ASSERT_EQ(printer.endDocument(), -1);

    // The compact codes belong to the font and not to one string. Alpha takes 256 and Zhe 257 in
    // the first text; the second text reuses 257 for Zhe, sends no character for it again, and
    // gives beta the next number, 258. The letter A keeps 65.
    EXPECT_EQ(charCodes(printer), (std::vector<std::string> {"65535", "256", "65", "257", "258"}));
    EXPECT_EQ(lines(printer, {"Text"}),
        (std::vector<std::string> {"Text TextData=uint16_array(3)[256,65,257] XSpacingData=ubyte_array(3)[20,20,0]",
            "Text TextData=uint16_array(2)[257,258] XSpacingData=ubyte_array(2)[20,0]"}));
}

// An ASCII text goes out with its own codes; one code past ASCII anywhere in
// it, early or late in a long text, has the text remapped.
TEST_F(PclXlTrueTypeTextTest, ACodePastAsciiAnywhereInATextIsRemapped)
{
    const GTTFont& font = dejaVu();
    PclXlPrinter printer;
    ASSERT_EQ(printer.startDocument(), -1);
    ASSERT_EQ(printer.startPage(), -1);
    std::vector<std::string> expected;
    const auto textData = [](const std::vector<uint16_t>& codes) {
        std::string line = "Text TextData=uint16_array(" + std::to_string(codes.size()) + ")[";
        for (size_t i = 0; i < codes.size(); ++i)
            line += (i == 0 ? "" : ",") + std::to_string(codes[i]);
        return line + "]";
    };
    // Each length from 1 to 9 is sent once in plain ASCII and then once for each position of the
    // odd code, 54 texts in all. A check that skipped some position, such as the tail of a longer
    // text, would show up here.
    for (size_t length = 1; length <= 9; ++length) {
        const std::vector<uint16_t> ascii(length, 'A');
        ASSERT_EQ(printer.send(unicodeText(font, ascii, 10)), -1);
        expected.push_back(textData(ascii));
        for (size_t at = 0; at < length; ++at) {
            std::vector<uint16_t> codes = ascii;
            codes[at] = 0x3B1;
            ASSERT_EQ(printer.send(unicodeText(font, codes, 10)), -1);
            // Alpha is the only character past ASCII in this font's use, so it takes the first
            // compact code, 256, and keeps it in all the later texts.
            codes[at] = 256;
            expected.push_back(textData(codes));
        }
    }
    ASSERT_EQ(printer.endPage(), -1);
    ASSERT_EQ(printer.endDocument(), -1);
    std::vector<std::string> seen;
    for (const std::string& line : lines(printer, {"Text"}))
        seen.push_back(line.substr(0, line.find(" XSpacingData")));
    EXPECT_EQ(seen, expected);
}

TEST_F(PclXlTrueTypeTextTest, TransparentModesAreMadeOpaqueAroundTextInAColourOrPatternBrush)
{
    const GTTFont& font = dejaVu();
    GRasterOperation transparent(0xA0CC, 1, 0);
    GNoBrush noBrush(0);
    GRasterPaint pattern;
    GRasterPaint scaledPattern(GBitmap(), 1, 0);
    // In the bracketed form the modes turn opaque after NewPath and return to 1 after Text. The
    // plain form has only the pair written by the raster operation, so the text is drawn with the
    // modes left transparent.
    const std::vector<std::string> bracketed = {"SetPatternTxMode TxMode=ubyte(1)", "SetSourceTxMode TxMode=ubyte(1)",
        "NewPath", "SetPatternTxMode TxMode=ubyte(0)", "SetSourceTxMode TxMode=ubyte(0)", "Text",
        "SetPatternTxMode TxMode=ubyte(1)", "SetSourceTxMode TxMode=ubyte(1)"};
    const std::vector<std::string> plain = {
        "SetPatternTxMode TxMode=ubyte(1)", "SetSourceTxMode TxMode=ubyte(1)", "NewPath", "Text"};
    const struct {
        const char* name;
        std::function<void(GOcelune&)> brush;
        const std::vector<std::string>& expected;
    } cases[] = {
        {"colour brush", [](GOcelune&) {}, bracketed},
        {"pattern brush", [&](GOcelune& g) { EXPECT_EQ(g.setBrushPattern(&pattern), 0); }, bracketed},
        {"scaled pattern brush", [&](GOcelune& g) { EXPECT_EQ(g.setBrushPattern(&scaledPattern), 0); }, plain},
        {"no brush", [&](GOcelune& g) { EXPECT_EQ(g.visitNoBrush(&noBrush), 0); }, plain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PclXlPrinter printer;
        ASSERT_EQ(printer.startDocument(), -1);
        ASSERT_EQ(printer.startPage(), -1);
        EXPECT_EQ(printer.generator->visitRasterOperation(&transparent), 0);
        c.brush(*printer.generator);
        ASSERT_EQ(printer.send(unicodeText(font, {'A'}, 10)), -1);
        ASSERT_EQ(printer.endPage(), -1);
        ASSERT_EQ(printer.endDocument(), -1);
        std::vector<std::string> seen;
        // A Text line is cut down to its name because its codes and spacing are covered by other
        // tests. The mode lines are kept whole, as their values are what distinguishes the cases.
        for (std::string line : lines(printer, {"SetPatternTxMode", "SetSourceTxMode", "NewPath", "Text"}))
            seen.push_back(line.rfind("Text ", 0) == 0 ? "Text" : line);
        EXPECT_EQ(seen, c.expected);
    }
}

TEST_F(PclXlTrueTypeTextTest, ADamagedFontFailsTheTextWithAnErrorCommand)
{
    GFontRequest request = kv::test::testFontRequest(kv::test::generatedFontId("dl-badloca.ttf"));
    request.info.firstCharacter = 32;
    request.info.lastCharacter = 126;
    request.rendition.flags = 1;
    const GTTFont damaged(request);
    PclXlPrinter printer;
    ASSERT_EQ(printer.startDocument(), -1);
    ASSERT_EQ(printer.startPage(), -1);
    // 'A' is whole; 'E' reaches past the glyph table.
    EXPECT_EQ(printer.send(unicodeText(damaged, {'A'}, 10)), -1);
    // Damage is noticed when a character is needed and not when the font is first used, so the
    // first text prints and the second answers with the damaged font status. The page and the
    // document can still be ended normally afterwards.
    EXPECT_EQ(printer.send(unicodeText(damaged, {'E'}, 10)), GOcelune::kDamagedFontStatus);
    ASSERT_EQ(printer.endPage(), -1);
    ASSERT_EQ(printer.endDocument(), -1);
    // One line means that the failed text wrote no Text operator.
    EXPECT_EQ(lines(printer, {"Text"}).size(), 1u);
}

TEST_F(PclXlTrueTypeTextTest, AFontWhoseHeaderCannotBeSentIsNeverSelected)
{
    // dl-plain.ttf with its 'hhea' entry renamed, an empty file and no file
    // at all: none of them gives a font header.
    const std::filesystem::path directory = std::filesystem::path(::testing::TempDir()) / "kv-unsent-headers";
    std::filesystem::create_directories(directory);
    std::string plain;
    {
        std::ifstream in(kv::test::generatedFontPath("dl-plain.ttf"), std::ios::binary);
        plain.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The first occurrence is the entry in the table directory, which stands near the start of a
    // TrueType file. Changing one letter of the tag hides the table while offsets and lengths stay
    // as they were.
    const size_t hhea = plain.find("hhea");
    ASSERT_NE(hhea, std::string::npos);
    std::string renamed = plain;
    renamed[hhea] = 'x';
    // The flag is needed because the empty and the absent file both have no bytes; it alone tells
    // whether a file is created.
    const struct {
        const char* name;
        std::string bytes;
        bool written;
    } cases[] = {
        {"no-hhea.ttf", renamed, true},
        {"empty.ttf", "", true},
        {"absent.ttf", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = directory / c.name;
        // The directory may still hold files from an earlier run, so a leftover is deleted first.
        // For the absent case this is what makes the file truly missing.
        std::filesystem::remove(file);
        // The stream is a temporary and closes at the end of this statement, so the contents are
        // on disk before the file is registered and read.
        if (c.written) std::ofstream(file, std::ios::binary) << c.bytes;
        GFontRequest request = kv::test::testFontRequest(kv::fonts::registerFontFile(file.string()));
        request.info.firstCharacter = 32;
        request.info.lastCharacter = 126;
        request.rendition.flags = 1;
        const GTTFont unsent(request);
        PclXlPrinter printer;
        ASSERT_EQ(printer.startDocument(), -1);
        ASSERT_EQ(printer.startPage(), -1);
        EXPECT_EQ(printer.send(unicodeText(unsent, {'A', 'B'}, 10)), GOcelune::kDamagedFontStatus);
        ASSERT_EQ(printer.endPage(), -1);
        ASSERT_EQ(printer.endDocument(), -1);
        // Not even the start of a font header may appear, so the failure has to be found before
        // anything about the font is written. The listing is printed if the check fails.
        EXPECT_TRUE(lines(printer, {"BeginFontHeader", "SetFont", "Text"}).empty()) << printer.listing();
    }
}

// A bitmap font whose glyphs are 8 rows of 4 bytes.
class SquareBitmapFont : public GBitmapFont {
public:
    explicit SquareBitmapFont(const GFontRequest& request) : GBitmapFont(request) { }
    SquareBitmapFont(const SquareBitmapFont& other) = default;

    uint32_t glyphBitmap(uint16_t code, int32_t, GGlyphCell& cell, GByteBlock*& image) override
    {
        // The image is zeroed apart from its first byte, which holds the character code, so glyphs
        // of different characters differ. The 32 returned is the image's size in bytes, 8 rows of
        // 4.
        cell = GGlyphCell {0, 7, 32, 8, 8};
        auto* bytes = new uint8_t[32]();
        bytes[0] = static_cast<uint8_t>(code);
        image = new GByteBlock(bytes, 32, 1);
        return 32;
    }
};

TEST(PclXlTextTest, TextInABitmapSoftFontIsSizedAtThePageScale)
{
    GFontRequest request = fontRequest("Pixel", 20, 4, 1);
    const SquareBitmapFont font(request);
    auto* page = new GState(eAttr_PageState);
    // The vertical factor of 2 is what turns the em size of 20 into the CharSize of 40 in the
    // listing. The horizontal factor stays 1, so the rows keep their 4 bytes.
    page->insert(new GTransformAttribute(0, GPoint(0, 0), GScaleFactors(1.0f, 2.0f)));
    PclXlPrinter printer;
    ASSERT_EQ(printer.startDocument(), -1);
    ASSERT_EQ(printer.startPage(page), -1);
    ASSERT_EQ(printer.send(byteText(new SquareBitmapFont(font), 4, "AB", {9, 0}, 5, 6)), -1);
    // The same two characters come back in the other order, which needs neither a new download nor
    // a new SetFont. Unlike the TrueType tests, no missing glyph is sent first for a bitmap font.
    ASSERT_EQ(printer.send(byteText(new SquareBitmapFont(font), 4, "BA", {9, 0}, 5, 26)), -1);
    ASSERT_EQ(printer.endPage(), -1);
    ASSERT_EQ(printer.endDocument(), -1);

    std::vector<std::string> seen;
    std::istringstream in(printer.listing());
    for (std::string line; std::getline(in, line);)
        if (line.rfind("ReadChar", 0) == 0 || line.rfind("SetFont", 0) == 0 || line.rfind("Text", 0) == 0)
            seen.push_back(line);
    // "1BMPixel" at twice the em size; each glyph sent once, its 8 rows
    // doubled to 16 rows of 4 bytes after its 10-byte header.
    EXPECT_EQ(seen,
        (std::vector<std::string> {"ReadChar CharCode=uint16(65) CharDataSize=uint32(74) data(74)",
            "ReadChar CharCode=uint16(66) CharDataSize=uint32(74) data(74)",
            "SetFont FontName=ubyte_array(8)[49,66,77,80,105,120,101,108] CharSize=real32(40) "
            "SymbolSet=uint16(629)",
            "Text TextData=ubyte_array(2)[65,66] XSpacingData=ubyte_array(2)[9,0]",
            "Text TextData=ubyte_array(2)[66,65] XSpacingData=ubyte_array(2)[9,0]"}));
    ASSERT_NE(font.downloadedFont(), nullptr);
    // Kind 2 is a bitmap download, which the host's own glyphs lead to here because this printer
    // was given no fonts of its own.
    EXPECT_EQ(font.downloadedFont()->kind(), 2);
    // Stamped by its header, then by each string.
    EXPECT_EQ(font.downloadedFont()->useStamp(), 3);
}

}  // namespace

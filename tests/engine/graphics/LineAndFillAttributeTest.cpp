/*
 * Covers the pens, brushes, caps, joints, fill modes, raster operations and paints that describe
 * how lines and areas are drawn. Each attribute is sent to a recording peripheral to check which
 * hook it reaches, then the kinds are tested for defaults, equivalence, sharing and storage.
 * Paints are reference counted and may serve several pens and brushes at once, while raster paints
 * go further and share a body between copies. The storage tests write an object, read it back and
 * compare, and some alter a version byte in between.
 */
#include "engine/device/GPeripheral.h"
#include "engine/fonts/GObjectTable.h"
#include "engine/foundation/MPersistentComposite.h"
#include "engine/graphics/GBrush.h"
#include "engine/graphics/GCap.h"
#include "engine/graphics/GColorPaint.h"
#include "engine/graphics/GDashedPen.h"
#include "engine/graphics/GFillMode.h"
#include "engine/graphics/GJoint.h"
#include "engine/graphics/GMiterJoint.h"
#include "engine/graphics/GNoBrush.h"
#include "engine/graphics/GNoPen.h"
#include "engine/graphics/GPen.h"
#include "engine/graphics/GRGBColor.h"
#include "engine/graphics/GRasterOperation.h"
#include "engine/raster/GBitmap.h"
#include "engine/raster/GHatchPattern.h"
#include "engine/raster/GPaletteTable.h"
#include "engine/raster/GRasterPaint.h"
#include "engine/raster/GRasterPaintImp.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWbistream.h"
#include "platform/rw/RWbostream.h"

#include "tests/engine/graphics/StoredBytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Records the name of each hook it receives instead of drawing. The pure bookkeeping overrides
// answer 0, so they cannot be confused with a recorded hook, which answers 7.
class HookPeripheral : public GPeripheral {
public:
    HookPeripheral* newSpecies() const override { return new HookPeripheral; }
    HookPeripheral* copy() const override { return new HookPeripheral(*this); }
    uint16_t sendTo(GVisitor*) override { return 0; }
    int32_t capabilities() const override { return 0; }
    uint16_t visitBrush(GBrush*) override { return note("brush"); }
    uint16_t visitNoBrush(GNoBrush*) override { return note("nobrush"); }
    uint16_t visitPen(GPen*) override { return note("pen"); }
    uint16_t visitNoPen(GNoPen*) override { return note("nopen"); }
    uint16_t visitDashedPen(GDashedPen*) override { return note("dashed"); }
    uint16_t visitCap(GCap*) override { return note("cap"); }
    uint16_t visitJoint(GJoint*) override { return note("joint"); }
    uint16_t visitMiterJoint(GMiterJoint*) override { return note("miter"); }
    uint16_t visitFillMode(GFillMode*) override { return note("fill"); }
    uint16_t visitRasterOperation(GRasterOperation*) override { return note("rop"); }
    std::vector<std::string> calls;

private:
    // The answer 7 is an arbitrary non-zero status; seeing it come out of sendTo shows that the
    // attribute passes the hook's result on.
    uint16_t note(const char* hook)
    {
        calls.push_back(hook);
        return 7;
    }
};

TEST(LineAndFillAttributeTest, EachAttributeCallsItsHookAndAnswersItsFamily)
{
    HookPeripheral peripheral;
    GBrush brush;
    GNoBrush noBrush;
    GPen pen;
    GNoPen noPen;
    GDashedPen dashed;
    GCap cap;
    GJoint joint;
    GMiterJoint miter;
    GFillMode fill;
    GRasterOperation rop;
    // The id is the concrete class and the family is the class it is grouped with, so a dashed pen
    // has id 203 but family 201, the same as a plain pen.
    struct Case {
        GGraphicAttribute* attribute;
        const char* hook;
        RWClassID id, family;
    };
    const Case cases[] = {
        {&brush, "brush", 251, 251},
        {&noBrush, "nobrush", 252, 251},
        {&pen, "pen", 201, 201},
        {&noPen, "nopen", 202, 201},
        {&dashed, "dashed", 203, 201},
        {&cap, "cap", 301, 301},
        {&joint, "joint", 351, 351},
        {&miter, "miter", 352, 351},
        {&fill, "fill", 102, 102},
        {&rop, "rop", 401, 401},
    };
    for (const Case& c : cases) {
        // Without this the list would still hold the hooks of earlier cases and the comparison
        // with a single name would fail.
        peripheral.calls.clear();
        EXPECT_EQ(c.attribute->sendTo(&peripheral), 7);
        EXPECT_EQ(peripheral.calls, std::vector<std::string> {c.hook});
        EXPECT_EQ(c.attribute->isA(), c.id);
        EXPECT_EQ(c.attribute->classID(), c.family);
        EXPECT_TRUE(c.attribute->isKindOf(c.family));
        // Beyond its own family, each attribute also answers to the two base class numbers tested
        // here and on the next line.
        EXPECT_TRUE(c.attribute->isKindOf(754));
        EXPECT_TRUE(c.attribute->isKindOf(753));
    }
}

TEST(LineAndFillAttributeTest, ConstructionDefaults)
{
    // The constructor turns style 0 into 3, but the setter below stores 0 as given, so the two
    // ways of setting a style are not interchangeable.
    EXPECT_EQ(GJoint(0, 0).style(), 3);
    GJoint joint(0, 0);
    joint.setStyle(0);
    EXPECT_EQ(joint.style(), 0);
    EXPECT_EQ(GNoPen().width(), 0);
    // The width argument is not kept: 4 gives 1, while the default constructor gives 0.
    EXPECT_EQ(GNoPen(4).width(), 1);
    EXPECT_EQ(GPen().width(), 1);
    EXPECT_EQ(GCap().style(), 1);
    EXPECT_EQ(GMiterJoint(2.5f, 0).style(), 0);
    // A count of 5 without an array would describe dashes that do not exist, so the pen falls back
    // to a count of 0.
    const GDashedPen noDashes(nullptr, 5, 1, nullptr, 0, 0);
    EXPECT_EQ(noDashes.dashCount(), 0u);
    EXPECT_EQ(noDashes.dashes(), nullptr);

    GObjectTable table(0);
    std::unique_ptr<GNoBrush> brush(table.newNoBrush());
    std::unique_ptr<GNoPen> pen(table.newNoPen());
    EXPECT_EQ(brush->isA(), 252);
    EXPECT_EQ(pen->paint(), nullptr);
}

TEST(LineAndFillAttributeTest, Equivalence)
{
    auto* red = new GColorPaint(new GRGBColor(255, 0, 0, 255));
    GPen withPaint(2, red, 160);
    const GPen withoutPaint(2, nullptr, 160);
    EXPECT_FALSE(withPaint.isEquivalent(&withoutPaint));
    // Tested in both directions because either side may be the one without a paint.
    EXPECT_FALSE(withoutPaint.isEquivalent(&withPaint));
    const GPen samePaint(2, red, 160);
    EXPECT_TRUE(withPaint.isEquivalent(&samePaint));
    const GDashedPen dashedLike(nullptr, 0, 2, red, 0, 160);
    // Width, paint and key all agree, so the difference in class alone decides.
    EXPECT_FALSE(withPaint.isEquivalent(&dashedLike));

    const GDashedPen a(new int16_t[2] {3, 4}, 2, 1, nullptr, 0, 0);
    const GDashedPen b(new int16_t[2] {3, 4}, 2, 1, nullptr, 1, 0);
    // The dash arrays hold the same numbers; the fifth argument, 0 against 1, makes the pens
    // differ.
    EXPECT_FALSE(a.isEquivalent(&b));
    const GDashedPen copy(a);
    EXPECT_TRUE(copy.isEquivalent(&a));
    // A copied pen has a dash array of its own, so the two can be destroyed independently.
    EXPECT_NE(copy.dashes(), a.dashes());

    const GBrush brush(red, 154);
    const GBrush bare(nullptr, 154);
    EXPECT_FALSE(brush.isEquivalent(&bare));
    const GColorPaint noColour;
    EXPECT_TRUE(red->isEquivalent(&noColour));
    // The four holders are the two solid pens built with this paint, the dashed pen and the brush.
    // The comparisons leave no extra reference behind.
    EXPECT_EQ(red->references(), 4u);

    const GMiterJoint m1(1.0f, 0);
    const GMiterJoint m2(2.0f, 0);
    EXPECT_FALSE(m1.isEquivalent(&m2));
}

TEST(LineAndFillAttributeTest, FillModeAndRasterOperation)
{
    EXPECT_EQ(GFillMode().mode(), 2);
    const GFillMode a(1, 182);
    const GFillMode b(1, 0);
    // The keys 182 and 0 differ, yet the modes are equivalent: the key takes no part in this
    // comparison.
    EXPECT_TRUE(a.isEquivalent(&b));
    EXPECT_EQ(GRasterOperation().code(), 0);
    EXPECT_EQ(GRasterOperation().codeKind(), 2);
    const GRasterOperation copy(240, 0, 183);
    const GRasterOperation kind1(240, 1, 183);
    EXPECT_FALSE(copy.isEquivalent(&kind1));
    // Pointers to the common persistent base let unrelated attribute classes go through the same
    // store, restore and compare steps.
    for (const MPersistentObject* object : std::initializer_list<const MPersistentObject*> {&a, &kind1}) {
        const std::string bytes = kv::test::storedObject(*object);
        std::unique_ptr<RWCollectable> back(kv::test::restoredObject(bytes));
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(object->isEquivalent(dynamic_cast<MPersistentObject*>(back.get())));
    }
    // Version word, code, kind.
    const std::string bytes = kv::test::savedGuts(kind1);
    // Ten bytes in low-byte-first order: four for the version, two for the code (240 is 0xf0) and
    // four for the kind, 1.
    EXPECT_EQ(bytes.substr(bytes.size() - 10), std::string("\x01\0\0\0\xf0\0\x01\0\0\0", 10));
}

TEST(LineAndFillAttributeTest, SharedPaintIsReleasedWithItsLastHolder)
{
    auto* paint = new GColorPaint(new GRGBColor(1, 2, 3, 255));
    auto* pen = new GPen(1, paint, 0);
    GBrush brush(paint, 0);
    EXPECT_EQ(paint->references(), 2u);
    pen->setPaint(paint);
    // Setting the paint a pen already holds must leave the count at 2. Dropping the old reference
    // carelessly could otherwise free a paint that is about to be kept.
    EXPECT_EQ(paint->references(), 2u);
    delete pen;
    EXPECT_EQ(paint->references(), 1u);
    // The brush is the last holder, so the paint must not be used after this call.
    brush.setPaint(nullptr);
    EXPECT_EQ(brush.paint(), nullptr);
}

TEST(LineAndFillAttributeTest, StoredFormsRoundTrip)
{
    auto* paint = new GColorPaint(new GRGBColor(9, 8, 7, 255));
    const GPen pen(3, paint, 160);
    // The negative dash checks that the lengths survive storage as signed numbers.
    const GDashedPen dashed(new int16_t[3] {5, -1, 7}, 3, 2, paint, 4, 160);
    const GBrush brush(paint, 154);
    const GCap cap(2, 166);
    const GMiterJoint miter(10.5f, 172);
    // The paint is in the list as well, so it is tested both as a part of other objects and as an
    // object stored by itself.
    for (const MPersistentObject* object :
        std::initializer_list<const MPersistentObject*> {&pen, &dashed, &brush, &cap, &miter, paint}) {
        std::unique_ptr<RWCollectable> back(kv::test::restoredObject(kv::test::storedObject(*object)));
        ASSERT_NE(back, nullptr) << object->isA();
        EXPECT_TRUE(object->isEquivalent(dynamic_cast<MPersistentObject*>(back.get()))) << object->isA();
    }

    // A pen without a paint: the base, the version word, the width, a nil reference.
    const GPen bare(1, nullptr, 0);
    // A cap adds eight bytes to the common part, a version word and its style. Taking them off
    // leaves the size that pens share with it.
    const RWspace base = GCap().binaryStoreSize() - 8;
    EXPECT_EQ(bare.binaryStoreSize(), base + 12);

    // A cap stored with version 2 keeps its constructed style.
    std::string bytes = kv::test::storedObject(GCap(0, 0));
    // The low byte of the version word sits eight bytes from the end, just before the four-byte
    // style.
    bytes[bytes.size() - 8] = 2;
    std::unique_ptr<RWCollectable> kept(kv::test::restoredObject(bytes));
    ASSERT_NE(kept, nullptr);
    // The stored style was 0, so reading 1 shows that the value came from the default constructor
    // and not from the file.
    EXPECT_EQ(static_cast<GCap*>(kept.get())->style(), 1);
}

TEST(LineAndFillAttributeTest, RasterPaintsShareTheirBody)
{
    const GHatchPattern hatch(4, GRGBColor(0, 0, 0, 255), GRGBColor(255, 255, 255, 255));
    struct Case {
        int32_t first, second, hatched, builtIn;
    };
    // The second flag sets builtIn alone, while the first sets both: {1, 0} gives hatched 1 and
    // builtIn 1.
    for (const Case& c : {Case {0, 1, 0, 1}, Case {1, 0, 1, 1}, Case {0, 0, 0, 0}}) {
        const GRasterPaint paint(hatch, c.first, c.second);
        EXPECT_EQ(paint.hatched(), c.hatched);
        EXPECT_EQ(paint.builtIn(), c.builtIn);
    }

    auto* first = new GRasterPaint(hatch, 1, 0);
    const GRasterPaint copy(*first);
    const GRasterPaint other(hatch, 0, 0);
    EXPECT_TRUE(copy.isEquivalent(&other));  // hatched and builtIn are not compared
    GRasterPaintImp* body = copy.body();
    // The original and its copy are counted. The third paint was built from the same pattern but
    // has a separate body.
    EXPECT_EQ(body->useCount(), 2);
    delete first;
    EXPECT_EQ(body->useCount(), 1);
    // Eight rows of eight one-bit pixels take eight bytes. Reading them after the first paint is
    // deleted shows that the body outlived it.
    EXPECT_EQ(copy.body()->bitmap()->dataSize(), 8u);

    GRasterPaint empty;
    EXPECT_EQ(empty.patternId(), 0);
    // The identifier does not stick yet: it still reads 0 until the bitmap has been asked for
    // once, after which the same call takes effect.
    empty.setPatternId(3);
    EXPECT_EQ(empty.patternId(), 0);
    EXPECT_TRUE(empty.bitmap()->isNull());
    empty.setPatternId(3);
    EXPECT_EQ(empty.patternId(), 3);

    // Two paints on one body, stored together, read back sharing one body.
    MPersistentComposite pair;
    pair.insert(new GRasterPaint(copy));
    pair.insert(new GRasterPaint(copy));
    std::unique_ptr<RWCollectable> back(kv::test::restoredObject(kv::test::storedObject(pair)));
    auto* composite = dynamic_cast<MPersistentComposite*>(back.get());
    ASSERT_NE(composite, nullptr);
    ASSERT_EQ(composite->entries(), 2u);
    const auto* a = dynamic_cast<GRasterPaint*>(composite->findByClassID(153));
    ASSERT_NE(a, nullptr);
    // Just the two restored paints are counted. Had each been read with a body of its own, the
    // count would be 1.
    EXPECT_EQ(a->body()->useCount(), 2);
    EXPECT_TRUE(a->isEquivalent(&copy));
}

TEST(LineAndFillAttributeTest, HatchPatterns)
{
    const std::vector<std::vector<uint8_t>> expected = {
        {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
        {0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F},
        {0x3F, 0x9F, 0xCF, 0xE7, 0xF3, 0xF9, 0xFC, 0x7E},
        {0xFC, 0xF9, 0xF3, 0xE7, 0xCF, 0x9F, 0x3F, 0x7E},
        {0x27, 0x8F, 0x8F, 0x27, 0x72, 0xF8, 0xF8, 0x72},
        {0x00, 0x00, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F},
        {0x00, 0x00, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F},
    };
    for (int32_t style = 0; style < 7; ++style) {
        // The last pass asks for style 7 instead of 6, and its row equals that of style 5. The
        // returned array belongs to the caller, hence the array form of the smart pointer.
        std::unique_ptr<uint8_t[]> bytes(GHatchPattern::patternBytes(style == 6 ? 7 : style));
        EXPECT_EQ(std::vector<uint8_t>(bytes.get(), bytes.get() + 8), expected[static_cast<size_t>(style)]) << style;
    }

    const GHatchPattern hatch(0, GRGBColor(255, 0, 0, 255), GRGBColor(255, 255, 255, 255));
    EXPECT_EQ(hatch.isA(), 551);
    GRGBColor colour;
    hatch.palette()->at(0)->toRGB(colour);
    // Green tells the two colours apart: red has 0 where white has 255, so palette entry 0 is the
    // foreground.
    EXPECT_EQ(colour.green(), 0);
    uint8_t row = 0;
    // Row 1 of style 0 is 0x00 and row 2 is 0xFF in the table above, so these two reads straddle
    // the edge between line and gap.
    ASSERT_EQ(hatch.getScanLine(&row, 0, 8, 1, eRowFormat_RGB), 1u);
    EXPECT_EQ(row, 0x00);  // foreground
    ASSERT_EQ(hatch.getScanLine(&row, 0, 8, 2, eRowFormat_RGB), 1u);
    EXPECT_EQ(row, 0xFF);  // background

    // Class 551 restores as a plain bitmap.
    const GBitmap plain(hatch);
    std::unique_ptr<RWCollectable> back(kv::test::restoredObject(kv::test::storedObject(plain)));
    ASSERT_NE(back, nullptr);
    EXPECT_NE(dynamic_cast<GBitmap*>(back.get()), nullptr);
    // The class number does not distinguish a hatch pattern from its bitmap, so the hatch type is
    // lost on restoring while the pixels and palette still compare equal.
    EXPECT_EQ(dynamic_cast<GHatchPattern*>(back.get()), nullptr);
    EXPECT_TRUE(plain.isEquivalent(dynamic_cast<GBitmap*>(back.get())));
}

}  // namespace

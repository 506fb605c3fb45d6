// Raster blocks and the scan-line band: clipping a block, sharing its bitmaps,
// equivalence, stored forms with bitmap bodies, and the hooks they reach.
#include "engine/commands/GEndScanLine.h"
#include "engine/commands/GPreScaledRasterGraphic.h"
#include "engine/commands/GRasterGraphic.h"
#include "engine/commands/GScanLineGraphic.h"
#include "engine/commands/GStartScanLine.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MHandle.h"
#include "engine/graphics/GClipToPage.h"
#include "engine/graphics/GClipToSingleRectangle.h"
#include "engine/graphics/GGraphicBundle.h"
#include "engine/raster/GBitmapImp.h"
#include "platform/rw/RWFactory.h"
#include "platform/rw/RWFile.h"

#include "tests/engine/commands/CommandTestSupport.h"
#include "tests/engine/commands/StoredCommandBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kv::test;

// A bitmap of 8-bit pixels, `width` by `height`, that borrows `pixels`.
GBitmap borrowingBitmap(std::vector<uint8_t>& pixels, int16_t width, int16_t height)
{
    // The owned field is left at its default, so the vector keeps the pixels and has to outlive
    // each bitmap that still borrows them. At 8 bits per pixel a 2 by 2 bitmap needs four bytes.
    GBitmapDescription d;
    d.data = pixels.data();
    d.dataSize = static_cast<uint32_t>(pixels.size());
    d.bounds = GRect(0, 0, width, height);
    d.bitsPerPixel = 8;
    return GBitmap(d);
}

// Leaves both bitmaps empty, as clipping works on the two rectangles alone.
GRasterGraphic rasterOf(const GRect& src, const GRect& dst)
{
    return GRasterGraphic(GBitmap(), nullptr, src, dst, GBitmap());
}

TEST(RasterGraphicTest, ClipRectsMapsTheVisibleBoxBackOntoTheSource)
{
    // The box is first cut to the destination, then scaled back to the source. In the second case
    // x 150 to 400 becomes 150 to 300, and at two destination pixels per source pixel that is 10 +
    // 50/2 = 35 to 10 + 200/2 = 110. In y, 120 to 160 gives 20 + 20/2 = 30 to 20 + 60/2 = 50.
    const struct {
        const char* name;
        GRect src, dst;
        bool boxless;   // a clip without a rectangle of its own, which answers no box
        GRect clipBox;  // else a single-rectangle clip keeping its inside
        // Source edges round outwards and the destination is then worked out from them again. With
        // 3 source pixels over 10, the box 4 to 6 maps to 1.2 to 1.8 and so to 1 to 2. Mapped
        // forward, that is 3.33 to 6.67, cut down to 3 to 6. A block with nothing to show gives
        // two empty rectangles.
        GRect outSrc, outDst;
        // 1 when the destination handed back is just the visible part, 0 when the rounding made it
        // differ, as 3 to 6 differs from 4 to 6. An empty result also answers 1.
        int32_t result;
    } cases[] = {
        {"half of a doubled block", {0, 0, 100, 100}, {0, 0, 200, 200}, false, {50, 50, 150, 150}, {25, 25, 75, 75},
            {50, 50, 150, 150}, 1},
        {"box reaching past the destination", {10, 20, 110, 70}, {100, 100, 300, 200}, false, {150, 120, 400, 160},
            {35, 30, 110, 50}, {150, 120, 300, 160}, 1},
        {"source rounded outwards misses the box", {0, 0, 3, 3}, {0, 0, 10, 10}, false, {4, 4, 6, 6}, {1, 1, 2, 2},
            {3, 3, 6, 6}, 0},
        {"box cutting less than a source pixel", {0, 0, 3, 3}, {0, 0, 10, 10}, false, {1, 1, 10, 10}, {0, 0, 3, 3},
            {0, 0, 10, 10}, 0},
        {"box holding the whole destination", {0, 0, 3, 3}, {5, 5, 10, 10}, false, {0, 0, 20, 20}, {0, 0, 3, 3},
            {5, 5, 10, 10}, 1},
        {"box disjoint from the destination", {0, 0, 3, 3}, {5, 5, 10, 10}, false, {20, 20, 30, 30}, {}, {}, 1},
        {"box touching the destination's edge", {0, 0, 3, 3}, {5, 5, 10, 10}, false, {10, 5, 30, 30}, {}, {}, 1},
        {"empty source", {4, 4, 4, 9}, {0, 0, 10, 10}, false, {1, 1, 5, 5}, {}, {}, 1},
        {"empty destination", {0, 0, 3, 3}, {0, 7, 10, 7}, false, {1, 1, 5, 5}, {}, {}, 1},
        // 40000 destination pixels: widths are unsigned 16-bit values.
        {"a destination wider than the signed range", {0, 0, 100, 1}, {-20000, 0, 20000, 10}, false, {0, 0, 30000, 10},
            {50, 0, 100, 1}, {0, 0, 20000, 10}, 1},
        {"a clip without a box", {0, 0, 3, 3}, {5, 5, 10, 10}, true, {}, {0, 0, 3, 3}, {5, 5, 10, 10}, 1},
    };
    const GClipToPage boxless(kNoKey);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GClipToSingleRectangle rectangle(c.clipBox, GClip::eRegion_Interior, GClip::eRule_Winding, kNoKey);
        // The two clips are of different classes, so one pointer is cast to the common base to
        // give the conditional a single type.
        const GClip* clip = c.boxless ? static_cast<const GClip*>(&boxless) : &rectangle;
        // No case expects (9, 9, 9, 9), so an output that was left unwritten fails, the empty
        // results included.
        GRect src(9, 9, 9, 9), dst(9, 9, 9, 9);
        EXPECT_EQ(rasterOf(c.src, c.dst).clipRects(clip, src, dst), c.result);
        EXPECT_EQ(src, c.outSrc);
        EXPECT_EQ(dst, c.outDst);
    }
}

TEST(RasterGraphicTest, WithoutAClipOrClippedToItsOutsideTheBlockGoesOnWhole)
{
    const GRasterGraphic raster = rasterOf(GRect(0, 0, 100, 100), GRect(0, 0, 200, 200));
    GRect src, dst;
    // A null clip is allowed and means no clipping: both rectangles come back as they are, with
    // result 1.
    EXPECT_EQ(raster.clipRects(nullptr, src, dst), 1);
    EXPECT_EQ(src, GRect(0, 0, 100, 100));
    EXPECT_EQ(dst, GRect(0, 0, 200, 200));

    // Only a clip that keeps its inside can narrow a block to a rectangle. For the other regions
    // the box is ignored, though it would have cut this destination to 50 to 150.
    for (int32_t region : {GClip::eRegion_Exterior, GClip::eRegion_NotSet}) {
        SCOPED_TRACE(region);
        const GClipToSingleRectangle outside(GRect(50, 50, 150, 150), region, GClip::eRule_Winding, kNoKey);
        EXPECT_EQ(raster.clipRects(&outside, src, dst), 1);
        EXPECT_EQ(src, GRect(0, 0, 100, 100));
        EXPECT_EQ(dst, GRect(0, 0, 200, 200));
    }
}

TEST(RasterGraphicTest, TheBlockSharesItsBitmapsAndOwnDataCopiesOnlyTheFirst)
{
    // Both vectors are declared before the bitmaps and the raster, so the borrowed pixels outlive
    // them.
    std::vector<uint8_t> pixels {1, 2, 3, 4};
    std::vector<uint8_t> morePixels {5, 6};
    const GBitmap bitmap = borrowingBitmap(pixels, 2, 2);
    const GBitmap second = borrowingBitmap(morePixels, 2, 1);
    const MHandle<GRasterGraphic> raster(
        new GRasterGraphic(bitmap, nullptr, GRect(0, 0, 2, 2), GRect(10, 10, 30, 30), second));
    // Equal body addresses show that the block took another handle on the same body and did not
    // copy the pixels.
    EXPECT_EQ(raster->bitmap().body(), bitmap.body());
    EXPECT_EQ(raster->secondBitmap().body(), second.body());
    EXPECT_EQ(raster->bitmap().data(), pixels.data());
    GRect rect;
    raster->sourceRect(rect);
    EXPECT_EQ(rect, GRect(0, 0, 2, 2));
    raster->destinationRect(rect);
    EXPECT_EQ(rect, GRect(10, 10, 30, 30));

    const MHandle<GCommand> copy(static_cast<GCommand*>(raster->copy()));
    // Copying the command shares the body as well, which is what lets ownData on one command show
    // through the other below.
    EXPECT_EQ(static_cast<GRasterGraphic*>(copy.get())->bitmap().body(), bitmap.body());

    // Replaces the first bitmap's borrowed pixels with a copy held by the body. The second bitmap
    // is left alone, so its vector still has to stay alive.
    raster->ownData();
    // Overwrites the caller's pixels in place and keeps the size, so pixels.data() is still the
    // address that was borrowed and the comparison below means something.
    pixels.assign(pixels.size(), 0);
    ASSERT_NE(raster->bitmap().data(), nullptr);
    EXPECT_NE(raster->bitmap().data(), pixels.data());
    EXPECT_EQ(std::vector<uint8_t>(raster->bitmap().data(), raster->bitmap().data() + 4),
        (std::vector<uint8_t> {1, 2, 3, 4}));
    // The body is shared, so every handle on it sees the owned copy.
    EXPECT_EQ(static_cast<GRasterGraphic*>(copy.get())->bitmap().data(), raster->bitmap().data());
    EXPECT_EQ(raster->secondBitmap().data(), morePixels.data());
}

TEST(RasterGraphicTest, EquivalenceComparesBitmapsAndRectangles)
{
    std::vector<uint8_t> pixels {1, 2, 3, 4};
    // Same values in a separate buffer, to tell a comparison of contents from one of addresses.
    std::vector<uint8_t> samePixels = pixels;
    std::vector<uint8_t> otherPixels {1, 2, 3, 5};
    const GBitmap bitmap = borrowingBitmap(pixels, 2, 2);
    const GRect src(0, 0, 2, 2), dst(0, 0, 20, 20);
    // The state is a fresh bundle. The cases below make their own, and these count as equal.
    const GRasterGraphic raster(bitmap, new GGraphicBundle, src, dst, GBitmap());
    EXPECT_TRUE(raster.isEquivalent(&raster));

    GRasterGraphic copy(raster);
    EXPECT_TRUE(copy.isEquivalent(&raster));
    EXPECT_TRUE(raster.isEquivalent(&copy));

    // A case departs from raster in the one respect it names; the first differs only in having its
    // own body and buffer, and still matches.
    const struct {
        const char* name;
        GRasterGraphic other;
        // The second bitmap, the state and the key count too: a null state does not match an empty
        // bundle, and key 5 does not match the key 0 that raster has.
        bool equivalent;
    } cases[] = {
        {"an equal body of its own",
            GRasterGraphic(borrowingBitmap(samePixels, 2, 2), new GGraphicBundle, src, dst, GBitmap()), true},
        {"another body", GRasterGraphic(borrowingBitmap(otherPixels, 2, 2), new GGraphicBundle, src, dst, GBitmap()),
            false},
        {"no bitmap", GRasterGraphic(GBitmap(), new GGraphicBundle, src, dst, GBitmap()), false},
        {"another source", GRasterGraphic(bitmap, new GGraphicBundle, GRect(0, 0, 1, 2), dst, GBitmap()), false},
        {"another destination", GRasterGraphic(bitmap, new GGraphicBundle, src, GRect(0, 0, 20, 21), GBitmap()), false},
        {"a second bitmap", GRasterGraphic(bitmap, new GGraphicBundle, src, dst, bitmap), false},
        {"no state", GRasterGraphic(bitmap, nullptr, src, dst, GBitmap()), false},
        {"another key", GRasterGraphic(bitmap, src, dst, GBitmap(), new GGraphicBundle, 5), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(raster.isEquivalent(&c.other), c.equivalent);
    }
    // Built from equal parts, yet of another class. Both directions are checked, since the
    // pre-scaled kind derives from the plain one and could accept it from one side only.
    const GPreScaledRasterGraphic preScaled(bitmap, new GGraphicBundle, src, dst, GBitmap());
    EXPECT_FALSE(raster.isEquivalent(&preScaled));
    EXPECT_FALSE(preScaled.isEquivalent(&raster));

    // Giving the copy a bitmap with a different body breaks the equivalence.
    copy = GRasterGraphic(borrowingBitmap(otherPixels, 2, 2), src, dst, GBitmap(), new GGraphicBundle, kNoKey);
    EXPECT_FALSE(copy.isEquivalent(&raster));
}

TEST(RasterGraphicTest, TheStateBecomesTheGraphicBundle)
{
    auto* bundle = new GGraphicBundle;
    const GRasterGraphic raster(GBitmap(), bundle, GRect(), GRect(), GBitmap());
    // The very pointer passed in comes back, so the command keeps the bundle given to it and not a
    // copy.
    EXPECT_EQ(raster.state(), bundle);
    EXPECT_EQ(bundle->key(), 244);
    // This constructor takes no key: the bundle has a key of its own, and the command's stays 0.
    // The other constructor takes the state and a key last, as the 12 below shows.
    EXPECT_EQ(raster.key(), 0);
    EXPECT_EQ(GPreScaledRasterGraphic(GBitmap(), GRect(), GRect(), GBitmap(), nullptr, 12).key(), 12);
}

// Serial numbers fixed for the golden bytes: the command 7, its bitmaps 8
// and 9 (when it has them), the bitmap body 10.
template <class T>
T* numberedRaster(T* raster)
{
    // Returns the same pointer, so that a call can be wrapped around new where the handle is made.
    raster->setSerialNumber(7);
    return raster;
}

// Takes the bitmap by value and numbers that handle. The caller's handle keeps its serial number,
// and the shared body has its own, which has to be set through body().
GBitmap numberedBitmap(GBitmap bitmap, uint32_t serial)
{
    bitmap.setSerialNumber(serial);
    return bitmap;
}

TEST(RasterGraphicTest, ABitmapIsStoredInItsOwnFormAndASharedBodyOnce)
{
    // A body that owns its pixels, as a restored one does, so that the bytes
    // saved again are the same.
    GBitmapDescription d;
    // Passes the array allocated on the next line to the bitmap, so the test does not delete it.
    d.owned = 1;
    d.data = new uint8_t[3] {0x11, 0x22, 0x33};
    d.dataSize = 3;
    d.bounds = GRect(0, 0, 3, 1);
    d.bitsPerPixel = 8;
    GBitmap bitmap = numberedBitmap(GBitmap(d), 8);
    bitmap.body()->setSerialNumber(10);
    // The bitmap alone, after the file marker: class 551 and its own form.
    const std::string bitmapBytes = storedCommand(bitmap).substr(4);
    // Confirms that dropping four bytes removed just the marker. The remainder can then stand as a
    // field inside the command's expected bytes.
    ASSERT_EQ(bitmapBytes.substr(0, 2), u16(551));

    // The destination starts at a negative x, so the stored rectangles cover a signed coordinate
    // too.
    const GRect src(0, 0, 3, 1), dst(-5, 100, 25, 110);
    FileForm file;
    const MHandle<GRasterGraphic> raster(
        numberedRaster(new GRasterGraphic(bitmap, nullptr, src, dst, numberedBitmap(GBitmap(), 9))));
    (void)checkStoredForm(file, *raster, 604,
        rootPart(0, 7) + u32(1) + kNil + u32(1) + u32(1) + bitmapBytes + storedRects({src, dst}) + emptyBitmap(9),
        true);

    // A second handle on the same body refers back to the body (object 3,
    // after the command and the first handle).
    const MHandle<GRasterGraphic> sharing(
        numberedRaster(new GRasterGraphic(bitmap, nullptr, src, dst, numberedBitmap(GBitmap(bitmap), 9))));
    // The first handle is written in full with the body inside it. The second has its own class ID
    // and serial number 9 but only a reference in place of the body, so the three pixel bytes
    // occur once.
    const std::string bytes = checkStoredForm(file, *sharing, 604,
        rootPart(0, 7) + u32(1) + kNil + u32(1) + u32(1) + bitmapBytes + storedRects({src, dst}) +
            object(551, rootPart(0, 9) + u32(1) + reference(3)),
        true);
    const auto restored = file.restore<GRasterGraphic>(bytes);
    ASSERT_NE(restored, nullptr);
    ASSERT_FALSE(restored->bitmap().isNull());
    // The reference is resolved to the same object on reading, so the two handles share one body
    // again and not two equal ones.
    EXPECT_EQ(restored->bitmap().body(), restored->secondBitmap().body());
    // The restored body has pixels in memory of its own; only their values match.
    EXPECT_NE(restored->bitmap().data(), bitmap.data());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(restored->bitmap().data()), 3), "\x11\x22\x33");
    // Three handles in use: the restored command's two and the one just asked for.
    EXPECT_EQ(restored->bitmap().body()->handleCount(), 3);
}

TEST(RasterGraphicTest, ABlockOfAnotherVersionKeepsItsDefaults)
{
    FileForm file;
    const std::string graphicPart = rootPart(0, 7) + u32(1) + kNil + u32(1);
    // The elements are spelled as uint16_t so that the list has that type, which the helpers take
    // as a class ID.
    for (uint16_t id : {uint16_t(604), uint16_t(609)}) {
        SCOPED_TRACE(id);
        // Version 2: nothing after the version word is read.
        const auto raster = file.restore<GRasterGraphic>(kFileMarker + object(id, graphicPart + u32(2)));
        ASSERT_NE(raster, nullptr);
        // Both IDs are restored through the plain class's type, so the ID shows that the factory
        // still made the right one.
        EXPECT_EQ(raster->isA(), id);
        EXPECT_TRUE(raster->bitmap().isNull());
        EXPECT_TRUE(raster->secondBitmap().isNull());
        // Set to something other than the default, so that the check proves sourceRect wrote the
        // empty rectangle.
        GRect rect(1, 1, 1, 1);
        raster->sourceRect(rect);
        EXPECT_EQ(rect, GRect());
        raster->destinationRect(rect);
        EXPECT_EQ(rect, GRect());
    }
}

TEST(RasterGraphicTest, ABitmapFieldHoldingAnotherObjectIsRefused)
{
    FileForm file;
    const std::string graphicPart = rootPart(0, 7) + u32(1) + kNil + u32(1);
    // A complete raster block, since version 2 ends it after the version word. It can be read
    // without trouble and is wrong only in being no bitmap.
    const std::string notABitmap = object(604, graphicPart + u32(2));
    // One body has the wrong object as its first bitmap, the other a null object as its second.
    // The remaining fields are well formed, so the refusal comes from the bitmap field. An empty
    // bitmap is accepted elsewhere, while a null object in its place is not.
    for (const std::string& body : {
             graphicPart + u32(1) + notABitmap + storedRects({GRect(), GRect()}) + emptyBitmap(8),
             graphicPart + u32(1) + emptyBitmap(8) + storedRects({GRect(), GRect()}) + kNil,
         }) {
        // Starts empty, so the check below shows that the failed restore supplied an explanation.
        std::string reason;
        EXPECT_EQ(file.restore(kFileMarker + object(604, body), &reason), nullptr);
        EXPECT_FALSE(reason.empty());
    }
}

TEST(RasterGraphicTest, ExtractionReadsANewBlockOfEitherKind)
{
    FileForm file;
    const MHandle<GPreScaledRasterGraphic> original(
        new GPreScaledRasterGraphic(GBitmap(), nullptr, GRect(0, 0, 1, 1), GRect(0, 0, 4, 4), GBitmap()));
    (void)file.save(original.get());
    {
        RWFile in(file.path().c_str(), "rb");
        GRasterGraphic* raster = nullptr;
        in >> raster;
        // Takes ownership before the assertions, so the block is released even if one of them ends
        // the test early.
        const std::unique_ptr<GRasterGraphic> owned(raster);
        ASSERT_NE(raster, nullptr);
        // Extraction through the base type still builds the pre-scaled class recorded in the file.
        EXPECT_EQ(raster->isPreScaled(), 1);
        EXPECT_TRUE(raster->isEquivalent(original.get()));
    }
    {
        // A pre-scaled block is a raster block; a band marker is neither.
        RWFile in(file.path().c_str(), "rb");
        // The file is opened afresh to read the same block from its start. An object of an
        // unrelated class leaves the pointer null and puts the stream in a failed state, so a
        // caller can test either.
        GStartScanLine* marker = nullptr;
        in >> marker;
        EXPECT_EQ(marker, nullptr);
        EXPECT_FALSE(in.good());
    }
}

// Each class's factory entry, its kinds and the device hook accept calls.
struct KindCase {
    const char* name;
    RWClassID id;
    // The class itself first, then its bases from the nearest outwards.
    std::vector<RWClassID> kinds;
    // The pre-scaled kind shares the plain block's hook, so a device tells the two apart with
    // isPreScaled.
    const char* hook;
    // Makes a new command on each call; the caller has to put it in a handle or free it.
    std::function<GCommand*()> make;
};

// Built anew for each caller, with the class IDs written as numbers, so a changed constant would
// show up against the stored IDs.
std::vector<KindCase> kindCases()
{
    return {
        {"GRasterGraphic", 604, {604, 602, 601, 751}, "Raster",
            [] { return new GRasterGraphic(GBitmap(), nullptr, GRect(), GRect(), GBitmap()); }},
        {"GPreScaledRasterGraphic", 609, {609, 604, 602, 601, 751}, "Raster",
            [] { return new GPreScaledRasterGraphic(GBitmap(), nullptr, GRect(), GRect(), GBitmap()); }},
        {"GStartScanLine", 702, {702, 602, 601, 751}, "StartScanLine",
            [] { return new GStartScanLine(nullptr, kNoKey); }},
        {"GScanLineGraphic", 661, {661, 651, 602, 601, 751}, "ScanLine",
            [] { return new GScanLineGraphic(GPointList(), nullptr, kNoKey); }},
        {"GEndScanLine", 703, {703, 602, 601, 751}, "EndScanLine", [] { return new GEndScanLine(nullptr, kNoKey); }},
    };
}

TEST(RasterGraphicTest, EachClassIsMadeByTheFactoryByIDAndName)
{
    const RWFactory& factory = *getRWFactory();
    for (const KindCase& c : kindCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(factory.stringID(c.id).str(), c.name);
        EXPECT_EQ(factory.classID(c.name), c.id);
        // Created by name here, while the ID is checked on the result, which ties the two ways of
        // looking up a class together.
        const std::unique_ptr<RWCollectable> made(factory.create(RWStringID(c.name)));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->isA(), c.id);
        // The factory returns the general collectable type; the kind checks need the persistent
        // base.
        const auto* persistent = dynamic_cast<const MPersistentObject*>(made.get());
        ASSERT_NE(persistent, nullptr);
        for (RWClassID kind : c.kinds)
            EXPECT_TRUE(persistent->isKindOf(kind)) << kind;
        EXPECT_EQ(persistent->isKindOf(ClassID::GFigureGraphic), c.id == ClassID::GScanLineGraphic);
        // kinds[1] is the nearest base, so this holds for 609, whose base is 604, and for 604
        // itself. Each list has at least four entries, so the index is valid.
        EXPECT_EQ(persistent->isKindOf(ClassID::GRasterGraphic), c.kinds[1] == 604 || c.id == 604);
        // A new object of the same class, obtained from an instance and not through the factory.
        const std::unique_ptr<MPersistentObject> species(persistent->newSpecies());
        EXPECT_EQ(species->isA(), c.id);
    }
}

TEST(RasterGraphicTest, AcceptReachesTheHookOfTheClassAndAnswersItsStatus)
{
    for (const KindCase& c : kindCases()) {
        SCOPED_TRACE(c.name);
        HookLog device;
        // Sets the answer under the expected hook's name, so the test checks both that this hook
        // ran and that its status came back through accept.
        device.answers[c.hook] = 0x4D2;
        const MHandle<GCommand> command(c.make());
        EXPECT_EQ(command->accept(&device), 0x4D2);
        ASSERT_EQ(device.calls.size(), 1u);
        EXPECT_EQ(device.calls[0].hook, c.hook);
        EXPECT_EQ(device.calls[0].command, command.get());
    }
}

TEST(RasterGraphicTest, OnlyThePreScaledKindIsPreScaledAlsoAfterARestore)
{
    FileForm file;
    const MHandle<GRasterGraphic> plain(new GRasterGraphic);
    // Held by the base type on purpose: the answer has to come from the object's real class.
    const MHandle<GRasterGraphic> preScaled(new GPreScaledRasterGraphic);
    EXPECT_EQ(plain->isPreScaled(), 0);
    EXPECT_EQ(preScaled->isPreScaled(), 1);
    // Both kinds go through the same save and restore, and the restored one is again seen only as
    // a plain block.
    for (const GRasterGraphic* raster : {plain.get(), preScaled.get()}) {
        const auto restored = file.restore<GRasterGraphic>(file.save(raster));
        ASSERT_NE(restored, nullptr);
        EXPECT_EQ(restored->isPreScaled(), raster->isPreScaled());
    }
    const MHandle<GCommand> copy(static_cast<GCommand*>(preScaled->copy()));
    EXPECT_EQ(static_cast<GRasterGraphic*>(copy.get())->isPreScaled(), 1);
}

TEST(ScanLineGraphicTest, EachPointAfterTheFirstIsTheSpanOfOneRow)
{
    // The first point gives the top row in y, here 10. The others are spans, with x as the left
    // end and y as the right end, one for each row going down.
    std::vector<GPoint> points {GPoint(0, 10), GPoint(5, 20), GPoint(3, 15), GPoint(8, 30)};
    const GScanLineGraphic scanLine(GPointList(points.data(), 4), nullptr, kNoKey);
    // Nothing is taken off the front.
    EXPECT_EQ(scanLine.pointCount(), 4u);
    EXPECT_EQ(scanLine.pointList().first(), points.data());
    EXPECT_EQ(scanLine.startPoint(), GPoint());
    // Four points less the row point leave three spans.
    EXPECT_EQ(scanLine.spanCount(), 3u);
    // Rows 10 to 12; the bottom edge is exclusive.
    EXPECT_EQ(scanLine.boundingBox(), GRect(3, 10, 30, 13));
    // Worked out once: later changes to the borrowed points do not move it.
    points[1] = GPoint(-50, 99);
    // Worked out again, the changed span would have moved the box to -50 on the left and 99 on the
    // right.
    EXPECT_EQ(scanLine.boundingBox(), GRect(3, 10, 30, 13));

    std::vector<GPoint> one {GPoint(0, 4), GPoint(7, 9)};
    // The smallest case with a box: row 4 and one span from 7 to 9, so the height is 1.
    EXPECT_EQ(GScanLineGraphic(GPointList(one.data(), 2), nullptr, kNoKey).boundingBox(), GRect(7, 4, 9, 5));
}

TEST(ScanLineGraphicTest, WithFewerThanTwoPointsTheStoredBoxStands)
{
    FileForm file;
    std::vector<GPoint> points {GPoint(0, 10)};
    const GScanLineGraphic rowOnly(GPointList(points.data(), 1), nullptr, kNoKey);
    // A row point with no span after it covers nothing. An empty list must also give 0 and not
    // wrap round below zero.
    EXPECT_EQ(rowOnly.spanCount(), 0u);
    EXPECT_EQ(rowOnly.boundingBox(), GRect());
    EXPECT_EQ(GScanLineGraphic().spanCount(), 0u);

    // A stored box, not marked valid, over a single point.
    const std::string figurePart = u32(1) + u32(2) + u32(1) + u16(0) + u16(10) + u32(0) + u16(1) + u16(2) + u16(3) +
        u16(4) + std::string(12, '\0');
    const auto restored = file.restore<GScanLineGraphic>(
        kFileMarker + object(661, rootPart(0, 7) + u32(1) + kNil + u32(1) + figurePart + u32(1)));
    ASSERT_NE(restored, nullptr);
    // The flag asks for the box to be worked out, but without spans there is nothing to work it
    // out from, so the stored values remain.
    EXPECT_EQ(restored->boundingBox(), GRect(1, 2, 3, 4));
}

TEST(ScanLineGraphicTest, ACopyAndOwnDataFollowTheFigureRules)
{
    std::vector<GPoint> points {GPoint(0, 1), GPoint(2, 3), GPoint(4, 5)};
    const MHandle<GScanLineGraphic> scanLine(new GScanLineGraphic(GPointList(points.data(), 3), nullptr, kNoKey));
    const MHandle<GCommand> copy(static_cast<GCommand*>(scanLine->copy()));
    // Compared before ownData and before the points change, while both still describe the same
    // three points.
    EXPECT_TRUE(copy->isEquivalent(scanLine.get()));
    // Called on the original only, so the write to points[2] below cannot reach it: point(2) is
    // still (4, 5), and the two commands no longer match.
    scanLine->ownData();
    EXPECT_EQ(scanLine->pointList().owned(), 1);
    points[2] = GPoint(0, 0);
    EXPECT_FALSE(copy->isEquivalent(scanLine.get()));
    EXPECT_EQ(scanLine->point(2), GPoint(4, 5));
}

}  // namespace

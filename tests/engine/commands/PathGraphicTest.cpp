/*
 * Tests a path: a composite of figures and child paths with a closed flag, which a device
 * nevertheless receives as a single command. Most tests start from nestedPath, whose box and
 * structure are known, and check the bounding box, equivalence, copies and the stored form against
 * it. Stored bytes are built or cut by hand where the order of the parts matters, and restored
 * paths are compared with their source.
 */
#include "engine/commands/GClipToPath.h"
#include "engine/commands/GPathGraphic.h"
#include "engine/commands/GPolyLineGraphic.h"
#include "engine/commands/GPolyLineToGraphic.h"
#include "engine/commands/GRectangleGraphic.h"
#include "engine/foundation/MHandle.h"
#include "engine/foundation/MIterator.h"
#include "platform/rw/RWbistream.h"
#include "platform/rw/RWbostream.h"

#include "tests/engine/commands/CommandTestSupport.h"
#include "tests/engine/commands/StoredCommandBytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <vector>

namespace {

using kv::test::kNoKey;
using kv::test::leWord;
using kv::test::restoredCommand;
using kv::test::storedCommand;

// Gives back a bare pointer that the callers here pass straight to insert; its second argument,
// the state, is null.
GRectangleGraphic* rectangle(int16_t l, int16_t t, int16_t r, int16_t b)
{
    return new GRectangleGraphic(GRect(l, t, r, b), nullptr, kNoKey);
}

// A path whose figures span (5, 5)-(8, 9) in a child path and (-3, 2)-(4, 4)
// beside it.
GPathGraphic* nestedPath()
{
    // Static because the point list borrows this array: the figure would otherwise point into a
    // vector gone once the function returns.
    static std::vector<GPoint> inner {GPoint(5, 9), GPoint(8, 5), GPoint(6, 6)};
    auto* child = new GPathGraphic(nullptr, kNoKey);
    child->insert(new GPolyLineGraphic(GPointList(inner.data(), 3), nullptr, kNoKey));
    // Only the child is closed. The outer path stays open, which the tests rely on when they close
    // it themselves.
    child->setClosed();
    auto* path = new GPathGraphic(nullptr, kNoKey);
    path->insert(child);
    path->insert(rectangle(-3, 2, 4, 4));
    return path;
}

TEST(PathGraphicTest, TheBoxCoversTheFiguresAndPathsAmongItsChildren)
{
    // Starts out different from each expected answer, so a call that left it untouched would show.
    GRect box(1, 1, 1, 1);
    EXPECT_EQ(GPathGraphic(nullptr, kNoKey).boundingBox(box), GRect());

    GPathGraphic one(nullptr, kNoKey);
    one.insert(rectangle(10, 20, 30, 40));
    EXPECT_EQ(one.boundingBox(box), GRect(10, 20, 30, 40));

    const std::unique_ptr<GPathGraphic> nested(nestedPath());
    // Left and top come from the rectangle (-3, 2), right and bottom from the child's points (8,
    // 9), so the box has to reach into the child path.
    EXPECT_EQ(nested->boundingBox(box), GRect(-3, 2, 8, 9));

    // An empty child path contributes (0, 0, 0, 0) like any other box.
    GPathGraphic withEmpty(nullptr, kNoKey);
    withEmpty.insert(rectangle(10, 20, 30, 40));
    withEmpty.insert(new GPathGraphic(nullptr, kNoKey));
    // Joining (10, 20, 30, 40) with the empty path's zeros pulls left and top to 0, while right
    // and bottom stay at 30 and 40.
    EXPECT_EQ(withEmpty.boundingBox(box), GRect(0, 0, 30, 40));

    // A clip to a path reports the path's box.
    const GClipToPath clip(nestedPath(), 0, 0, kNoKey);
    GRect clipBox;
    // The clip answers whether it has a box and writes the box to its argument.
    EXPECT_EQ(clip.boundingBox(clipBox), 1);
    EXPECT_EQ(clipBox, GRect(-3, 2, 8, 9));
}

TEST(PathGraphicTest, ADeviceTakesAPathAsOneCommand)
{
    const MHandle<GPathGraphic> path(nestedPath());
    // Not being a composite is what makes a device treat the path as one item. The iterator agrees
    // and has no first element to advance to.
    EXPECT_FALSE(path->isComposite());
    const std::unique_ptr<MIterator> none(path->newIterator());
    EXPECT_FALSE(++*none);
    // The composite's own operations still reach the children.
    EXPECT_EQ(path->entries(), 2u);
    EXPECT_NE(path->findByClassID(ClassID::GRectangleGraphic), nullptr);

    kv::test::HookLog device;
    const MHandle<GCommand> result(device.process(path.get()));
    EXPECT_EQ(result.get(), path.get());
    // One call and not three or more: the child path and the figures did not come through on their
    // own.
    ASSERT_EQ(device.calls.size(), 1u);
    EXPECT_EQ(device.calls[0].hook, "Path");
    EXPECT_EQ(device.calls[0].command, path.get());
    for (RWClassID kind : {ClassID::GPathGraphic, ClassID::GGraphicComposite, ClassID::GGraphic, ClassID::GCommand,
             ClassID::MPersistentObject})
        EXPECT_TRUE(path->isKindOf(kind)) << kind;
}

TEST(PathGraphicTest, EquivalenceNeedsTheSameClosedFlagAndChildren)
{
    const std::unique_ptr<GPathGraphic> a(nestedPath());
    const std::unique_ptr<GPathGraphic> b(nestedPath());
    EXPECT_TRUE(a->isEquivalent(b.get()));
    // The flag is changed on one side at a time, so the two paths differ by it alone and then
    // agree again. The rectangle added afterwards leaves the flags equal and the children
    // different.
    b->setClosed();
    EXPECT_FALSE(a->isEquivalent(b.get()));
    a->setClosed();
    EXPECT_TRUE(a->isEquivalent(b.get()));
    a->insert(rectangle(0, 0, 1, 1));
    EXPECT_FALSE(a->isEquivalent(b.get()));

    // deepCopy takes the path as a leaf, as copy does.
    const std::unique_ptr<MPersistentObject> deep(b->deepCopy());
    const std::unique_ptr<MPersistentObject> copy(b->copy());
    EXPECT_EQ(deep->isA(), ClassID::GPathGraphic);
    EXPECT_TRUE(deep->isEquivalent(copy.get()));
    EXPECT_TRUE(deep->isEquivalent(b.get()));
    // The closed flag set on b above travels with the copy.
    EXPECT_EQ(static_cast<GPathGraphic&>(*deep).isClosed(), 1);
}

TEST(PathGraphicTest, StoresItsClosedFlagAfterTheCompositePartAndRoundTrips)
{
    const std::unique_ptr<GPathGraphic> path(nestedPath());
    path->setClosed();
    const std::string bytes = storedCommand(*path);
    // The 6 bytes in front, file marker and class ID, are not part of binaryStoreSize.
    EXPECT_EQ(bytes.size(), 6 + path->binaryStoreSize());
    // Version 1, then the closed flag.
    EXPECT_EQ(bytes.substr(bytes.size() - 8), leWord(1) + leWord(1));

    const auto back = restoredCommand(bytes);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->isA(), ClassID::GPathGraphic);
    EXPECT_TRUE(back->isEquivalent(path.get()));
    EXPECT_EQ(storedCommand(*back), bytes);
    GRect box;
    // The box is worked out again from the restored children, points of the nested figure
    // included.
    EXPECT_EQ(static_cast<GPathGraphic&>(*back).boundingBox(box), GRect(-3, 2, 8, 9));

    // Another version keeps the flag of a path made by the factory.
    const std::string other = bytes.substr(0, bytes.size() - 8) + leWord(2);
    const auto kept = restoredCommand(other);
    ASSERT_NE(kept, nullptr);
    // The path that was stored was closed, yet the flag stays at its default: version 2 stops the
    // reading before it, and here the bytes end there as well.
    EXPECT_EQ(static_cast<GPathGraphic&>(*kept).isClosed(), 0);
}

TEST(PathGraphicTest, StoredFormOfAClosedPathHoldingOneRectangle)
{
    GPathGraphic path(nullptr, kNoKey);
    path.insert(rectangle(10, 20, 30, 40));
    path.setClosed();
    path.setSerialNumber(2);
    // The child list is an object with a serial number of its own, so the path, its list and the
    // rectangle are numbered 2, 3 and 4 to make the bytes predictable.
    path.children().setSerialNumber(3);
    path.findByClassID(ClassID::GRectangleGraphic)->setSerialNumber(4);
    const std::string nilState = kv::test::bin({0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00});
    // The rectangle as an item within the list. Its last run of bytes opens with 10, 20, 30 and 40
    // as little-endian 16-bit values.
    const std::string rectangleBytes = kv::test::u16(659) + leWord(1) + leWord(0) + leWord(4) + leWord(1) + nilState +
        leWord(1) + leWord(1) + leWord(2) + leWord(0) + leWord(1) +
        kv::test::bin({10, 0, 20, 0, 30, 0, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) + leWord(1);
    // From the outside in: the path's header and graphic part, the child list with its class ID
    // 752 and serial 3, the rectangle inside it, and last the path's own version and flag.
    const std::string expected = kv::test::commandHeader(603, 2) + leWord(1)  // graphic part
        + leWord(1) + kv::test::u16(752) + leWord(1) + leWord(0) + leWord(3) + leWord(1) + leWord(1) +
        rectangleBytes            // the children list
        + leWord(1) + leWord(1);  // version, closed
    const std::string bytes = storedCommand(path);
    EXPECT_EQ(bytes, expected) << kv::test::hex(bytes);
    EXPECT_EQ(bytes.size(), 6 + path.binaryStoreSize());
}

TEST(PathGraphicTest, ExtractionReadsAPathOrNothing)
{
    const std::unique_ptr<GPathGraphic> path(nestedPath());
    std::ostringstream out;
    {
        // The inner scope ends this stream object before the bytes are taken from out.
        RWbostream stream(out);
        stream << static_cast<const RWCollectable*>(path.get());
        stream << static_cast<const RWCollectable*>(nullptr);
    }
    std::istringstream in(out.str());
    RWbistream stream(in);
    GPathGraphic* read = nullptr;
    stream >> read;
    // Takes charge of the first path now, because the second extraction overwrites read and the
    // pointer would be lost.
    const std::unique_ptr<GPathGraphic> owned(read);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->isEquivalent(path.get()));
    stream >> read;
    // read still pointed at the first path, so the null has to come from the stored null object.
    EXPECT_EQ(read, nullptr);
}

}  // namespace

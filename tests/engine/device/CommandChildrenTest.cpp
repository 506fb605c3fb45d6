/*
 * Builds six command trees, asks foundClassIDs once for a fixed set of class IDs, and compares the
 * answer with one findByClassID call per ID. Both sides are bit masks in which bit k stands for
 * ids[k]. The expected mask is computed from the tree itself, so a change in how findByClassID
 * searches changes what the single walk has to answer.
 */
#include "engine/device/CommandChildren.h"

#include "engine/commands/GCommandComposite.h"
#include "engine/commands/GGraphicComposite.h"
#include "engine/commands/GPathGraphic.h"
#include "engine/commands/GRectangleGraphic.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MHandle.h"
#include "tests/engine/device/DeviceTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>

namespace {

using kv::test::TestCommand;

GCommand* rectangle() { return new GRectangleGraphic(GRect(0, 0, 1, 1), nullptr, 0); }

// The one walk answers, for every ID, what the command's own findByClassID
// answers: lists are searched below, a path through its parts, a leaf and
// the list itself never.
TEST(CommandChildrenTest, OneWalkFindsWhatEachSearchFinds)
{
    // The position in this array is the bit number, and both masks use the same array, so entries
    // can be reordered or added. With more than 32 entries the shift below would leave the range
    // of the mask.
    const RWClassID ids[] = {ClassID::GRectangleGraphic, ClassID::GDocumentEnd, ClassID::GPathGraphic,
        ClassID::GGraphicComposite, ClassID::GCommandComposite};
    const struct {
        const char* name;
        std::function<GCommand*()> make;
    } cases[] = {
        {"a leaf", [] { return rectangle(); }},
        {"an empty list", [] { return new GCommandComposite; }},
        {"a list of leaves",
            [] {
                auto* list = new GCommandComposite;
                list->insert(new TestCommand(ClassID::GPageStart));
                list->insert(new TestCommand(ClassID::GDocumentEnd));
                return list;
            }},
        {"a path inside a list",
            [] {
                auto* path = new GPathGraphic;
                path->insert(rectangle());
                auto* list = new GCommandComposite;
                list->insert(path);
                return list;
            }},
        {"a path itself",
            [] {
                auto* path = new GPathGraphic;
                path->insert(rectangle());
                return path;
            }},
        {"lists two deep",
            [] {
                auto* graphics = new GGraphicComposite;
                graphics->insert(rectangle());
                auto* inner = new GCommandComposite;
                inner->insert(graphics);
                auto* outer = new GCommandComposite;
                // GPageStart is not among the IDs, so this child can set no bit. It makes the walk
                // go past a leaf before it reaches the nested list.
                outer->insert(new TestCommand(ClassID::GPageStart));
                outer->insert(inner);
                return outer;
            }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MHandle<GCommand> command(c.make());
        uint32_t expected = 0;
        // A tree in which only the search for GDocumentEnd succeeds gives 1 << 1 = 2.
        for (size_t k = 0; k < std::size(ids); ++k)
            if (command->findByClassID(ids[k]) != nullptr) expected |= 1u << k;
        EXPECT_EQ(foundClassIDs(command.get(), ids), expected);
    }
}

}  // namespace

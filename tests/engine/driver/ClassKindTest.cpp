/*
 * Makes one object of each class registered with the factory and asks it about eleven base
 * classes, once through isKindOf and once through a dynamic cast. Both answers must agree, so a
 * new class with an incomplete isKindOf fails here without being listed anywhere. A new base class
 * is covered only once it has a row in the table.
 */
#include "engine/attributes/GAttribute.h"
#include "engine/commands/GCommand.h"
#include "engine/commands/GGraphic.h"
#include "engine/commands/GGraphicComposite.h"
#include "engine/commands/GRasterGraphic.h"
#include "engine/commands/GTextGraphic.h"
#include "engine/device/GPeripheral.h"
#include "engine/fonts/GFont.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentObject.h"
#include "engine/graphics/GClip.h"
#include "engine/graphics/GColor.h"
#include "engine/graphics/GGraphicBundle.h"
#include "platform/rw/RWFactory.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// The engine asks an object's kind by class ID where a cast would cost a
// walk of the C++ hierarchy. Every class that can be made from its ID must
// answer those questions as the C++ cast does.
TEST(ClassKindTest, EveryRegisteredClassAnswersItsKindAsTheCastDoes)
{
    // A cast needs its type at compile time, so each row pairs the class ID with a function that
    // does the cast for it.
    const struct {
        const char* name;
        RWClassID id;
        std::function<bool(MPersistentObject*)> cast;
    } bases[] = {
        {"GCommand", ClassID::GCommand, [](MPersistentObject* o) { return dynamic_cast<GCommand*>(o) != nullptr; }},
        {"GGraphic", ClassID::GGraphic, [](MPersistentObject* o) { return dynamic_cast<GGraphic*>(o) != nullptr; }},
        {"GGraphicComposite", ClassID::GGraphicComposite,
            [](MPersistentObject* o) { return dynamic_cast<GGraphicComposite*>(o) != nullptr; }},
        {"GRasterGraphic", ClassID::GRasterGraphic,
            [](MPersistentObject* o) { return dynamic_cast<GRasterGraphic*>(o) != nullptr; }},
        {"GTextGraphic", ClassID::GTextGraphic,
            [](MPersistentObject* o) { return dynamic_cast<GTextGraphic*>(o) != nullptr; }},
        {"GGraphicBundle", ClassID::GGraphicBundle,
            [](MPersistentObject* o) { return dynamic_cast<GGraphicBundle*>(o) != nullptr; }},
        {"GAttribute", ClassID::GAttribute,
            [](MPersistentObject* o) { return dynamic_cast<GAttribute*>(o) != nullptr; }},
        {"GPeripheral", ClassID::GPeripheral,
            [](MPersistentObject* o) { return dynamic_cast<GPeripheral*>(o) != nullptr; }},
        {"GColor", ClassID::GColor, [](MPersistentObject* o) { return dynamic_cast<GColor*>(o) != nullptr; }},
        {"GClip", ClassID::GClip, [](MPersistentObject* o) { return dynamic_cast<GClip*>(o) != nullptr; }},
        {"GFont", ClassID::GFont, [](MPersistentObject* o) { return dynamic_cast<GFont*>(o) != nullptr; }},
    };
    int made = 0;
    // Covers the 16-bit IDs from 1 to 65535. The counter is wider because a 16-bit one would wrap
    // to 0 and the loop would never end.
    for (uint32_t id = 1; id < 0x10000; ++id) {
        const RWUserCreator create = getRWFactory()->getFunction(static_cast<RWClassID>(id));
        if (create == nullptr) continue;
        std::unique_ptr<RWCollectable> object(create());
        // The factory can also make collectables that are not persistent objects. They have no
        // isKindOf to ask, so they are skipped and not counted.
        auto* persistent = dynamic_cast<MPersistentObject*>(object.get());
        if (persistent == nullptr) continue;
        ++made;
        for (const auto& base : bases) {
            SCOPED_TRACE("class " + std::to_string(id) + " as " + base.name);
            // Comparing the two results checks both directions: a base that is denied and one that
            // is wrongly claimed. EXPECT lets the loop go on, so one run reports each mismatch.
            EXPECT_EQ(persistent->isKindOf(base.id), base.cast(persistent));
        }
    }
    // If nothing were registered, the loop would compare nothing and the test would pass. This
    // lower limit prevents that.
    EXPECT_GT(made, 100);  // the engine's classes are registered
}

}  // namespace

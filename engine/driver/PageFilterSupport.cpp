/*
 * Gives the page filters lookups in attribute trees that accept a null tree, and two ways to
 * change a state's transform: writing combined values into the existing attribute, or inserting a
 * new one under its key.
 */
#include "engine/driver/PageFilterSupport.h"

#include "engine/attributes/SettingReader.h"
#include "engine/commands/GCommand.h"
#include "engine/device/GMedia.h"
#include "engine/foundation/ClassIDs.h"

#include <memory>

namespace PageFilter {

GTransformAttribute identity() { return GTransformAttribute(0, GPoint(0, 0), GScaleFactors(1.0f, 1.0f)); }

// Absence stays distinct from a stored 0, which GWatermarkFilter::configure relies on.
std::optional<int16_t> number(const MPersistentObject* tree, int32_t key)
{
    return tree != nullptr ? ChosenAttributeNumber(tree->findByKey(key)) : std::nullopt;
}

GMedia* media(const MPersistentObject* tree, int32_t key)
{
    return tree != nullptr ? dynamic_cast<GMedia*>(tree->findByKey(key)) : nullptr;
}

GTransformAttribute* transformOf(const MPersistentObject* state)
{
    if (state == nullptr) return nullptr;
    return dynamic_cast<GTransformAttribute*>(state->findByClassID(ClassID::GTransformAttribute));
}

void combineTransform(GCommand& command, const GTransformAttribute& filter, Side side)
{
    GTransformAttribute* own = transformOf(command.state());
    if (own == nullptr) return;
    // The argument order picks the outer transform. The combination is temporary: its values are
    // copied into the state's own attribute, which thereby keeps its key and place.
    const std::unique_ptr<GTransformAttribute> combined(
        side == Side::eOutside ? ConcatenateTransforms(filter, *own) : ConcatenateTransforms(*own, filter));
    own->setRotation(combined->rotation());
    own->setOrigin(combined->origin());
    own->setScale(combined->scale());
}

void replaceTransform(MPersistentObject& state, const GTransformAttribute& transform)
{
    auto* copy = new GTransformAttribute(transform);
    const GTransformAttribute* old = transformOf(&state);
    copy->setKey(old != nullptr ? old->key() : 0);
    state.insert(copy);
}

}  // namespace PageFilter

#pragma once
#include "engine/commands/GCommandList.h"
#include "engine/commands/GGraphic.h"
#include "engine/foundation/ClassIDs.h"

#include <cstdint>

// A list of drawing commands that is itself a drawing command, the base of
// paths and text runs. Its own state, when it has one, is a graphic bundle
// (key 244).
class GGraphicComposite : public GCommandList<GGraphicComposite, GGraphic, ClassID::GGraphicComposite> {
public:
    GGraphicComposite() = default;
    explicit GGraphicComposite(const int32_t& key) : GCommandList(key) { }
    // The given object gets key 244; its kind is not tested.
    GGraphicComposite(MPersistentObject* state, const int32_t& key) : GCommandList(state, key) { }
    GGraphicComposite(const GGraphicComposite& other) = default;
    GGraphicComposite& operator=(const GGraphicComposite& other) = default;

    static bool admits(const MPersistentObject& object) { return object.isKindOf(ClassID::GGraphic); }
    static constexpr bool kPrepends = false;
    static constexpr bool kClears = true;
    static constexpr bool kSearchesKinds = true;
};

extern template class MPersistentClass<GGraphicComposite, GGraphic, ClassID::GGraphicComposite>;

#pragma once
#include "engine/commands/GCommandList.h"
#include "engine/commands/GPageCommand.h"
#include "engine/foundation/ClassIDs.h"

#include <cstdint>

// The drawing commands of one page, as one page command with the page state
// (key 256). It admits no document command, page start or page end. Its
// kind searches (findKindOf, the collects and selects) look at the list
// itself, not at its children.
class GPageComposite : public GCommandList<GPageComposite, GPageCommand, ClassID::GPageComposite> {
public:
    GPageComposite() = default;
    explicit GPageComposite(const int32_t& key) : GCommandList(key) { }
    // The given object gets key 256; its kind is not tested.
    GPageComposite(MPersistentObject* state, const int32_t& key) : GCommandList(state, key) { }
    GPageComposite(const GPageComposite& other) = default;
    GPageComposite& operator=(const GPageComposite& other) = default;

    static bool admits(const MPersistentObject& object)
    {
        return !object.isKindOf(ClassID::GDocumentCommand) && object.isA() != ClassID::GPageStart &&
            object.isA() != ClassID::GPageEnd;
    }
    static constexpr bool kPrepends = false;
    static constexpr bool kClears = false;
    static constexpr bool kSearchesKinds = false;
};

extern template class MPersistentClass<GPageComposite, GPageCommand, ClassID::GPageComposite>;

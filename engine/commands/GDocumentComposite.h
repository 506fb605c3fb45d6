#pragma once
#include "engine/commands/GCommandList.h"
#include "engine/commands/GDocumentCommand.h"
#include "engine/foundation/ClassIDs.h"

#include <cstdint>

// The pages of one document, as one document command with the document state
// (key 246), names and output channel. It admits no document start,
// document end or manual-duplex first half.
class GDocumentComposite : public GCommandList<GDocumentComposite, GDocumentCommand, ClassID::GDocumentComposite> {
public:
    GDocumentComposite() = default;
    explicit GDocumentComposite(const int32_t& key) : GCommandList(key) { }
    // The given object gets key 246; its kind is not tested.
    GDocumentComposite(MPersistentObject* state, const int32_t& key) : GCommandList(state, key) { }
    GDocumentComposite(const GDocumentComposite& other) = default;
    GDocumentComposite& operator=(const GDocumentComposite& other) = default;

    static bool admits(const MPersistentObject& object)
    {
        return object.isA() != ClassID::GDocumentStart && object.isA() != ClassID::GDocumentEnd &&
            object.isA() != ClassID::GManualDuplexFirstHalf;
    }
    static constexpr bool kPrepends = false;
    static constexpr bool kClears = true;
    static constexpr bool kSearchesKinds = true;
};

extern template class MPersistentClass<GDocumentComposite, GDocumentCommand, ClassID::GDocumentComposite>;

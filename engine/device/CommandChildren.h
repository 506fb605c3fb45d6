#pragma once
#include "engine/commands/GCommandComposite.h"
#include "engine/commands/GDocumentComposite.h"
#include "engine/commands/GGraphicComposite.h"
#include "engine/commands/GPageComposite.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GCountedPtrVector.h"
#include "engine/foundation/MPersistentObject.h"

#include <cstddef>
#include <cstdint>

// The children of an object whose class keeps them as an in-memory command
// list (the four lists and the text run), for a device to read in place
// instead of through an iterator made for each walk. Null for every other
// object: those keep their own iterator and searches. `id` is the object's
// class.
inline GCountedPtrVector* inMemoryChildren(MPersistentObject* object, RWClassID id)
{
    switch (id) {
    case ClassID::GGraphicComposite:
    case ClassID::GTextGraphic:
        return &static_cast<GGraphicComposite*>(object)->children().children();
    case ClassID::GCommandComposite:
        return &static_cast<GCommandComposite*>(object)->children().children();
    case ClassID::GPageComposite:
        return &static_cast<GPageComposite*>(object)->children().children();
    case ClassID::GDocumentComposite:
        return &static_cast<GDocumentComposite*>(object)->children().children();
    default:
        return nullptr;
    }
}

inline GCountedPtrVector* inMemoryChildren(MPersistentObject* object)
{
    return inMemoryChildren(object, object->isA());
}

// The bits of foundClassIDs for the children of an in-memory list.
template <size_t N>
uint32_t foundInChildren(const GCountedPtrVector& children, const RWClassID (&ids)[N])
{
    uint32_t found = 0;
    for (uint32_t i = 0; i < children.length(); ++i) {
        MPersistentObject* child = children.at(i).get();
        const RWClassID id = child->isA();
        for (size_t k = 0; k < N; ++k)
            if (id == ids[k]) found |= 1u << k;
        if (const GCountedPtrVector* below = inMemoryChildren(child, id)) {
            found |= foundInChildren(*below, ids);
            continue;
        }
        if (id != ClassID::GPathGraphic && !child->isComposite()) continue;
        for (size_t k = 0; k < N; ++k)
            if ((found & (1u << k)) == 0 && child->findByClassID(ids[k]) != nullptr) found |= 1u << k;
    }
    return found;
}

// Bit k set when object->findByClassID(ids[k]) answers an object: one
// pre-order walk for all the IDs through in-memory lists, each object's own
// search for anything else. A child that is no composite answers by its own
// class, except a path, whose search goes through its parts.
template <size_t N>
uint32_t foundClassIDs(MPersistentObject* object, const RWClassID (&ids)[N])
{
    static_assert(N <= 32);
    if (const GCountedPtrVector* children = inMemoryChildren(object)) return foundInChildren(*children, ids);
    uint32_t found = 0;
    for (size_t k = 0; k < N; ++k)
        if (object->findByClassID(ids[k]) != nullptr) found |= 1u << k;
    return found;
}

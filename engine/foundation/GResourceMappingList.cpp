/*
 * Keeps resource mappings in a persistent composite and finds or removes them by any of their
 * three numbers. The finders hand the base class's findIf a predicate and the address of the
 * wanted number; the removers look up first and pass the result to removeFound. Mappings enter
 * through the typed insert, which keeps device numbers unique, while the generic insert does
 * nothing.
 */
#include "engine/foundation/GResourceMappingList.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GCountedPtr.h"
#include "engine/foundation/GResourceMapping.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

KV_REGISTER_CLASS(GResourceMappingList);

const GResourceMapping* mappingOf(const GCountedPtr& child)
{
    // The result is null for an empty handle or a child of another class, and the predicates below
    // treat both as no match.
    return dynamic_cast<const GResourceMapping*>(child.get());
}

int hasSystemID(const GCountedPtr& child, void* user)
{
    // The wanted number arrives as an untyped pointer, so the type in the cast must be exactly
    // that of the finder's parameter: uint16_t here, int16_t for the device number, uint32_t for
    // the resource.
    const GResourceMapping* m = mappingOf(child);
    return m != nullptr && m->systemID() == *static_cast<const uint16_t*>(user);
}

int hasDeviceID(const GCountedPtr& child, void* user)
{
    const GResourceMapping* m = mappingOf(child);
    return m != nullptr && m->deviceID() == *static_cast<const int16_t*>(user);
}

int hasResourceID(const GCountedPtr& child, void* user)
{
    const GResourceMapping* m = mappingOf(child);
    return m != nullptr && m->resourceID() == *static_cast<const uint32_t*>(user);
}

}  // namespace

bool GResourceMappingList::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    if (other == nullptr || other->isA() != isA()) return false;
    return MPersistentComposite::isEquivalent(other);
}

// Overriding the generic insert with an empty body keeps objects of other classes out when the
// list is used through its base type. The argument is left untouched, so it remains the caller's.
void GResourceMappingList::insert(MPersistentObject*) { }

MPersistentObject* GResourceMappingList::deepCopy() const
{
    auto* list = new GResourceMappingList(key());
    for (uint32_t i = 0; i < children().length(); ++i) {
        const MPersistentObject* child = children().at(i).get();
        // The qualified call matters: deepCopy is used here as a plain MPersistentObject, so an
        // unqualified insert would pick the empty overload and the copy would be lost.
        if (child != nullptr) list->MPersistentComposite::insert(child->deepCopy());
    }
    return list;
}

int GResourceMappingList::insert(GResourceMapping* mapping)
{
    // Only the device number must be unique; two mappings may share a system or resource number.
    // On 0 the list has not taken the mapping, and the caller still has it to deal with.
    if (mapping == nullptr || findByDeviceID(mapping->deviceID()) != nullptr) return 0;
    MPersistentComposite::insert(mapping);
    return 1;
}

GResourceMapping* GResourceMappingList::findBySystemID(uint16_t systemID) const
{
    // The static_cast holds because hasSystemID accepts nothing but a GResourceMapping. The
    // address of the parameter is good for the length of the findIf call.
    return static_cast<GResourceMapping*>(findIf(hasSystemID, &systemID));
}

GResourceMapping* GResourceMappingList::findByDeviceID(int16_t deviceID) const
{
    return static_cast<GResourceMapping*>(findIf(hasDeviceID, &deviceID));
}

GResourceMapping* GResourceMappingList::findByResourceID(uint32_t resourceID) const
{
    return static_cast<GResourceMapping*>(findIf(hasResourceID, &resourceID));
}

GResourceMapping* GResourceMappingList::removeBySystemID(uint16_t systemID)
{
    return removeFound(findBySystemID(systemID));
}

GResourceMapping* GResourceMappingList::removeByDeviceID(int16_t deviceID)
{
    return removeFound(findByDeviceID(deviceID));
}

GResourceMapping* GResourceMappingList::removeByResourceID(uint32_t resourceID)
{
    return removeFound(findByResourceID(resourceID));
}

template <class Sink>
void GResourceMappingList::saveFields(Sink& sink) const
{
    sink << version();
}

// The list's own version word is read but not tested.
template <class Source>
void GResourceMappingList::restoreFields(Source& source)
{
    // The word has to be consumed even though its value is unused, or whatever reads the stream
    // next would start on it.
    uint32_t stored = 0;
    source >> stored;
}

GResourceMapping* GResourceMappingList::removeFound(GResourceMapping* found)
{
    // A failed lookup ends here as null, so remove is called only with a mapping that was just
    // found in this list.
    return found == nullptr ? nullptr : static_cast<GResourceMapping*>(remove(found));
}

template class MPersistentClass<GResourceMappingList, MPersistentComposite, ClassID::GResourceMappingList>;

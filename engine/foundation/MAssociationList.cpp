/*
 * Keeps associations as the children of a composite and finds them by comparing key objects.
 * Lookups, removals and additions all go through findAssociation, which scans the direct children
 * in order, so cost grows with the list's length. The public insert is disabled, so the code here
 * that really adds a child calls the base class's insert by its qualified name.
 */
#include "engine/foundation/MAssociationList.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GCountedPtr.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/MPersistentAssociation.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

KV_REGISTER_CLASS(MAssociationList);

// findIf test: the child is an association whose key object is equivalent to
// the one in `user`.
int hasKeyObject(const GCountedPtr& child, void* user)
{
    // The cast gives null for a null child or one of another class, and such a child simply does
    // not match.
    const auto* association = dynamic_cast<const MPersistentAssociation*>(child.get());
    const auto* keyObject = static_cast<const MPersistentObject*>(user);
    return association != nullptr && association->keyObject() != nullptr &&
        association->keyObject()->isEquivalent(keyObject);
}

}  // namespace

MAssociationList& MAssociationList::operator=(const MAssociationList& other)
{
    if (this != &other) MPersistentComposite::operator=(other);
    return *this;
}

bool MAssociationList::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    if (other == nullptr || other->isA() != isA()) return false;
    return MPersistentComposite::isEquivalent(other);
}

// The object is ignored and not taken over, so it stays the caller's.
void MAssociationList::insert(MPersistentObject*) { }

MPersistentObject* MAssociationList::deepCopy() const
{
    auto* list = new MAssociationList(key());
    for (uint32_t i = 0; i < children().length(); ++i) {
        const MPersistentObject* child = children().at(i).get();
        // The qualified call is needed: a plain insert would reach the empty override and the copy
        // would lose this child. Null children are skipped, so the copy can be shorter.
        if (child != nullptr) list->MPersistentComposite::insert(child->deepCopy());
    }
    return list;
}

MPersistentAssociation* MAssociationList::findAssociation(const MPersistentObject* keyObject) const
{
    // The downcast holds because hasKeyObject accepts associations only. The const_cast merely
    // fits the void* parameter; the test turns it back to const.
    return static_cast<MPersistentAssociation*>(findIf(hasKeyObject, const_cast<MPersistentObject*>(keyObject)));
}

MPersistentObject* MAssociationList::valueFor(const MPersistentObject* keyObject) const
{
    const MPersistentAssociation* association = findAssociation(keyObject);
    return association == nullptr ? nullptr : association->value();
}

void MAssociationList::addAssociation(MPersistentAssociation* association)
{
    if (association == nullptr) return;
    // The old entry goes first, because findAssociation answers the first match and would keep
    // finding it. A replaced entry moves to the end: replacing A in A, B, C gives B, C, A.
    delete removeByKeyObject(association->keyObject());
    MPersistentComposite::insert(association);
}

// The argument serves only as an example: what is removed is the first entry with an equivalent
// key object, which may be another object.
MPersistentAssociation* MAssociationList::removeAssociation(const MPersistentAssociation* association)
{
    return association == nullptr ? nullptr : removeByKeyObject(association->keyObject());
}

MPersistentAssociation* MAssociationList::removeByKeyObject(const MPersistentObject* keyObject)
{
    MPersistentAssociation* found = findAssociation(keyObject);
    return found == nullptr ? nullptr : static_cast<MPersistentAssociation*>(remove(found));
}

template <class Sink>
void MAssociationList::saveFields(Sink& sink) const
{
    sink << version();
}

// The list's own version word is read but not tested.
template <class Source>
void MAssociationList::restoreFields(Source& source)
{
    // Reading the word still matters, as it moves the stream past what saveFields wrote. Both
    // sides must keep the same 32-bit width.
    uint32_t stored = 0;
    source >> stored;
}

// Pairs with the extern template in the header, which stops other files from instantiating the
// class. The bodies of saveFields and restoreFields exist only here, so the instantiation must
// too.
template class MPersistentClass<MAssociationList, MPersistentComposite, ClassID::MAssociationList>;

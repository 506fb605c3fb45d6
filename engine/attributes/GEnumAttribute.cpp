/*
 * Manages a list of alternatives with one marked as current, on top of the composite that owns the
 * children. The current choice is a bare pointer into that list, so each operation that changes
 * the children has to leave it pointing at a child or null. Inserting sets it for the first
 * choice, childrenChanged repairs it after removals, and restoring checks it against the children.
 * Moving and selecting work by position through currentIndex.
 */
#include "engine/attributes/GEnumAttribute.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GEnumAttribute);

GEnumAttribute& GEnumAttribute::operator=(const GEnumAttribute& other)
{
    if (&other != this) {
        // The children are shared first, so the pointer copied next refers to a child of this
        // composite as well.
        GAttributeComposite::operator=(other);
        m_current = other.m_current;
        m_choiceClassID = other.m_choiceClassID;
    }
    return *this;
}

bool GEnumAttribute::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    const auto* choice = dynamic_cast<const GEnumAttribute*>(other);
    if (choice == nullptr || other->isA() != isA() || !GAttributeComposite::isEquivalent(other)) return false;
    if (choice->m_choiceClassID != m_choiceClassID) return false;
    // With either side null, the pointers are equal only when both are null.
    if (m_current == nullptr || choice->m_current == nullptr) return m_current == choice->m_current;
    return m_current->isEquivalent(choice->m_current);
}

RWClassID GEnumAttribute::classID() const { return ClassID::GEnumAttribute; }

void GEnumAttribute::insert(MPersistentObject* object)
{
    if (object == nullptr) return;
    auto* attribute = dynamic_cast<GAttribute*>(object);
    if (attribute == nullptr || (m_choiceClassID != 0 && object->isA() != m_choiceClassID)) {
        discard(object);
        return;
    }
    // The first object fixes the class for later ones. Removing choices does not reset it, so an
    // emptied list still takes only that class.
    if (m_choiceClassID == 0) m_choiceClassID = object->isA();
    if (findEquivalent(object) != nullptr) {
        discard(object);
        return;
    }
    if (m_current == nullptr) m_current = attribute;
    GAttributeComposite::insert(object);
}

MPersistentObject* GEnumAttribute::removeByKey(const int32_t& key)
{
    // The match goes through remove, so the current choice is settled as for a direct removal.
    MPersistentObject* found = findByKey(key);
    return found != nullptr ? remove(found) : nullptr;
}

MPersistentObject* GEnumAttribute::removeByClassID(RWClassID id)
{
    MPersistentObject* found = findByClassID(id);
    return found != nullptr ? remove(found) : nullptr;
}

void GEnumAttribute::merge(GAttribute*) { }

uint16_t GEnumAttribute::sendTo(GVisitor* visitor)
{
    // The visitor gets the choice as a whole, instead of the composite's walk over changed
    // children.
    const uint16_t status = visitor->visitEnumAttribute(this);
    setChanged(0);
    return status;
}

// Only a direct child can be current; a match found deeper is not a choice.
GAttribute* GEnumAttribute::setCurrent(const MPersistentObject* example)
{
    MPersistentObject* found = findEquivalent(example);
    for (uint32_t i = 0; found != nullptr && i < children().length(); ++i) {
        if (children().at(i).get() == found) {
            m_current = childAt(i);
            return m_current;
        }
    }
    return nullptr;
}

void GEnumAttribute::next()
{
    const int32_t index = currentIndex();
    // The sign is tested before the cast, because -1 would turn into a huge unsigned index. With
    // three choices and index 2, 3 < 3 fails and the last stays current.
    if (index >= 0 && static_cast<uint32_t>(index) + 1 < children().length()) m_current = childAt(index + 1);
}

void GEnumAttribute::previous()
{
    const int32_t index = currentIndex();
    if (index > 0) m_current = childAt(index - 1);
}

int32_t GEnumAttribute::currentIndex() const
{
    for (uint32_t i = 0; m_current != nullptr && i < children().length(); ++i) {
        // Compares addresses only and never reads through m_current, so it also works when that
        // child has just been removed.
        if (children().at(i).get() == m_current) return static_cast<int32_t>(i);
    }
    return -1;
}

void GEnumAttribute::settleCurrent()
{
    if (currentIndex() >= 0) return;
    // Removing B from A, B, C makes A current, not C.
    m_current = children().length() > 0 ? childAt(0) : nullptr;
}

template <class Sink>
void GEnumAttribute::saveFields(Sink& sink) const
{
    sink << version() << static_cast<const RWCollectable*>(m_current) << m_choiceClassID;
}

// The stored current choice must be one of the children restored just
// before it; anything else fails the stream.
template <class Source>
void GEnumAttribute::restoreFields(Source& source)
{
    // The children have already been replaced, so a stale pointer must go before any early return
    // below.
    if (currentIndex() < 0) m_current = nullptr;
    if (!readVersion(source)) return;
    const auto isChoice = [this](const RWCollectable& object) {
        for (uint32_t i = 0; i < children().length(); ++i) {
            if (children().at(i).get() == &object) return true;
        }
        return false;
    };
    RWCollectable* current = tryRecursiveRestore(source, isChoice);
    RWClassID choiceClassID = 0;
    source >> choiceClassID;
    if (!source.good()) return;
    // The static casts hold because isChoice admits only children, and those are attributes. A
    // null means that no choice was current.
    m_current = current != nullptr ? static_cast<GAttribute*>(static_cast<MPersistentObject*>(current)) : nullptr;
    m_choiceClassID = choiceClassID;
}

template class MPersistentClass<GEnumAttribute, GAttributeComposite, ClassID::GEnumAttribute>;

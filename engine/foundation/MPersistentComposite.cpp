/*
 * Implements the in-memory tree node on top of one vector of counted child holders. Finding,
 * removing, replacing, collecting and selecting are handed to the MCompositeChildren functions
 * together with that vector, so their rules live there. What is settled here is how a composite is
 * built, copied, compared and extended at either end. Iterators work on the same vector, so a
 * change made through one is a change to the composite.
 */
#include "engine/foundation/MPersistentComposite.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MCompositeChildren.h"
#include "engine/foundation/MCompositeIterator.h"

namespace {

constexpr uint32_t kInitialCapacity = 10;

}  // namespace

MPersistentComposite::MPersistentComposite() : m_children(kInitialCapacity) { }

MPersistentComposite::MPersistentComposite(const int32_t& key) : MPersistentClass(key), m_children(kInitialCapacity) { }

// The inherited copy function comes through here, so it too is shallow: a child changed through
// the copy is also changed in the source.
MPersistentComposite::MPersistentComposite(const MPersistentComposite& other) = default;

MPersistentComposite& MPersistentComposite::operator=(const MPersistentComposite& other)
{
    // Tested by content, not by address: a composite that does not differ keeps its own child
    // objects and serial number instead of taking the other's.
    if (isDifferent(&other)) {
        MPersistentObject::operator=(other);
        m_children = other.m_children;
    }
    return *this;
}

MPersistentComposite::~MPersistentComposite() = default;

bool MPersistentComposite::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) {
        return true;
    }
    if (!other || other->isA() != isA() || other->key() != key()) {
        return false;
    }
    const auto* composite = dynamic_cast<const MPersistentComposite*>(other);
    // Equal counts keep every index of the loop below inside the other composite's children as
    // well.
    if (!composite || composite->entries() != entries()) {
        return false;
    }
    // Children are compared by position, so the same two children in the opposite order make the
    // composites differ. A nested composite compares its own children in turn. The call through
    // each holder needs a non-null child, which is why insert and prepend turn null away.
    for (uint32_t i = 0; i < m_children.length(); ++i) {
        if (m_children.at(i).get()->isDifferent(composite->m_children.at(i).get())) {
            return false;
        }
    }
    return true;
}

void MPersistentComposite::insert(MPersistentObject* object)
{
    if (object) {
        m_children.append(object);
    }
}

// Existing children move up one place: after prepending C to A, B the order is C, A, B, and
// searches reach C first.
void MPersistentComposite::prepend(MPersistentObject* object)
{
    if (object) {
        m_children.insertAt(0, GCountedPtr(object));
    }
}

MPersistentObject* MPersistentComposite::remove(const MPersistentObject* object)
{
    return MCompositeChildren::remove(m_children, object);
}

MPersistentObject* MPersistentComposite::removeByKey(const int32_t& key)
{
    return MCompositeChildren::removeByKey(m_children, key);
}

MPersistentObject* MPersistentComposite::removeByClassID(RWClassID id)
{
    return MCompositeChildren::removeByClassID(m_children, id);
}

int MPersistentComposite::replaceByKey(const int32_t& key, const MPersistentObject* object)
{
    return MCompositeChildren::replaceByKey(m_children, key, object);
}

int MPersistentComposite::replaceByClassID(RWClassID id, const MPersistentObject* object)
{
    return MCompositeChildren::replaceByClassID(m_children, id, object);
}

int MPersistentComposite::replace(const MPersistentObject* old, const MPersistentObject* object)
{
    return MCompositeChildren::replace(m_children, old, object);
}

int MPersistentComposite::replaceKindOf(RWClassID id, const MPersistentObject* object)
{
    return MCompositeChildren::replaceKindOf(m_children, id, object);
}

void MPersistentComposite::clear() { m_children.clear(64); }

// Const covers the list and not the children: a caller holding a const composite still receives a
// child it can change.
MPersistentObject* MPersistentComposite::findByKey(const int32_t& key) const
{
    return MCompositeChildren::findByKey(m_children, key);
}

MPersistentObject* MPersistentComposite::findByClassID(RWClassID id) const
{
    return MCompositeChildren::findByClassID(m_children, id);
}

MPersistentObject* MPersistentComposite::findEquivalent(const MPersistentObject* example) const
{
    return MCompositeChildren::findEquivalent(m_children, example);
}

MPersistentObject* MPersistentComposite::findKindOf(RWClassID id) const
{
    return MCompositeChildren::findKindOf(m_children, id);
}

MPersistentComposite* MPersistentComposite::collectByClassID(RWClassID id, MPersistentComposite* target) const
{
    return MCompositeChildren::collectByClassID(m_children, id, target);
}

MPersistentComposite* MPersistentComposite::collectByKey(const int32_t& key, MPersistentComposite* target) const
{
    return MCompositeChildren::collectByKey(m_children, key, target);
}

MPersistentComposite* MPersistentComposite::selectByKey(const int32_t& key) const
{
    return MCompositeChildren::selectByKey(m_children, key);
}

MPersistentComposite* MPersistentComposite::selectByClassID(RWClassID id) const
{
    return MCompositeChildren::selectByClassID(m_children, id);
}

MPersistentComposite* MPersistentComposite::collectKindOf(RWClassID id, MPersistentComposite* target) const
{
    return MCompositeChildren::collectKindOf(m_children, id, target);
}

MPersistentComposite* MPersistentComposite::selectKindOf(RWClassID id) const
{
    return MCompositeChildren::selectKindOf(m_children, id);
}

bool MPersistentComposite::isComposite() const { return true; }

// Counts direct children: a composite holding a leaf and a composite of three answers 2.
uint32_t MPersistentComposite::entries() const { return m_children.length(); }

uint32_t MPersistentComposite::nodeCount() const { return MCompositeChildren::nodeCount(m_children); }

MIterator* MPersistentComposite::newIterator() const
{
    // The cast is needed because replaceKey edits the child vector, so even a const composite can
    // be changed through its iterator. The caller owns the iterator, which points into this
    // composite and has to be deleted before it.
    return new MCompositeIterator(const_cast<MPersistentComposite*>(this));
}

void MPersistentComposite::apply(ApplyFunction function, void* user)
{
    MCompositeChildren::apply(m_children, function, user);
}

MPersistentObject* MPersistentComposite::findIf(TestFunction function, void* user) const
{
    return MCompositeChildren::findIf(m_children, function, user);
}

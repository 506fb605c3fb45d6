#include "engine/attributes/GAttributeComposite.h"

#include "engine/attributes/GAttributeCompositeIterator.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/MCompositeChildren.h"
#include "engine/foundation/MPersistentComposite.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

KV_REGISTER_CLASS(GAttributeComposite);

constexpr uint32_t kInitialAttributeCapacity = 10;
constexpr uint32_t kResetCapacity = 64;

// An attribute composite holds attributes only.
bool isAttribute(const RWCollectable* object) { return dynamic_cast<const GAttribute*>(object) != nullptr; }

}  // namespace

GAttributeComposite::GAttributeComposite() : m_children(kInitialAttributeCapacity) { }

GAttributeComposite::GAttributeComposite(const int32_t& key)
    : MPersistentClass(key), m_children(kInitialAttributeCapacity)
{ }

GAttributeComposite::GAttributeComposite(const GAttributeComposite& other) = default;

GAttributeComposite& GAttributeComposite::operator=(const GAttributeComposite& other)
{
    if (&other != this) {
        GAttribute::operator=(other);
        m_children = other.m_children;
    }
    return *this;
}

GAttributeComposite::~GAttributeComposite() = default;

bool GAttributeComposite::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    if (other == nullptr || other->isA() != isA() || other->key() != key()) return false;
    // Of this very class, so a composite too.
    const auto* composite = static_cast<const GAttributeComposite*>(other);
    const uint32_t count = m_children.length();
    if (composite->m_children.length() != count) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const MPersistentObject* mine = m_children.at(i).get();
        const MPersistentObject* theirs = composite->m_children.at(i).get();
        // A child shared by both is not different from itself.
        if (mine != theirs && mine->isDifferent(theirs)) return false;
    }
    return true;
}

void GAttributeComposite::insert(MPersistentObject* object)
{
    if (object == nullptr) return;
    // The class IDs follow the C++ bases, so the kind alone tells an
    // attribute, without a cast that compares type names across libraries.
    if (!object->isKindOf(ClassID::GAttribute)) {
        discard(object);
        return;
    }
    m_children.append(object);
}

MPersistentObject* GAttributeComposite::remove(const MPersistentObject* object)
{
    return changing(MCompositeChildren::remove(m_children, object));
}

MPersistentObject* GAttributeComposite::removeByKey(const int32_t& key)
{
    return changing(MCompositeChildren::removeByKey(m_children, key));
}

MPersistentObject* GAttributeComposite::removeByClassID(RWClassID id)
{
    return changing(MCompositeChildren::removeByClassID(m_children, id));
}

int GAttributeComposite::replaceByKey(const int32_t& key, const MPersistentObject* object)
{
    return changing(isAttribute(object) ? MCompositeChildren::replaceByKey(m_children, key, object) : 0);
}

int GAttributeComposite::replaceByClassID(RWClassID id, const MPersistentObject* object)
{
    return changing(isAttribute(object) ? MCompositeChildren::replaceByClassID(m_children, id, object) : 0);
}

int GAttributeComposite::replace(const MPersistentObject* old, const MPersistentObject* object)
{
    return changing(isAttribute(object) ? MCompositeChildren::replace(m_children, old, object) : 0);
}

int GAttributeComposite::replaceKindOf(RWClassID id, const MPersistentObject* object)
{
    return changing(isAttribute(object) ? MCompositeChildren::replaceKindOf(m_children, id, object) : 0);
}

void GAttributeComposite::clear()
{
    m_children.clear(kResetCapacity);
    childrenChanged();
}

MPersistentObject* GAttributeComposite::findByKey(const int32_t& key) const
{
    return MCompositeChildren::findByKey(m_children, key);
}

MPersistentObject* GAttributeComposite::findByClassID(RWClassID id) const
{
    return MCompositeChildren::findByClassID(m_children, id);
}

// A child's own findEquivalent answers the child when it is an equivalent
// leaf, and searches below it when it is a composite.
MPersistentObject* GAttributeComposite::findEquivalent(const MPersistentObject* example) const
{
    return MCompositeChildren::findEquivalentLeaf(m_children, example);
}

MPersistentObject* GAttributeComposite::findKindOf(RWClassID id) const
{
    return MCompositeChildren::findKindOf(m_children, id);
}

MPersistentComposite* GAttributeComposite::collectByClassID(RWClassID id, MPersistentComposite* target) const
{
    return MCompositeChildren::collectByClassID(m_children, id, target);
}

MPersistentComposite* GAttributeComposite::collectByKey(const int32_t& key, MPersistentComposite* target) const
{
    return MCompositeChildren::collectByKey(m_children, key, target);
}

MPersistentComposite* GAttributeComposite::selectByKey(const int32_t& key) const
{
    return MCompositeChildren::selectByKey(m_children, key);
}

MPersistentComposite* GAttributeComposite::selectByClassID(RWClassID id) const
{
    return MCompositeChildren::selectByClassID(m_children, id);
}

MPersistentComposite* GAttributeComposite::collectKindOf(RWClassID id, MPersistentComposite* target) const
{
    return MCompositeChildren::collectKindOf(m_children, id, target);
}

MPersistentComposite* GAttributeComposite::selectKindOf(RWClassID id) const
{
    return MCompositeChildren::selectKindOf(m_children, id);
}

bool GAttributeComposite::isComposite() const { return true; }

uint32_t GAttributeComposite::entries() const { return m_children.length(); }

uint32_t GAttributeComposite::nodeCount() const { return MCompositeChildren::nodeCount(m_children); }

MIterator* GAttributeComposite::newIterator() const
{
    auto* self = const_cast<GAttributeComposite*>(this);
    return new GAttributeCompositeIterator(self, &self->m_children);
}

MPersistentObject* GAttributeComposite::deepCopy() const
{
    // Every page start copies its settings groups: an iterator on the heap
    // for each composite copied, and the copy's list grown a child at a time,
    // cost as much as the small attributes themselves. The copy's children
    // are made and inserted in the same order as through the iterator.
    MPersistentObject* result = newSpecies();
    result->setKey(key());
    const uint32_t count = m_children.length();
    if (result->isKindOf(ClassID::GAttributeComposite))
        static_cast<GAttributeComposite*>(result)->m_children.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        result->insert(m_children.at(i).get()->deepCopy());
    return result;
}

void GAttributeComposite::merge(GAttribute* other)
{
    if (other == nullptr) return;
    const auto* composite = dynamic_cast<const GAttributeComposite*>(other);
    if (composite != nullptr && other->classID() == classID() && other->key() == key()) {
        // The count is taken first: merging a composite into itself appends
        // only the children it had.
        const uint32_t count = composite->m_children.length();
        for (uint32_t i = 0; i < count; ++i)
            insert(composite->m_children.at(i).get()->copy());
        return;
    }
    insert(other->copy());
}

uint16_t GAttributeComposite::sendTo(GVisitor* visitor)
{
    uint16_t status = 0;
    for (uint32_t i = 0; i < m_children.length(); ++i) {
        GAttribute* child = childAt(i);
        if (child->isChanged() == 0) continue;
        if (const uint16_t answer = child->sendTo(visitor)) status = answer;
    }
    setChanged(0);
    return status;
}

void GAttributeComposite::markAllChanged()
{
    for (uint32_t i = 0; i < m_children.length(); ++i)
        childAt(i)->setChanged(1);
    setChanged(1);
}

void GAttributeComposite::markAllUnchanged()
{
    for (uint32_t i = 0; i < m_children.length(); ++i)
        childAt(i)->setChanged(0);
    setChanged(0);
}

void GAttributeComposite::apply(ApplyFunction function, void* user)
{
    MCompositeChildren::apply(m_children, function, user);
}

MPersistentObject* GAttributeComposite::detect(TestFunction function, void* user) const
{
    return MCompositeChildren::findIf(m_children, function, user);
}

// Every child is an attribute: insert, the replaces and restoring admit
// nothing else.
GAttribute* GAttributeComposite::childAt(uint32_t index) const
{
    return static_cast<GAttribute*>(m_children.at(index).get());
}

void GAttributeComposite::discard(MPersistentObject* object)
{
    if (object->references() == 0) delete object;
}

template <class T>
T GAttributeComposite::changing(T result)
{
    childrenChanged();
    return result;
}

template <class Sink>
void GAttributeComposite::saveFields(Sink& sink) const
{
    sink << version() << m_children.length();
    for (uint32_t i = 0; i < m_children.length(); ++i)
        sink << m_children.at(i).get();
}

// A stored nil child is skipped, so no element within the length is empty.
// Restored children are appended as they come, without insert's tests.
template <class Source>
void GAttributeComposite::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    m_children.clear(kResetCapacity);
    uint32_t count = 0;
    source >> count;
    if (!source.checkCount(count)) return;
    for (uint32_t i = 0; i < count && source.good(); ++i) {
        RWCollectable* child =
            tryRecursiveRestore(source, [](const RWCollectable& child) { return isAttribute(&child); });
        if (child != nullptr) m_children.append(static_cast<MPersistentObject*>(child));
    }
}

template class MPersistentClass<GAttributeComposite, GAttribute, ClassID::GAttributeComposite>;

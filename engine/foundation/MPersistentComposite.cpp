#include "engine/foundation/MPersistentComposite.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MCompositeIterator.h"

namespace {

constexpr uint32_t kInitialCapacity = 10;

// Takes the first child that matches out of `children`, or asks each child in
// turn with `recurse`. The caller owns the answer: the child itself when the
// composite held its last reference, otherwise a copy.
template <class Matches, class Recurse>
MPersistentObject* removeFirst(GCountedPtrVector& children, Matches matches, Recurse recurse)
{
    for (uint32_t i = 0; i < children.length(); ++i) {
        MPersistentObject* child = children.at(i).get();
        if (matches(child)) {
            return children.removeAt(i).release();
        }
        if (MPersistentObject* removed = recurse(child)) {
            return removed;
        }
    }
    return nullptr;
}

// Stores a deep copy of `object` in place of the first child that matches, or
// asks each child in turn with `recurse`.
template <class Matches, class Recurse>
int replaceFirst(GCountedPtrVector& children, const MPersistentObject* object, Matches matches, Recurse recurse)
{
    if (!object) {
        return 0;
    }
    for (uint32_t i = 0; i < children.length(); ++i) {
        MPersistentObject* child = children.at(i).get();
        if (matches(child)) {
            children.at(i) = object->deepCopy();
            return 1;
        }
        if (int replaced = recurse(child)) {
            return replaced;
        }
    }
    return 0;
}

template <class Matches, class Recurse>
MPersistentObject* findFirst(const GCountedPtrVector& children, Matches matches, Recurse recurse)
{
    for (uint32_t i = 0; i < children.length(); ++i) {
        MPersistentObject* child = children.at(i).get();
        if (matches(child)) {
            return child;
        }
        if (MPersistentObject* found = recurse(child)) {
            return found;
        }
    }
    return nullptr;
}

// A new composite of what `collect` gathers from the children, or null when
// it gathers nothing.
template <class Collect>
MPersistentComposite* selectFrom(const GCountedPtrVector& children, Collect collect)
{
    auto* selection = new MPersistentComposite;
    for (uint32_t i = 0; i < children.length(); ++i) {
        collect(children.at(i).get(), selection);
    }
    if (selection->entries() == 0) {
        delete selection;
        return nullptr;
    }
    return selection;
}

}  // namespace

MPersistentComposite::MPersistentComposite() : m_children(kInitialCapacity) { }

MPersistentComposite::MPersistentComposite(const int32_t& key) : MPersistentClass(key), m_children(kInitialCapacity) { }

MPersistentComposite::MPersistentComposite(const MPersistentComposite& other) = default;

MPersistentComposite& MPersistentComposite::operator=(const MPersistentComposite& other)
{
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
    if (!composite || composite->entries() != entries()) {
        return false;
    }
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
        m_children.append(GCountedPtr(object));
    }
}

void MPersistentComposite::prepend(MPersistentObject* object)
{
    if (object) {
        m_children.insertAt(0, GCountedPtr(object));
    }
}

MPersistentObject* MPersistentComposite::remove(const MPersistentObject* object)
{
    return removeFirst(
        m_children, [object](MPersistentObject* child) { return child == object; },
        [object](MPersistentObject* child) { return child->remove(object); });
}

MPersistentObject* MPersistentComposite::removeByKey(const int32_t& key)
{
    return removeFirst(
        m_children, [&key](MPersistentObject* child) { return child->key() == key; },
        [&key](MPersistentObject* child) { return child->removeByKey(key); });
}

MPersistentObject* MPersistentComposite::removeByClassID(RWClassID id)
{
    return removeFirst(
        m_children, [id](MPersistentObject* child) { return child->isA() == id; },
        [id](MPersistentObject* child) { return child->removeByClassID(id); });
}

int MPersistentComposite::replaceByKey(const int32_t& key, const MPersistentObject* object)
{
    return replaceFirst(
        m_children, object, [&key](MPersistentObject* child) { return child->key() == key; },
        [&key, object](MPersistentObject* child) { return child->replaceByKey(key, object); });
}

int MPersistentComposite::replaceByClassID(RWClassID id, const MPersistentObject* object)
{
    return replaceFirst(
        m_children, object, [id](MPersistentObject* child) { return child->isA() == id; },
        [id, object](MPersistentObject* child) { return child->replaceByClassID(id, object); });
}

int MPersistentComposite::replace(const MPersistentObject* old, const MPersistentObject* object)
{
    return replaceFirst(
        m_children, object, [old](MPersistentObject* child) { return child == old; },
        [old, object](MPersistentObject* child) { return child->replace(old, object); });
}

int MPersistentComposite::replaceKindOf(RWClassID id, const MPersistentObject* object)
{
    return replaceFirst(
        m_children, object, [id](MPersistentObject* child) { return child->isKindOf(id); },
        [id, object](MPersistentObject* child) { return child->replaceKindOf(id, object); });
}

void MPersistentComposite::clear() { m_children.clear(64); }

MPersistentObject* MPersistentComposite::findByKey(const int32_t& key) const
{
    return findFirst(
        m_children, [&key](MPersistentObject* child) { return child->key() == key; },
        [&key](MPersistentObject* child) { return child->findByKey(key); });
}

MPersistentObject* MPersistentComposite::findByClassID(RWClassID id) const
{
    return findFirst(
        m_children, [id](MPersistentObject* child) { return child->isA() == id; },
        [id](MPersistentObject* child) { return child->findByClassID(id); });
}

MPersistentObject* MPersistentComposite::findEquivalent(const MPersistentObject* example) const
{
    return findFirst(
        m_children, [example](MPersistentObject* child) { return child->isEquivalent(example); },
        [example](MPersistentObject* child) { return child->findEquivalent(example); });
}

MPersistentObject* MPersistentComposite::findKindOf(RWClassID id) const
{
    return findFirst(
        m_children, [id](MPersistentObject* child) { return child->isKindOf(id); },
        [id](MPersistentObject* child) { return child->findKindOf(id); });
}

MPersistentComposite* MPersistentComposite::collectByClassID(RWClassID id, MPersistentComposite* target) const
{
    for (uint32_t i = 0; i < m_children.length(); ++i) {
        m_children.at(i).get()->collectByClassID(id, target);
    }
    return target;
}

MPersistentComposite* MPersistentComposite::collectByKey(const int32_t& key, MPersistentComposite* target) const
{
    for (uint32_t i = 0; i < m_children.length(); ++i) {
        m_children.at(i).get()->collectByKey(key, target);
    }
    return target;
}

MPersistentComposite* MPersistentComposite::selectByKey(const int32_t& key) const
{
    return selectFrom(m_children,
        [&key](MPersistentObject* child, MPersistentComposite* target) { child->collectByKey(key, target); });
}

MPersistentComposite* MPersistentComposite::selectByClassID(RWClassID id) const
{
    return selectFrom(m_children,
        [id](MPersistentObject* child, MPersistentComposite* target) { child->collectByClassID(id, target); });
}

MPersistentComposite* MPersistentComposite::collectKindOf(RWClassID id, MPersistentComposite* target) const
{
    for (uint32_t i = 0; i < m_children.length(); ++i) {
        m_children.at(i).get()->collectKindOf(id, target);
    }
    return target;
}

MPersistentComposite* MPersistentComposite::selectKindOf(RWClassID id) const
{
    return selectFrom(
        m_children, [id](MPersistentObject* child, MPersistentComposite* target) { child->collectKindOf(id, target); });
}

bool MPersistentComposite::isComposite() const { return true; }

uint32_t MPersistentComposite::entries() const { return m_children.length(); }

uint32_t MPersistentComposite::nodeCount() const
{
    uint32_t count = 1;
    for (uint32_t i = 0; i < m_children.length(); ++i) {
        count += m_children.at(i).get()->nodeCount();
    }
    return count;
}

MIterator* MPersistentComposite::newIterator() const
{
    return new MCompositeIterator(const_cast<MPersistentComposite*>(this));
}

void MPersistentComposite::apply(ApplyFunction function, void* user)
{
    for (uint32_t i = 0; i < m_children.length(); ++i) {
        function(m_children.at(i), user);
    }
}

MPersistentObject* MPersistentComposite::findIf(TestFunction function, void* user) const
{
    for (uint32_t i = 0; i < m_children.length(); ++i) {
        if (function(m_children.at(i), user)) {
            return m_children.at(i).get();
        }
    }
    return nullptr;
}

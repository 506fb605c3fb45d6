/*
 * Keeps an ordered list of attributes, some of which may be composites themselves, and searches,
 * edits, sends and stores the tree they form. Finding, removing and replacing go through
 * findFirst, removeFirst and replaceFirst, which walk the children in order and go deeper by
 * calling the child's own method of the same kind. The removes and replaces then pass their answer
 * through changing, which calls childrenChanged. childAt casts without a test, so whatever adds a
 * child has to admit attributes only.
 */
#include "engine/device/GAttributeComposite.h"

#include "engine/device/GAttributeCompositeIterator.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/MPersistentComposite.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

const MClassRegistrationOf<GAttributeComposite> kRegistration("GAttributeComposite");

// A new composite's list is made with 10; clear and restoreFields pass 64 when they empty it.
constexpr uint32_t kInitialCapacity = 10;
constexpr uint32_t kResetCapacity = 64;

// An attribute composite holds attributes only.
bool isAttribute(const RWCollectable* object) { return dynamic_cast<const GAttribute*>(object) != nullptr; }

// Takes the first child that matches out of `children`, or asks each child in
// turn with `recurse`. The caller owns the answer: the child itself when the
// composite held its last reference, otherwise a copy.
template <class Matches, class Recurse>
MPersistentObject* removeFirst(GCountedPtrVector& children, Matches matches, Recurse recurse)
{
    // A child is tested before what lies below it. With children A, holding B, and C, the order is
    // A, B, C, and a match at A takes B out along with it.
    for (uint32_t i = 0; i < children.length(); ++i) {
        MPersistentObject* child = children.at(i).get();
        // The loop ends with the removal, so the index is not used again on the shortened list.
        if (matches(child)) return children.removeAt(i).release();
        if (MPersistentObject* removed = recurse(child)) return removed;
    }
    return nullptr;
}

// Stores a deep copy of `object` in place of the first child that matches, or
// asks each child in turn with `recurse`.
template <class Matches, class Recurse>
int replaceFirst(GCountedPtrVector& children, const MPersistentObject* object, Matches matches, Recurse recurse)
{
    // Null fails this test too, because dynamic_cast of null gives null; the answer is then 0 and
    // the list is untouched. The test has to stand here since the new child is stored without
    // going through insert.
    if (!isAttribute(object)) return 0;
    for (uint32_t i = 0; i < children.length(); ++i) {
        MPersistentObject* child = children.at(i).get();
        if (matches(child)) {
            // The copy is made only once a match is found, and the caller keeps `object`. The list
            // gives up its reference to the old child, so a plain pointer to that child obtained
            // earlier may no longer be valid.
            children.at(i) = object->deepCopy();
            return 1;
        }
        if (int replaced = recurse(child)) return replaced;
    }
    return 0;
}

// The first match in the same order as removeFirst, or null. The answer still belongs to the list
// that holds it.
template <class Matches, class Recurse>
MPersistentObject* findFirst(const GCountedPtrVector& children, Matches matches, Recurse recurse)
{
    for (uint32_t i = 0; i < children.length(); ++i) {
        MPersistentObject* child = children.at(i).get();
        if (matches(child)) return child;
        if (MPersistentObject* found = recurse(child)) return found;
    }
    return nullptr;
}

// A new composite of what `collect` gathers from the children, or null when
// it gathers nothing.
template <class Collect>
MPersistentComposite* selectFrom(const GCountedPtrVector& children, Collect collect)
{
    auto* selection = new MPersistentComposite;
    for (uint32_t i = 0; i < children.length(); ++i)
        collect(children.at(i).get(), selection);
    // The selection is made before it is known whether anything matches, so an empty one has to be
    // deleted here. One that is answered belongs to the caller.
    if (selection->entries() == 0) {
        delete selection;
        return nullptr;
    }
    return selection;
}

}  // namespace

GAttributeComposite::GAttributeComposite() : m_children(kInitialCapacity) { }

GAttributeComposite::GAttributeComposite(const int32_t& key) : MPersistentClass(key), m_children(kInitialCapacity) { }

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

// Children are compared in pairs by position, so the same attributes in another order are not
// equivalent. Comparing the entry counts first keeps every index valid in both lists.
bool GAttributeComposite::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    if (other == nullptr || other->isA() != isA() || other->key() != key()) return false;
    const auto* composite = dynamic_cast<const GAttributeComposite*>(other);
    if (composite == nullptr || composite->entries() != entries()) return false;
    for (uint32_t i = 0; i < m_children.length(); ++i) {
        if (m_children.at(i).get()->isDifferent(composite->m_children.at(i).get())) return false;
    }
    return true;
}

// Takes over `object`: the list holds it from here on, or discard deletes it when it is no
// attribute and nobody holds a reference. The caller must not rely on a refused object afterwards.
// isKindOf goes by class ID, while isAttribute checks the C++ type that childAt's cast depends on.
void GAttributeComposite::insert(MPersistentObject* object)
{
    if (object == nullptr) return;
    if (!object->isKindOf(ClassID::GAttribute) || !isAttribute(object)) {
        discard(object);
        return;
    }
    m_children.append(GCountedPtr(object));
}

// Matches by address, as replace does: an equal but distinct object is not found.
MPersistentObject* GAttributeComposite::remove(const MPersistentObject* object)
{
    return changing(removeFirst(
        m_children, [object](MPersistentObject* child) { return child == object; },
        [object](MPersistentObject* child) { return child->remove(object); }));
}

MPersistentObject* GAttributeComposite::removeByKey(const int32_t& key)
{
    return changing(removeFirst(
        m_children, [&key](MPersistentObject* child) { return child->key() == key; },
        [&key](MPersistentObject* child) { return child->removeByKey(key); }));
}

MPersistentObject* GAttributeComposite::removeByClassID(RWClassID id)
{
    return changing(removeFirst(
        m_children, [id](MPersistentObject* child) { return child->isA() == id; },
        [id](MPersistentObject* child) { return child->removeByClassID(id); }));
}

int GAttributeComposite::replaceByKey(const int32_t& key, const MPersistentObject* object)
{
    return changing(replaceFirst(
        m_children, object, [&key](MPersistentObject* child) { return child->key() == key; },
        [&key, object](MPersistentObject* child) { return child->replaceByKey(key, object); }));
}

int GAttributeComposite::replaceByClassID(RWClassID id, const MPersistentObject* object)
{
    return changing(replaceFirst(
        m_children, object, [id](MPersistentObject* child) { return child->isA() == id; },
        [id, object](MPersistentObject* child) { return child->replaceByClassID(id, object); }));
}

int GAttributeComposite::replace(const MPersistentObject* old, const MPersistentObject* object)
{
    return changing(replaceFirst(
        m_children, object, [old](MPersistentObject* child) { return child == old; },
        [old, object](MPersistentObject* child) { return child->replace(old, object); }));
}

// An object of a class derived from `id` matches as well, whereas replaceByClassID wants exactly
// that class.
int GAttributeComposite::replaceKindOf(RWClassID id, const MPersistentObject* object)
{
    return changing(replaceFirst(
        m_children, object, [id](MPersistentObject* child) { return child->isKindOf(id); },
        [id, object](MPersistentObject* child) { return child->replaceKindOf(id, object); }));
}

void GAttributeComposite::clear()
{
    m_children.clear(kResetCapacity);
    childrenChanged();
}

MPersistentObject* GAttributeComposite::findByKey(const int32_t& key) const
{
    return findFirst(
        m_children, [&key](MPersistentObject* child) { return child->key() == key; },
        [&key](MPersistentObject* child) { return child->findByKey(key); });
}

MPersistentObject* GAttributeComposite::findByClassID(RWClassID id) const
{
    return findFirst(
        m_children, [id](MPersistentObject* child) { return child->isA() == id; },
        [id](MPersistentObject* child) { return child->findByClassID(id); });
}

// A child's own findEquivalent answers the child when it is an equivalent
// leaf, and searches below it when it is a composite.
MPersistentObject* GAttributeComposite::findEquivalent(const MPersistentObject* example) const
{
    return findFirst(
        m_children, [example](MPersistentObject* child) { return child == example; },
        [example](MPersistentObject* child) { return child->findEquivalent(example); });
}

MPersistentObject* GAttributeComposite::findKindOf(RWClassID id) const
{
    return findFirst(
        m_children, [id](MPersistentObject* child) { return child->isKindOf(id); },
        [id](MPersistentObject* child) { return child->findKindOf(id); });
}

// Each child decides what it adds to `target`. A nested composite that uses this method adds what
// lies below it but not itself, whereas findByClassID tests the nested composite too.
MPersistentComposite* GAttributeComposite::collectByClassID(RWClassID id, MPersistentComposite* target) const
{
    for (uint32_t i = 0; i < m_children.length(); ++i)
        m_children.at(i).get()->collectByClassID(id, target);
    return target;
}

MPersistentComposite* GAttributeComposite::collectByKey(const int32_t& key, MPersistentComposite* target) const
{
    for (uint32_t i = 0; i < m_children.length(); ++i)
        m_children.at(i).get()->collectByKey(key, target);
    return target;
}

MPersistentComposite* GAttributeComposite::selectByKey(const int32_t& key) const
{
    return selectFrom(m_children,
        [&key](MPersistentObject* child, MPersistentComposite* target) { child->collectByKey(key, target); });
}

MPersistentComposite* GAttributeComposite::selectByClassID(RWClassID id) const
{
    return selectFrom(m_children,
        [id](MPersistentObject* child, MPersistentComposite* target) { child->collectByClassID(id, target); });
}

MPersistentComposite* GAttributeComposite::collectKindOf(RWClassID id, MPersistentComposite* target) const
{
    for (uint32_t i = 0; i < m_children.length(); ++i)
        m_children.at(i).get()->collectKindOf(id, target);
    return target;
}

MPersistentComposite* GAttributeComposite::selectKindOf(RWClassID id) const
{
    return selectFrom(
        m_children, [id](MPersistentObject* child, MPersistentComposite* target) { child->collectKindOf(id, target); });
}

bool GAttributeComposite::isComposite() const { return true; }

uint32_t GAttributeComposite::entries() const { return m_children.length(); }

// Counts this composite as 1 and adds each child's own count. If leaves count 1, two leaves beside
// a nested composite of three leaves give 1 + 2 + (1 + 3) = 7.
uint32_t GAttributeComposite::nodeCount() const
{
    uint32_t count = 1;
    for (uint32_t i = 0; i < m_children.length(); ++i)
        count += m_children.at(i).get()->nodeCount();
    return count;
}

// The iterator takes a composite and list that are not const, hence the cast. It is given the live
// list and not a copy.
MIterator* GAttributeComposite::newIterator() const
{
    auto* self = const_cast<GAttributeComposite*>(this);
    return new GAttributeCompositeIterator(self, &self->m_children);
}

// With the same class and key, copies of the other's children are appended, without looking for
// duplicates: 2 children merged with 3 give 5. Otherwise a copy of `other` as a whole becomes one
// new child, so the 2 become 3. `other` itself stays the caller's in both cases.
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

// Unchanged children are skipped. A child that fails does not stop the rest, and the last nonzero
// answer wins: answers 0, 7, 0, 3 give 3. The composite's own flag is cleared even then; clearing
// a child's flag is left to the child's sendTo.
uint16_t GAttributeComposite::sendTo(GPeripheral* peripheral)
{
    uint16_t status = 0;
    for (uint32_t i = 0; i < m_children.length(); ++i) {
        GAttribute* child = childAt(i);
        if (child->isChanged() == 0) continue;
        if (const uint16_t answer = child->sendTo(peripheral)) status = answer;
    }
    setChanged(0);
    return status;
}

// Sets the flag of each direct child and then the composite's own; the loop itself does not go
// below the children.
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

// Visits the direct children only and hands over the list's counted pointers, not plain object
// pointers.
void GAttributeComposite::apply(ApplyFunction function, void* user)
{
    for (uint32_t i = 0; i < m_children.length(); ++i)
        function(m_children.at(i), user);
}

// Stops at the first direct child for which `function` answers nonzero; the child stays in the
// list.
MPersistentObject* GAttributeComposite::detect(TestFunction function, void* user) const
{
    for (uint32_t i = 0; i < m_children.length(); ++i) {
        if (function(m_children.at(i), user)) return m_children.at(i).get();
    }
    return nullptr;
}

// Every child is an attribute: insert, the replaces and restoring admit
// nothing else.
GAttribute* GAttributeComposite::childAt(uint32_t index) const
{
    return static_cast<GAttribute*>(m_children.at(index).get());
}

// An object that somebody else holds a counted reference to must survive, so only an unreferenced
// one is deleted.
void GAttributeComposite::discard(MPersistentObject* object)
{
    if (object->references() == 0) delete object;
}

// The argument is evaluated before the call, so childrenChanged runs after the list was edited. It
// also runs when nothing matched and `result` is null or 0.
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
    // A version that is not accepted leaves the present children in place. Past this point they
    // are gone, and a refused count leaves the list empty.
    if (!readVersion(source)) return;
    m_children.clear(kResetCapacity);
    uint32_t count = 0;
    source >> count;
    if (!source.checkCount(count)) return;
    // A stream that fails midway ends the loop, and the children read up to then stay.
    for (uint32_t i = 0; i < count && source.good(); ++i) {
        // The test passed along keeps out objects that are no attributes, which both the cast
        // below and childAt rely on.
        RWCollectable* child =
            tryRecursiveRestore(source, [](const RWCollectable& child) { return isAttribute(&child); });
        if (child != nullptr) m_children.append(GCountedPtr(static_cast<MPersistentObject*>(child)));
    }
}

// The bodies of saveFields and restoreFields are found only in this source file, so the base is
// instantiated here, below them.
template class MPersistentClass<GAttributeComposite, GAttribute, ClassID::GAttributeComposite>;

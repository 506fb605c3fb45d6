/*
 * Implements searching, removing, replacing and collecting over a composite's vector of children
 * with a few templates that differ only in their callbacks. Each public function passes a test for
 * one child and a call that repeats the same operation on that child, so the recursion runs
 * through the virtual methods of MPersistentObject and each node decides how to search below
 * itself. First-match operations stop at the first success, while collects visit every child and
 * add to one shared target. The functions keep no state of their own; apply and findIf stay on the
 * direct children.
 */
#include "engine/foundation/MCompositeChildren.h"

#include "engine/foundation/GCountedPtrVector.h"
#include "engine/foundation/MPersistentComposite.h"
#include "engine/foundation/MPersistentObject.h"

namespace {

// `matches` tests one child and `recurse` runs the same removal inside it, answering null when
// nothing was found there. The callbacks call through the pointer, so the children must not be
// null.
template <class Matches, class Recurse>
MPersistentObject* removeFirst(GCountedPtrVector& children, Matches matches, Recurse recurse)
{
    for (uint32_t i = 0; i < children.length(); ++i) {
        MPersistentObject* child = children.at(i).get();
        // Returning at once matters: removeAt shortens the vector, so the index and length of this
        // loop no longer fit.
        if (matches(child)) return children.removeAt(i).release();
        // A deeper match in an early child wins over a later sibling. With children A and B, where
        // B matches and A holds a matching C, it is C that is removed.
        if (MPersistentObject* removed = recurse(child)) return removed;
    }
    return nullptr;
}

template <class Matches, class Recurse>
int replaceFirst(GCountedPtrVector& children, const MPersistentObject* object, Matches matches, Recurse recurse)
{
    // Checked before the walk because a match calls deepCopy through this pointer.
    if (object == nullptr) return 0;
    for (uint32_t i = 0; i < children.length(); ++i) {
        MPersistentObject* child = children.at(i).get();
        if (matches(child)) {
            // The copy is made only once a match is found, so a failed replace allocates nothing,
            // and the caller's object never becomes part of the tree.
            children.at(i) = object->deepCopy();
            return 1;
        }
        // Any non-zero answer ends the walk, so one call replaces at most one node.
        if (int replaced = recurse(child)) return replaced;
    }
    return 0;
}

// Same walk as removeFirst, but it leaves the tree alone. The vector is const while the answer is
// not, so a caller can change the node it finds; the pointer is good only as long as the tree
// keeps that node.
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

// No test is made here: `collect` is called for each child, and the child itself adds whatever
// matches to the target. An early match does not stop the walk.
template <class Collect>
MPersistentComposite* collectFrom(const GCountedPtrVector& children, MPersistentComposite* target, Collect collect)
{
    for (uint32_t i = 0; i < children.length(); ++i)
        collect(children.at(i).get(), target);
    return target;
}

template <class Collect>
MPersistentComposite* selectFrom(const GCountedPtrVector& children, Collect collect)
{
    auto* selection = new MPersistentComposite;
    collectFrom(children, selection, collect);
    // An empty selection is deleted and answered as null, so callers test the pointer and never
    // receive a composite without entries.
    if (selection->entries() == 0) {
        delete selection;
        return nullptr;
    }
    return selection;
}

}  // namespace

namespace MCompositeChildren {

// Matches by address, so an equivalent but different object is left in place. The pointer is only
// compared here and passed down.
MPersistentObject* remove(GCountedPtrVector& children, const MPersistentObject* object)
{
    return removeFirst(
        children, [object](MPersistentObject* child) { return child == object; },
        [object](MPersistentObject* child) { return child->remove(object); });
}

MPersistentObject* removeByKey(GCountedPtrVector& children, const int32_t& key)
{
    return removeFirst(
        children, [&key](MPersistentObject* child) { return child->key() == key; },
        [&key](MPersistentObject* child) { return child->removeByKey(key); });
}

// Compares the exact class ID, so an object of a derived class with its own ID does not match. The
// KindOf functions use isKindOf for that.
MPersistentObject* removeByClassID(GCountedPtrVector& children, RWClassID id)
{
    return removeFirst(
        children, [id](MPersistentObject* child) { return child->isA() == id; },
        [id](MPersistentObject* child) { return child->removeByClassID(id); });
}

// `old` is found by address. A null `object` answers 0 before any child is tested, so this cannot
// be used to delete a node.
int replace(GCountedPtrVector& children, const MPersistentObject* old, const MPersistentObject* object)
{
    return replaceFirst(
        children, object, [old](MPersistentObject* child) { return child == old; },
        [old, object](MPersistentObject* child) { return child->replace(old, object); });
}

int replaceByKey(GCountedPtrVector& children, const int32_t& key, const MPersistentObject* object)
{
    return replaceFirst(
        children, object, [&key](MPersistentObject* child) { return child->key() == key; },
        [&key, object](MPersistentObject* child) { return child->replaceByKey(key, object); });
}

int replaceByClassID(GCountedPtrVector& children, RWClassID id, const MPersistentObject* object)
{
    return replaceFirst(
        children, object, [id](MPersistentObject* child) { return child->isA() == id; },
        [id, object](MPersistentObject* child) { return child->replaceByClassID(id, object); });
}

// The replacement's own class is not checked against `id`, so a replaced node may no longer be
// found by the same search.
int replaceKindOf(GCountedPtrVector& children, RWClassID id, const MPersistentObject* object)
{
    return replaceFirst(
        children, object, [id](MPersistentObject* child) { return child->isKindOf(id); },
        [id, object](MPersistentObject* child) { return child->replaceKindOf(id, object); });
}

// The key is captured by reference here and in the other key functions. That is sound because the
// callbacks run before the function returns and are not kept.
MPersistentObject* findByKey(const GCountedPtrVector& children, const int32_t& key)
{
    return findFirst(
        children, [&key](MPersistentObject* child) { return child->key() == key; },
        [&key](MPersistentObject* child) { return child->findByKey(key); });
}

MPersistentObject* findByClassID(const GCountedPtrVector& children, RWClassID id)
{
    return findFirst(
        children, [id](MPersistentObject* child) { return child->isA() == id; },
        [id](MPersistentObject* child) { return child->findByClassID(id); });
}

MPersistentObject* findKindOf(const GCountedPtrVector& children, RWClassID id)
{
    return findFirst(
        children, [id](MPersistentObject* child) { return child->isKindOf(id); },
        [id](MPersistentObject* child) { return child->findKindOf(id); });
}

// A child is tested before its contents, so an equivalent composite is answered ahead of any
// equivalent node inside it.
MPersistentObject* findEquivalent(const GCountedPtrVector& children, const MPersistentObject* example)
{
    return findFirst(
        children, [example](MPersistentObject* child) { return child->isEquivalent(example); },
        [example](MPersistentObject* child) { return child->findEquivalent(example); });
}

MPersistentObject* findEquivalentLeaf(const GCountedPtrVector& children, const MPersistentObject* example)
{
    // Only the address is compared at this level; equivalence is left to the child's
    // findEquivalent. Using isEquivalent here would let a whole composite child match.
    return findFirst(
        children, [example](MPersistentObject* child) { return child == example; },
        [example](MPersistentObject* child) { return child->findEquivalent(example); });
}

MPersistentComposite* collectByKey(const GCountedPtrVector& children, const int32_t& key, MPersistentComposite* target)
{
    return collectFrom(children, target,
        [&key](MPersistentObject* child, MPersistentComposite* into) { child->collectByKey(key, into); });
}

MPersistentComposite* collectByClassID(const GCountedPtrVector& children, RWClassID id, MPersistentComposite* target)
{
    return collectFrom(children, target,
        [id](MPersistentObject* child, MPersistentComposite* into) { child->collectByClassID(id, into); });
}

MPersistentComposite* collectKindOf(const GCountedPtrVector& children, RWClassID id, MPersistentComposite* target)
{
    return collectFrom(children, target,
        [id](MPersistentObject* child, MPersistentComposite* into) { child->collectKindOf(id, into); });
}

// Builds one composite at this level and lets the children collect into it, instead of calling
// their selects, which would make a separate composite for each child to be merged afterwards.
MPersistentComposite* selectByKey(const GCountedPtrVector& children, const int32_t& key)
{
    return selectFrom(
        children, [&key](MPersistentObject* child, MPersistentComposite* into) { child->collectByKey(key, into); });
}

MPersistentComposite* selectByClassID(const GCountedPtrVector& children, RWClassID id)
{
    return selectFrom(
        children, [id](MPersistentObject* child, MPersistentComposite* into) { child->collectByClassID(id, into); });
}

MPersistentComposite* selectKindOf(const GCountedPtrVector& children, RWClassID id)
{
    return selectFrom(
        children, [id](MPersistentObject* child, MPersistentComposite* into) { child->collectKindOf(id, into); });
}

uint32_t nodeCount(const GCountedPtrVector& children)
{
    // Starts at 1 for the composite itself, which is not in the vector. Two children that each
    // answer 1 give 3, and an empty composite gives 1.
    uint32_t count = 1;
    for (uint32_t i = 0; i < children.length(); ++i)
        count += children.at(i).get()->nodeCount();
    return count;
}

void apply(GCountedPtrVector& children, ApplyFunction function, void* user)
{
    // The function receives the counted pointer itself by reference, so it can put another object
    // in the slot. The length is read again at each step.
    for (uint32_t i = 0; i < children.length(); ++i)
        function(children.at(i), user);
}

MPersistentObject* findIf(const GCountedPtrVector& children, TestFunction function, void* user)
{
    for (uint32_t i = 0; i < children.length(); ++i) {
        // The test sees the counted pointer and not the object, so it must cope with a null child
        // itself if one can occur.
        if (function(children.at(i), user)) return children.at(i).get();
    }
    return nullptr;
}

}  // namespace MCompositeChildren

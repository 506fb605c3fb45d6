#pragma once
#include "platform/rw/RWCollectable.h"

#include <cstdint>

class GCountedPtr;
class GCountedPtrVector;
class MPersistentComposite;
class MPersistentObject;

// The tree operations of a composite over its children, shared by every
// composite that keeps them in a GCountedPtrVector. Each walks the children
// in order, testing a child and then descending into it before the next
// (pre-order); the composite itself is never tested.
//
// Ownership as in MPersistentObject: a removed object is the caller's (the
// child itself when the composite held its last reference, otherwise a copy);
// the replaces store a deep copy; a select answers a new composite the caller
// owns, or null when nothing matched; finds answer pointers into the tree.
namespace MCompositeChildren {

using ApplyFunction = void (*)(GCountedPtr& child, void* user);
using TestFunction = int (*)(const GCountedPtr& child, void* user);

[[nodiscard]] MPersistentObject* remove(GCountedPtrVector& children, const MPersistentObject* object);
[[nodiscard]] MPersistentObject* removeByKey(GCountedPtrVector& children, const int32_t& key);
[[nodiscard]] MPersistentObject* removeByClassID(GCountedPtrVector& children, RWClassID id);

// 1 when a deep copy of `object` took the place of the first match, else 0
// (always 0 for a null object).
[[nodiscard]] int replace(GCountedPtrVector& children, const MPersistentObject* old, const MPersistentObject* object);
[[nodiscard]] int replaceByKey(GCountedPtrVector& children, const int32_t& key, const MPersistentObject* object);
[[nodiscard]] int replaceByClassID(GCountedPtrVector& children, RWClassID id, const MPersistentObject* object);
[[nodiscard]] int replaceKindOf(GCountedPtrVector& children, RWClassID id, const MPersistentObject* object);

MPersistentObject* findByKey(const GCountedPtrVector& children, const int32_t& key);
MPersistentObject* findByClassID(const GCountedPtrVector& children, RWClassID id);
MPersistentObject* findKindOf(const GCountedPtrVector& children, RWClassID id);
// The first child equivalent to `example`, or what a child finds below it.
MPersistentObject* findEquivalent(const GCountedPtrVector& children, const MPersistentObject* example);
// `example` itself among the children, or the first leaf equivalent to it:
// each child's own findEquivalent is asked, so a composite child's own
// equivalence is never tested.
MPersistentObject* findEquivalentLeaf(const GCountedPtrVector& children, const MPersistentObject* example);

// The collects insert the matches into `target` and answer it.
MPersistentComposite* collectByKey(const GCountedPtrVector& children, const int32_t& key, MPersistentComposite* target);
MPersistentComposite* collectByClassID(const GCountedPtrVector& children, RWClassID id, MPersistentComposite* target);
MPersistentComposite* collectKindOf(const GCountedPtrVector& children, RWClassID id, MPersistentComposite* target);
[[nodiscard]] MPersistentComposite* selectByKey(const GCountedPtrVector& children, const int32_t& key);
[[nodiscard]] MPersistentComposite* selectByClassID(const GCountedPtrVector& children, RWClassID id);
[[nodiscard]] MPersistentComposite* selectKindOf(const GCountedPtrVector& children, RWClassID id);

// The composite and every node below it.
uint32_t nodeCount(const GCountedPtrVector& children);
void apply(GCountedPtrVector& children, ApplyFunction function, void* user);
// The first child (not descending) for which `function` answers non-zero.
MPersistentObject* findIf(const GCountedPtrVector& children, TestFunction function, void* user);

}  // namespace MCompositeChildren

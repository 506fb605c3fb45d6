/*
 * Answers for a node with no children: lookups give null or nil, steps give false and changes do
 * nothing, so callers can loop without testing for a leaf first.
 */
#include "engine/foundation/MNullIterator.h"

#include "engine/foundation/MPersistentObject.h"

MPersistentObject* MNullIterator::key() const { return nullptr; }

void MNullIterator::replaceKey(MPersistentObject*) { }

bool MNullIterator::operator++() { return false; }

void MNullIterator::reset() { }

MHandle<MPersistentObject> MNullIterator::handle() const { return MHandle<MPersistentObject>::nil; }

void MNullIterator::removeCurrent() { }

void MNullIterator::replaceHandle(const MHandle<MPersistentObject>&) { }

bool MNullIterator::operator--() { return false; }

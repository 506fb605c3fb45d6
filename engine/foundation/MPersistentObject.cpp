/*
 * Gives engine objects their default behaviour as a leaf, a tree of exactly one node. Calls that
 * would change children do nothing and answer null, 0 or a nil handle, while searches test this
 * object alone and answer it or nothing. Copying a tree and clearing its serial numbers are
 * written here once for leaves and composites alike: they ask isComposite and walk the children
 * through newIterator. Constructors draw serial numbers from one counter shared by the process,
 * which setSerialCounter can move.
 */
#include "engine/foundation/MPersistentObject.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MIterator.h"
#include "engine/foundation/MNullIterator.h"
#include "engine/foundation/MPersistentComposite.h"

#include <memory>

namespace {

// The next serial number; 0 until the first object is made. Not locked: the
// engine constructs objects on one thread at a time.
uint32_t gSerialCounter = 0;

// The searches are const but answer pointers that callers may modify, so the const is dropped
// here, in one place.
MPersistentObject* self(const MPersistentObject* object) { return const_cast<MPersistentObject*>(object); }

// A new composite holding `object`, as a leaf's select answers it.
MPersistentComposite* selectionOf(const MPersistentObject* object)
{
    auto* selection = new MPersistentComposite;
    selection->insert(self(object));
    return selection;
}

}  // namespace

MPersistentObject::MPersistentObject() { assignSerialNumber(); }

MPersistentObject::MPersistentObject(const int32_t& key) : m_key(key) { assignSerialNumber(); }

// Draws nothing from the counter, so original and copy carry the same serial number until one of
// them is given another.
MPersistentObject::MPersistentObject(const MPersistentObject& other)
    : RWCollectable(other), RWReference(other), m_key(other.m_key), m_serialNumber(other.m_serialNumber)
{ }

MPersistentObject& MPersistentObject::operator=(const MPersistentObject& other)
{
    m_key = other.m_key;
    m_serialNumber = other.m_serialNumber;
    return *this;
}

MPersistentObject::~MPersistentObject() = default;

RWClassID MPersistentObject::isA() const { return ClassID::MPersistentObject; }

// The 12 is three 4-byte values and must stay in step with what saveGuts writes after the
// RWCollectable part.
RWspace MPersistentObject::binaryStoreSize() const
{
    // Version word, key and serial number.
    return RWCollectable::binaryStoreSize() + 12;
}

// The cast turns null and foreign collectables into false. The isA test is needed because
// isEquivalent compares keys alone by default and would accept an object of another class.
bool MPersistentObject::isEqual(const RWCollectable* other) const
{
    const auto* object = dynamic_cast<const MPersistentObject*>(other);
    return object && object->isA() == isA() && isEquivalent(object);
}

// Knows the root ID only; a derived class that does not override this denies even its own isA.
bool MPersistentObject::isKindOf(RWClassID id) const { return id == ClassID::MPersistentObject; }

// Class plays no part: two objects of different classes that both have key 5 are equivalent. Null
// never is.
bool MPersistentObject::isEquivalent(const MPersistentObject* other) const { return other && other->key() == key(); }

// The argument is not touched or counted here, so an object passed to a leaf gains no holder.
void MPersistentObject::insert(MPersistentObject*) { }

void MPersistentObject::prepend(MPersistentObject*) { }

MPersistentObject* MPersistentObject::remove(const MPersistentObject*) { return nullptr; }

MPersistentObject* MPersistentObject::removeByKey(const int32_t&) { return nullptr; }

MPersistentObject* MPersistentObject::removeByClassID(RWClassID) { return nullptr; }

// The 0 tells the caller that no copy was stored.
int MPersistentObject::replaceByKey(const int32_t&, const MPersistentObject*) { return 0; }

int MPersistentObject::replaceByClassID(RWClassID, const MPersistentObject*) { return 0; }

int MPersistentObject::replace(const MPersistentObject*, const MPersistentObject*) { return 0; }

int MPersistentObject::replaceKindOf(RWClassID, const MPersistentObject*) { return 0; }

void MPersistentObject::storeHandle(const MHandle<MPersistentObject>&) { }

void MPersistentObject::storeHandleFirst(const MHandle<MPersistentObject>&) { }

MHandle<MPersistentObject> MPersistentObject::extractEquivalent(const MPersistentObject*)
{
    return MHandle<MPersistentObject>::nil;
}

MHandle<MPersistentObject> MPersistentObject::extractByKey(const int32_t&) { return MHandle<MPersistentObject>::nil; }

MHandle<MPersistentObject> MPersistentObject::extractByClassID(RWClassID) { return MHandle<MPersistentObject>::nil; }

int MPersistentObject::replaceStoredByKey(const int32_t&, MPersistentObject*) { return 0; }

int MPersistentObject::replaceStoredByClassID(RWClassID, MPersistentObject*) { return 0; }

void MPersistentObject::clear() { }

MPersistentObject* MPersistentObject::findByKey(const int32_t& key) const
{
    return this->key() == key ? self(this) : nullptr;
}

MPersistentObject* MPersistentObject::findByClassID(RWClassID id) const { return isA() == id ? self(this) : nullptr; }

MPersistentObject* MPersistentObject::findEquivalent(const MPersistentObject* example) const
{
    return isEquivalent(example) ? self(this) : nullptr;
}

MPersistentObject* MPersistentObject::findKindOf(RWClassID id) const { return isKindOf(id) ? self(this) : nullptr; }

// A null target is allowed and comes straight back. Otherwise the target is answered whether or
// not this object matched, so the result does not tell if anything was added.
MPersistentComposite* MPersistentObject::collectByClassID(RWClassID id, MPersistentComposite* target) const
{
    if (target && isA() == id) {
        target->insert(self(this));
    }
    return target;
}

MPersistentComposite* MPersistentObject::collectByKey(const int32_t& key, MPersistentComposite* target) const
{
    if (target && this->key() == key) {
        target->insert(self(this));
    }
    return target;
}

// No match gives null, not an empty composite, so callers must test the result before using it.
MPersistentComposite* MPersistentObject::selectByKey(const int32_t& key) const
{
    return this->key() == key ? selectionOf(this) : nullptr;
}

MPersistentComposite* MPersistentObject::selectByClassID(RWClassID id) const
{
    return isA() == id ? selectionOf(this) : nullptr;
}

MPersistentComposite* MPersistentObject::collectKindOf(RWClassID id, MPersistentComposite* target) const
{
    if (target && isKindOf(id)) {
        target->insert(self(this));
    }
    return target;
}

MPersistentComposite* MPersistentObject::selectKindOf(RWClassID id) const
{
    return isKindOf(id) ? selectionOf(this) : nullptr;
}

MHandle<MPersistentObject> MPersistentObject::detectByKey(const int32_t& key) const
{
    return this->key() == key ? MHandle<MPersistentObject>(self(this)) : MHandle<MPersistentObject>::nil;
}

MHandle<MPersistentObject> MPersistentObject::detectByClassID(RWClassID id) const
{
    return isA() == id ? MHandle<MPersistentObject>(self(this)) : MHandle<MPersistentObject>::nil;
}

MHandle<MPersistentObject> MPersistentObject::detectEquivalent(const MPersistentObject* example) const
{
    return isEquivalent(example) ? MHandle<MPersistentObject>(self(this)) : MHandle<MPersistentObject>::nil;
}

bool MPersistentObject::isComposite() const { return false; }

uint32_t MPersistentObject::entries() const { return 1; }

uint32_t MPersistentObject::nodeCount() const { return 1; }

// Gives callers an iterator to own even on a leaf, so they need no null test.
MIterator* MPersistentObject::newIterator() const { return new MNullIterator; }

RWClassID MPersistentObject::classID() const { return isA(); }

MPersistentObject* MPersistentObject::deepCopy() const
{
    if (!isComposite()) {
        return copy();
    }
    // newSpecies supplies an empty object of the same class whose serial number is left as
    // constructed; only the key is carried over.
    MPersistentObject* result = newSpecies();
    result->setKey(key());
    std::unique_ptr<MIterator> children(newIterator());
    // The iterator starts before the first child, so it must advance once before key is read.
    while (++*children) {
        result->insert(children->key()->deepCopy());
    }
    return result;
}

void MPersistentObject::assignSerialNumber()
{
    // Zero is kept free to mean "no serial number". The first object gets 1 and leaves the counter
    // at 2; after 4294967295 the counter wraps to 0 and the next object gets 1 again, so numbers
    // can repeat.
    if (gSerialCounter == 0) {
        gSerialCounter = 1;
    }
    m_serialNumber = gSerialCounter++;
}

void MPersistentObject::clearSerialNumbers()
{
    // Restoring treats a stored 0 as "keep the constructed number", so a tree saved after this
    // call takes fresh numbers when loaded.
    m_serialNumber = 0;
    if (!isComposite()) {
        return;
    }
    std::unique_ptr<MIterator> children(newIterator());
    while (++*children) {
        children->key()->clearSerialNumbers();
    }
}

// Compares classID, not isA, so a class can override what it is identified as. Serial numbers are
// ignored, and two nulls are not the same object.
bool MPersistentObject::isSameObject(const MPersistentObject* a, const MPersistentObject* b)
{
    return a && b && a->classID() == b->classID() && a->key() == b->key();
}

uint32_t MPersistentObject::serialCounter() { return gSerialCounter; }

// Setting 100 makes the next object take 100; setting a value already passed hands out used
// numbers again.
void MPersistentObject::setSerialCounter(uint32_t value) { gSerialCounter = value; }

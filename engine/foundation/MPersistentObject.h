#pragma once
#include "engine/foundation/MHandle.h"
#include "engine/foundation/MSmallObject.h"
#include "platform/rw/RWCollectable.h"
#include "platform/rw/RWReference.h"

#include <cstdint>

class MIterator;
class MPersistentComposite;

// Root of every engine object: a collectable with a reference count, a 32-bit
// key (0: no key) and a 32-bit serial number from a process-wide counter. It
// answers the whole tree protocol; a leaf gives the neutral answers and
// composites the recursive ones, so callers never ask which one they hold.
//
// Ownership: finds answer pointers into the tree; removes, selects, copies,
// deepCopy and newIterator answer objects the caller owns; detects and
// extracts answer handles; insert and prepend share the object with the tree;
// replaces store a deep copy and leave the argument with the caller.
class MPersistentObject : public RWCollectable, public RWReference, public MSmallObject {
public:
    MPersistentObject();
    explicit MPersistentObject(const int32_t& key);
    // Copies key and serial number; the copy starts with no holder.
    MPersistentObject(const MPersistentObject& other);
    // Copies key and serial number; the reference count stays.
    MPersistentObject& operator=(const MPersistentObject& other);
    ~MPersistentObject() override;

    MPersistentObject* newSpecies() const override = 0;
    MPersistentObject* copy() const override = 0;
    RWClassID isA() const override;
    RWspace binaryStoreSize() const override;
    bool isEqual(const RWCollectable* other) const override;
    void restoreGuts(RWvistream& stream) override;
    void restoreGuts(RWFile& file) override;
    void saveGuts(RWvostream& stream) const override;
    void saveGuts(RWFile& file) const override;

    virtual bool isKindOf(RWClassID id) const;
    virtual bool isEquivalent(const MPersistentObject* other) const;
    // Not virtual: a class changes equivalence through isEquivalent alone.
    bool isDifferent(const MPersistentObject* other) const { return !isEquivalent(other); }

    virtual void insert(MPersistentObject* object);
    virtual void prepend(MPersistentObject* object);
    [[nodiscard]] virtual MPersistentObject* remove(const MPersistentObject* object);
    [[nodiscard]] virtual MPersistentObject* removeByKey(const int32_t& key);
    [[nodiscard]] virtual MPersistentObject* removeByClassID(RWClassID id);
    // The replaces answer 1 when they stored a deep copy of `object`, else 0.
    [[nodiscard]] virtual int replaceByKey(const int32_t& key, const MPersistentObject* object);
    [[nodiscard]] virtual int replaceByClassID(RWClassID id, const MPersistentObject* object);
    [[nodiscard]] virtual int replace(const MPersistentObject* old, const MPersistentObject* object);
    [[nodiscard]] virtual int replaceKindOf(RWClassID id, const MPersistentObject* object);

    virtual void storeHandle(const MHandle<MPersistentObject>& handle);
    virtual void storeHandleFirst(const MHandle<MPersistentObject>& handle);
    virtual MHandle<MPersistentObject> extractEquivalent(const MPersistentObject* example);
    virtual MHandle<MPersistentObject> extractByKey(const int32_t& key);
    virtual MHandle<MPersistentObject> extractByClassID(RWClassID id);
    [[nodiscard]] virtual int replaceStoredByKey(const int32_t& key, MPersistentObject* object);
    [[nodiscard]] virtual int replaceStoredByClassID(RWClassID id, MPersistentObject* object);

    virtual void clear();
    virtual MPersistentObject* findByKey(const int32_t& key) const;
    virtual MPersistentObject* findByClassID(RWClassID id) const;
    virtual MPersistentObject* findEquivalent(const MPersistentObject* example) const;
    virtual MPersistentObject* findKindOf(RWClassID id) const;
    // The collects insert matching leaves into `target` and answer it.
    virtual MPersistentComposite* collectByClassID(RWClassID id, MPersistentComposite* target) const;
    virtual MPersistentComposite* collectByKey(const int32_t& key, MPersistentComposite* target) const;
    // The selects answer a new composite of the matches, or null for none.
    [[nodiscard]] virtual MPersistentComposite* selectByKey(const int32_t& key) const;
    [[nodiscard]] virtual MPersistentComposite* selectByClassID(RWClassID id) const;
    virtual MPersistentComposite* collectKindOf(RWClassID id, MPersistentComposite* target) const;
    [[nodiscard]] virtual MPersistentComposite* selectKindOf(RWClassID id) const;
    virtual MHandle<MPersistentObject> detectByKey(const int32_t& key) const;
    virtual MHandle<MPersistentObject> detectByClassID(RWClassID id) const;
    virtual MHandle<MPersistentObject> detectEquivalent(const MPersistentObject* example) const;

    virtual bool isComposite() const;
    // Plain reads, not virtual: tree searches compare the key of every node
    // they pass.
    const int32_t& key() const { return m_key; }
    uint32_t serialNumber() const { return m_serialNumber; }
    virtual uint32_t entries() const;
    virtual uint32_t nodeCount() const;
    [[nodiscard]] virtual MIterator* newIterator() const;
    // The ID that identifies the object for isSameObject; isA by default.
    virtual RWClassID classID() const;
    // copy for a leaf; for a composite a new object of the same class with a
    // fresh serial number, this key and deep copies of the children.
    [[nodiscard]] virtual MPersistentObject* deepCopy() const;

    void setKey(const int32_t& key) { m_key = key; }
    void setSerialNumber(uint32_t serial) { m_serialNumber = serial; }
    // Takes the next value of the process-wide serial counter.
    void assignSerialNumber();
    // Serial number 0 for this object and everything below it.
    void clearSerialNumbers();
    // The stored-format version this class writes and accepts.
    static uint32_t version() { return 1; }
    // Same classID and equal keys.
    static bool isSameObject(const MPersistentObject* a, const MPersistentObject* b);

    // The process-wide serial counter: the value the next object takes
    // (0 is skipped).
    static uint32_t serialCounter();
    static void setSerialCounter(uint32_t value);

private:
    int32_t m_key = 0;
    uint32_t m_serialNumber = 0;
};

// Restore one object through the recursive restore; null for a stored nil.
// The caller owns the result.
RWvistream& operator>>(RWvistream& stream, MPersistentObject*& object);
RWFile& operator>>(RWFile& file, MPersistentObject*& object);

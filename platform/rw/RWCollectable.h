#pragma once
#include <atomic>
#include <cstdint>

class RWCollectable;
class RWvistream;
class RWvostream;
class RWFile;

// 16-bit class identifier under which a collectable class registers with the
// factory; it is written into every stored object.
using RWClassID = uint16_t;
// Byte counts of stored forms.
using RWspace = uint32_t;

// Class ID of the collectable base itself (0x8007). The library's own classes
// use IDs from 0x8000; the system's classes stay below 0x9000.
inline constexpr RWClassID kRWCollectableID = 0x8007;

// The number of threads with a recursive restore under way. A thread sees
// its own changes of it in order, so zero means none runs on this thread.
extern std::atomic<int32_t> gRWRestoringThreads;
// Tells a restore running on this thread that `object` is going away (see
// RWPersistence.h).
void forgetRestoredObject(const RWCollectable* object) noexcept;

// Base of every object that can be created by class ID and stored. The base
// part of the stored form is empty: its saveGuts writes nothing and its
// binaryStoreSize is 0.
class RWCollectable {
public:
    RWCollectable() = default;
    RWCollectable(const RWCollectable&) = default;
    RWCollectable& operator=(const RWCollectable&) = default;
    virtual ~RWCollectable()
    {
        if (gRWRestoringThreads.load(std::memory_order_relaxed) != 0) {
            forgetRestoredObject(this);
        }
    }

    // A new default object of the same class (made by the factory); the
    // caller owns it. Null when the class has no create function.
    virtual RWCollectable* newSpecies() const;
    // A copy owned by the caller; the base answers newSpecies.
    virtual RWCollectable* copy() const;
    virtual RWClassID isA() const;
    // Bytes that saveGuts for RWFile writes.
    virtual RWspace binaryStoreSize() const;
    // 0 for the same object, otherwise -1 or 1 by a fixed order of identity.
    virtual int compareTo(const RWCollectable* other) const;
    virtual unsigned hash() const;
    // True only for the same object.
    virtual bool isEqual(const RWCollectable* other) const;
    virtual void restoreGuts(RWvistream& stream);
    virtual void restoreGuts(RWFile& file);
    virtual void saveGuts(RWvostream& stream) const;
    virtual void saveGuts(RWFile& file) const;
};

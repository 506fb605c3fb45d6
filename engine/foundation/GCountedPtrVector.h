#pragma once
#include "engine/foundation/GCountedPtr.h"

#include <cstdint>

class MPersistentObject;

// The growable array of holders behind a composite's children. Only the
// elements below the length exist; the array takes its memory with the first
// element. A full array grows to length + 64. Every indexed access is checked
// against the length and raises RWBoundsErr. Not a base class: it has no
// virtual functions, so a composite carries no second table pointer.
class GCountedPtrVector {
public:
    explicit GCountedPtrVector(uint32_t capacity = 10);
    // Same capacity; the elements share the source's objects.
    GCountedPtrVector(const GCountedPtrVector& other);
    GCountedPtrVector& operator=(const GCountedPtrVector& other);
    ~GCountedPtrVector();

    // Position of the first element holding the same object, or -1.
    int32_t index(const GCountedPtr& handle) const;
    void append(const GCountedPtr& handle);
    // Appends a holder of `object` (null: an empty one). When the array
    // cannot grow, `object` is released as its only holder would release it.
    void append(MPersistentObject* object);
    uint32_t occurrencesOf(const GCountedPtr& handle) const;
    // Removes the first element holding the same object; 1, or 0 for none.
    int remove(const GCountedPtr& handle);
    // Removes every element holding the same object; answers how many.
    uint32_t removeAll(const GCountedPtr& handle);

    uint32_t length() const { return m_length; }
    uint32_t capacity() const { return m_capacity; }
    GCountedPtr& at(uint32_t i)
    {
        if (i >= m_length) throwIndex(i);
        return m_elements[i];
    }
    const GCountedPtr& at(uint32_t i) const
    {
        if (i >= m_length) throwIndex(i);
        return m_elements[i];
    }
    // Stores `handle` at position i (at most the length), moving later
    // elements up.
    void insertAt(uint32_t i, const GCountedPtr& handle);
    // Takes the element at i out, moving later elements down.
    GCountedPtr removeAt(uint32_t i);
    // Releases every element; a new array when the capacity differs.
    void clear(uint32_t capacity);
    // Makes room for at least `capacity` elements at once; a larger capacity
    // stays. Later appends and inserts grow by the usual rule again.
    void reserve(uint32_t capacity);

private:
    // Raises RWBoundsErr for index i.
    [[noreturn]] void throwIndex(uint32_t i) const;
    void growWhenFull();
    void moveTo(uint32_t capacity);

    uint32_t m_capacity;
    uint32_t m_length = 0;
    // Room for m_capacity holders, the first m_length of them made; null
    // until the first one.
    GCountedPtr* m_elements = nullptr;
};

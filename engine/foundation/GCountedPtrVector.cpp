/*
 * Keeps counted holders in raw memory: slots below m_length contain constructed holders, the rest
 * are bare bytes. Growing moves the holders to a larger block through moveTo; removing shifts
 * later holders down and destroys the emptied ones at the end. A block is freed by its size, so
 * m_capacity must match the block in m_elements whenever there is one.
 */
#include "engine/foundation/GCountedPtrVector.h"

#include "engine/foundation/MSmallObject.h"
#include "platform/rw/RWThrow.h"

#include <cstddef>
#include <new>
#include <utility>

namespace {

constexpr uint32_t kGrowth = 64;

GCountedPtr* newSlots(uint32_t capacity)
{
    return static_cast<GCountedPtr*>(MSmallObject::allocateBlock(std::size_t {capacity} * sizeof(GCountedPtr)));
}

// Destroys the first `length` holders, the last first, and frees the slots.
void deleteSlots(GCountedPtr* slots, uint32_t length, uint32_t capacity) noexcept
{
    if (slots == nullptr) {
        return;
    }
    for (uint32_t i = length; i > 0; --i) {
        slots[i - 1].~GCountedPtr();
    }
    MSmallObject::releaseBlock(slots, std::size_t {capacity} * sizeof(GCountedPtr));
}

}  // namespace

GCountedPtrVector::GCountedPtrVector(uint32_t capacity) : m_capacity(capacity) { }

GCountedPtrVector::GCountedPtrVector(const GCountedPtrVector& other) : m_capacity(other.m_capacity)
{
    // An empty source leaves m_elements null; only its capacity is taken over.
    if (other.m_length == 0) {
        return;
    }
    m_elements = newSlots(m_capacity);
    for (; m_length < other.m_length; ++m_length) {
        new (m_elements + m_length) GCountedPtr(other.m_elements[m_length]);
    }
}

GCountedPtrVector& GCountedPtrVector::operator=(const GCountedPtrVector& other)
{
    if (this != &other) {
        // The copy is complete before anything changes here. After the swaps it carries the old
        // holders and frees them with the capacity they were allocated with.
        GCountedPtrVector copy(other);
        std::swap(m_capacity, copy.m_capacity);
        std::swap(m_elements, copy.m_elements);
        std::swap(m_length, copy.m_length);
    }
    return *this;
}

GCountedPtrVector::~GCountedPtrVector() { deleteSlots(m_elements, m_length, m_capacity); }

int32_t GCountedPtrVector::index(const GCountedPtr& handle) const
{
    for (uint32_t i = 0; i < m_length; ++i) {
        if (m_elements[i] == handle) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

void GCountedPtrVector::append(const GCountedPtr& handle) { append(handle.get()); }

void GCountedPtrVector::append(MPersistentObject* object)
{
    if (m_elements != nullptr && m_length < m_capacity) {
        new (m_elements + m_length) GCountedPtr(object);
    } else {
        // Held before the array grows: when growing fails, the holder lets
        // go of it as a temporary holder would.
        GCountedPtr holder(object);
        growWhenFull();
        new (m_elements + m_length) GCountedPtr(std::move(holder));
    }
    ++m_length;
}

uint32_t GCountedPtrVector::occurrencesOf(const GCountedPtr& handle) const
{
    uint32_t count = 0;
    for (uint32_t i = 0; i < m_length; ++i) {
        count += m_elements[i] == handle ? 1 : 0;
    }
    return count;
}

int GCountedPtrVector::remove(const GCountedPtr& handle)
{
    const int32_t i = index(handle);
    if (i < 0) {
        return 0;
    }
    removeAt(static_cast<uint32_t>(i));
    return 1;
}

uint32_t GCountedPtrVector::removeAll(const GCountedPtr& handle)
{
    // One pass moves the kept holders down in order: removing A from A, B, A, C puts B in slot 0
    // and C in slot 1, and answers 2.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < m_length; ++i) {
        if (!(m_elements[i] == handle)) {
            if (kept != i) {
                m_elements[kept] = std::move(m_elements[i]);
            }
            ++kept;
        }
    }
    const uint32_t removed = m_length - kept;
    // Lets go of the remaining pointees while m_length still covers their slots; the empty holders
    // are destroyed afterwards.
    for (uint32_t i = kept; i < m_length; ++i) {
        m_elements[i] = nullptr;
    }
    while (m_length > kept) {
        m_elements[--m_length].~GCountedPtr();
    }
    return removed;
}

[[noreturn]] void GCountedPtrVector::throwIndex(uint32_t i) const { RWThrowIndexErr(i, m_length); }

void GCountedPtrVector::insertAt(uint32_t i, const GCountedPtr& handle)
{
    if (i > m_length) {
        RWThrowIndexErr(i, m_length);
    }
    // `handle` may be an element of this array, and growing or shifting would spoil the reference,
    // so the pointer is read first.
    MPersistentObject* object = handle.get();
    growWhenFull();
    // The shift assigns to this slot, which needs a constructed holder there.
    new (m_elements + m_length) GCountedPtr();
    // Works from the end so that no holder is overwritten before it has moved: inserting at 1
    // among 3 moves slot 2 to 3, then slot 1 to 2.
    for (uint32_t j = m_length; j > i; --j) {
        m_elements[j] = std::move(m_elements[j - 1]);
    }
    ++m_length;
    m_elements[i] = object;
}

GCountedPtr GCountedPtrVector::removeAt(uint32_t i)
{
    // at raises the bounds error before anything changes. The move empties slot i, and the shift
    // below carries the empty holder to the end, where it is destroyed without releasing anything.
    GCountedPtr taken(std::move(at(i)));
    for (uint32_t j = i + 1; j < m_length; ++j) {
        m_elements[j - 1] = std::move(m_elements[j]);
    }
    m_elements[--m_length].~GCountedPtr();
    return taken;
}

void GCountedPtrVector::clear(uint32_t capacity)
{
    // Take the elements out first: releasing a child may run code that looks
    // at this vector.
    GCountedPtr* old = std::exchange(m_elements, nullptr);
    const uint32_t oldLength = std::exchange(m_length, 0);
    const uint32_t oldCapacity = std::exchange(m_capacity, capacity);
    deleteSlots(old, oldLength, oldCapacity);
}

void GCountedPtrVector::growWhenFull()
{
    // Capacity alone does not mean there is memory: after construction or clear the block is still
    // to be allocated.
    if (m_length < m_capacity) {
        if (m_elements == nullptr) {
            m_elements = newSlots(m_capacity);
        }
        return;
    }
    // The step is added to the length, so a full array of 10 moves to 74 slots and one made with
    // capacity 0 starts with 64.
    moveTo(m_length + kGrowth);
}

void GCountedPtrVector::reserve(uint32_t capacity)
{
    if (capacity > m_capacity) {
        moveTo(capacity);
    }
}

void GCountedPtrVector::moveTo(uint32_t capacity)
{
    // Allocated before any member changes, so an exception here leaves the array as it was.
    GCountedPtr* elements = newSlots(capacity);
    for (uint32_t i = 0; i < m_length; ++i) {
        new (elements + i) GCountedPtr(std::move(m_elements[i]));
    }
    // The old holders are empty after the move, so destroying them releases no object. Both
    // exchanges install the new value and pass on the old one that deleteSlots needs.
    deleteSlots(std::exchange(m_elements, elements), m_length, std::exchange(m_capacity, capacity));
}

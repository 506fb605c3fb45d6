#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace kv::platform {

// Addresses, each kept with a small value, for keepers that must not
// allocate through the heap they watch (a debug heap's registry of its
// blocks, the simulated engine's live objects): the slots are the C
// library's own memory. Open addressing, probed linearly, with the entries
// after a removed one moved back instead of removal marks, so that a look
// ends at the first empty slot and runs stay as short as the table's load
// (at most a half) makes them. Constant-initialisable and trivially
// destructible, so that static objects may use it in any order at a
// process's start and exit; release() gives the slots back. Not locked: the
// owner keeps it under a lock of its own.
//
// Addresses kept are at least 2^kSpacing bytes apart. A table of addresses
// alone takes NoValue, which costs no room in a slot.
struct NoValue { };

template <class Value, unsigned kSpacing, size_t kFirstCapacity = 256>
class AddressTable {
    static_assert((kFirstCapacity & (kFirstCapacity - 1)) == 0, "a power of two");

public:
    constexpr AddressTable() = default;

    // False when the table could not grow. An address kept already takes
    // the new value.
    bool insert(const void* address, Value value = {})
    {
        if ((m_live + 1) * 2 > m_capacity && !grow()) return false;
        size_t at = home(address);
        for (; m_slots[at].address != nullptr; at = next(at))
            if (m_slots[at].address == address) {
                m_slots[at].value = value;
                return true;
            }
        m_slots[at] = {address, value};
        ++m_live;
        return true;
    }
    // False when the address was not kept.
    bool erase(const void* address)
    {
        size_t hole = slotOf(address);
        if (hole == m_capacity) return false;
        // Each later entry of the run whose home is not after the hole moves
        // into it, and its slot becomes the hole; the run's end is emptied.
        for (size_t at = next(hole); m_slots[at].address != nullptr; at = next(at)) {
            const size_t fromHome = (at - home(m_slots[at].address)) & (m_capacity - 1);
            if (fromHome >= ((at - hole) & (m_capacity - 1))) {
                m_slots[hole] = m_slots[at];
                hole = at;
            }
        }
        m_slots[hole] = {};
        --m_live;
        return true;
    }
    // The value kept with the address, or null.
    const Value* find(const void* address) const
    {
        const size_t at = slotOf(address);
        return at == m_capacity ? nullptr : &m_slots[at].value;
    }
    void release()
    {
        std::free(m_slots);
        m_slots = nullptr;
        m_capacity = 0;
        m_live = 0;
    }

private:
    struct Slot {
        const void* address;
        [[no_unique_address]] Value value;
    };

    size_t next(size_t at) const { return (at + 1) & (m_capacity - 1); }
    size_t home(const void* address) const
    {
        // The multiplier spreads addresses that differ only in a few bits.
        const auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(address) >> kSpacing);
        return static_cast<size_t>((bits * 0x9E3779B97F4A7C15ull) >> 32) & (m_capacity - 1);
    }
    size_t slotOf(const void* address) const
    {
        if (m_capacity == 0 || address == nullptr) return m_capacity;
        for (size_t at = home(address); m_slots[at].address != nullptr; at = next(at))
            if (m_slots[at].address == address) return at;
        return m_capacity;
    }
    bool grow()
    {
        const size_t capacity = m_capacity == 0 ? kFirstCapacity : m_capacity * 2;
        auto* slots = static_cast<Slot*>(std::calloc(capacity, sizeof(Slot)));
        if (slots == nullptr) return false;
        Slot* old = m_slots;
        const size_t oldCapacity = m_capacity;
        m_slots = slots;
        m_capacity = capacity;
        for (size_t i = 0; i < oldCapacity; ++i) {
            if (old[i].address == nullptr) continue;
            size_t at = home(old[i].address);
            while (m_slots[at].address != nullptr)
                at = next(at);
            m_slots[at] = old[i];
        }
        std::free(old);
        return true;
    }

    Slot* m_slots = nullptr;
    size_t m_capacity = 0;  // a power of two, or 0
    size_t m_live = 0;
};

}  // namespace kv::platform

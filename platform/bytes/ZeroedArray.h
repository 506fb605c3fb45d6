#pragma once
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace kv::platform {

// A fixed number of plain values whose bytes start as zeros, taken zeroed
// from the allocator: a large table costs nothing to clear, and the system
// gives the process its pages only as they are first used. A table that is
// read sparsely (one entry a code of the Basic Multilingual Plane, say)
// stays small in memory.
template <class T>
class ZeroedArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);

public:
    // Throws std::bad_alloc when the memory cannot be had.
    explicit ZeroedArray(size_t count) : m_values(static_cast<T*>(std::calloc(count, sizeof(T)))), m_count(count)
    {
        if (m_values == nullptr && count != 0) throw std::bad_alloc();
    }

    size_t size() const { return m_count; }
    T* data() { return m_values.get(); }
    const T* data() const { return m_values.get(); }
    T& operator[](size_t i) { return m_values.get()[i]; }
    const T& operator[](size_t i) const { return m_values.get()[i]; }

private:
    struct Free {
        void operator()(T* values) const { std::free(values); }
    };
    std::unique_ptr<T, Free> m_values;
    size_t m_count;
};

}  // namespace kv::platform

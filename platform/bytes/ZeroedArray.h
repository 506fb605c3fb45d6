#pragma once
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace kv::platform {

// A large table of plain values whose bytes start as zeros, mapped straight
// from the system: it costs nothing to clear, and the system gives the
// process its pages only as they are first used, so that a table read
// sparsely (an entry for each code of the Basic Multilingual Plane, say)
// stays small in memory. A table that is filled whole (a buffer) can have
// its pages given at once instead, in one call rather than a fault a page.
template <class T>
class ZeroedArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);

public:
    enum class Pages {
        eOnFirstUse,
        eAtOnce
    };

    // No table: no values.
    ZeroedArray() = default;
    // Throws std::bad_alloc when the memory cannot be had.
    explicit ZeroedArray(size_t count, Pages pages = Pages::eOnFirstUse) : m_count(count)
    {
        if (count == 0) return;
        if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_POPULATE
        if (pages == Pages::eAtOnce) flags |= MAP_POPULATE;
#else
        (void)pages;
#endif
        void* mapped = ::mmap(nullptr, bytes(), PROT_READ | PROT_WRITE, flags, -1, 0);
        if (mapped == MAP_FAILED) throw std::bad_alloc();
        m_values = static_cast<T*>(mapped);
    }
    ~ZeroedArray()
    {
        if (m_values != nullptr) ::munmap(m_values, bytes());
    }
    ZeroedArray(ZeroedArray&& other) noexcept
        : m_values(std::exchange(other.m_values, nullptr)), m_count(std::exchange(other.m_count, 0))
    { }
    ZeroedArray& operator=(ZeroedArray&& other) noexcept
    {
        std::swap(m_values, other.m_values);
        std::swap(m_count, other.m_count);
        return *this;
    }

    size_t size() const { return m_count; }
    T* data() { return m_values; }
    const T* data() const { return m_values; }
    T& operator[](size_t i) { return m_values[i]; }
    const T& operator[](size_t i) const { return m_values[i]; }

private:
    size_t bytes() const { return m_count * sizeof(T); }

    T* m_values = nullptr;
    size_t m_count = 0;
};

}  // namespace kv::platform

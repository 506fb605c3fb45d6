#pragma once
#include "platform/rw/RWCollectable.h"
#include "platform/rw/RWPersistence.h"

#include <concepts>
#include <cstddef>
#include <cstdint>

// A sink with the write calls of RWFile that writes nothing and counts the
// bytes an RWFile would take, so a stored size is worked out by running the
// very writer that stores the object. While it lives, the sizing of `object`
// counts as inside a recursive save (see RWStoreSizeScope).
class RWSizeCounter {
public:
    explicit RWSizeCounter(const RWCollectable& object) : m_scope(object) { }

    // The primitive values RWFile writes, little-endian at their own width.
    template <class T>
    requires std::same_as<T, char> || std::same_as<T, int16_t> || std::same_as<T, uint16_t> ||
        std::same_as<T, int32_t> || std::same_as<T, uint32_t>
            RWSizeCounter& operator<<(T)
    {
        m_size += sizeof(T);
        return *this;
    }
    // A nested object (or nil) as the recursive save writes it at this point:
    // in full the first time, as a reference after that.
    RWSizeCounter& operator<<(const RWCollectable* object)
    {
        m_size += recursiveStoreSize(object);
        return *this;
    }
    RWSizeCounter& operator<<(const RWCollectable& object) { return *this << &object; }
    bool Write(const char*, size_t n)
    {
        m_size += static_cast<RWspace>(n);
        return true;
    }
    bool Write(const char16_t*, size_t n)
    {
        m_size += static_cast<RWspace>(2 * n);
        return true;
    }
    bool good() const { return true; }

    RWspace size() const { return m_size; }

private:
    RWStoreSizeScope m_scope;
    RWspace m_size = 0;
};

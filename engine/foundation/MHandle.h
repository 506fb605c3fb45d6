#pragma once
#include "platform/rw/RWReference.h"

#include <cstdint>
#include <utility>

// Reference changes made through handles and counted pointers. Only the
// foundation's handles and holders touch an object's count. The count is the
// object's RWReference base, so the object's class must be complete where a
// handle changes it.
namespace MHandleCount {
template <class T>
void add(T* object)
{
    static_cast<RWReference*>(object)->addReference();
}
// Drops one reference without deleting; answers the holders that remain.
template <class T>
uint32_t drop(T* object)
{
    return static_cast<RWReference*>(object)->removeReference();
}
// Drops one reference and deletes the object with the last one.
template <class T>
void release(T* object)
{
    if (drop(object) == 0) {
        delete object;
    }
}
}  // namespace MHandleCount

// A one-word counted reference to an engine object. Copying adds a reference,
// moving does not; the last release deletes the object through its virtual
// destructor. An empty handle (a copy of nil) means "not found".
//
//   MHandle<MPersistentObject> found = tree->detectByKey(key);
//   if (found) { use(*found); }
template <class T>
class MHandle {
public:
    MHandle() = default;
    explicit MHandle(T* object) : m_object(object)
    {
        if (m_object) {
            MHandleCount::add(m_object);
        }
    }
    MHandle(const MHandle& other) : MHandle(other.m_object) { }
    MHandle(MHandle&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) { }
    ~MHandle() { release(); }

    MHandle& operator=(const MHandle& other)
    {
        if (m_object != other.m_object) {
            release();
            m_object = other.m_object;
            if (m_object) {
                MHandleCount::add(m_object);
            }
        }
        return *this;
    }
    MHandle& operator=(MHandle&& other) noexcept
    {
        if (m_object != other.m_object) {
            release();
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }

    // Drops the reference (deleting the object with the last one) and leaves
    // the handle empty.
    void release()
    {
        if (m_object) {
            MHandleCount::release(std::exchange(m_object, nullptr));
        }
    }

    // Holds `object` instead. The old object is never deleted here: when this
    // handle held its last reference it is returned to the caller, who then
    // owns it; otherwise the answer is null.
    [[nodiscard]] T* reset(T* object)
    {
        T* old = std::exchange(m_object, object);
        if (m_object) {
            MHandleCount::add(m_object);
        }
        if (old && MHandleCount::drop(old) == 0) {
            return old;
        }
        return nullptr;
    }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    bool isNil() const { return m_object == nullptr; }

    friend bool operator==(const MHandle& a, const MHandle& b) { return a.m_object == b.m_object; }

    // The shared empty handle that failed searches answer copies of.
    static const MHandle nil;

private:
    T* m_object = nullptr;
};

template <class T>
const MHandle<T> MHandle<T>::nil;

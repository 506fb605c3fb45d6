/*
 * Moves counted references in and out of a holder. Each assignment leaves this holder with one
 * reference to its new pointee and lets go of the old one, while release and exchange hand an
 * object to the caller.
 */
#include "engine/foundation/GCountedPtr.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/MHandle.h"
#include "engine/foundation/MPersistentObject.h"

#include <utility>

KV_REGISTER_CLASS(GCountedPtr);

GCountedPtr& GCountedPtr::operator=(const GCountedPtr& other) { return *this = other.m_pointee; }

GCountedPtr& GCountedPtr::operator=(GCountedPtr&& other) noexcept
{
    // With equal pointees both holders stay as they are, so `other` is not emptied in that case.
    if (m_pointee != other.m_pointee) {
        // `old` lets go of the former pointee at the end of the block, when this holder already
        // has the new one.
        GCountedPtr old(std::move(*this));
        m_pointee = std::exchange(other.m_pointee, nullptr);
    }
    return *this;
}

GCountedPtr& GCountedPtr::operator=(MPersistentObject* object)
{
    if (m_pointee != object) {
        // Hold the new object first: it may live only inside the old one.
        MPersistentObject* old = m_pointee;
        hold(object);
        if (old && MHandleCount::drop(old) == 0) {
            delete old;
        }
    }
    return *this;
}

RWCollectable* GCountedPtr::newSpecies() const { return nullptr; }

RWCollectable* GCountedPtr::copy() const { return nullptr; }

bool GCountedPtr::isKindOf(RWClassID id) const
{
    return id == ClassID::GCountedPtr || id == ClassID::MPersistentObject;
}

MPersistentObject* GCountedPtr::copyPointee() const { return m_pointee ? m_pointee->deepCopy() : nullptr; }

MPersistentObject* GCountedPtr::release()
{
    MPersistentObject* object = std::exchange(m_pointee, nullptr);
    if (!object) {
        return nullptr;
    }
    // With a count of 1 the drop leaves 0 and the caller gets the object itself; with 2 it leaves
    // 1, so the other holder keeps the original and the caller gets a copy.
    if (MHandleCount::drop(object) == 0) {
        return object;
    }
    return object->copy();
}

MPersistentObject* GCountedPtr::exchange(MPersistentObject* object)
{
    MPersistentObject* old = release();
    hold(object);
    return old;
}

RWCollectable* GCountedPtr::create() { return nullptr; }

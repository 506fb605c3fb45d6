#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/foundation/MHandle.h"
#include "engine/foundation/MPersistentObject.h"
#include "platform/rw/RWCollectable.h"

#include <utility>

// A stored holder of one counted reference to an engine object. Composites
// keep their children in these; classes that stream a shared member use one
// as a field. The factory's create function for this class answers null, so
// a stored holder is only ever restored into an existing one.
class GCountedPtr final : public MPersistentClass<GCountedPtr, RWCollectable, ClassID::GCountedPtr> {
public:
    GCountedPtr() = default;
    explicit GCountedPtr(MPersistentObject* object) { hold(object); }
    GCountedPtr(const GCountedPtr& other) : MPersistentClass(other) { hold(other.m_pointee); }
    GCountedPtr(GCountedPtr&& other) noexcept : m_pointee(std::exchange(other.m_pointee, nullptr)) { }
    ~GCountedPtr() override
    {
        if (m_pointee) {
            MHandleCount::release(m_pointee);
        }
    }

    GCountedPtr& operator=(const GCountedPtr& other);
    GCountedPtr& operator=(GCountedPtr&& other) noexcept;
    GCountedPtr& operator=(MPersistentObject* object);

    // Both null: a holder is never created or copied as a collectable.
    RWCollectable* newSpecies() const override;
    RWCollectable* copy() const override;
    virtual bool isKindOf(RWClassID id) const;
    // A deep copy of the pointee with no holder, owned by the caller; null
    // for an empty holder.
    [[nodiscard]] virtual MPersistentObject* copyPointee() const;

    MPersistentObject* get() const { return m_pointee; }
    // Gives the pointee up and leaves the holder empty. Answers the pointee
    // itself when this was its last reference, otherwise a copy of it; the
    // caller owns either. Null for an empty holder.
    [[nodiscard]] MPersistentObject* release();
    // release, then hold `object`.
    [[nodiscard]] MPersistentObject* exchange(MPersistentObject* object);

    friend bool operator==(const GCountedPtr& a, const GCountedPtr& b) { return a.m_pointee == b.m_pointee; }

    // The factory's create function: always null.
    static RWCollectable* create();

private:
    friend MPersistentClass;
    // The pointee through the recursive save; a null one is the nil reference.
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    void hold(MPersistentObject* object)
    {
        m_pointee = object;
        if (m_pointee) {
            MHandleCount::add(m_pointee);
        }
    }
    void drop()
    {
        MPersistentObject* object = std::exchange(m_pointee, nullptr);
        if (object) {
            MHandleCount::release(object);
        }
    }

    MPersistentObject* m_pointee = nullptr;
};

extern template class MPersistentClass<GCountedPtr, RWCollectable, ClassID::GCountedPtr>;

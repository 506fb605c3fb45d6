#pragma once
#include "engine/foundation/MPersistentObject.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWSizeCounter.h"

#include <concepts>
#include <cstdint>
#include <type_traits>
#include <utility>

class RWFile;
class RWvistream;
class RWvostream;

namespace MPersistentClassDetail {

template <class T>
concept AnswersKindOf = requires(const T& object, RWClassID id)
{
    object.isKindOf(id);
};

// isKindOf for the classes whose base answers it (every MPersistentObject);
// the records of on-disk files and the counted holder are collectables
// without it.
template <class Base, RWClassID ID, bool = AnswersKindOf<Base>>
class KindOf : public Base {
public:
    using Base::Base;
    bool isKindOf(RWClassID id) const override { return id == ID || Base::isKindOf(id); }
};

template <class Base, RWClassID ID>
class KindOf<Base, ID, false> : public Base {
public:
    using Base::Base;
};

}  // namespace MPersistentClassDetail

// The stored-object ceremony of a persistent class, derived from the class's
// own field writer and reader. A class names itself, its persistent base and
// its class ID, and writes only what it adds after the base's stored form:
//
//   // GWidget.h
//   class GWidget : public MPersistentClass<GWidget, MPersistentObject, ClassID::GWidget> {
//   public:
//       static uint32_t version() { return 1; }
//   private:
//       friend MPersistentClass;
//       template <class Sink> void saveFields(Sink& sink) const;
//       template <class Source> void restoreFields(Source& source);
//       int32_t m_width = 0;
//   };
//   extern template class MPersistentClass<GWidget, MPersistentObject, ClassID::GWidget>;
//
//   // GWidget.cpp
//   KV_REGISTER_CLASS(GWidget);
//   template <class Sink> void GWidget::saveFields(Sink& sink) const { sink << version() << m_width; }
//   template <class Source> void GWidget::restoreFields(Source& source)
//   {
//       if (!readVersion(source)) return;
//       int32_t width = 0;
//       source >> width;
//       if (source.good()) m_width = width;
//   }
//   template class MPersistentClass<GWidget, MPersistentObject, ClassID::GWidget>;
//
// The writer runs on RWvostream, RWFile and RWSizeCounter, the reader on
// RWvistream and RWFile. The base then answers isA, isKindOf, newSpecies,
// copy (through the copy constructor), create, binaryStoreSize (the writer
// run on a byte counter, so the size cannot drift from what is written) and
// the four saveGuts and restoreGuts: the base's part first, then the fields,
// nested objects written and read as a recursive save writes them, whether
// or not one is running.
// newSpecies and copy answer the base's pointer type; a caller that needs the
// class casts. An abstract class answers null from newSpecies, copy and
// create and is never registered. The explicit instantiation at the end of
// the source file compiles the writer and reader; the extern declaration in
// the header keeps every other file from needing them. A class that gets the
// shape wrong (another class as the first argument, its base's ID, no writer
// or reader, no friend declaration) fails to compile with a message saying so.
template <class Derived, class Base, RWClassID ID>
class MPersistentClass : public MPersistentClassDetail::KindOf<Base, ID> {
    static_assert(std::derived_from<Base, RWCollectable>, "the base of a persistent class is a collectable");
    using Layer = MPersistentClassDetail::KindOf<Base, ID>;
    // The base's answer type: a covariant Derived* would need Derived complete.
    using Species = decltype(std::declval<const Base&>().newSpecies());

public:
    static constexpr RWClassID kClassID = ID;

    using Layer::Layer;

    Species newSpecies() const override;
    Species copy() const override;
    RWClassID isA() const override;
    RWspace binaryStoreSize() const override;
    void restoreGuts(RWvistream& stream) override;
    void restoreGuts(RWFile& file) override;
    void saveGuts(RWvostream& stream) const override;
    void saveGuts(RWFile& file) const override;

    // The factory's create function: a new default object, owned by the caller.
    static RWCollectable* create();

protected:
    MPersistentClass() = default;
    MPersistentClass(const MPersistentClass&) = default;
    MPersistentClass& operator=(const MPersistentClass&) = default;

    // Reads the class's version word; true when it is the one the class
    // writes (Derived::version()) and the source is still good.
    template <class Source>
    static bool readVersion(Source& source)
    {
        uint32_t stored = 0;
        source >> stored;
        return source.good() && stored == Derived::version();
    }

private:
    static constexpr void check();
    const Derived& self() const { return static_cast<const Derived&>(*this); }
    Derived& self() { return static_cast<Derived&>(*this); }
};

template <class Derived, class Base, RWClassID ID>
constexpr void MPersistentClass<Derived, Base, ID>::check()
{
    static_assert(std::derived_from<Derived, MPersistentClass>,
        "a persistent class names itself as the first argument of MPersistentClass");
    static_assert(
        requires(const Derived& object, RWSizeCounter& sink) { object.saveFields(sink); },
        "a persistent class defines template <class Sink> void saveFields(Sink&) const and is a friend of its "
        "MPersistentClass");
    static_assert(
        requires(Derived & object, RWFile & source) { object.restoreFields(source); },
        "a persistent class defines template <class Source> void restoreFields(Source&) and is a friend of its "
        "MPersistentClass");
    if constexpr (requires { Base::kClassID; })
        static_assert(ID != Base::kClassID, "a persistent class has a class ID of its own, not its base's");
    static_assert(std::is_abstract_v<Derived> || std::is_copy_constructible_v<Derived>,
        "copy makes a persistent class through its copy constructor");
}

template <class Derived, class Base, RWClassID ID>
typename MPersistentClass<Derived, Base, ID>::Species MPersistentClass<Derived, Base, ID>::newSpecies() const
{
    if constexpr (std::is_abstract_v<Derived>)
        return nullptr;
    else
        return new Derived;
}

template <class Derived, class Base, RWClassID ID>
typename MPersistentClass<Derived, Base, ID>::Species MPersistentClass<Derived, Base, ID>::copy() const
{
    if constexpr (std::is_abstract_v<Derived>)
        return nullptr;
    else
        return new Derived(self());
}

template <class Derived, class Base, RWClassID ID>
RWClassID MPersistentClass<Derived, Base, ID>::isA() const
{
    return ID;
}

template <class Derived, class Base, RWClassID ID>
RWspace MPersistentClass<Derived, Base, ID>::binaryStoreSize() const
{
    check();
    RWSizeCounter counter(*this);
    const RWspace base = Base::binaryStoreSize();
    self().saveFields(counter);
    return base + counter.size();
}

// Each of the four runs inside a save or restore scope, as binaryStoreSize
// runs inside its count: called straight, outside a recursive save or
// restore, it writes and reads the nested objects as they are inside one.
template <class Derived, class Base, RWClassID ID>
void MPersistentClass<Derived, Base, ID>::restoreGuts(RWvistream& stream)
{
    const RWRestoreScope scope(*this);
    Base::restoreGuts(stream);
    self().restoreFields(stream);
}

template <class Derived, class Base, RWClassID ID>
void MPersistentClass<Derived, Base, ID>::restoreGuts(RWFile& file)
{
    const RWRestoreScope scope(*this);
    Base::restoreGuts(file);
    self().restoreFields(file);
}

template <class Derived, class Base, RWClassID ID>
void MPersistentClass<Derived, Base, ID>::saveGuts(RWvostream& stream) const
{
    const RWSaveScope scope(*this);
    Base::saveGuts(stream);
    self().saveFields(stream);
}

template <class Derived, class Base, RWClassID ID>
void MPersistentClass<Derived, Base, ID>::saveGuts(RWFile& file) const
{
    const RWSaveScope scope(*this);
    Base::saveGuts(file);
    self().saveFields(file);
}

template <class Derived, class Base, RWClassID ID>
RWCollectable* MPersistentClass<Derived, Base, ID>::create()
{
    if constexpr (std::is_abstract_v<Derived>)
        return nullptr;
    else
        return new Derived;
}

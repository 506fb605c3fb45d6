#pragma once
#include "platform/rw/RWFactory.h"

#include <type_traits>

// Registers a persistent class with the collectable factory while the library
// is loaded: each class's source file holds one as a static, so library
// start-up registers the class and unload removes it, by ID and then by name.
class MClassRegistration {
public:
    MClassRegistration(RWUserCreator create, RWClassID id, const char* name) : m_id(id), m_name(name)
    {
        rwAddToFactory(create, id, m_name);
    }
    ~MClassRegistration()
    {
        rwRemoveFromFactory(m_id);
        rwRemoveFromFactory(m_name);
    }
    MClassRegistration(const MClassRegistration&) = delete;
    MClassRegistration& operator=(const MClassRegistration&) = delete;

private:
    RWClassID m_id;
    RWStringID m_name;
};

// The registration of a class built on MPersistentClass under its own name;
// KV_REGISTER_CLASS makes one in the class's source file.
template <class T>
class MClassRegistrationOf : public MClassRegistration {
public:
    explicit MClassRegistrationOf(const char* name) : MClassRegistration(T::create, T::kClassID, name)
    {
        static_assert(
            !std::is_abstract_v<T>, "an abstract class is never made by the factory, so it is not registered");
    }
};

// Registers the class `T` (named as written, without qualification) under its
// name: one line at namespace scope of its source file, `KV_REGISTER_CLASS(GWidget);`.
// The registration object is named after the class too, so two files
// compiled in one unity batch never declare the same name.
#define KV_REGISTER_CLASS(T) const MClassRegistrationOf<T> kRegistrationOf##T(#T)

#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/foundation/MPersistentObject.h"
#include "platform/rw/RWWString.h"
#include "platform/win/WinTypes.h"

#include <initializer_list>

// An entry called through GDynamicLibrary::call: it receives its arguments
// as one array and answers a pointer-sized result.
extern "C" {
typedef void* (*GLibraryEntry)(void* const* arguments);
}

// A persistent reference to a shared library by name, loaded on demand, whose
// entries are called by name. Only the name is stored; a restored object
// starts unloaded. Each loaded object holds its own reference to the module,
// copies included, and gives it back when unloaded or destroyed. Libraries
// load only from the driver or the program's directory.
class GDynamicLibrary final : public MPersistentClass<GDynamicLibrary, MPersistentObject, ClassID::GDynamicLibrary> {
public:
    GDynamicLibrary() = default;
    explicit GDynamicLibrary(const RWWString& path) : m_path(path) { }
    // A fresh root part; loaded when the source is and the module loads again.
    GDynamicLibrary(const GDynamicLibrary& other);
    // Key, serial number and path; loaded as the source is.
    GDynamicLibrary& operator=(const GDynamicLibrary& other);
    ~GDynamicLibrary() override;

    // The same object, or the same class, key, path, loaded flag and module.
    bool isEquivalent(const MPersistentObject* other) const override;

    // Answers the loaded flag.
    int load();
    // The platform's result when it was loaded, else 0.
    int unload();
    int isLoaded() const { return m_loaded; }
    const RWWString& path() const { return m_path; }
    // Loads the library and calls the named entry with the arguments as one
    // array; null when the library or the entry is missing.
    void* call(const char* entryName, std::initializer_list<void*> arguments = {});
    // Loads the library; true when it exports the named entry.
    bool hasEntry(const char* entryName);

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);
    void shareModuleOf(const GDynamicLibrary& other);

    RWWString m_path;
    int m_loaded = 0;
    HMODULE m_module = nullptr;
};

extern template class MPersistentClass<GDynamicLibrary, MPersistentObject, ClassID::GDynamicLibrary>;

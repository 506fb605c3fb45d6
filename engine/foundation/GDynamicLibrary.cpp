/*
 * Loads a library by path when it is first needed and calls its entries by name. load and unload
 * keep m_loaded and m_module in step, and call and hasEntry leave the library loaded for later
 * calls. The fields streamed here are the version and the path, not the module.
 */
#include "engine/foundation/GDynamicLibrary.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/modules/Modules.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GDynamicLibrary);

GDynamicLibrary::GDynamicLibrary(const GDynamicLibrary& other) : MPersistentClass(), m_path(other.m_path)
{
    shareModuleOf(other);
}

GDynamicLibrary& GDynamicLibrary::operator=(const GDynamicLibrary& other)
{
    // Without this test the unload below would clear the source's loaded flag too, and the module
    // would not be loaded again.
    if (this == &other) return *this;
    MPersistentObject::operator=(other);
    (void)unload();
    m_path = other.m_path;
    shareModuleOf(other);
    return *this;
}

GDynamicLibrary::~GDynamicLibrary() { (void)unload(); }

bool GDynamicLibrary::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    if (other == nullptr || other->isA() != isA() || other->key() != key()) return false;
    const auto* library = static_cast<const GDynamicLibrary*>(other);
    return library->m_path == m_path && library->m_loaded == m_loaded && library->m_module == m_module;
}

int GDynamicLibrary::load()
{
    // A repeated call takes no further reference, so one unload balances it. After a failure the
    // flag stays 0 and the next call tries again.
    if (!m_loaded) {
        m_module = LoadLibraryW(m_path.data());
        m_loaded = m_module != nullptr ? 1 : 0;
    }
    return m_loaded;
}

int GDynamicLibrary::unload()
{
    if (!m_loaded) return 0;
    const BOOL result = FreeLibrary(m_module);
    // Cleared whatever FreeLibrary answered, so the reference is not given back twice.
    m_module = nullptr;
    m_loaded = 0;
    return result;
}

void* GDynamicLibrary::call(const char* entryName, std::initializer_list<void*> arguments)
{
    if (entryName == nullptr || !load()) return nullptr;
    const FARPROC found = GetProcAddress(m_module, entryName);
    if (found == nullptr) return nullptr;
    const auto entry = reinterpret_cast<GLibraryEntry>(found);
    // The number of arguments is not passed on, so the entry must know how many to expect; an
    // empty list arrives as null.
    return entry(arguments.size() ? arguments.begin() : nullptr);
}

bool GDynamicLibrary::hasEntry(const char* entryName)
{
    return entryName != nullptr && load() && GetProcAddress(m_module, entryName) != nullptr;
}

template <class Sink>
void GDynamicLibrary::saveFields(Sink& sink) const
{
    sink << version();
    m_path.saveOn(sink);
}

template <class Source>
void GDynamicLibrary::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    // Read into a copy, so that a failing stream leaves the path and the loaded module as they
    // were.
    RWWString path = m_path;
    path.restoreFrom(source);
    if (!source.good()) return;
    // A module loaded under the former path no longer belongs to this object, so it is let go and
    // the next load uses the new path.
    m_path = path;
    (void)unload();
}

// Each loaded object holds a reference of its own to the module.
void GDynamicLibrary::shareModuleOf(const GDynamicLibrary& other)
{
    // Loading again, instead of copying the module handle, raises the platform's reference count,
    // so either object can unload without affecting the other.
    if (other.m_loaded) (void)load();
}

template class MPersistentClass<GDynamicLibrary, MPersistentObject, ClassID::GDynamicLibrary>;

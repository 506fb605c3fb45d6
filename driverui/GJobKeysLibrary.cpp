/*
 * Loads the job-hook library for the length of one job and calls its entry points by name.
 * beginJob loads and opens the job, endPage and endJob need the job handle it stored, and endJob
 * unloads. The module, the entry pointers and the job handle are set and cleared together, so no
 * pointer outlives the module it points into.
 */
#include "driverui/GJobKeysLibrary.h"

#include "driverui/GUIPlugIn.h"

#include <array>
#include <exception>

namespace {

constexpr const char16_t* kJobHookLibraryName = u"KVJOBHOOK32.dll";

template <class Entry>
Entry jobKeysEntry(HMODULE module, const char* name)
{
    return reinterpret_cast<Entry>(GetProcAddress(module, name));
}

}  // namespace

GJobKeysLibrary::GJobKeysLibrary() : m_name(kJobHookLibraryName) { }

GJobKeysLibrary::GJobKeysLibrary(const RWWString& name) : m_name(name) { }

// Sharing the module handle would make both destructors free the same load, so the new object
// starts unloaded.
GJobKeysLibrary::GJobKeysLibrary(const GJobKeysLibrary& other) : m_name(other.m_name) { }

GJobKeysLibrary& GJobKeysLibrary::operator=(const GJobKeysLibrary& other)
{
    // Without this test, assigning an object to itself would unload the library of an open job.
    if (this != &other) {
        (void)unload();
        m_name = other.m_name;
    }
    return *this;
}

GJobKeysLibrary::~GJobKeysLibrary() { (void)unload(); }

int GJobKeysLibrary::load()
{
    (void)unload();
    // Only a bare module name, and only from the driver directory.
    LONG error = 0;
    HMODULE module = GUIPlugIn::loadLibrary(m_name, error);
    if (module == nullptr) return 0;
    m_beginJob = jobKeysEntry<BeginJob>(module, "ksBeginJob");
    m_beginJobEx = jobKeysEntry<BeginJobEx>(module, "ksBeginJobEx");
    m_endPage = jobKeysEntry<EndPage>(module, "ksEndPage");
    m_endJob = jobKeysEntry<EndJob>(module, "ksEndJob");
    // Both end calls are required, but either begin call will do.
    if (m_endPage == nullptr || m_endJob == nullptr || (m_beginJob == nullptr && m_beginJobEx == nullptr)) {
        FreeLibrary(module);
        // The pointers already fetched lead into the module just freed, so they are cleared before
        // answering.
        clearEntries();
        return 0;
    }
    // Set only after the entries are checked, so isLoaded() implies a usable set of them.
    m_module = module;
    return 1;
}

int GJobKeysLibrary::beginJob(const char16_t* application, const char16_t* document, const char16_t* printer,
    const char16_t* output, const char16_t* secondOutput, const uint8_t* record)
{
    if (load() == 0) return 0;
    // The extended call is preferred when both exist; the plain one has no place for the
    // application and printer names.
    m_job = m_beginJobEx ? m_beginJobEx(application, document, printer, output, secondOutput, record)
                         : m_beginJob(document, output, secondOutput, record);
    if (m_job == 0) {
        (void)unload();
        return 0;
    }
    return 1;
}

int GJobKeysLibrary::endPage()
{
    if (m_job == 0 || m_endPage == nullptr) return 0;
    // The size, then words the library may not rely on: zero.
    std::array<uint8_t, kPageRecordSize> record {};
    // The first byte carries the record's size, 16; the other 15 stay zero.
    record[0] = static_cast<uint8_t>(kPageRecordSize);
    (void)m_endPage(m_job, record.data());
    return 1;
}

int GJobKeysLibrary::endJob(int aborted)
{
    int result = 0;
    // False when no job was begun or it has already ended; the caller then gets 0, but the unload
    // below still runs.
    if (m_job != 0 && m_endJob != nullptr) {
        (void)m_endJob(m_job, aborted ? 1 : 0);
        result = 1;
    }
    m_job = 0;
    (void)unload();
    return result;
}

int GJobKeysLibrary::unload()
{
    // Clearing the handle after the free makes a repeated call harmless: load, endJob and the
    // destructor all come through here. An open job is forgotten without "ksEndJob", so a normal
    // end has to go through endJob.
    if (m_module) FreeLibrary(m_module);
    m_module = nullptr;
    m_job = 0;
    clearEntries();
    return 1;
}

void GJobKeysLibrary::clearEntries()
{
    m_beginJob = nullptr;
    m_beginJobEx = nullptr;
    m_endPage = nullptr;
    m_endJob = nullptr;
}

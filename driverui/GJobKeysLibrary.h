#pragma once
#include "platform/modules/Modules.h"
#include "platform/rw/RWWString.h"
#include "platform/win/WinTypes.h"

#include <cstdint>

// The binding of the optional job-hook library: told when a job begins, when
// each page ends and when the job ends. The library is looked for only in
// the driver directory, by its path there, so that no library planted in an
// application's or the current directory runs in a printing application.
// Loaded from a successful begin until the end of the job.
class GJobKeysLibrary {
public:
    // The begin call's job record and the end-page call's page record.
    static constexpr size_t kJobRecordSize = 32;
    static constexpr size_t kPageRecordSize = 16;

    GJobKeysLibrary();
    explicit GJobKeysLibrary(const RWWString& name);
    // Copies the name only: the copy is not loaded.
    GJobKeysLibrary(const GJobKeysLibrary& other);
    // Unloads this binding, then takes the other's name.
    GJobKeysLibrary& operator=(const GJobKeysLibrary& other);
    ~GJobKeysLibrary();

    bool operator==(const GJobKeysLibrary& other) const { return m_name == other.m_name; }

    // 1 when the library is loaded with "ksEndPage", "ksEndJob" and at least
    // one of "ksBeginJob" and "ksBeginJobEx"; else nothing stays loaded: 0.
    int load();
    // Loads, then calls "ksBeginJobEx" with every argument, or else
    // "ksBeginJob" with the document, both outputs and the record. 1 when
    // the library answered a job handle; otherwise it is unloaded.
    int beginJob(const char16_t* application, const char16_t* document, const char16_t* printer, const char16_t* output,
        const char16_t* secondOutput, const uint8_t* record);
    // 1 when a job is open and the page was told.
    int endPage();
    // 1 when a job was open and its end told (aborted 1 or 0); the library
    // is unloaded in every case.
    int endJob(int aborted);
    // 1.
    int unload();

    const RWWString& name() const { return m_name; }
    bool isLoaded() const { return m_module != nullptr; }
    uint32_t jobHandle() const { return m_job; }

private:
    using BeginJobEx = DWORD (*)(
        const char16_t*, const char16_t*, const char16_t*, const char16_t*, const char16_t*, const uint8_t*);
    using BeginJob = DWORD (*)(const char16_t*, const char16_t*, const char16_t*, const uint8_t*);
    using EndPage = DWORD (*)(DWORD, const uint8_t*);
    using EndJob = DWORD (*)(DWORD, DWORD);

    void clearEntries();

    HMODULE m_module = nullptr;
    uint32_t m_job = 0;
    RWWString m_name;
    BeginJob m_beginJob = nullptr;
    BeginJobEx m_beginJobEx = nullptr;
    EndPage m_endPage = nullptr;
    EndJob m_endJob = nullptr;
};

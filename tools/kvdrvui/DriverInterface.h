#pragma once
#include "platform/modules/Modules.h"
#include "platform/spooler/Winspool.h"

#include <ostream>
#include <string>

namespace kvdrvui {

// The printer opened and its driver interface library KVDRVUI loaded from
// the driver directory, for one command; both are given back at the end.
class DriverInterface {
public:
    // On failure one line goes to `err` and ready() answers false.
    DriverInterface(const std::string& printer, std::ostream& err);
    ~DriverInterface();
    DriverInterface(const DriverInterface&) = delete;
    DriverInterface& operator=(const DriverInterface&) = delete;

    bool ready() const { return m_library != nullptr; }
    HANDLE printer() const { return m_printer; }
    LPWSTR name() { return m_name.data(); }
    // The library's entry of that name as the given function type; null
    // when it has none.
    template <class Proc>
    Proc entry(const char* name) const
    {
        return reinterpret_cast<Proc>(GetProcAddress(m_library, name));
    }
    // The entry of the settings report module beside kvdrvui (loaded on
    // first use, bound to the library loaded here); null when it is missing.
    template <class Proc>
    Proc reportEntry(const char* name)
    {
        return reinterpret_cast<Proc>(GetProcAddress(reportModule(), name));
    }

private:
    HMODULE reportModule();

    std::u16string m_name;
    HANDLE m_printer = nullptr;
    HMODULE m_library = nullptr;
    HMODULE m_report = nullptr;
};

}  // namespace kvdrvui

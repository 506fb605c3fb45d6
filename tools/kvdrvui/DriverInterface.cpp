/*
 * Opens the printer, finds the driver directory and loads the library from it, in that order. A
 * failed step leaves the library null, which is what ready() tests, and the destructor gives back
 * whatever was obtained.
 */
#include "tools/kvdrvui/DriverInterface.h"

#include "platform/files/PrintableName.h"
#include "platform/text/TextConversion.h"

#include <filesystem>

namespace kvdrvui {

DriverInterface::DriverInterface(const std::string& printer, std::ostream& err)
    : m_name(kv::platform::utf8ToUtf16(printer))
{
    if (!OpenPrinterW(m_name.data(), &m_printer, nullptr)) {
        m_printer = nullptr;
        err << "kvdrvui: no printer " << kv::platform::printableName(printer) << '\n';
        return;
    }
    char16_t directory[MAX_PATH + 1] = {};
    DWORD needed = 0;
    // The size passed is two bytes short, so the last unit of the zeroed array remains a
    // terminator.
    if (GetPrinterDriverDirectoryW(
            nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(directory), sizeof directory - 2, &needed)) {
        const std::filesystem::path library =
            std::filesystem::path(kv::platform::utf16ToUtf8(directory)) / "KVDRVUI.DLL";
        m_library = LoadLibraryA(library.c_str());
    }
    if (m_library == nullptr) err << "kvdrvui: KVDRVUI is not in the driver directory\n";
}

DriverInterface::~DriverInterface()
{
    // The report module goes first because it is bound to the library freed next.
    if (m_report) FreeLibrary(m_report);
    if (m_library) FreeLibrary(m_library);
    if (m_printer) ClosePrinter(m_printer);
}

HMODULE DriverInterface::reportModule()
{
    // A failed load leaves the member null, so the next call tries again.
    if (m_report == nullptr && m_library != nullptr) {
        const std::filesystem::path file = kv::platform::moduleFilePath(nullptr).parent_path() / "libkvdrvuireport.so";
        m_report = LoadLibraryA(file.c_str());
    }
    return m_report;
}

}  // namespace kvdrvui

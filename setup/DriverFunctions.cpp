// Printer drivers and the driver directories.
#include "platform/files/PathMapping.h"
#include "platform/spooler/Winspool.h"
#include "platform/text/TextConversion.h"
#include "setup/KVSetup.h"
#include "setup/SetupCommon.h"

#include <cstring>
#include <optional>
#include <string>

using namespace kv::setup;

namespace {

// The spooler's environment name for Windows 95 and 98 drivers, used for the alternative driver
// directory.
constexpr char kWin40Environment[] = "Windows 4.0";

// A driver file named by the caller, as this host finds it; none for a name
// that cannot be a path here.
std::optional<std::string> HostFile(const char* name)
{
    if (!name || !*name) return std::nullopt;
    auto path = kv::platform::hostPathOf(std::string_view(name));
    if (!path) return std::nullopt;
    // Converted back to the ANSI code page because the path goes to the spooler's A functions.
    return kv::platform::utf16ToAnsi(kv::platform::utf8ToUtf16(path->string()));
}

// "a,b,c" as the spooler's multi-string: each name ended by a NUL, then a final NUL.
std::string MultiString(const char* list)
{
    std::string multi = list ? list : "";
    for (char& c : multi)
        if (c == ',') c = 0;
    // The first NUL ends the last name and the second ends the list: "a,b" becomes a, NUL, b, NUL,
    // NUL. A null or empty list gives two NULs, which reads as no names.
    multi.push_back(0);
    multi.push_back(0);
    return multi;
}

// A null environment must reach the spooler as a null pointer, which selects the local one, so the
// argument is tested and not the copy. The copy exists because the API takes a writable string. A
// buffer that is too small gives 0.
int32_t DriverDirectory(const char* environment, char* buffer, uint32_t size)
{
    std::string env = environment ? environment : "";
    DWORD needed = 0;
    return GetPrinterDriverDirectoryA(
        nullptr, environment ? env.data() : nullptr, 1, reinterpret_cast<LPBYTE>(buffer), size, &needed);
}

}  // namespace

// Returns 1 when a driver of that name is installed for the environment. The search goes on after
// a match, so with several entries of one name the version is that of the last; without a match,
// version is left untouched.
int32_t KVDoesDrvExist(const char* driverName, const char* environment, uint32_t* version)
{
    return Guarded(0, [&]() -> int32_t {
        if (!driverName) return 0;
        std::string env = environment ? environment : "";
        Records drivers = FetchRecords([&](LPBYTE b, DWORD cb, LPDWORD need, LPDWORD ret) {
            return EnumPrinterDriversA(nullptr, environment ? env.data() : nullptr, 2, b, cb, need, ret);
        });
        int32_t found = 0;
        // A failed enumeration fails the loop's condition at once and counts as not found.
        for (DWORD i = 0; drivers.ok && i < drivers.count; ++i) {
            const DRIVER_INFO_2A& d = drivers.as<DRIVER_INFO_2A>()[i];
            if (!SameName(d.pName, driverName)) continue;
            found = 1;
            if (version) *version = d.cVersion;
        }
        return found;
    });
}

// Checks every file name before the spooler is called, so one that cannot be a path here gives 0
// with nothing added. The driver, data and configuration files are passed on as converted by
// HostFile, the dependent files as the caller spelled them.
int32_t KVAddPrinterDriver(const char* driverName, const char* environment, const char* driverPath,
    const char* dataFile, const char* configFile, const char* dependentFiles, const char* defaultDataType,
    const char* monitorName)
{
    return Guarded(0, [&]() -> int32_t {
        if (!driverName) return 0;
        auto driver = HostFile(driverPath), data = HostFile(dataFile), config = HostFile(configFile);
        if (!driver || !data || !config) return 0;
        std::string dependents = MultiString(dependentFiles);
        // Each step jumps over a name and its NUL. For "ab,c" the position goes 0, 3, 5, where the
        // final NUL stops the walk.
        for (size_t at = 0; at < dependents.size() && dependents[at]; at += std::strlen(&dependents[at]) + 1)
            if (!HostFile(&dependents[at])) return 0;
        // The record's members are writable pointers, so they point into these copies, which must
        // live until the spooler call returns.
        std::string name = driverName, env = environment ? environment : "";
        // The word "NULL" and a null pointer both mean no language monitor, passed as an empty
        // string.
        std::string monitor = monitorName && !SameName(monitorName, "NULL") ? monitorName : "";
        std::string type = defaultDataType ? defaultDataType : "";

        DRIVER_INFO_3A info {};
        info.cVersion = 0;
        info.pName = name.data();
        info.pEnvironment = environment ? env.data() : nullptr;
        info.pDriverPath = driver->data();
        info.pDataFile = data->data();
        info.pConfigFile = config->data();
        info.pDependentFiles = dependents.data();
        info.pMonitorName = monitor.data();
        info.pDefaultDataType = type.data();
        auto* record = reinterpret_cast<LPBYTE>(&info);
        constexpr DWORD kCopyFlags = APD_COPY_ALL_FILES;  // 4
        // Only the Ex call takes flags; this one copies all the driver's files whatever their time
        // stamps.
        BOOL added = IsNT5OrLater() ? AddPrinterDriverExA(nullptr, 3, record, kCopyFlags)
                                    : AddPrinterDriverA(nullptr, 3, record);
        return added ? 1 : 0;
    });
}

int32_t KVGetPrinterDrvDir(char* buffer, uint32_t size)
{
    return Guarded(0, [&] { return DriverDirectory(nullptr, buffer, size); });
}

int32_t KVGetAltPrinterDrvDir(char* buffer, uint32_t size)
{
    return Guarded(0, [&] { return DriverDirectory(kWin40Environment, buffer, size); });
}

int32_t KVDeleteDriver(const char* driverName, const char* environment)
{
    return Guarded(0, [&]() -> int32_t {
        if (!driverName) return 0;
        std::string name = driverName, env = environment ? environment : "";
        LPSTR envArg = environment ? env.data() : nullptr;
        // The Ex call also deletes those driver files that no other driver uses; the plain call
        // only removes the driver from the list.
        BOOL deleted = IsNT5OrLater() ? DeletePrinterDriverExA(nullptr, envArg, name.data(), DPD_DELETE_UNUSED_FILES, 0)
                                      : DeletePrinterDriverA(nullptr, envArg, name.data());
        // A driver that was not installed counts as deleted, so repeating the call still gives 1.
        // GetLastError must directly follow the delete, as another API call could replace the
        // code.
        return deleted || GetLastError() == static_cast<DWORD>(ERROR_UNKNOWN_PRINTER_DRIVER) ? 1 : 0;
    });
}

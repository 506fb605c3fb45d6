// Printer drivers and the driver directory.
#include "platform/files/AtomicFile.h"
#include "platform/host/HostConfig.h"
#include "platform/registry/Registry.h"
#include "platform/spooler/PrinterHandles.h"
#include "platform/spooler/SpoolerCommon.h"
#include "platform/spooler/SpoolerStore.h"

#include <filesystem>
#include <optional>

namespace kv::platform::spooler {

namespace {

// Installs, removes and lists printer drivers behind the exported spooler calls, where each A and
// W pair shares one template over the character type. Incoming text is turned into UTF-16 and the
// environment is resolved before a driver is looked up. An install works outwards in a fixed
// order: files on disk, then the stored spooler state, then a registry key. A removal drops the
// key first, then the state entry, then the files. The queries load the state, pick records and
// pack them into the caller's buffer in its own character width.
constexpr size_t kMaxDependentChars = 0x10000;
// 256 shifted by 20 is 268,435,456 bytes (256 MiB). A driver file is read whole into memory before
// it is written, so this also bounds the memory one copy takes.
constexpr size_t kMaxDriverFileBytes = size_t(256) << 20;

// The Windows 4.0 directory is a sibling of the configured one: a base of "/srv/drivers/x86" gives
// "/srv/drivers/win40". It is created here with the overload that throws on failure, while the
// base is returned without being touched.
std::filesystem::path driverDirectoryOf(std::u16string_view environment)
{
    std::filesystem::path base = HostConfig::driverDirectory();
    if (!equalsIgnoreCase(environment, kWin40Environment)) return base;
    std::filesystem::path dir = base.parent_path() / "win40";
    std::filesystem::create_directories(dir);
    return dir;
}

// Used when the caller leaves the version at 0. Outside the current environment the default stays
// 0, so such files land in a subdirectory named "0".
DWORD defaultVersion(std::u16string_view environment)
{
    return equalsIgnoreCase(environment, kCurrentEnvironment) ? 2 : 0;
}

// The file name part of a path given in either separator form; empty when it
// could leave the directory it is placed in.
std::u16string baseNameOf(std::u16string_view path)
{
    // Both separators count on every host: "C:\drv\a.dll" and "/drv/a.dll" both give "a.dll". A
    // path that ends in a separator gives an empty name.
    size_t cut = path.find_last_of(u"\\/");
    std::u16string name(cut == std::u16string_view::npos ? path : path.substr(cut + 1));
    if (name.empty() || name == u"." || name == u"..") return {};
    return name;
}

// Installed drivers are also keys of the machine's registry, where the status
// bus looks for them: "...\Windows NT x86\Drivers\Version-2\<name>",
// and "...\Windows 4.0\Drivers\<name>" without a version level.
std::u16string registryKeyOf(const DriverRecord& driver)
{
    std::u16string key =
        u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\" + driver.environment + u"\\Drivers\\";
    // Only the current environment has the version in its key. There, versions 2 and 3 of one
    // driver have different keys; elsewhere both map to the same key.
    if (equalsIgnoreCase(driver.environment, kCurrentEnvironment))
        key += u"Version-" + utf8ToUtf16(std::to_string(driver.version)) + u"\\";
    return key + driver.name;
}

// Creates the driver's key, or opens it when it exists, so registering twice succeeds. No values
// are written: the presence of the key is the whole record. The error is returned and not set as
// the last error, which leaves the caller free to undo its work first.
LONG registerDriver(const DriverRecord& driver)
{
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, registryKeyOf(driver).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
        KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc == ERROR_SUCCESS) RegCloseKey(key);
    return rc;
}

// Splits a list of zero-terminated strings that ends with an empty string: "a.dll\0b.dll\0\0"
// gives two items. A null pointer or a list that starts with the terminator gives no items.
template <class C>
std::vector<std::u16string> multiString(const C* list)
{
    std::vector<std::u16string> items;
    size_t total = 0;
    while (list && *list) {
        std::basic_string_view<C> item(list);
        total += item.size() + 1;
        // The total counts terminators too: "a.dll" and "b.dll" bring it to 6 and then 12. Exactly
        // 65,536 characters pass; one more throws.
        if (total > kMaxDependentChars) throw std::length_error("dependent file list");
        items.push_back(in(item.data()));
        // Steps over the item and its terminator, onto the next item or onto the closing zero that
        // ends the loop.
        list += item.size() + 1;
    }
    return items;
}

// A driver file placed in the versioned driver directory: its full path as
// the spooler reports it, or the error that kept it out.
struct PlacedFile {
    // Set to the destination even when nothing was copied; empty when there is an error.
    std::u16string path;
    LONG error = ERROR_SUCCESS;
};

// Places a driver file in the versioned driver directory: copied there when
// the given path names a host file, else taken to be there already. The copy
// is written to an exclusive temporary beside the destination and renamed
// over it, so what stood at the destination (a link planted there as well)
// is replaced and never written through. With `copyNewerOnly` a regular file
// there that is not older than the source stays.
PlacedFile installFile(const std::u16string& given, const std::filesystem::path& target, bool copyNewerOnly)
{
    // Only the last component of the given path decides where the file goes; its directories
    // matter for finding the source alone.
    std::u16string name = baseNameOf(given);
    if (name.empty()) return {{}, ERROR_INVALID_PARAMETER};
    std::filesystem::path destination = target / utf16ToUtf8(name);
    // Worked out before any copying, so that each early return below reports the same path as a
    // finished copy.
    PlacedFile placed {utf8ToUtf16(destination.string())};
    std::filesystem::path source(utf16ToUtf8(given));
    std::error_code ec;
    // Follows links, so a source may be a link to a regular file. The destination below is
    // examined without following, so a link there does not count as a regular file and gets
    // replaced.
    if (!std::filesystem::is_regular_file(source, ec)) return placed;
    const bool regularThere =
        std::filesystem::symlink_status(destination, ec).type() == std::filesystem::file_type::regular;
    // The caller may name the installed file itself; there is nothing to copy then.
    if (regularThere && std::filesystem::equivalent(source, destination, ec)) return placed;
    if (regularThere && copyNewerOnly) {
        // Two error codes, because a successful second call would clear the first one's failure.
        // If either time cannot be read, the file is copied. Equal times keep the installed file;
        // a source even slightly newer replaces it.
        std::error_code installedError, offeredError;
        auto installed = std::filesystem::last_write_time(destination, installedError);
        auto offered = std::filesystem::last_write_time(source, offeredError);
        if (!installedError && !offeredError && installed >= offered) return placed;
    }
    std::optional<std::string> content = readWholeFile(source, kMaxDriverFileBytes);
    if (!content) return {{}, ERROR_INVALID_DATA};  // unreadable, or too large to be a driver file
    if (!replaceFile(destination, *content)) return {{}, ERROR_ACCESS_DENIED};
    return placed;
}

// The versioned driver directory, made when missing; empty when what stands
// there is not a directory of its own (a link, say), which is not written into.
std::filesystem::path versionDirectory(std::u16string_view environment, DWORD version)
{
    std::filesystem::path target = driverDirectoryOf(environment) / std::to_string(version);
    std::error_code ec;
    // The error is not looked at here: if the directory could not be made, the type check on the
    // next line fails and the result is empty.
    std::filesystem::create_directories(target, ec);
    if (std::filesystem::symlink_status(target, ec).type() != std::filesystem::file_type::directory) return {};
    // Runs only after the type check, so the sweep does not work in a directory reached through a
    // link.
    sweepStaleTemporaries(target);
    return target;
}

// Checks the arguments, places the files, stores the record and then writes the key. Files must
// come first because the record holds their final paths, not the ones the caller gave. When a
// later step fails, files already placed stay in the directory.
template <class C, class Info2, class Info3>
BOOL addDriver(const C* pName, DWORD Level, LPBYTE pDriverInfo, DWORD flags)
{
    if (!isLocalServer(in(pName))) return fail(ERROR_INVALID_NAME);
    if (Level != 2 && Level != 3) return fail(ERROR_INVALID_LEVEL);
    if (!pDriverInfo) return fail(ERROR_INVALID_PARAMETER);
    DriverRecord rec;
    std::u16string environment, driverPath, dataFile, configFile, helpFile;
    std::vector<std::u16string> dependents;
    DWORD version = 0;
    // The level 2 and level 3 structures, narrow and wide, share these field names, so one generic
    // lambda reads all four types.
    auto common = [&](const auto& info) {
        version = info.cVersion;
        rec.name = in(info.pName);
        environment = in(info.pEnvironment);
        driverPath = in(info.pDriverPath);
        dataFile = in(info.pDataFile);
        configFile = in(info.pConfigFile);
    };
    if (Level == 2) {
        common(*reinterpret_cast<const Info2*>(pDriverInfo));
    } else {
        const Info3& info = *reinterpret_cast<const Info3*>(pDriverInfo);
        common(info);
        helpFile = in(info.pHelpFile);
        // Level 2 leaves the help file, dependent files, monitor and default data type empty. As
        // an existing record is replaced whole, adding a driver again at level 2 clears what a
        // level 3 call had set.
        dependents = multiString(info.pDependentFiles);
        rec.monitorName = in(info.pMonitorName);
        rec.defaultDataType = in(info.pDefaultDataType);
    }
    if (!isValidDisplayName(rec.name, kMaxName)) return fail(ERROR_INVALID_PARAMETER);
    if (!resolveEnvironment(environment, rec.environment)) return fail(ERROR_INVALID_ENVIRONMENT);
    // A version of 0 means "not given": it becomes 2 for the current environment and stays 0 for
    // others. The accepted range is thus 0 to 3, and the number goes on to name the file directory
    // and, for the current environment, a level of the registry key.
    rec.version = version ? version : defaultVersion(rec.environment);
    if (rec.version > 3) return fail(ERROR_INVALID_PARAMETER);
    // These three files are required; the help file and the dependent files are optional.
    if (driverPath.empty() || dataFile.empty() || configFile.empty()) return fail(ERROR_INVALID_PARAMETER);
    std::filesystem::path target = versionDirectory(rec.environment, rec.version);
    if (target.empty()) return fail(ERROR_ACCESS_DENIED);
    // Without this flag a differing source file replaces the installed one whatever their times.
    bool newerOnly = (flags & APD_COPY_NEW_FILES) != 0;
    // Stores the destination in the record and turns a placement error into the last error. On
    // failure the path is empty, but the record is then dropped with the call.
    auto place = [&](const std::u16string& given, std::u16string& path) {
        PlacedFile placed = installFile(given, target, newerOnly);
        path = placed.path;
        return placed.error == ERROR_SUCCESS ? TRUE : fail(placed.error);
    };
    // Stops at the first file that fails, so the last error belongs to that file.
    if (!place(driverPath, rec.driverPath) || !place(dataFile, rec.dataFile) || !place(configFile, rec.configFile))
        return FALSE;
    if (!helpFile.empty() && !place(helpFile, rec.helpFile)) return FALSE;
    // Each entry is added empty and filled in place, which keeps the caller's order.
    for (const auto& file : dependents)
        if (!place(file, rec.dependentFiles.emplace_back())) return FALSE;
    // The state is stored before the registry key that the status bus reads,
    // and put back when the key cannot be written: a key never names a driver
    // that the spooler lacks, not even when the process dies in between.
    std::optional<DriverRecord> previous;
    // The monitor check and the driver lookup run inside the update, so they judge the same state
    // that is then changed.
    BOOL stored = updateState([&](SpoolerState& state) {
        if (!rec.monitorName.empty() && !state.findMonitor(rec.monitorName)) return fail(ERROR_UNKNOWN_PRINT_MONITOR);
        // A driver is identified by name and environment, not by version: adding version 3 over
        // version 2 replaces the record instead of adding a second one.
        if (DriverRecord* existing = state.findDriver(rec.name, rec.environment)) {
            // Copied before it is overwritten; both the rollback and the removal of the old key
            // need it.
            previous = *existing;
            *existing = rec;
        } else {
            state.drivers.push_back(rec);
        }
        return TRUE;
    });
    if (!stored) return FALSE;
    if (LONG rc = registerDriver(rec); rc != ERROR_SUCCESS) {
        // This is a second update, so the driver is looked up again; if it is gone by now, there
        // is nothing to undo. A replaced record gets its former content back, a new one is erased.
        updateState([&](SpoolerState& state) {
            DriverRecord* added = state.findDriver(rec.name, rec.environment);
            if (!added) return false;
            if (previous)
                *added = *previous;
            else
                state.drivers.erase(state.drivers.begin() + (added - state.drivers.data()));
            return true;
        });
        // Set after the rollback, so that the caller sees the registry's error and not one left by
        // the second update.
        return fail(rc);
    }
    // Going from version 2 to 3 leaves the key under "Version-2" behind, so it is deleted.
    // Registry names ignore case: if "Laser" was replaced by "LASER", both paths are one key, and
    // deleting the old one would delete the key just written.
    if (previous && !equalsIgnoreCase(registryKeyOf(*previous), registryKeyOf(rec)))
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, registryKeyOf(*previous).c_str());
    return TRUE;
}

// The version matters only with DPD_DELETE_SPECIFIC_VERSION; otherwise the driver goes whatever
// its version. Files are deleted last, once the state no longer holds the driver.
template <class C>
BOOL deleteDriver(const C* pName, const C* pEnvironment, const C* pDriverName, DWORD deleteFlags, DWORD version)
{
    if (!isLocalServer(in(pName))) return fail(ERROR_INVALID_NAME);
    std::u16string environment, name = in(pDriverName);
    if (!resolveEnvironment(in(pEnvironment), environment)) return fail(ERROR_INVALID_ENVIRONMENT);
    if (name.empty() || name.size() > kMaxName) return fail(ERROR_UNKNOWN_PRINTER_DRIVER);
    std::vector<std::u16string> unusedFiles;
    std::optional<DriverRecord> removed;
    BOOL deleted = updateState([&](SpoolerState& state) {
        DriverRecord* r = state.findDriver(name, environment);
        if (!r || ((deleteFlags & DPD_DELETE_SPECIFIC_VERSION) && r->version != version))
            return fail(ERROR_UNKNOWN_PRINTER_DRIVER);
        // Printers use the driver of the current environment, so only that one is held in place by
        // them. The same driver for another environment can be removed while printers still name
        // it.
        for (const auto& p : state.printers)
            if (equalsIgnoreCase(p.driverName, r->name) && equalsIgnoreCase(environment, kCurrentEnvironment))
                return fail(ERROR_PRINTER_DRIVER_IN_USE);
        // The paths are copied here because the record they come from is erased further down.
        if (deleteFlags & (DPD_DELETE_UNUSED_FILES | DPD_DELETE_ALL_FILES)) {
            unusedFiles = {r->driverPath, r->dataFile, r->configFile};
            if (!r->helpFile.empty()) unusedFiles.push_back(r->helpFile);
            unusedFiles.insert(unusedFiles.end(), r->dependentFiles.begin(), r->dependentFiles.end());
        }
        // The key goes before the state is stored: a kill in between leaves a
        // driver without its key, never a key without its driver.
        removed = *r;
        // The result is ignored, so a driver whose key is already missing can still be removed.
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, registryKeyOf(*r).c_str());
        // Turns the pointer into an index for the iterator. After this, r no longer refers to the
        // removed driver and must not be used.
        state.drivers.erase(state.drivers.begin() + (r - state.drivers.data()));
        // Files another driver still names stay.
        for (const auto& other : state.drivers)
            for (const auto* file : {&other.driverPath, &other.dataFile, &other.configFile, &other.helpFile})
                std::erase(unusedFiles, *file);
        // Dependent files count as named too. If two drivers list the same path, removing the
        // first keeps the file and removing the second deletes it.
        for (const auto& other : state.drivers)
            for (const auto& file : other.dependentFiles)
                std::erase(unusedFiles, file);
        return TRUE;
    });
    // A filled copy shows that the update got as far as deleting the key and failed later; an
    // empty one means that the driver was refused with the registry untouched.
    if (!deleted) {
        // The stored state keeps the driver, so the registry keeps its key.
        if (removed) {
            // Writing the key back may change the last error, so the one that explains the failed
            // update is kept across it.
            DWORD error = GetLastError();
            registerDriver(*removed);
            SetLastError(error);
        }
        return FALSE;
    }
    // Errors are dropped: the driver is already gone from the state, and a file that is missing or
    // cannot be deleted does not make the call fail.
    std::error_code ec;
    for (const auto& file : unusedFiles)
        std::filesystem::remove(utf16ToUtf8(file), ec);
    return TRUE;
}

template <class C>
BOOL packDrivers(
    DWORD level, const std::vector<DriverRecord>& drivers, LPBYTE buf, DWORD cb, LPDWORD needed, LPDWORD returned)
{
    constexpr bool kNarrow = std::is_same_v<C, char>;
    using D1 = std::conditional_t<kNarrow, DRIVER_INFO_1A, DRIVER_INFO_1W>;
    using D2 = std::conditional_t<kNarrow, DRIVER_INFO_2A, DRIVER_INFO_2W>;
    using D3 = std::conditional_t<kNarrow, DRIVER_INFO_3A, DRIVER_INFO_3W>;
    // Generic over the output type, because level 3 has all the level 2 fields under the same
    // names and reuses this before adding its own.
    auto fill2 = [](auto& o, Packer<C>& p, const DriverRecord& r) {
        o.cVersion = r.version;
        o.pName = p.text(r.name);
        o.pEnvironment = p.text(r.environment);
        o.pDriverPath = p.text(r.driverPath);
        o.pDataFile = p.text(r.dataFile);
        o.pConfigFile = p.text(r.configFile);
    };
    switch (level) {
    case 1:
        return packRecords<D1, C>(
            drivers, [](D1& o, Packer<C>& p, const DriverRecord& r) { o.pName = p.text(r.name); }, buf, cb, needed,
            returned);
    case 2:
        return packRecords<D2, C>(drivers, fill2, buf, cb, needed, returned);
    case 3:
        return packRecords<D3, C>(
            drivers,
            [&](D3& o, Packer<C>& p, const DriverRecord& r) {
                fill2(o, p, r);
                o.pHelpFile = p.text(r.helpFile);
                o.pDependentFiles = p.multiText(r.dependentFiles);
                o.pMonitorName = p.text(r.monitorName);
                o.pDefaultDataType = p.text(r.defaultDataType);
            },
            buf, cb, needed, returned);
    default:
        return fail(ERROR_INVALID_LEVEL);
    }
}

// Goes from the handle to its printer, and from the printer's driver name to the record for the
// asked environment. A server handle has no printer and is refused.
template <class C>
BOOL getDriver(HANDLE hPrinter, const C* pEnvironment, DWORD Level, LPBYTE buf, DWORD cb, LPDWORD needed)
{
    auto handle = findHandle(hPrinter);
    if (!handle || handle->isServer()) return fail(ERROR_INVALID_HANDLE);
    std::u16string environment;
    if (!resolveEnvironment(in(pEnvironment), environment)) return fail(ERROR_INVALID_ENVIRONMENT);
    SpoolerState state = loadState();
    // The handle can outlive its printer, so the printer is looked up in the state on each call.
    const PrinterRecord* printer = state.findPrinter(handle->printer);
    if (!printer) return fail(ERROR_PRINTER_DELETED);
    const DriverRecord* driver = state.findDriver(printer->driverName, environment);
    if (!driver) return fail(ERROR_UNKNOWN_PRINTER_DRIVER);
    // There is at most one match, and this call has no count to report, hence the null.
    return packDrivers<C>(Level, {*driver}, buf, cb, needed, nullptr);
}

template <class C>
BOOL enumDrivers(
    const C* pName, const C* pEnvironment, DWORD Level, LPBYTE buf, DWORD cb, LPDWORD needed, LPDWORD returned)
{
    if (!needed || !returned) return fail(ERROR_INVALID_PARAMETER);
    if (!isLocalServer(in(pName))) return fail(ERROR_INVALID_NAME);
    std::u16string environment;
    if (!resolveEnvironment(in(pEnvironment), environment)) return fail(ERROR_INVALID_ENVIRONMENT);
    // Refused before the state is loaded; packDrivers would refuse the same levels.
    if (Level < 1 || Level > 3) return fail(ERROR_INVALID_LEVEL);
    SpoolerState state = loadState();
    std::vector<DriverRecord> drivers;
    for (const auto& r : state.drivers)
        if (equalsIgnoreCase(r.environment, environment)) drivers.push_back(r);
    return packDrivers<C>(Level, drivers, buf, cb, needed, returned);
}

// Reports the directory of the environment without the version subdirectory in which the files are
// placed.
template <class C>
BOOL driverDirectory(const C* pName, const C* pEnvironment, DWORD Level, LPBYTE buf, DWORD cb, LPDWORD needed)
{
    if (!needed) return fail(ERROR_INVALID_PARAMETER);
    if (!isLocalServer(in(pName))) return fail(ERROR_INVALID_NAME);
    std::u16string environment;
    if (!resolveEnvironment(in(pEnvironment), environment)) return fail(ERROR_INVALID_ENVIRONMENT);
    if (Level != 1) return fail(ERROR_INVALID_LEVEL);
    std::basic_string<C> path = out<C>(utf8ToUtf16(driverDirectoryOf(environment).string()));
    *needed = static_cast<DWORD>((path.size() + 1) * sizeof(C));
    // The size is in bytes with the terminator: a path of 10 characters needs 11 bytes narrow and
    // 22 wide. It is set before this check, so a first call with a null buffer learns how much to
    // allocate.
    if (!buf || cb < *needed) return fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(buf, path.c_str(), *needed);
    return TRUE;
}

}  // namespace

}  // namespace kv::platform::spooler

using namespace kv::platform;
using namespace kv::platform::spooler;

BOOL AddPrinterDriverA(LPSTR pName, DWORD Level, LPBYTE pDriverInfo)
{
    // The structure types are spelled out because the driver information arrives as plain bytes,
    // from which they cannot be deduced. Flags of 0 mean that file times are not compared.
    return guarded([&] { return addDriver<char, DRIVER_INFO_2A, DRIVER_INFO_3A>(pName, Level, pDriverInfo, 0); });
}

BOOL AddPrinterDriverW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo)
{
    return guarded([&] { return addDriver<char16_t, DRIVER_INFO_2W, DRIVER_INFO_3W>(pName, Level, pDriverInfo, 0); });
}

BOOL AddPrinterDriverExA(LPSTR pName, DWORD Level, LPBYTE pDriverInfo, DWORD dwFileCopyFlags)
{
    return guarded(
        [&] { return addDriver<char, DRIVER_INFO_2A, DRIVER_INFO_3A>(pName, Level, pDriverInfo, dwFileCopyFlags); });
}

BOOL AddPrinterDriverExW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo, DWORD dwFileCopyFlags)
{
    return guarded([&] {
        return addDriver<char16_t, DRIVER_INFO_2W, DRIVER_INFO_3W>(pName, Level, pDriverInfo, dwFileCopyFlags);
    });
}

BOOL DeletePrinterDriverA(LPSTR pName, LPSTR pEnvironment, LPSTR pDriverName)
{
    // With flags of 0 the version is ignored and the driver's files stay on disk.
    return guarded([&] { return deleteDriver(pName, pEnvironment, pDriverName, 0, 0); });
}

BOOL DeletePrinterDriverW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pDriverName)
{
    return guarded([&] { return deleteDriver(pName, pEnvironment, pDriverName, 0, 0); });
}

BOOL DeletePrinterDriverExA(LPSTR pName, LPSTR pEnvironment, LPSTR pDriverName, DWORD dwDeleteFlag, DWORD dwVersionFlag)
{
    return guarded([&] { return deleteDriver(pName, pEnvironment, pDriverName, dwDeleteFlag, dwVersionFlag); });
}

BOOL DeletePrinterDriverExW(
    LPWSTR pName, LPWSTR pEnvironment, LPWSTR pDriverName, DWORD dwDeleteFlag, DWORD dwVersionFlag)
{
    return guarded([&] { return deleteDriver(pName, pEnvironment, pDriverName, dwDeleteFlag, dwVersionFlag); });
}

BOOL GetPrinterDriverA(
    HANDLE hPrinter, LPSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf, LPDWORD pcbNeeded)
{
    // The character type follows from the environment pointer, so the narrow and wide calls look
    // alike.
    return guarded([&] { return getDriver(hPrinter, pEnvironment, Level, pDriverInfo, cbBuf, pcbNeeded); });
}

BOOL GetPrinterDriverW(
    HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf, LPDWORD pcbNeeded)
{
    return guarded([&] { return getDriver(hPrinter, pEnvironment, Level, pDriverInfo, cbBuf, pcbNeeded); });
}

BOOL EnumPrinterDriversA(LPSTR pName, LPSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
    LPDWORD pcbNeeded, LPDWORD pcReturned)
{
    return guarded([&] { return enumDrivers(pName, pEnvironment, Level, pDriverInfo, cbBuf, pcbNeeded, pcReturned); });
}

BOOL EnumPrinterDriversW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
    LPDWORD pcbNeeded, LPDWORD pcReturned)
{
    return guarded([&] { return enumDrivers(pName, pEnvironment, Level, pDriverInfo, cbBuf, pcbNeeded, pcReturned); });
}

BOOL GetPrinterDriverDirectoryA(
    LPSTR pName, LPSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory, DWORD cbBuf, LPDWORD pcbNeeded)
{
    return guarded([&] { return driverDirectory(pName, pEnvironment, Level, pDriverDirectory, cbBuf, pcbNeeded); });
}

BOOL GetPrinterDriverDirectoryW(
    LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory, DWORD cbBuf, LPDWORD pcbNeeded)
{
    return guarded([&] { return driverDirectory(pName, pEnvironment, Level, pDriverDirectory, cbBuf, pcbNeeded); });
}

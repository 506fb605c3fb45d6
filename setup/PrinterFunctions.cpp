// Printers: friendly names, sharing, adding, deleting and the printer
// information file.
#include "platform/ini/Profile.h"
#include "platform/modules/Modules.h"
#include "platform/spooler/SpoolerNotify.h"
#include "platform/spooler/Winspool.h"
#include "platform/text/TextConversion.h"
#include "setup/KVSetup.h"
#include "setup/SetupCommon.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace kv::setup;

namespace {

// Counted without the terminating NUL.
constexpr size_t kMax9xName = 31;
// Bounds the search in KVGetFriendlyName, which fails once "name (9999)" is taken too. It also
// keeps the "-n" suffix to five characters at most, so the cut in MakeNumberedPrinterName cannot
// go below zero.
constexpr int kMaxNumberedName = 9999;
constexpr DWORD kDeviceNotSelectedTimeout = 15000;   // ms
constexpr DWORD kTransmissionRetryTimeout = 900000;  // ms
constexpr size_t kQueueWorkBufferSize = 1024;

// The printer opened with the access asked (none: no defaults given), or null.
HANDLE OpenPrinterHandle(const char* name, DWORD access)
{
    // OpenPrinterA takes a non-const name, so it gets a copy.
    std::string copy = name;
    PRINTER_DEFAULTSA defaults {nullptr, nullptr, access};
    HANDLE handle = nullptr;
    return OpenPrinterA(copy.data(), &handle, access ? &defaults : nullptr) ? handle : nullptr;
}

// A printer handle closed when the scope ends.
class OpenedPrinter {
public:
    OpenedPrinter(const char* name, DWORD access) : m_handle(OpenPrinterHandle(name, access)) { }
    // Takes over a handle that is already open, or null; the caller must not close it afterwards.
    explicit OpenedPrinter(HANDLE handle) : m_handle(handle) { }
    ~OpenedPrinter()
    {
        if (m_handle) ClosePrinter(m_handle);
    }
    // A copy would close the same handle a second time.
    OpenedPrinter(const OpenedPrinter&) = delete;
    OpenedPrinter& operator=(const OpenedPrinter&) = delete;

    // The handle is lent: it stays valid as long as this object lives.
    HANDLE get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }

private:
    HANDLE m_handle = nullptr;
};

// Serves as the test for a name in use. The handle is closed again at once, and a name that fails
// to open for whatever reason counts as free.
bool PrinterCanBeOpened(const std::string& name) { return static_cast<bool>(OpenedPrinter(name.c_str(), 0)); }

// Lists at level 2, so callers must read the records as PRINTER_INFO_2A. The strings lie in the
// fetched buffer, so the Records must outlive their use.
Records LocalPrinters()
{
    return FetchRecords([](LPBYTE b, DWORD cb, LPDWORD need, LPDWORD ret) {
        return EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, b, cb, need, ret);
    });
}

// The candidate for number n, as MakeNumberedPrinterName forms it: "name (n)",
// or on Windows 9x, when that passes 31 characters, "name-n", or the name
// cut so that with "-n" it is exactly 31 characters.
std::string MakeNumberedPrinterName(const std::string& name, int n, bool is9x)
{
    // On 9x with n = 2, a name of 27 characters becomes "name (2)" with exactly 31. One of 28
    // would reach 32, so it becomes "name-2" with 30. One of 31 is cut to 29 and gets "-2", which
    // makes 31 again.
    std::string suffix = " (" + std::to_string(n) + ")";
    if (!is9x || name.size() + suffix.size() <= kMax9xName) return name + suffix;
    suffix = "-" + std::to_string(n);
    if (name.size() + suffix.size() <= kMax9xName) return name + suffix;
    return name.substr(0, kMax9xName - suffix.size()) + suffix;
}

// Decides whether KVAddPrinter turns on bidirectional printing. Level 3 is asked because it
// carries the monitor name; when the drivers cannot be listed the answer is false.
bool DriverHasLanguageMonitor(const char* driverName)
{
    Records drivers = FetchRecords([](LPBYTE b, DWORD cb, LPDWORD need, LPDWORD ret) {
        return EnumPrinterDriversA(nullptr, nullptr, 3, b, cb, need, ret);
    });
    for (DWORD i = 0; drivers.ok && i < drivers.count; ++i) {
        const DRIVER_INFO_3A& d = drivers.as<DRIVER_INFO_3A>()[i];
        if (SameName(d.pName, driverName) && d.pMonitorName && *d.pMonitorName) return true;
    }
    return false;
}

// Answers false as well when the ports cannot be listed, in which case KVAddPrinter goes on to
// treat the port as missing.
bool PortExists(const char* portName)
{
    Records ports = FetchRecords(
        [](LPBYTE b, DWORD cb, LPDWORD need, LPDWORD ret) { return EnumPortsA(nullptr, 1, b, cb, need, ret); });
    for (DWORD i = 0; ports.ok && i < ports.count; ++i)
        if (SameName(ports.as<PORT_INFO_1A>()[i].pName, portName)) return true;
    return false;
}

// Asks the network-queue library whether the port is one of its queues. A
// library that cannot be loaded or lacks an entry names no queue.
bool IsNetworkQueue(const char* queueLibrary, const char* portName)
{
    if (!queueLibrary || !*queueLibrary) return false;
    HMODULE library = LoadLibraryA(queueLibrary);
    if (!library) return false;
    using InitFn = int32_t (*)();
    using IsQueueFn = int32_t (*)(const char*, char*);
    auto init = reinterpret_cast<InitFn>(GetProcAddress(library, "InitNovellFtnPtrs"));
    auto isQueue = reinterpret_cast<IsQueueFn>(GetProcAddress(library, "IsNovellQueue"));
    bool queue = false;
    // The library's own initialisation has to succeed before the queue question is put, and it is
    // not run at all when either entry is missing.
    if (init && isQueue && init() != 0) {
        std::string work(kQueueWorkBufferSize, '\0');
        queue = isQueue(portName, work.data()) != 0;
    }
    // The two function pointers are dead after this, so the answer has been taken first.
    FreeLibrary(library);
    return queue;
}

// Adds a network port as a local port; where the spooler refuses, the port
// goes into win.ini's "Ports" section as the 9x spooler keeps them.
bool AddLocalPort(const char* portName)
{
    std::u16string wide = kv::platform::ansiToUtf16(portName);
    // Measured in UTF-16 units, and checked ahead of both routes, so a name that is too long
    // reaches neither the spooler nor win.ini.
    if (wide.size() > MAX_PATH) return false;
    std::u16string monitor = u"Local Port";
    PORT_INFO_1W info {wide.data()};
    if (AddPortExW(nullptr, 1, reinterpret_cast<LPBYTE>(&info), monitor.data())) return true;
    return WriteProfileStringA("Ports", portName, "");
}

}  // namespace

int32_t KVIsPrinterShared(const char* printerName, char* shareName, uint32_t* size)
{
    return Guarded(0, [&]() -> int32_t {
        if (!printerName || !size) return 0;
        OpenedPrinter printer(printerName, 0);
        if (!printer) return 0;
        // GetPrinterA reads a single printer and reports no record count, so the fourth argument
        // goes unused.
        Records info = FetchRecords(
            [&](LPBYTE b, DWORD cb, LPDWORD need, LPDWORD) { return GetPrinterA(printer.get(), 2, b, cb, need); });
        // The record is dereferenced next without a count to check, so an answer marked
        // emptyAtFirst is refused too.
        if (!info.ok || info.emptyAtFirst) return 0;
        const PRINTER_INFO_2A& p = *info.as<PRINTER_INFO_2A>();
        if (!(p.Attributes & PRINTER_ATTRIBUTE_SHARED)) return 1;
        std::string share = p.pShareName ? p.pShareName : "";
        // On success *size keeps the caller's value. For a share "Laser" and a buffer that is too
        // small it becomes 6, the NUL included, so the caller can come back with a larger buffer.
        if (CopyOut(share, shareName, *size)) return 1;
        *size = static_cast<uint32_t>(share.size() + 1);
        return 0;
    });
}

int32_t KVGetFriendlyName(char* name, char* printerName, uint32_t printerNameSize, char* shareName,
    uint32_t shareNameSize, const char* portName, int32_t* shared, int32_t search)
{
    return Guarded(0, [&]() -> int32_t {
        // The port name matters to the search alone, so it may be null without it.
        if (!name || !printerName || !shareName || !shared || (search && !portName)) return 0;
        // The share outputs get their "not shared" values before anything is looked up. The blank
        // and its NUL take two bytes, so a smaller share buffer fails the whole call.
        if (!CopyOut(" ", shareName, shareNameSize)) return 0;
        *shared = 0;
        bool is9x = PlatformKind() == ePlatform_9x;
        // The cut is made in the caller's own buffer, and before the check below, so the shortened
        // name is the one validated.
        if (is9x && std::strlen(name) > kMax9xName) name[kMax9xName] = 0;
        if (!IsValidPrinterName(name)) return 0;
        std::string base = name;

        // In this mode the name is compared with the printers' driver names, not with their own
        // names.
        if (search) {
            Records printers = LocalPrinters();
            if (!printers.ok) return 0;
            for (DWORD i = 0; i < printers.count; ++i) {
                const PRINTER_INFO_2A& p = printers.as<PRINTER_INFO_2A>()[i];
                if (!SameName(p.pDriverName, base) || !SameName(p.pPortName, portName)) continue;
                if (!CopyOut(p.pPrinterName, printerName, printerNameSize)) return 0;
                if (p.Attributes & PRINTER_ATTRIBUTE_SHARED) {
                    // *shared turns 1 only after the share name has been copied. If that copy
                    // fails, the call answers 0 with printerName already filled in.
                    if (!CopyOut(p.pShareName ? p.pShareName : "", shareName, shareNameSize)) return 0;
                    *shared = 1;
                }
                break;
            }
            // Reached without a match too: printerName is then untouched, the share name is " "
            // and *shared is 0.
            return 1;
        }
        if (!PrinterCanBeOpened(base)) return CopyOut(base, printerName, printerNameSize) ? 1 : 0;
        // Numbering starts at 2 because the bare name counts as the first.
        for (int n = 2; n <= kMaxNumberedName; ++n) {
            std::string candidate = MakeNumberedPrinterName(base, n, is9x);
            // Room for the NUL must remain within MAX_PATH. Higher numbers never make the
            // candidate shorter, so there is no point in trying on.
            if (candidate.size() >= MAX_PATH) return 0;
            if (!PrinterCanBeOpened(candidate)) return CopyOut(candidate, printerName, printerNameSize) ? 1 : 0;
        }
        return 0;
    });
}

int32_t KVAddPrinter(const char* printerName, const char* portName, const char* driverName, const char* printProcessor,
    const char* dataType, const char* shareName, const char* queueLibrary, int32_t share, int32_t makeDefault,
    int32_t portTimeouts)
{
    return Guarded(0, [&]() -> int32_t {
        if (!IsValidPrinterName(printerName) || !IsValidPortName(portName) || !driverName) return 0;
        // The spooler structures below point into these strings, which must therefore stay alive
        // and unchanged until the last SetPrinterA call.
        std::string name = printerName, port = portName, driver = driverName;
        std::string processor = printProcessor ? printProcessor : "", type = dataType ? dataType : "";
        // Sharing without a share name passes an empty string, whereas a printer that is not
        // shared gets a null pointer below.
        std::string shareText = share && shareName ? shareName : "";
        DWORD attributes = (share ? PRINTER_ATTRIBUTE_SHARED : 0) | (makeDefault ? PRINTER_ATTRIBUTE_DEFAULT : 0) |
            (DriverHasLanguageMonitor(driverName) ? PRINTER_ATTRIBUTE_ENABLE_BIDI : 0);

        // Zeroed first, so that the fields not set below reach the spooler as null or 0.
        PRINTER_INFO_2A info {};
        info.pPrinterName = name.data();
        info.pShareName = share ? shareText.data() : nullptr;
        info.pPortName = port.data();
        info.pDriverName = driver.data();
        info.pPrintProcessor = processor.data();
        info.pDatatype = type.data();
        info.Attributes = attributes;

        // A network port the machine lacks is added before the printer that
        // uses it, so that no printer ever stands on a port that does not
        // exist (the spooler refuses one), not even when the installer dies
        // between the two.
        if (!portTimeouts && port.front() == '\\' && !PortExists(portName) && !IsNetworkQueue(queueLibrary, portName) &&
            !AddLocalPort(portName))
            return 0;

        // An existing printer is updated, a missing one added.
        HANDLE handle = OpenPrinterHandle(printerName, PRINTER_ALL_ACCESS);
        bool ok = false;
        // The same level 2 record serves both routes. An existing printer therefore takes on the
        // port, driver, share and attributes given here.
        if (handle) {
            ok = SetPrinterA(handle, 2, reinterpret_cast<LPBYTE>(&info), 0);
        } else {
            handle = AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
            ok = handle != nullptr;
        }
        // Takes over the handle from either route. This stands before the check of ok so that the
        // handle is closed as well when the update of an existing printer fails.
        OpenedPrinter printer(handle);
        if (!ok) return 0;

        if (portTimeouts) {
            kv::platform::broadcastWinIniChange(u"");
            // Level 5 has an attributes field of its own, so the flags set at level 2 are repeated
            // here. The two time-outs are 15 seconds and 15 minutes.
            PRINTER_INFO_5A timeouts {
                name.data(), port.data(), attributes, kDeviceNotSelectedTimeout, kTransmissionRetryTimeout};
            ok = SetPrinterA(printer.get(), 5, reinterpret_cast<LPBYTE>(&timeouts), 0);
        }

        // With portTimeouts the default is requested through PRINTER_ATTRIBUTE_DEFAULT alone, and
        // win.ini is left as it is.
        if (makeDefault && !portTimeouts) {
            // Forms the entry as name, driver and port, for example "Laser,WINSPOOL,LPT1:".
            std::string device = name + ",WINSPOOL," + port;
            // A failed write makes the result 0, but the printer added or updated above stays.
            ok = WriteProfileStringA("windows", "device", device.c_str()) && ok;
            // Sent after the write, so that programs which reread the section on this message find
            // the new default.
            kv::platform::broadcastWinIniChange(u"windows");
        }
        return ok ? 1 : 0;
    });
}

int32_t KVDeletePrinter(const char* printerName)
{
    return Guarded(0, [&]() -> int32_t {
        if (!printerName) return 0;
        OpenedPrinter printer(printerName, PRINTER_ALL_ACCESS);
        // DeletePrinter does not close the handle; OpenedPrinter does that on leaving the scope.
        return printer && DeletePrinter(printer.get()) ? 1 : 0;
    });
}

int32_t KVGetPrinterInfo(const char* driverName, const char* profilePath)
{
    return Guarded(0, [&]() -> int32_t {
        if (!driverName || !profilePath || !*profilePath) return 0;
        Records printers = LocalPrinters();
        if (!printers.ok) return 0;
        bool written = true;
        int n = 0;
        for (DWORD i = 0; i < printers.count; ++i) {
            const PRINTER_INFO_2A& p = printers.as<PRINTER_INFO_2A>()[i];
            if (!SameName(p.pDriverName, driverName)) continue;
            // n counts the matching printers, not the position in the list. If the first and third
            // printers use driver "Laser", the sections are "Laser,0" and "Laser,1". The driver
            // name is spelled as the caller gave it.
            std::string section = std::string(driverName) + "," + std::to_string(n++);
            bool isShared = (p.Attributes & PRINTER_ATTRIBUTE_SHARED) != 0;
            auto put = [&](const char* key, const char* value) {
                // The write stands before the && so that the remaining entries are still written
                // after one has failed, while the failure is kept for the result. With no matching
                // printer nothing is written and the answer is 1.
                written = WritePrivateProfileStringA(section.c_str(), key, value, profilePath) && written;
            };
            put("FRIENDLY PRINTER NAME", p.pPrinterName);
            put("PRINTER SHARED", isShared ? "YES" : "NO");
            if (isShared) put("SHARED PRINTER NAME", p.pShareName);
            put("PORT", p.pPortName);
        }
        return written ? 1 : 0;
    });
}

int32_t IsSpoolerPrinting()
{
    return Guarded(0, []() -> int32_t {
        // One job is enough for the answer, so a long queue need not be fetched whole.
        constexpr DWORD kJobsAsked = 10;
        Records printers = FetchRecords([](LPBYTE b, DWORD cb, LPDWORD need, LPDWORD ret) {
            return EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, b, cb, need, ret);
        });
        for (DWORD i = 0; printers.ok && i < printers.count; ++i) {
            // Opened anew for each printer and closed at the end of the pass, also on the early
            // return. A printer that cannot be opened is passed over and does not end the search.
            OpenedPrinter printer(printers.as<PRINTER_INFO_2A>()[i].pPrinterName, 0);
            if (!printer) continue;
            Records jobs = FetchRecords([&](LPBYTE b, DWORD cb, LPDWORD need, LPDWORD ret) {
                return EnumJobsA(printer.get(), 0, kJobsAsked, 1, b, cb, need, ret);
            });
            if (jobs.ok && jobs.count > 0) return 1;
        }
        // Also the answer when the printers cannot be listed, so 0 does not prove that the queues
        // are empty.
        return 0;
    });
}

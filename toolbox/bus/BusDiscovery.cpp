// The printers and ports of the machine: the port list of the printers that
// use a supported driver, printer shares and the classification of ports.
#include "toolbox/bus/Bus.h"

#include "platform/host/HostConfig.h"
#include "platform/kvcommon/CISReg.h"
#include "platform/kvcommon/CISStringList.h"
#include "platform/kvcommon/CSNovellLib.h"
#include "platform/kvcommon/CSString.h"
#include "platform/kvcommon/CSSystem.h"
#include "platform/spooler/Winspool.h"
#include "toolbox/bus/BusEnums.h"
#include "toolbox/services/CapabilityFunctions.h"

#include <cstring>
#include <new>
#include <strings.h>
#include <string>
#include <vector>

namespace {

constexpr int kOsNT = 3;
constexpr int kOs9x = 2;
constexpr size_t kPortStringSize = 256;
// A driver name from the spooler is cut to 62 characters before it is compared with a real name;
// the real name itself is not cut.
constexpr size_t kDriverNameLimit = 62;
constexpr const char* kDriversNT2 =
    "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers\\Version-2";
constexpr const char* kDriversNT3 =
    "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers\\Version-3";
constexpr const char* kDrivers9x = "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows 4.0\\Drivers";

// Results of listing the printers of one real name, per printer.
enum PrinterStep : int {
    // Callers here only tell ePrinterStep_Ok from everything else, so the negative values serve to
    // name the step that failed.
    ePrinterStep_Ok = 0,
    ePrinterStep_Failed = -740,
    ePrinterStep_NoInfo = -742,
    ePrinterStep_PortTooLong = -744,
    ePrinterStep_CannotOpen = -745,
};

// The length test comes first, so a text shorter than the prefix fails at once; "lpt2:" starts
// with "LPT", while "LP" does not.
bool startsWithIgnoringCase(const char* text, const char* prefix)
{
    size_t length = std::strlen(prefix);
    return std::strlen(text) >= length && strncasecmp(text, prefix, length) == 0;
}

// Opens a registry key below root; the path is one text.
bool openKey(CISReg*& key, const char* root, const std::string& path, std::unique_ptr<CISReg>& holder)
{
    // The whole path goes in as a single list entry. The holder owns the key object, also when
    // opening failed, and the key pointer is valid only while the holder lives.
    CISStringList parts;
    parts.Add(path.c_str());
    LONG error = 0;
    holder = std::make_unique<CISReg>(&error, root, &parts);
    key = holder.get();
    return error == ERROR_SUCCESS;
}

// A string value, empty when the key or the value is missing.
std::string readValue(const char* root, const std::string& path, const char* name, DWORD size)
{
    // Callers can't tell a missing key, a missing value and an empty text apart: all three give an
    // empty string, which they take as "not configured".
    std::unique_ptr<CISReg> holder;
    CISReg* key = nullptr;
    if (!openKey(key, root, path, holder)) return {};
    // The buffer has one zeroed byte beyond the size offered to Retrieve, and the length is
    // measured within that size, so data without a terminator still ends inside the buffer.
    std::vector<char> buffer(size + 1, 0);
    DWORD type = 0;
    if (!key->Retrieve(name, buffer.data(), size, &type)) return {};
    return std::string(buffer.data(), strnlen(buffer.data(), size));
}

std::vector<std::string> subkeysOf(const char* root, const std::string& path)
{
    std::unique_ptr<CISReg> holder;
    CISReg* key = nullptr;
    std::vector<std::string> names;
    if (!openKey(key, root, path, holder)) return names;
    CISStringList list;
    if (!key->Retrieve(&list)) return names;
    // CISStringList counts from 1, so the loop runs from 1 up to and including Count().
    for (uint32_t i = 1; i <= list.Count(); ++i)
        if (const char* name = list.Find(i)) names.emplace_back(name);
    return names;
}

// The spooler's enumeration of printers into one buffer; empty on failure.
std::vector<uint8_t> enumPrinters(DWORD flags, DWORD level, DWORD& count)
{
    DWORD needed = 0;
    count = 0;
    // The first call passes no buffer and only learns the size needed; its failure is expected and
    // its result is not looked at. A needed size of 0 means there is nothing to list.
    EnumPrintersA(flags, nullptr, level, nullptr, 0, &needed, &count);
    if (needed == 0) return {};
    std::vector<uint8_t> buffer(needed);
    // If the list grows between the two calls, the second one fails and the result is empty with a
    // count of 0, never a partly filled buffer.
    if (!EnumPrintersA(flags, nullptr, level, buffer.data(), needed, &needed, &count)) {
        count = 0;
        return {};
    }
    // The records stand at the start of the buffer and their text pointers point into the same
    // block, so the caller must keep the vector alive and unchanged while it reads any of them.
    return buffer;
}

// The level-2 information of a printer by name; the step's result.
int printerInfo2(const char* name, std::vector<uint8_t>& buffer)
{
    // Opens the printer, asks for the size, then fetches the data. The buffer is usable only when
    // the result is ePrinterStep_Ok, and its PRINTER_INFO_2A holds pointers into that same buffer.
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSA defaults {nullptr, nullptr, PRINTER_ACCESS_USE | READ_CONTROL};
    if (!OpenPrinterA(const_cast<char*>(name), &printer, &defaults)) return ePrinterStep_CannotOpen;
    DWORD needed = 0;
    GetPrinterA(printer, 2, nullptr, 0, &needed);
    int result = ePrinterStep_Ok;
    // The allocation may throw, and the handle must still be closed, so an exception is turned
    // into a step result here instead of leaving the function.
    try {
        if (needed == 0)
            result = ePrinterStep_NoInfo;
        else
            buffer.assign(needed, 0);
    } catch (...) {
        result = ePrinterStep_NoInfo;
    }
    if (result == ePrinterStep_Ok && !GetPrinterA(printer, 2, buffer.data(), needed, &needed))
        result = ePrinterStep_Failed;
    ClosePrinter(printer);
    return result;
}

// The printers whose driver is the real name, with one port string each
// (the ports of a pooled printer separated by commas).
int printersOfRealName(const char* realName, std::vector<std::string>& printers, std::vector<std::string>& ports)
{
    // Both vectors must come in empty because they are filled in parallel: ports[i] belongs to
    // printers[i].
    if (!realName || !printers.empty() || !ports.empty()) return ePrinterStep_Failed;
    const bool nt = CSGetOSVersion() == kOsNT;
    DWORD count = 0;
    // The level chosen here decides the record layout: 4 on NT, 1 elsewhere. The casts in the loop
    // depend on the same flag, so the two must change together.
    std::vector<uint8_t> list = enumPrinters(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nt ? 4 : 1, count);
    for (DWORD i = 0; i < count; ++i) {
        const char* name = nt ? reinterpret_cast<const PRINTER_INFO_4A*>(list.data())[i].pPrinterName
                              : reinterpret_cast<const PRINTER_INFO_1A*>(list.data())[i].pName;
        if (!name) continue;
        std::vector<uint8_t> buffer;
        // A printer that can't be opened or read is skipped, so one unreachable connection does
        // not end the listing.
        if (printerInfo2(name, buffer) != ePrinterStep_Ok) continue;
        const auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
        std::string driver = info->pDriverName ? info->pDriverName : "";
        if (driver.size() > kDriverNameLimit) driver.resize(kDriverNameLimit);
        // This comparison is exact, including upper and lower case.
        if (driver != realName) continue;
        std::string port;
        const char* portName = info->pPortName ? info->pPortName : "";
        // A printer on a server gets a UNC port made of server and share, unless its port is one
        // already: server "\\HOST", share "Laser" and port "LPT1:" give "\\HOST\Laser".
        if (info->pServerName && *info->pServerName && std::strncmp(portName, "\\\\", 2) != 0)
            port = std::string(info->pServerName) + "\\" + (info->pShareName ? info->pShareName : "");
        else
            port = portName;
        // A port string of 256 characters or more is emptied rather than cut, since a cut one
        // could name a different port. The printer is still added, which keeps both vectors the
        // same length.
        if (port.size() >= kPortStringSize) port.clear();
        printers.emplace_back(name);
        ports.push_back(port);
    }
    return ePrinterStep_Ok;
}

}  // namespace

// Takes the driver names registered under the print environment and keeps those that are also
// supported. Names are added to what the list already holds, and the count answered includes those
// earlier entries.
uint8_t Bus::GetAllInstalledRealNames(CISStringList* list)
{
    if (!list) return 0;
    try {
        CISStringList supported;
        if (::GetAllSupportedRealnames(&supported) == 0 || supported.Count() == 0) return 0;
        const bool nt = CSGetOSVersion() == kOsNT;
        // The second test keeps names unique, which matters on NT, where the same driver can be
        // registered under both Version-2 and Version-3.
        auto addFrom = [&](const char* path) {
            for (const std::string& driver : subkeysOf("HKEY_LOCAL_MACHINE", path))
                if (CSIsStringPresent(&supported, driver.c_str()) && !CSIsStringPresent(list, driver.c_str()))
                    list->Add(driver.c_str());
        };
        addFrom(nt ? kDriversNT2 : kDrivers9x);
        if (nt) addFrom(kDriversNT3);
        return list->Count();
    } catch (...) {
        return 0;
    }
}

// Works in two passes. The first makes one entry for each port of each printer that uses an
// installed real name; the second fills in the remote host and share for LPT ports that are
// persistently redirected to a network path.
uint32_t Bus::EnumPrinterPortList(CSList& list, CSListIterator& iterator)
{
    try {
        CISStringList realNames;
        GetAllInstalledRealNames(&realNames);
        for (uint32_t r = 1; r <= realNames.Count(); ++r) {
            const char* realName = realNames.Find(r);
            std::vector<std::string> printers, ports;
            if (printersOfRealName(realName, printers, ports) != ePrinterStep_Ok || printers.size() != ports.size())
                continue;
            for (size_t p = 0; p < printers.size(); ++p) {
                char share[128] = {};
                // The value stored is what IsSharedPrinter answers: PRINTER_ATTRIBUTE_SHARED (8)
                // on NT and 1 on 9x. Test it for non-zero, not for 1.
                const auto shared = static_cast<uint16_t>(IsSharedPrinter(printers[p].c_str(), share, sizeof share));
                const uint8_t count = NumOfPooledPorts(ports[p].c_str());
                // The counter is wider than the 8-bit count, so with 255 ports it reaches 256 and
                // the loop ends; an 8-bit counter would wrap to 0 and run forever.
                for (uint16_t n = 1; n <= count; ++n) {
                    // A failed allocation gives null and drops just this entry, while a throwing
                    // new would end the whole enumeration in the catch below.
                    auto* entry = new (std::nothrow) PrinterPortInfo {};
                    if (!entry) continue;
                    entry->HeadTag = kPortInfoHeadTag;
                    entry->TailTag = kPortInfoTailTag;
                    entry->Shared = shared;
                    CSiStrncpy(entry->ShareName, share, sizeof entry->ShareName);
                    CSiStrncpy(entry->RealName, realName, sizeof entry->RealName);
                    CSiStrncpy(entry->FriendlyName, printers[p].c_str(), sizeof entry->FriendlyName);
                    GetOnePort(entry->PortName, sizeof entry->PortName, ports[p].c_str(), n);
                    // A port that is itself a UNC path yields the remote names directly; for other
                    // ports they stay empty unless the second pass finds a redirection.
                    if (std::strncmp(entry->PortName, "\\\\", 2) == 0)
                        SplitUNCPath(entry->PortName, entry->RemoteHostName, entry->RemoteSharedName);
                    iterator.Tail();
                    // Once appended, the entry belongs to the list and is freed by
                    // DestroyPrinterPortList. When appending fails, nothing else holds it, so it
                    // is deleted here.
                    if (!list.Append(iterator, entry)) delete entry;
                }
            }
        }
        if (list.Count() > 0) {
            for (const std::string& name : subkeysOf("HKEY_CURRENT_USER", "Network\\Persistent")) {
                // Only names of exactly "LPT" and one digit count: "LPT2" passes, "LPT10" and
                // "LPTX" do not. The length is tested first, which makes reading name[3] valid.
                if (name.size() != 4 || !startsWithIgnoringCase(name.c_str(), "LPT") || name[3] < '0' || name[3] > '9')
                    continue;
                std::string remote = readValue("HKEY_CURRENT_USER", "Network\\Persistent\\" + name, "RemotePath", 192);
                if (remote.size() <= 2 || remote.compare(0, 2, "\\\\") != 0) continue;
                // One redirection can apply to several entries, since several printers may print
                // to the same port, so the walk does not stop at the first match.
                for (iterator.Head(); iterator.IsValid(); iterator.GetNext()) {
                    auto* entry = static_cast<PrinterPortInfo*>(iterator.Peek());
                    if (entry && CSiStrcmpi(entry->PortName, name.c_str()) == 0)
                        SplitUNCPath(remote.c_str(), entry->RemoteHostName, entry->RemoteSharedName);
                }
            }
        }
    } catch (...) { }
    // After an exception the entries added so far stay in the list and are counted, as are those
    // it held before the call.
    return list.Count();
}

int Bus::IsSharedPrinter(const char* printer, char* shareName, uint16_t size)
{
    // The name is cleared before any other test, so a usable buffer holds an empty string whenever
    // the answer is 0.
    if (shareName && size > 0) shareName[0] = 0;
    if (!printer || !shareName || size == 0) return 0;
    try {
        const int os = CSGetOSVersion();
        if (os == kOsNT) {
            std::vector<uint8_t> buffer;
            if (printerInfo2(printer, buffer) != ePrinterStep_Ok) return 0;
            const auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
            // The attribute alone is not enough: a printer marked as shared but without a share
            // name is reported as not shared.
            if (!(info->Attributes & PRINTER_ATTRIBUTE_SHARED) || !info->pShareName || !*info->pShareName) return 0;
            CSiStrncpy(shareName, info->pShareName, size);
            return PRINTER_ATTRIBUTE_SHARED;
        }
        if (os != kOs9x) return 0;
        std::string share = readValue("HKEY_LOCAL_MACHINE",
            std::string("SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\") + printer, "Share Name", size);
        if (!share.empty()) {
            CSiStrncpy(shareName, share.c_str(), size);
            return 1;
        }
        // On 9x, when the printer's own key has no share name, the LanMan shares are searched the
        // other way round: each subkey is named after a share, and its Path value is compared with
        // the printer name.
        const std::string lanman = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Network\\LanMan";
        for (const std::string& name : subkeysOf("HKEY_LOCAL_MACHINE", lanman)) {
            if (name.size() > 125) continue;
            std::string path = readValue("HKEY_LOCAL_MACHINE", lanman + "\\" + name, "Path", 256);
            if (!path.empty() && CSiStrcmpi(path.c_str(), printer) == 0) {
                CSiStrncpy(shareName, name.c_str(), size);
                return 1;
            }
        }
        return 0;
    } catch (...) {
        return 0;
    }
}

// A null port is classified here because GetPortType takes the length of its argument and needs a
// real string.
uint32_t Bus::GetPrinterPortType(const char*, const char* port) { return port ? GetPortType(port) : ePort_FILE; }

uint32_t Bus::GetPortType(const char* port)
{
    try {
        CSNovellLib novell;
        // A Novell queue is reported as a network port before any other test is made.
        if (novell.InitNovell() && novell.IsNovellQueue(port)) return ePort_SNMP;
        // This must come before the name tests at the end, where an infrared port called "COM4"
        // would be taken for an ordinary serial port.
        if (IsIRPort(port)) return ePort_LocalIR;

        // ePort_FILE doubles as "not decided yet" until the spooler search is over; any other
        // value found there is final.
        uint32_t type = ePort_FILE;
        DWORD needed = 0, count = 0;
        EnumPortsA(nullptr, 2, nullptr, 0, &needed, &count);
        std::vector<uint8_t> buffer(needed);
        if (needed && EnumPortsA(nullptr, 2, buffer.data(), needed, &needed, &count)) {
            const auto* ports = reinterpret_cast<const PORT_INFO_2A*>(buffer.data());
            const size_t length = std::strlen(port);
            const bool givenColon = length > 0 && port[length - 1] == ':';
            for (DWORD i = 0; i < count; ++i) {
                std::string name = ports[i].pPortName ? ports[i].pPortName : "";
                // The colon is dropped from the spooler's name only if the caller gave none:
                // "LPT1" and "LPT1:" both match the spooler's "LPT1:".
                if (!givenColon && !name.empty() && name.back() == ':') name.pop_back();
                if (CSiStrcmpi(name.c_str(), port) != 0) continue;
                const char* description = ports[i].pDescription ? ports[i].pDescription : "";
                static const char* const kNetworkPorts[] = {"Standard TCP/IP Port", "KV Linkwarde Port",
                    "KV Standard TCP/IP Port", "KV IPP Port", "KV Standard IPX/SPX Port"};
                bool network = false;
                for (const char* known : kNetworkPorts)
                    if (CSiStrcmpi(description, known) == 0) network = true;
                // The port's description decides first: a known network monitor means SNMP, and a
                // local port that is redirected or attached to the network means shared. Anything
                // else is looked up in the registry, which may leave the type undecided.
                if (network)
                    type = ePort_SNMP;
                else if (CSiStrcmpi(description, "Local Port") == 0 &&
                    (ports[i].fPortType & (PORT_TYPE_REDIRECTED | PORT_TYPE_NET_ATTACHED)))
                    type = ePort_LShared;
                else
                    type = GetPortTypeFromRegistry(port);
                break;
            }
        }
        // Reached undecided when the spooler doesn't list the port or nothing recognised it; the
        // name's prefix then decides, and a name with no known prefix counts as shared.
        if (type != ePort_FILE) return type;
        if (startsWithIgnoringCase(port, "LPT")) return ePort_LocalLPT;
        if (startsWithIgnoringCase(port, "USB")) return ePort_LocalUSB;
        if (startsWithIgnoringCase(port, "COM")) return ePort_LocalCOM;
        if (startsWithIgnoringCase(port, "FILE")) return ePort_FILE;
        // The upper 16 bits of the version hold the major number, so 0x00050000 gives 5, which is
        // Windows 2000. Older systems treat the port as parallel.
        if (startsWithIgnoringCase(port, "DOT4_"))
            return CSGetOSVersion() == kOsNT && (kv::platform::HostConfig::version() >> 16) >= 5 ? ePort_Dot4
                                                                                                 : ePort_LocalLPT;
        return ePort_LShared;
    } catch (...) {
        return ePort_LShared;
    }
}

uint32_t Bus::GetPortTypeFromRegistry(const char* port)
{
    // Here the port is the name of a value under a fixed key, and any non-empty data marks it as a
    // network port.
    if (!readValue("HKEY_LOCAL_MACHINE",
            "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Korvane Network Port\\PortNames", port, 512)
             .empty())
        return ePort_SNMP;
    // The port becomes part of a key path below, where a backslash would lead into a deeper key,
    // so names containing one are not looked up.
    if (std::strchr(port, '\\') == nullptr &&
        !readValue("HKEY_LOCAL_MACHINE",
            std::string("SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\LPR Port\\Ports\\") + port, "Server Name",
            80)
             .empty())
        return ePort_SNMP;
    // For GetPortType this answer means "not found here", so it goes on to judge the port by its
    // name.
    return ePort_FILE;
}

int Bus::IsIRPort(const char* port)
{
    // Cheap name tests come before the registry is read: only COM and LPT names can be infrared,
    // and names starting with LPT1 are ruled out.
    if (!port || (!startsWithIgnoringCase(port, "COM") && !startsWithIgnoringCase(port, "LPT")) ||
        startsWithIgnoringCase(port, "LPT1"))
        return 0;
    std::string name(port);
    // Cuts the name at the colon, so "COM4:" is compared as "COM4". Without a colon, find answers
    // npos and the whole name is kept.
    name = name.substr(0, name.find(':'));
    for (const char* value : {"VirtualLptPortName", "VirtualComPortName"}) {
        std::string virtualPort = readValue("HKEY_LOCAL_MACHINE", "Enum\\INFRARED\\VirtualPorts", value, 255);
        if (!virtualPort.empty() && CSiStrcmpi(virtualPort.c_str(), name.c_str()) == 0) return 1;
    }
    return 0;
}

// Ports and port monitors.
#include "platform/spooler/SpoolerCommon.h"
#include "platform/spooler/SpoolerStore.h"

namespace kv::platform::spooler {

namespace {

// Accepts 1 to kMaxName UTF-16 units and refuses control characters below 0x20, the comma and the
// slash. Colons, spaces and backslashes pass, so "LPT1:" is valid while "a,b" is not.
bool isValidPortName(std::u16string_view name)
{
    if (name.empty() || name.size() > kMaxName) return false;
    for (char16_t c : name)
        if (c < 0x20 || c == u',' || c == u'/') return false;
    return true;
}

// Shared body of EnumPortsA and EnumPortsW: C selects the record layout and the text width, and
// packRecords fills the caller's buffer and both counters from the loaded ports.
template <class C>
BOOL enumPorts(const C* pName, DWORD Level, LPBYTE buf, DWORD cb, LPDWORD needed, LPDWORD returned)
{
    // Tested first, so a null counter gives ERROR_INVALID_PARAMETER even when the server name or
    // level is wrong too.
    if (!needed || !returned) return fail(ERROR_INVALID_PARAMETER);
    if (!isLocalServer(in(pName))) return fail(ERROR_INVALID_NAME);
    constexpr bool kNarrow = std::is_same_v<C, char>;
    using P1 = std::conditional_t<kNarrow, PORT_INFO_1A, PORT_INFO_1W>;
    using P2 = std::conditional_t<kNarrow, PORT_INFO_2A, PORT_INFO_2W>;
    // Rejecting other levels before the state is loaded lets the code after the level 1 branch
    // assume level 2.
    if (Level != 1 && Level != 2) return fail(ERROR_INVALID_LEVEL);
    // A local copy, so the records being packed do not change if a port is added meanwhile.
    SpoolerState state = loadState();
    if (Level == 1)
        return packRecords<P1, C>(
            state.ports, [](P1& o, Packer<C>& p, const PortRecord& r) { o.pName = p.text(r.name); }, buf, cb, needed,
            returned);
    return packRecords<P2, C>(
        state.ports,
        [](P2& o, Packer<C>& p, const PortRecord& r) {
            o.pPortName = p.text(r.name);
            o.pMonitorName = p.text(r.monitorName);
            o.pDescription = p.text(r.description);
            o.fPortType = r.type;
            o.Reserved = 0;
        },
        buf, cb, needed, returned);
}

// The arguments are checked first; whatever depends on stored data is checked inside updateState,
// against the same state that receives the port. An unknown monitor is reported before a duplicate
// port name.
template <class C, class Info1>
BOOL addPortEx(const C* pName, DWORD Level, LPBYTE lpBuffer, const C* lpMonitorName)
{
    if (!isLocalServer(in(pName))) return fail(ERROR_INVALID_NAME);
    if (Level != 1) return fail(ERROR_INVALID_LEVEL);
    if (!lpBuffer) return fail(ERROR_INVALID_PARAMETER);
    PortRecord rec;
    // The caller must pass the structure matching Info1, since the raw byte pointer carries
    // neither type nor size.
    rec.name = in(reinterpret_cast<const Info1*>(lpBuffer)->pName);
    rec.monitorName = in(lpMonitorName);
    if (!isValidPortName(rec.name)) return fail(ERROR_INVALID_PARAMETER);
    return updateState([&](SpoolerState& state) {
        const MonitorRecord* monitor = state.findMonitor(rec.monitorName);
        if (!monitor) return fail(ERROR_UNKNOWN_PRINT_MONITOR);
        if (state.findPort(rec.name)) return fail(ERROR_ALREADY_EXISTS);
        // The installed monitor's own spelling replaces the caller's, so the port repeats the name
        // exactly as the monitor record holds it.
        rec.monitorName = monitor->name;
        // Level 1 input carries only a port name, so the description that EnumPorts returns at
        // level 2 is filled with the monitor's name.
        rec.description = monitor->name;
        rec.type = PORT_TYPE_WRITE;
        state.ports.push_back(rec);
        return TRUE;
    });
}

// Registers a monitor as a record only: the DLL name is stored as given, and this function neither
// looks for the file nor loads it.
template <class C, class Info2>
BOOL addMonitor(const C* pName, DWORD Level, LPBYTE pMonitors)
{
    if (!isLocalServer(in(pName))) return fail(ERROR_INVALID_NAME);
    if (Level != 2) return fail(ERROR_INVALID_LEVEL);
    if (!pMonitors) return fail(ERROR_INVALID_PARAMETER);
    const Info2& info = *reinterpret_cast<const Info2*>(pMonitors);
    MonitorRecord rec;
    rec.name = in(info.pName);
    rec.dllName = in(info.pDLLName);
    // The DLL name is held only to a length of 1 to kMaxName, while the monitor name must also
    // pass isValidName.
    if (!isValidName(rec.name, kMaxName) || rec.dllName.empty() || rec.dllName.size() > kMaxName)
        return fail(ERROR_INVALID_PARAMETER);
    if (!resolveEnvironment(in(info.pEnvironment), rec.environment)) return fail(ERROR_INVALID_ENVIRONMENT);
    return updateState([&](SpoolerState& state) {
        // The name alone identifies a monitor, so the same name is refused even for a different
        // environment.
        if (state.findMonitor(rec.name)) return fail(ERROR_PRINT_MONITOR_ALREADY_INSTALLED);
        state.monitors.push_back(rec);
        return TRUE;
    });
}

// Removes a monitor by name once no port uses it. The environment must resolve, but it plays no
// part in choosing the record, as addMonitor keeps names unique across environments.
template <class C>
BOOL deleteMonitor(const C* pName, const C* pEnvironment, const C* pMonitorName)
{
    if (!isLocalServer(in(pName))) return fail(ERROR_INVALID_NAME);
    std::u16string environment, name = in(pMonitorName);
    if (!resolveEnvironment(in(pEnvironment), environment)) return fail(ERROR_INVALID_ENVIRONMENT);
    // A name of impossible length is reported as an unknown monitor, not as a bad parameter.
    if (name.empty() || name.size() > kMaxName) return fail(ERROR_UNKNOWN_PRINT_MONITOR);
    return updateState([&](SpoolerState& state) {
        MonitorRecord* r = state.findMonitor(name);
        if (!r) return fail(ERROR_UNKNOWN_PRINT_MONITOR);
        // Ports refer to their monitor by name, so deleting one in use would leave ports naming a
        // monitor that is gone.
        for (const auto& port : state.ports)
            if (equalsIgnoreCase(port.monitorName, r->name)) return fail(ERROR_PRINT_MONITOR_IN_USE);
        // findMonitor's pointer leads into the vector, so subtracting data() gives the index: the
        // third record yields 2, and begin() + 2 is erased. r must not be used afterwards.
        state.monitors.erase(state.monitors.begin() + (r - state.monitors.data()));
        return TRUE;
    });
}

// Follows the same steps as enumPorts: level 1 returns names only, level 2 adds the environment
// and DLL name.
template <class C>
BOOL enumMonitors(const C* pName, DWORD Level, LPBYTE buf, DWORD cb, LPDWORD needed, LPDWORD returned)
{
    if (!needed || !returned) return fail(ERROR_INVALID_PARAMETER);
    if (!isLocalServer(in(pName))) return fail(ERROR_INVALID_NAME);
    constexpr bool kNarrow = std::is_same_v<C, char>;
    using M1 = std::conditional_t<kNarrow, MONITOR_INFO_1A, MONITOR_INFO_1W>;
    using M2 = std::conditional_t<kNarrow, MONITOR_INFO_2A, MONITOR_INFO_2W>;
    if (Level != 1 && Level != 2) return fail(ERROR_INVALID_LEVEL);
    SpoolerState state = loadState();
    if (Level == 1)
        return packRecords<M1, C>(
            state.monitors, [](M1& o, Packer<C>& p, const MonitorRecord& r) { o.pName = p.text(r.name); }, buf, cb,
            needed, returned);
    return packRecords<M2, C>(
        state.monitors,
        [](M2& o, Packer<C>& p, const MonitorRecord& r) {
            o.pName = p.text(r.name);
            o.pEnvironment = p.text(r.environment);
            o.pDLLName = p.text(r.dllName);
        },
        buf, cb, needed, returned);
}

}  // namespace

}  // namespace kv::platform::spooler

using namespace kv::platform;
using namespace kv::platform::spooler;

// The type of pName picks the narrow or wide template, even when the pointer itself is null.
BOOL EnumPortsA(LPSTR pName, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned)
{
    return guarded([&] { return enumPorts(pName, Level, pPorts, cbBuf, pcbNeeded, pcReturned); });
}

BOOL EnumPortsW(LPWSTR pName, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned)
{
    return guarded([&] { return enumPorts(pName, Level, pPorts, cbBuf, pcbNeeded, pcReturned); });
}

// The structure type cannot be deduced from a byte pointer, so it is named here and must agree
// with the character type beside it.
BOOL AddPortExA(LPSTR pName, DWORD Level, LPBYTE lpBuffer, LPSTR lpMonitorName)
{
    return guarded([&] { return addPortEx<char, PORT_INFO_1A>(pName, Level, lpBuffer, lpMonitorName); });
}

BOOL AddPortExW(LPWSTR pName, DWORD Level, LPBYTE lpBuffer, LPWSTR lpMonitorName)
{
    return guarded([&] { return addPortEx<char16_t, PORT_INFO_1W>(pName, Level, lpBuffer, lpMonitorName); });
}

BOOL AddMonitorA(LPSTR pName, DWORD Level, LPBYTE pMonitors)
{
    return guarded([&] { return addMonitor<char, MONITOR_INFO_2A>(pName, Level, pMonitors); });
}

BOOL AddMonitorW(LPWSTR pName, DWORD Level, LPBYTE pMonitors)
{
    return guarded([&] { return addMonitor<char16_t, MONITOR_INFO_2W>(pName, Level, pMonitors); });
}

// All three strings share one character type, which lets the template arguments be deduced.
BOOL DeleteMonitorA(LPSTR pName, LPSTR pEnvironment, LPSTR pMonitorName)
{
    return guarded([&] { return deleteMonitor(pName, pEnvironment, pMonitorName); });
}

BOOL DeleteMonitorW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pMonitorName)
{
    return guarded([&] { return deleteMonitor(pName, pEnvironment, pMonitorName); });
}

BOOL EnumMonitorsA(LPSTR pName, DWORD Level, LPBYTE pMonitors, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned)
{
    return guarded([&] { return enumMonitors(pName, Level, pMonitors, cbBuf, pcbNeeded, pcReturned); });
}

BOOL EnumMonitorsW(LPWSTR pName, DWORD Level, LPBYTE pMonitors, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned)
{
    return guarded([&] { return enumMonitors(pName, Level, pMonitors, cbBuf, pcbNeeded, pcReturned); });
}

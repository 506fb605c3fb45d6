// Ports and port monitors: adding and removing monitors, listing ports and
// finding a printer by its device ID.
#include "platform/ports/PortIo.h"
#include "platform/spooler/Winspool.h"
#include "setup/DeviceId.h"
#include "setup/KVSetup.h"
#include "setup/SetupCommon.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using namespace kv::setup;

namespace {

// Passed as the index to KVGetPort, it asks for the number of ports instead of a name.
constexpr uint32_t kAllPorts = 0xFFFFFFFF;
// The reply array in DetectPrinterExistence is one zeroed byte longer than this, so a reply of the
// full 259 bytes is still followed by a NUL.
constexpr DWORD kDeviceIdBufferSize = 259;

// The machine's port names (level 1); none when they cannot be listed.
std::optional<std::vector<std::string>> PortNames()
{
    Records ports = FetchRecords(
        [](LPBYTE b, DWORD cb, LPDWORD need, LPDWORD ret) { return EnumPortsA(nullptr, 1, b, cb, need, ret); });
    // A failed listing stays distinct from an empty one: KVEnumPorts fails on the first but
    // answers an empty string for the second.
    if (!ports.ok) return std::nullopt;
    std::vector<std::string> names;
    for (DWORD i = 0; i < ports.count; ++i)
        names.emplace_back(ports.as<PORT_INFO_1A>()[i].pName);
    return names;
}

// The port list that KVGetPort serves between calls.
std::mutex g_portListMutex;
// Holds no value until KVGetPort has listed the ports. A list without ports is dropped at once, so
// a kept list has at least one name. Access it with g_portListMutex held.
std::optional<std::vector<std::string>> g_portList;

}  // namespace

int32_t KVAddMonitor(const char* monitorLibrary, const char* monitorName, const char* environment)
{
    return Guarded(0, [&]() -> int32_t {
        if (!monitorLibrary || !monitorName) return 0;
        // The spooler structure takes non-const pointers, hence the copies. A null environment is
        // passed on as null, not as an empty string.
        std::string library = monitorLibrary, name = monitorName, env = environment ? environment : "";
        MONITOR_INFO_2A info {name.data(), environment ? env.data() : nullptr, library.data()};
        if (AddMonitorA(nullptr, 2, reinterpret_cast<LPBYTE>(&info))) return 1;
        DWORD error = GetLastError();
        return error == static_cast<DWORD>(ERROR_PRINT_MONITOR_ALREADY_INSTALLED) ||
                error == static_cast<DWORD>(ERROR_ALREADY_EXISTS)
            ? 1
            : 0;
    });
}

int32_t KVDeleteMonitor(const char* monitorName)
{
    return Guarded(0, [&]() -> int32_t {
        if (!monitorName) return 0;
        std::string name = monitorName;
        return DeleteMonitorA(nullptr, nullptr, name.data());
    });
}

int32_t DetectPrinterExistence(char* portName, uint32_t portNameSize, const char* modelName, int32_t alternate)
{
    return Guarded(-1, [&]() -> int32_t {
        if (!modelName) return -1;
        auto ports = PortNames();
        if (!ports) return -1;
        DWORD query = alternate ? kPortDeviceIdAlternate : IOCTL_PAR_QUERY_DEVICE_ID;
        for (const std::string& port : *ports) {
            // Names that start with two backslashes are network ports, and the device ID query is
            // meant for local ones.
            if (port.starts_with("\\\\")) continue;
            char reply[kDeviceIdBufferSize + 1] = {};
            DWORD returned = 0;
            if (!QueryPortDeviceId(port.c_str(), query, reply, kDeviceIdBufferSize, &returned)) continue;
            if (!DeviceIdNamesModel(std::string_view(reply, returned), modelName)) continue;
            // The first port whose device ID names the model ends the search, even when its name
            // cannot be handed over; later ports are not tried.
            return portName && CopyOut(port, portName, portNameSize) ? 0 : -1;
        }
        return -1;
    });
}

int32_t KVGetPort(char* portName, uint32_t portNameSize, uint32_t index, uint32_t* count)
{
    return Guarded(0, [&]() -> int32_t {
        if (!count) return 0;
        std::lock_guard<std::mutex> guard(g_portListMutex);
        uint32_t listed = 0;
        // Whatever the index, a call that finds no list kept fetches one. With two ports, index
        // 0xFFFFFFFF sets *count to 2, indexes 0 and 1 copy the names, and index 2 releases the
        // list.
        if (!g_portList) {
            g_portList = PortNames();
            if (!g_portList || g_portList->empty()) {
                g_portList.reset();
                return 0;
            }
            listed = static_cast<uint32_t>(g_portList->size());
        }
        // Tested before *count is read, because on this call *count is purely an output and may
        // hold anything.
        if (index == kAllPorts) {
            *count = listed;
        } else if (index < *count) {
            // *count comes from the caller, so the index is checked against the kept list as well.
            if (index >= g_portList->size() || !CopyOut((*g_portList)[index], portName, portNameSize)) return 0;
        } else if (index == *count) {
            g_portList.reset();
        }
        return 1;
    });
}

int32_t KVEnumPorts(char* buffer, uint32_t size)
{
    return Guarded(0, [&]() -> int32_t {
        if (!buffer) return 0;
        auto ports = PortNames();
        if (!ports) return 0;
        std::string list;
        for (const std::string& port : *ports)
            list += port + ",";
        // Checked before the old text is cleared, so a list that is too long leaves the buffer as
        // it was. "LPT1:,COM1:," has 12 characters and needs a size of at least 13.
        if (list.size() >= size) return 0;
        std::memset(buffer, 0, strnlen(buffer, size));
        return CopyOut(list, buffer, size) ? 1 : 0;
    });
}

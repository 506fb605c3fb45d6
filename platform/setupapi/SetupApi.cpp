/*
 * Lists device interfaces from the registry. SetupDiGetClassDevsA takes a snapshot of a class's
 * subkeys and returns it as an opaque handle; SetupDiEnumDeviceInterfaces turns an index into a
 * data record, which the detail and registry key functions then resolve back to a key path. The
 * record carries only the index, so it has meaning only together with the list it came from.
 * SetupDiDestroyDeviceInfoList ends the life of that list.
 */
#include "platform/setupapi/SetupApi.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// Upper bound on the subkeys taken from one class; later ones are left out of the list.
constexpr size_t kMaxInterfaces = 1024;

// The interfaces of one class, as registry key paths.
struct DeviceInfoList {
    GUID classGuid {};
    std::vector<std::string> interfaces;
};

DeviceInfoList* listOf(HDEVINFO set)
{
    // Null and the invalid handle are the two values rejected. Anything else is used as a list, so
    // it must come from SetupDiGetClassDevsA and not have been destroyed yet.
    return set && set != INVALID_DEVINFO_HANDLE ? static_cast<DeviceInfoList*>(set) : nullptr;
}

const std::string* interfaceOf(HDEVINFO set, const SP_DEVICE_INTERFACE_DATA* data)
{
    DeviceInfoList* list = listOf(set);
    // The caller must set cbSize beforehand. The index is checked against this list, and the
    // pointer returned is into the list, valid until it is destroyed.
    if (!list || !data || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) || data->Reserved >= list->interfaces.size())
        return nullptr;
    return &list->interfaces[data->Reserved];
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) HDEVINFO SetupDiGetClassDevsA(
    const GUID* classGuid, const char*, void*, DWORD flags)
{
    // Only interface listings are supported. The enumerator, the parent window and the other flags
    // have no effect.
    if (!classGuid || !(flags & DIGCF_DEVICEINTERFACE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_DEVINFO_HANDLE;
    }
    auto* list = new (std::nothrow) DeviceInfoList;
    if (!list) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_DEVINFO_HANDLE;
    }
    list->classGuid = *classGuid;
    std::string classKey = DeviceClassKey(*classGuid);
    HKEY key = nullptr;
    // A class without a key is not an error: the list stays empty and the first enumeration call
    // reports ERROR_NO_MORE_ITEMS.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, classKey.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        for (DWORD index = 0; index < kMaxInterfaces; ++index) {
            char name[256];
            // RegEnumKeyExA overwrites the length with that of the name found, so it is reset to
            // the full buffer for each subkey.
            DWORD length = sizeof name;
            if (RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            list->interfaces.push_back(classKey + "\\" + name);
        }
        RegCloseKey(key);
    }
    return list;
}

__attribute__((visibility("default"))) BOOL SetupDiEnumDeviceInterfaces(
    HDEVINFO set, SP_DEVINFO_DATA*, const GUID*, DWORD index, SP_DEVICE_INTERFACE_DATA* data)
{
    DeviceInfoList* list = listOf(set);
    if (!list || !data || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Callers count up from 0 until this error tells them that the list is exhausted.
    if (index >= list->interfaces.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    data->InterfaceClassGuid = list->classGuid;
    data->Flags = 1;
    // This index is what interfaceOf later uses to find the path again.
    data->Reserved = index;
    return TRUE;
}

__attribute__((visibility("default"))) BOOL SetupDiGetDeviceInterfaceDetailA(HDEVINFO set,
    SP_DEVICE_INTERFACE_DATA* data, SP_DEVICE_INTERFACE_DETAIL_DATA_A* detail, DWORD detailSize, DWORD* requiredSize,
    SP_DEVINFO_DATA*)
{
    const std::string* path = interfaceOf(set, data);
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    HKEY key = nullptr;
    char devicePath[512] = {};
    // One byte is held back from the zero-filled buffer, so the path is terminated even if the
    // registry value was stored without a terminator.
    DWORD length = sizeof devicePath - 1;
    DWORD type = 0;
    // The type is looked at only after both calls succeeded; a value that is not REG_SZ counts as
    // not found.
    bool found = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path->c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS &&
        RegQueryValueExA(key, "DevicePath", nullptr, &type, reinterpret_cast<BYTE*>(devicePath), &length) ==
            ERROR_SUCCESS &&
        type == REG_SZ;
    if (key) RegCloseKey(key);
    if (!found) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // Size field, text and terminator: a path of 3 characters needs 4 + 3 + 1 = 8 bytes.
    DWORD needed =
        static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + std::strlen(devicePath) + 1);
    // Stored before the buffer is checked, so a first call with a null detail learns the size.
    if (requiredSize) *requiredSize = needed;
    if (!detail || detailSize < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // The expected value is 5, the size field plus one character, whereas sizeof the structure
    // would be 8 because of padding.
    if (detail->cbSize != kDeviceInterfaceDetailSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::memcpy(detail->DevicePath, devicePath, std::strlen(devicePath) + 1);
    return TRUE;
}

__attribute__((visibility("default"))) BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set)
{
    DeviceInfoList* list = listOf(set);
    if (!list) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete list;
    return TRUE;
}

__attribute__((visibility("default"))) HKEY SetupDiOpenDeviceInterfaceRegKey(
    HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data, DWORD, REGSAM samDesired)
{
    const std::string* path = interfaceOf(set, data);
    HKEY key = nullptr;
    // Failure is reported as -1 and not as null, so callers must compare with that value. A key
    // returned here is the caller's to close and does not depend on the list afterwards.
    if (!path || RegOpenKeyExA(HKEY_LOCAL_MACHINE, path->c_str(), 0, samDesired, &key) != ERROR_SUCCESS)
        return reinterpret_cast<HKEY>(static_cast<intptr_t>(-1));
    return key;
}
}

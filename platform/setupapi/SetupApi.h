#pragma once
#include "platform/registry/Registry.h"
#include "platform/win/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The device setup library ("setupapi"), loaded by name. Device interfaces of
// a class are the subkeys of
//   HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\DeviceClasses\{class}
// in the order of their names; each holds its "DevicePath" and the values the
// interface's driver keeps (SetupDiOpenDeviceInterfaceRegKey opens it).

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

using HDEVINFO = void*;
inline HDEVINFO const INVALID_DEVINFO_HANDLE = reinterpret_cast<HDEVINFO>(static_cast<intptr_t>(-1));
inline constexpr DWORD DIGCF_PRESENT = 0x2;
inline constexpr DWORD DIGCF_DEVICEINTERFACE = 0x10;

struct SP_DEVICE_INTERFACE_DATA {
    DWORD cbSize;
    GUID InterfaceClassGuid;
    DWORD Flags;
    uintptr_t Reserved;  // the interface's index in its list
};

// Variable length: cbSize is sizeof the fixed part (the size field and one
// character); the path continues past it.
struct SP_DEVICE_INTERFACE_DETAIL_DATA_A {
    DWORD cbSize;
    char DevicePath[1];
};
inline constexpr DWORD kDeviceInterfaceDetailSize = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + 1;

struct SP_DEVINFO_DATA;

extern "C" {
using PFN_SetupDiGetClassDevsA = HDEVINFO (*)(const GUID* classGuid, const char* enumerator, void* parent, DWORD flags);
using PFN_SetupDiEnumDeviceInterfaces = BOOL (*)(HDEVINFO set, SP_DEVINFO_DATA* deviceInfo, const GUID* classGuid,
    DWORD index, SP_DEVICE_INTERFACE_DATA* interfaceData);
// Fails with ERROR_INSUFFICIENT_BUFFER and the size needed when detail is too
// small (or null).
using PFN_SetupDiGetDeviceInterfaceDetailA = BOOL (*)(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* interfaceData,
    SP_DEVICE_INTERFACE_DETAIL_DATA_A* detail, DWORD detailSize, DWORD* requiredSize, SP_DEVINFO_DATA* deviceInfo);
using PFN_SetupDiDestroyDeviceInfoList = BOOL (*)(HDEVINFO set);
using PFN_SetupDiOpenDeviceInterfaceRegKey = HKEY (*)(
    HDEVINFO set, SP_DEVICE_INTERFACE_DATA* interfaceData, DWORD reserved, REGSAM samDesired);
}

// The registry key under which a class's interfaces are listed.
inline std::string DeviceClassKey(const GUID& g)
{
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
        g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return std::string("System\\CurrentControlSet\\Control\\DeviceClasses\\") + text;
}

// Cabinets (SetupIterateCabinetA, over libmspack). For each file of the
// cabinet, in stored order, the callback gets SPFILENOTIFY_FILEINCABINET
// with a FILE_IN_CABINET_INFO_A and the cabinet's name; it answers
// FILEOP_SKIP, FILEOP_ABORT, or FILEOP_DOIT after writing the target's name
// (Windows form or host path) into FullTargetName. An extracted file is
// written to a temporary beside the target, renamed over it only when whole,
// and then reported with SPFILENOTIFY_FILEEXTRACTED (Win32Error tells a
// failure); a non-zero answer to that ends the iteration with that error.
// Only one cabinet is read: a set spanning several is not followed, so
// SPFILENOTIFY_NEEDNEWCABINET is never sent; a file larger than
// kMaxCabinetFileSize is not extracted (ERROR_FILE_TOO_LARGE).
inline constexpr UINT SPFILENOTIFY_NEEDNEWCABINET = 0x12;
inline constexpr UINT SPFILENOTIFY_FILEINCABINET = 0x11;
inline constexpr UINT SPFILENOTIFY_FILEEXTRACTED = 0x13;
inline constexpr UINT FILEOP_ABORT = 0;
inline constexpr UINT FILEOP_DOIT = 1;
inline constexpr UINT FILEOP_SKIP = 2;
inline constexpr LONG ERROR_FILE_TOO_LARGE = 223;
inline constexpr LONG ERROR_OPERATION_ABORTED = 995;
inline constexpr uint64_t kMaxCabinetFileSize = 256ull << 20;

struct FILE_IN_CABINET_INFO_A {
    LPCSTR NameInCabinet;
    DWORD FileSize;
    DWORD Win32Error;
    WORD DosDate;
    WORD DosTime;
    WORD DosAttribs;
    CHAR FullTargetName[MAX_PATH];
};

struct FILEPATHS_A {
    LPCSTR Target;
    LPCSTR Source;
    UINT Win32Error;
    DWORD Flags;
};

extern "C" {
using PSP_FILE_CALLBACK_A = UINT (*)(void* context, UINT notification, uintptr_t param1, uintptr_t param2);
// FALSE with ERROR_FILE_NOT_FOUND for a missing cabinet, ERROR_INVALID_DATA
// for one that is not a cabinet, ERROR_OPERATION_ABORTED after FILEOP_ABORT.
using PFN_SetupIterateCabinetA = BOOL (*)(
    LPCSTR cabinetFile, DWORD reserved, PSP_FILE_CALLBACK_A msgHandler, void* context);
}

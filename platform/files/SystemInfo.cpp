/*
 * Answers the Windows calls for the system directories, the computer and user names and the OS
 * version from HostConfig's values. The calls for names convert their text to the caller's
 * character type and hand it to a template shared by the narrow and wide forms. Directory calls
 * report a short buffer through the return value alone, while the computer and user name calls use
 * the size argument and SetLastError. This code keeps no state between calls.
 */
#include "platform/files/SystemInfo.h"

#include "platform/host/HostConfig.h"
#include "platform/text/TextConversion.h"

#include <algorithm>
#include <cstring>
#include <string>

using kv::platform::HostConfig;

namespace {

std::string narrowPath(const std::filesystem::path& path) { return path.string(); }
std::u16string widePath(const std::filesystem::path& path) { return kv::platform::utf8ToUtf16(path.string()); }

// The result alone tells success from failure: a name of 10 characters with size 11 gives 10,
// while size 10 gives 11 and leaves the buffer untouched. A null buffer asks for the size.
template <typename Char>
UINT copyDirectory(const std::basic_string<Char>& name, Char* buffer, UINT size)
{
    UINT length = static_cast<UINT>(name.size());
    if (!buffer || size < length + 1) return length + 1;
    std::copy(name.begin(), name.end(), buffer);
    buffer[length] = Char {};
    return length;
}

// Copies a name with its NUL; false with the size needed in *size when the
// buffer is short.
template <typename Char>
bool copyName(const std::basic_string<Char>& name, Char* buffer, DWORD* size)
{
    DWORD needed = static_cast<DWORD>(name.size() + 1);
    // The buffer is tested first, so a null one asks for the size whatever *size holds. Callers
    // must have checked the size pointer itself for null.
    if (!buffer || *size < needed) {
        *size = needed;
        return false;
    }
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = Char {};
    return true;
}

std::u16string computerName() { return kv::platform::utf8ToUtf16(HostConfig::computerName()); }
std::u16string userName() { return kv::platform::utf8ToUtf16(HostConfig::userName()); }

// On success *size drops the NUL that copyName counts: "HOST" gives 4, but a short buffer gives 5.
template <typename Char>
BOOL getComputerName(const std::basic_string<Char>& name, Char* buffer, DWORD* size)
{
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!copyName(name, buffer, size)) {
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return FALSE;
    }
    *size = static_cast<DWORD>(name.size());
    return TRUE;
}

// Unlike the computer name, the length counts the NUL on success too, so "user" gives 5 either
// way.
template <typename Char>
BOOL getUserName(const std::basic_string<Char>& name, Char* buffer, DWORD* size)
{
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!copyName(name, buffer, size)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    *size = static_cast<DWORD>(name.size() + 1);
    return TRUE;
}

}  // namespace

UINT GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize)
{
    return copyDirectory(narrowPath(HostConfig::windowsDirectory()), lpBuffer, uSize);
}

UINT GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize)
{
    return copyDirectory(widePath(HostConfig::windowsDirectory()), lpBuffer, uSize);
}

UINT GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize)
{
    return copyDirectory(narrowPath(HostConfig::systemDirectory()), lpBuffer, uSize);
}

UINT GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize)
{
    return copyDirectory(widePath(HostConfig::systemDirectory()), lpBuffer, uSize);
}

BOOL GetComputerNameA(LPSTR lpBuffer, LPDWORD lpnSize)
{
    return getComputerName(kv::platform::utf16ToAnsi(computerName()), lpBuffer, lpnSize);
}

BOOL GetComputerNameW(LPWSTR lpBuffer, LPDWORD lpnSize) { return getComputerName(computerName(), lpBuffer, lpnSize); }

BOOL GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer)
{
    return getUserName(kv::platform::utf16ToAnsi(userName()), lpBuffer, pcbBuffer);
}

BOOL GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer) { return getUserName(userName(), lpBuffer, pcbBuffer); }

BOOL GetVersionExA(OSVERSIONINFOA* lpVersionInformation)
{
    if (!lpVersionInformation || lpVersionInformation->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    uint32_t platform = HostConfig::platformId(), version = HostConfig::version();
    // The major version sits in the upper 16 bits and the minor in the lower: 0x00050001 gives 5
    // and 1.
    lpVersionInformation->dwMajorVersion = version >> 16;
    lpVersionInformation->dwMinorVersion = version & 0xFFFF;
    // Windows 9x keeps the version in the build number's high word.
    lpVersionInformation->dwBuildNumber = platform == HostConfig::kPlatformNT ? 2195 : (version << 16 | 1998);
    lpVersionInformation->dwPlatformId = platform;
    // Clearing the whole field first supplies the NUL: the copy below stops at 127 of the 128
    // bytes, so longer text is cut yet still terminated.
    std::memset(lpVersionInformation->szCSDVersion, 0, sizeof lpVersionInformation->szCSDVersion);
    std::string servicePack = kv::platform::utf16ToAnsi(kv::platform::utf8ToUtf16(HostConfig::servicePack()));
    std::memcpy(lpVersionInformation->szCSDVersion, servicePack.data(),
        std::min(servicePack.size(), sizeof lpVersionInformation->szCSDVersion - 1));
    return TRUE;
}

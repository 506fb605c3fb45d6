/*
 * Works out a platform code, version and build from the system's version record, and maps codes to
 * broader families. The version record alone cannot tell an NT workstation from a server, so
 * detect also consults the registry for that one case. The members are assigned only after each
 * lookup has succeeded.
 */
#include "engine/foundation/GPlatformInfo.h"

#include "platform/files/SystemInfo.h"
#include "platform/registry/Registry.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

constexpr int32_t kCodeWin32s = 4;
constexpr int32_t kCodeWindows9x = 5;
constexpr int32_t kCodeWorkstation = 6;
constexpr int32_t kCodeServer = 7;

// The platform code of a version record's platform identifier, or 0.
int32_t codeOf(DWORD platformId)
{
    switch (platformId) {
    case 0:
        return kCodeWin32s;
    case 1:
        return kCodeWindows9x;
    case 2:
        return kCodeWorkstation;
    default:
        return 0;
    }
}

// Reads the machine's product type: true with `server` set, or false when the
// key or value cannot be read.
bool readProductType(bool& server)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions", 0, KEY_QUERY_VALUE,
            &key) != ERROR_SUCCESS) {
        return false;
    }
    char buffer[128] = {};
    DWORD size = sizeof buffer;
    DWORD type = 0;
    const LONG result = RegQueryValueExA(key, "ProductType", nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) {
        return false;
    }
    // The registry data may lack a terminator, so the length is bounded by both the size returned
    // and the buffer.
    const std::size_t length = strnlen(buffer, std::min<std::size_t>(size, sizeof buffer));
    // The length test makes this a whole-word match: "WinNT" is a workstation, while "WinntX" or
    // an empty value counts as a server.
    server = !(length == 5 && strncasecmp(buffer, "Winnt", 5) == 0);
    return true;
}

}  // namespace

// Codes 6 and 7 both give 4, so sameFamily holds between a workstation and a server. Unknown codes
// share family 0 and therefore also match each other.
int32_t GPlatformInfo::family() const
{
    switch (m_code) {
    case 1:
        return 1;
    case 2:
    case 3:
    case 4:
        return 2;
    case 5:
        return 3;
    case 6:
    case 7:
    case 8:
        return 4;
    case 9:
        return 5;
    case 10:
        return 6;
    default:
        return 0;
    }
}

int GPlatformInfo::detect()
{
    OSVERSIONINFOA info {};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(&info)) {
        return 0;
    }
    int32_t code = codeOf(info.dwPlatformId);
    if (code == 0) {
        return 0;
    }
    if (code == kCodeWorkstation) {
        bool server = false;
        if (!readProductType(server)) {
            return 0;
        }
        code = server ? kCodeServer : kCodeWorkstation;
    }
    m_code = code;
    // Version 5.1 becomes 0x00050001, so comparing the packed numbers compares major before minor.
    m_version = (info.dwMajorVersion & 0xFFFF) << 16 | (info.dwMinorVersion & 0xFFFF);
    // Only the low 16 bits are kept, so buildHigh is 0 after a detection.
    m_build = info.dwBuildNumber & 0xFFFF;
    return 1;
}

// KVAPPFLAGS32: the per-application flags library, as the printer interface
// library loads it from its own folder. Its one entry answers the flags that
// the host setting APPFLAGS_<PROGRAM> gives the running program: PROGRAM is
// the program's file name in upper case with every character other than a
// letter or a digit made '_' ("kvdrvui" gives APPFLAGS_KVDRVUI), the value a
// decimal or 0x hexadecimal 32-bit number. Unset, or not such a number: 0.
#include "platform/host/HostConfig.h"
#include "platform/modules/Modules.h"
#include "platform/win/WinTypes.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

std::string appFlagsSetting()
{
    std::string name = kv::platform::moduleFilePath(nullptr).filename().string();
    for (char& c : name)
        c = std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                                                        : '_';
    return "APPFLAGS_" + name;
}

DWORD appFlagsOf(const std::string& text)
{
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return 0;
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || value > 0xFFFFFFFFull) return 0;
    return static_cast<DWORD>(value);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) DWORD GetAppFlags()
{
    try {
        return appFlagsOf(kv::platform::HostConfig::value(appFlagsSetting()));
    } catch (...) {
        return 0;
    }
}

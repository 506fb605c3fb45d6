// The readme, the driver-update form and the version of a PostScript
// printer description.
#include "platform/files/InputFile.h"
#include "platform/files/PathMapping.h"
#include "platform/files/PpdVersion.h"
#include "platform/files/SystemInfo.h"
#include "platform/modules/Modules.h"
#include "platform/resources/Resources.h"
#include "platform/shell/FormPage.h"
#include "platform/shell/ShellApi.h"
#include "platform/ui/WinUser.h"
#include "setup/KVSetup.h"
#include "setup/SetupCommon.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace kv::setup;

namespace {

constexpr UINT kFormAddressString = 10130;
constexpr int kFormAddressSize = 260;
// Bounds the caller's pairs only; the operating-system field is added on top of these.
constexpr size_t kMaxFormPairs = 4;
constexpr size_t kMaxFormPairChars = 259;
constexpr size_t kMaxVersionChars = 259;
constexpr size_t kMaxDescriptionBytes = 64u << 20;

// ShellExecuteA returns a number dressed as a handle: values above 32 mean success, so 2 (file not
// found) gives false.
bool shellOpened(HINSTANCE answer) { return reinterpret_cast<intptr_t>(answer) > 32; }

// The operating-system field of the driver-update form.
std::string osField()
{
    OSVERSIONINFOA info {};
    // GetVersionExA fails unless the structure's size is set beforehand.
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(&info)) return "os=";
    switch (info.dwPlatformId) {
    case VER_PLATFORM_WIN32_NT: {
        // The longest text is 9 characters of prefix, two numbers of 10 digits, a dot and the NUL:
        // 31 bytes.
        char text[40];
        std::snprintf(text, sizeof text, "os=WinNT %u.%u", info.dwMajorVersion, info.dwMinorVersion);
        return text;
    }
    case VER_PLATFORM_WIN32_WINDOWS: {
        // 4.0 is reported as Windows 95; 4.10 and 4.90 are both reported as Windows 98.
        bool above40 = info.dwMajorVersion > 4 || (info.dwMajorVersion == 4 && info.dwMinorVersion > 0);
        return above40 ? "os=Windows 98" : "os=Windows 95";
    }
    default:
        return "os=Win32s";
    }
}

}  // namespace

int32_t LaunchReadMeDoc(const char* document)
{
    return Guarded(0, [&]() -> int32_t {
        auto path = document ? kv::platform::hostPathOf(std::string_view(document)) : std::nullopt;
        if (!path) return 0;
        std::error_code error;
        // A relative name is resolved against this process's current directory before the shell
        // sees it. The error_code form reports failure without throwing.
        std::filesystem::path absolute = std::filesystem::absolute(*path, error);
        if (error) return 0;
        return shellOpened(ShellExecuteA(nullptr, "open", absolute.c_str(), nullptr, "", SW_SHOWNORMAL)) ? 1 : 0;
    });
}

// Writes a form page and opens it in the shell. The result is 1 on every path, so it does not tell
// whether a page appeared. The library is loaded only for its address string, and the third
// argument is ignored.
int32_t ShowDriverInfo(const char* fields, const char* library, const char*)
{
    return Guarded(1, [&]() -> int32_t {
        HMODULE module = library ? LoadLibraryA(library) : nullptr;
        if (!module) return 1;
        char action[kFormAddressSize] = {};
        // A form without an address would post to the page itself: nothing
        // is written or opened.
        if (LoadStringA(module, kFormAddressString, action, kFormAddressSize) <= 0) {
            FreeLibrary(module);
            return 1;
        }
        kv::platform::FormPage page("updatedriver", action, kv::platform::eFormStyle_InstallerUpdate);
        if (fields)
            for (const std::string& pair : kv::platform::SplitFormPairs(fields, kMaxFormPairs, kMaxFormPairChars))
                if (!pair.empty()) page.AddPair(pair);
        // Added last, after the caller's pairs.
        page.AddPair(osField());
        std::string path;
        // The shell is asked to open the page only when it was written; its answer is not
        // examined.
        if (page.Write(&path)) ShellExecuteA(nullptr, "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        FreeLibrary(module);
        return 1;
    });
}

// Copies the full version text to the caller and returns its leading whole number: "3017.801"
// gives 3017. The result is -1 when the file cannot be read or names no version.
int32_t GetPSVersion(const char* file, char* version, uint32_t size)
{
    return Guarded(-1, [&]() -> int32_t {
        auto path = file ? kv::platform::hostPathOf(std::string_view(file)) : std::nullopt;
        if (!path) return -1;
        kv::platform::InputBytes text = kv::platform::readInputFile(*path, kMaxDescriptionBytes);
        if (!text) return -1;
        std::string found = kv::platform::PpdFileVersion(text.bytes, kMaxVersionChars);
        // A failed copy also gives -1, although a version was found.
        if (found.empty() || !CopyOut(found, version, size)) return -1;
        return std::atoi(found.c_str());
    });
}

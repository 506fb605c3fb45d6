/*
 * Answers which Windows platform is running, joins path parts, compares and checks names, and
 * copies text into a caller's buffer. Both name checks go through one routine and differ in the
 * characters they refuse. The functions keep no state between calls, so their order does not
 * matter.
 */
#include "setup/SetupCommon.h"

#include "platform/files/SystemInfo.h"
#include "platform/text/TextConversion.h"

#include <cstring>

namespace kv::setup {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isValidName(const char* name, std::string_view refused)
{
    if (!name || !*name) return false;
    size_t length = std::strlen(name);
    if (length >= MAX_PATH) return false;
    for (size_t i = 0; i < length; ++i) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and fall
        // below 0x20, refusing accented letters.
        auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || refused.find(static_cast<char>(c)) != std::string_view::npos) return false;
    }
    return true;
}

}  // namespace

int PlatformKind()
{
    OSVERSIONINFOA info {};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(&info)) return ePlatform_Unknown;
    if (info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) return ePlatform_9x;
    if (info.dwPlatformId == VER_PLATFORM_WIN32_NT) return ePlatform_NT;
    return ePlatform_Unknown;
}

bool IsNT5OrLater()
{
    OSVERSIONINFOA info {};
    info.dwOSVersionInfoSize = sizeof info;
    return GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion > 4;
}

std::string AppendPath(std::string_view first, std::string_view second)
{
    std::string path(first);
    bool firstEnds = !path.empty() && isSeparator(path.back());
    bool secondStarts = !second.empty() && isSeparator(second.front());
    // "a/" and "/b" give "a/b"; an empty first part and "b" give "/b".
    if (firstEnds && secondStarts)
        path.pop_back();
    else if (!firstEnds && !secondStarts)
        path += '/';
    path += second;
    return path;
}

bool SameName(std::string_view a, std::string_view b)
{
    return kv::platform::equalsIgnoreCase(kv::platform::ansiToUtf16(a), kv::platform::ansiToUtf16(b));
}

bool IsValidPrinterName(const char* name) { return isValidName(name, "\\,"); }

bool IsValidPortName(const char* name) { return isValidName(name, ",="); }

bool CopyOut(std::string_view text, char* buffer, uint32_t size)
{
    // The NUL needs a byte too: four characters need size 5. On refusal the buffer stays as it
    // was.
    if (!buffer || text.size() >= size) return false;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = 0;
    return true;
}

}  // namespace kv::setup

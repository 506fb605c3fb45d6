/*
 * Answers the Windows calls for the temporary directory's path and for temporary file names. The
 * wide file name call converts its text to UTF-8, the narrow one passes it on, and both share
 * tempFileName, which maps the directory to a host path. It then either forms a name from the
 * caller's number or creates a file under a number it picks. A result of 0 means failure to both,
 * and the output buffer is then left as it was.
 */
#include "platform/files/TempFiles.h"

#include "platform/files/ExclusiveFile.h"
#include "platform/files/PathMapping.h"
#include "platform/files/SystemInfo.h"
#include "platform/host/HostConfig.h"
#include "platform/text/TextConversion.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string>

namespace {

constexpr int kMaxAttempts = 256;

std::string tempPath() { return kv::platform::HostConfig::tempDirectory().string() + "/"; }

template <typename Char>
DWORD copyPath(const std::basic_string<Char>& path, Char* buffer, DWORD size)
{
    DWORD length = static_cast<DWORD>(path.size());
    if (!buffer || size < length + 1) return length + 1;
    std::copy(path.begin(), path.end(), buffer);
    buffer[length] = Char {};
    return length;
}

LONG errorOf(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    default:
        return ERROR_INVALID_PARAMETER;
    }
}

// The shared work, on UTF-8 text; answers the number and the file's name.
UINT tempFileName(const std::string& directory, const std::string& prefix, UINT unique, std::string& name)
{
    std::optional<std::filesystem::path> dir = kv::platform::hostPathOf(std::string_view(directory));
    // A separator in the prefix could place the file outside the given directory or in one below
    // it.
    if (!dir || prefix.find_first_of("\\/") != std::string::npos) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    std::string shortPrefix = prefix.substr(0, 3);
    auto nameFor = [&](UINT number) {
        // The number is written in hexadecimal without padding: prefix "abcd" and number 31 give
        // "abc1F.tmp".
        char tail[16];
        std::snprintf(tail, sizeof tail, "%X.tmp", number);
        return (*dir / (shortPrefix + tail)).string();
    };
    // UTF-8 is never shorter than UTF-16, so this holds for both callers.
    auto fits = [](const std::string& candidate) { return candidate.size() < MAX_PATH; };
    // A number given by the caller only forms a name: no file is created or looked for. Its low 16
    // bits count, so 0x12345 gives 2345.tmp after the prefix.
    if (unique != 0) {
        unique &= 0xFFFF;
        name = nameFor(unique);
        if (!fits(name)) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        return unique;
    }
    std::random_device random;
    const UINT first = random() % 0xFFFF;
    // Gives 1 to 0xFFFF, never 0, which the callers take as failure. With first at 0xFFFE, attempt
    // 0 gives 0xFFFF and attempt 1 wraps to 1.
    auto numberOf = [&](int attempt) { return static_cast<UINT>((first + attempt) % 0xFFFF + 1); };
    bool tooLong = false;
    UINT number = 0;  // the last one tried
    const auto created = kv::platform::createExclusiveFile(
        [&](int attempt) -> std::optional<std::filesystem::path> {
            number = numberOf(attempt);
            std::string candidate = nameFor(number);
            if (fits(candidate)) return candidate;
            tooLong = true;
            return std::nullopt;
        },
        kMaxAttempts);
    if (!created) {
        // The length flag is tested first, as errno does not describe a name the lambda refused.
        // errno must be read before another call can change it.
        SetLastError(tooLong ? ERROR_BUFFER_OVERFLOW : errno == EEXIST ? ERROR_FILE_EXISTS : errorOf(errno));
        return 0;
    }
    name = created->path().string();
    return number;
}

}  // namespace

DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer) { return copyPath(tempPath(), lpBuffer, nBufferLength); }

DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer)
{
    return copyPath(kv::platform::utf8ToUtf16(tempPath()), lpBuffer, nBufferLength);
}

UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName)
{
    if (!lpPathName || !lpTempFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string name;
    UINT number = tempFileName(lpPathName, lpPrefixString ? lpPrefixString : "", uUnique, name);
    // No buffer size is passed in, so the caller must provide room for MAX_PATH characters; fits()
    // keeps the name and its NUL within that.
    if (number != 0) std::copy(name.c_str(), name.c_str() + name.size() + 1, lpTempFileName);
    return number;
}

UINT GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName)
{
    if (!lpPathName || !lpTempFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string name;
    UINT number = tempFileName(kv::platform::utf16ToUtf8(lpPathName),
        kv::platform::utf16ToUtf8(lpPrefixString ? lpPrefixString : u""), uUnique, name);
    if (number != 0) {
        std::u16string wide = kv::platform::utf8ToUtf16(name);
        std::copy(wide.c_str(), wide.c_str() + wide.size() + 1, lpTempFileName);
    }
    return number;
}

/*
 * Answers the Windows profile calls from INI files parsed by IniFile. The A and W entry points
 * turn their arguments into ANSI text and a UTF-8 file name, keep null apart from empty, and share
 * the same code from there on. A read loads and parses the file afresh, builds an Answer and has
 * it cut to the caller's buffer; it takes no lock. A write takes a lock belonging to the file,
 * reads the file again, changes it and replaces it whole, so writers that come through here do not
 * undo each other's changes. Calls without a file name work on win.ini.
 */
#include "platform/ini/Profile.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/PathMapping.h"
#include "platform/host/StateRoot.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/ProfileControl.h"
#include "platform/text/TextConversion.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using kv::platform::IniFile;

namespace {

// The largest file a write may leave. A file that an earlier version let grow
// past it still reads, up to twice as large, so that it can shrink again.
std::atomic<size_t> gMaxIniBytes {16u << 20};
// Limit for one value, counted in ANSI bytes after conversion; a longer one is refused and not
// cut.
constexpr size_t kMaxTextBytes = 65535;

using Text = std::optional<std::string>;  // ANSI; empty for a null argument

// Null has to stay apart from the empty string: a null key stands for the whole section and a null
// value for removal, while an empty value is stored as it is.
Text ansi(LPCSTR text) { return text ? Text(text) : std::nullopt; }
Text ansi(LPCWSTR text) { return text ? Text(kv::platform::utf16ToAnsi(text)) : std::nullopt; }

// A null name becomes an empty one, which iniPath turns away: a read then sees an empty file, and
// a write fails with ERROR_INVALID_NAME.
std::string fileName(LPCSTR name) { return name ? name : ""; }
std::string fileName(LPCWSTR name) { return name ? kv::platform::utf16ToUtf8(name) : ""; }

std::optional<std::filesystem::path> iniPath(const std::string& name)
{
    if (name.empty()) return std::nullopt;
    // Only a leading slash or a drive letter counts as rooted. "C:\app.ini" is mapped as it
    // stands, while "app.ini" and "sub\app.ini" are looked for under %SystemRoot%.
    bool rooted = name[0] == '\\' || name[0] == '/' || (name.size() >= 2 && name[1] == ':');
    return kv::platform::hostPathOf(rooted ? name : "%SystemRoot%\\" + name);
}

// The file's content; `missing` tells an absent file from an unreadable one.
std::optional<std::string> readIni(const std::filesystem::path& path, bool* missing = nullptr)
{
    kv::platform::sweepStaleTemporaries(path.parent_path());
    return kv::platform::readWholeFile(path, 2 * gMaxIniBytes.load(), missing);
}

// The file's content; an absent or unreadable file reads as empty.
IniFile loadIni(const std::string& name)
{
    std::optional<std::filesystem::path> path = iniPath(name);
    std::optional<std::string> content = path ? readIni(*path) : std::nullopt;
    return IniFile(content ? *content : std::string());
}

// What a read answers, before it is cut to the caller's buffer.
struct Answer {
    // Holds exactly one item when list is false; a list may be empty.
    std::vector<std::string> items;
    bool list = false;
};

std::string trimmedDefault(const Text& text)
{
    std::string value = text.value_or("");
    // For a text of blanks only, the search gives npos, and npos + 1 wraps to 0, so everything is
    // erased. Leading blanks are kept.
    value.erase(value.find_last_not_of(" \t") + 1);
    return value;
}

// The second parameter only picks the overload by the caller's character type; its value is not
// used.
std::basic_string<char> callerText(const std::string& text, char) { return text; }
std::u16string callerText(const std::string& text, char16_t) { return kv::platform::ansiToUtf16(text); }

// Sizes and the returned length count characters of the caller's type, not bytes, and the length
// leaves out the closing NUL. A cut answer is recognised by its length: size - 1 for a single
// value, size - 2 for a list.
template <typename Char>
DWORD deliverAnswer(const Answer& answer, Char* buffer, DWORD size)
{
    if (!buffer || size == 0) return 0;
    std::basic_string<Char> all;
    // Each item of a list brings its own NUL, so "a" and "bc" make 5 characters, and the list's
    // closing NUL makes 6.
    for (const std::string& item : answer.items) {
        all += callerText(item, Char {});
        if (answer.list) all += Char {};
    }
    if (!answer.list) {
        // The size is at least 1 here, so the subtraction cannot wrap. "hello" in a buffer of 4
        // gives "hel" and returns 3.
        DWORD length = static_cast<DWORD>(std::min<size_t>(all.size(), size - 1));
        std::copy_n(all.begin(), length, buffer);
        buffer[length] = Char {};
        return length;
    }
    if (all.size() + 1 <= size) {  // the list and its closing NUL fit
        std::copy(all.begin(), all.end(), buffer);
        buffer[all.size()] = Char {};
        return static_cast<DWORD>(all.size());
    }
    // One place cannot hold the two closing NULs, and size - 2 would wrap around.
    if (size < 2) {
        buffer[0] = Char {};
        return 0;
    }
    // The cut may fall inside an item: "a" and "bc" in a buffer of 5 leave "a", "b" and two NULs,
    // and 3 is returned.
    std::copy_n(all.begin(), size - 2, buffer);
    buffer[size - 2] = Char {};
    buffer[size - 1] = Char {};
    return size - 2;
}

Answer readString(const Text& section, const Text& key, const Text& defaultText, const std::string& file)
{
    IniFile ini = loadIni(file);
    // A null section asks for the section names whatever the key is, so it is tested before the
    // key.
    if (!section) return {ini.sectionNames(), true};
    if (!key) return {ini.keyNames(*section), true};
    std::optional<std::string> value = ini.value(*section, *key);
    // The default stands in only for a key that is not there; a key with an empty value answers
    // with the empty text.
    return {{value ? *value : trimmedDefault(defaultText)}, false};
}

UINT readInt(const Text& section, const Text& key, INT defaultValue, const std::string& file)
{
    if (!section || !key) return static_cast<UINT>(defaultValue);
    std::optional<std::string> value = loadIni(file).value(*section, *key);
    if (!value) return static_cast<UINT>(defaultValue);
    // A leading sign and decimal digits; a number too large for 32 bits
    // stops growing at the limit.
    std::string_view digits(*value);
    bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
    int64_t number = 0;
    for (char c : digits) {
        // Reading stops at the first other character, so "12abc" gives 12, and "abc" gives 0 and
        // not the default.
        if (c < '0' || c > '9') break;
        // The number never exceeds UINT32_MAX before it is multiplied, so ten times it fits in 64
        // bits; "99999999999" ends as 4294967295.
        number = std::min<int64_t>(number * 10 + (c - '0'), UINT32_MAX);
    }
    // A negative number wraps into the unsigned result: "-5" returns 4294967291, which is -5 again
    // when taken as an INT.
    return static_cast<UINT>(negative ? -number : number);
}

// A CR or LF inside a name or value would become a line end in the file, and the rest would read
// back as a line of its own.
bool breaksLines(const Text& text) { return text && text->find_first_of("\r\n") != std::string::npos; }

// A key that would read back as a comment, a section or another key.
bool badKey(const Text& key)
{
    if (!key) return false;
    size_t first = key->find_first_not_of(" \t");
    return breaksLines(key) || key->find('=') != std::string::npos ||
        (first != std::string::npos && ((*key)[first] == '[' || (*key)[first] == ';'));
}

BOOL write(const Text& section, const Text& key, const Text& value, const std::string& file)
{
    if (!section && !key && !value)  // a request to flush: every write is stored when made
        return TRUE;
    // All arguments are checked before the lock is taken or a file touched. A ']' is refused
    // because the header would read back with its name cut there.
    if (!section || section->empty() || section->find(']') != std::string::npos || breaksLines(section) ||
        badKey(key) || breaksLines(value) || (value && value->size() > kMaxTextBytes)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::optional<std::filesystem::path> path = iniPath(file);
    if (!path) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    std::error_code error;
    // The lock is named after the resolved path, so that different spellings of one file share one
    // lock. When the path cannot be resolved, the mapped path is hashed instead.
    std::filesystem::path canonical = std::filesystem::weakly_canonical(*path, error);
    char lockName[32];
    uint64_t hash = 14695981039346656037ull;  // FNV-1a of the file's full name
    for (unsigned char c : (error ? *path : canonical).string())
        hash = (hash ^ c) * 1099511628211ull;
    // Takes 26 bytes with the closing NUL: 4 for "ini-", 16 hex digits, 5 for ".lock" and 1.
    std::snprintf(lockName, sizeof lockName, "ini-%016llx.lock", static_cast<unsigned long long>(hash));
    std::filesystem::path lockFile = kv::platform::stateRoot() / "locks" / lockName;
    std::filesystem::create_directories(lockFile.parent_path(), error);
    // Held until the function returns, and so over the reading, the change and the replacement. It
    // is a file of its own because the INI file itself is replaced.
    kv::platform::FileLock lock(lockFile);
    if (!lock.held()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    bool missing = false;
    // Must come after the lock is taken; content read earlier could lack another writer's change,
    // which the replacement would then wipe out.
    std::optional<std::string> content = readIni(*path, &missing);
    // An absent file starts out empty, but one that exists and cannot be read stops the write, or
    // its whole content would be replaced by this one entry.
    if (!content && !missing) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    IniFile ini(content.value_or(""));
    // A null key removes the section even when a value is given; a null value removes just the
    // key.
    if (!key)
        ini.removeSection(*section);
    else if (!value)
        ini.removeKey(*section, *key);
    else
        ini.setValue(*section, *key, *value);
    const std::string text = ini.text();
    // A file past the limit would no longer read; one already past it may shrink.
    if (text.size() > gMaxIniBytes && text.size() > content.value_or("").size()) {
        // With the limit at 16 MiB, a change that takes a file from 20 to 19 MiB is stored, while
        // one that takes it from 16 to 17 is refused.
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return FALSE;
    }
    if (!kv::platform::replaceFile(*path, text)) {
        // If the file was absent, failing to create it is reported as a missing path; otherwise as
        // denied access.
        SetLastError(missing ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

// Not rooted, so iniPath places it under %SystemRoot%.
const std::string kWinIni = "win.ini";

}  // namespace

DWORD GetPrivateProfileStringA(
    LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName)
{
    Answer answer = readString(ansi(lpAppName), ansi(lpKeyName), ansi(lpDefault), fileName(lpFileName));
    return deliverAnswer(answer, lpReturnedString, nSize);
}

// Names are matched in the ANSI code page even here; the answer is widened again before it is cut,
// so nSize counts UTF-16 units.
DWORD GetPrivateProfileStringW(
    LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName)
{
    Answer answer = readString(ansi(lpAppName), ansi(lpKeyName), ansi(lpDefault), fileName(lpFileName));
    return deliverAnswer(answer, lpReturnedString, nSize);
}

UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName)
{
    return readInt(ansi(lpAppName), ansi(lpKeyName), nDefault, fileName(lpFileName));
}

UINT GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName)
{
    return readInt(ansi(lpAppName), ansi(lpKeyName), nDefault, fileName(lpFileName));
}

// A null section gives an empty list here, not the section names that GetPrivateProfileStringA
// returns for it.
DWORD GetPrivateProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName)
{
    if (!lpAppName) return deliverAnswer(Answer {{}, true}, lpReturnedString, nSize);
    return deliverAnswer(Answer {loadIni(fileName(lpFileName)).sectionLines(lpAppName), true}, lpReturnedString, nSize);
}

DWORD GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName)
{
    if (!lpAppName) return deliverAnswer(Answer {{}, true}, lpReturnedString, nSize);
    // The conversion has a value to dereference, since a null name has already returned above.
    return deliverAnswer(
        Answer {loadIni(fileName(lpFileName)).sectionLines(*ansi(lpAppName)), true}, lpReturnedString, nSize);
}

// Removal goes through this call too, by a null lpKeyName or lpString; removing what is not there
// still rewrites the file and succeeds.
BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName)
{
    return write(ansi(lpAppName), ansi(lpKeyName), ansi(lpString), fileName(lpFileName));
}

BOOL WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString, LPCWSTR lpFileName)
{
    return write(ansi(lpAppName), ansi(lpKeyName), ansi(lpString), fileName(lpFileName));
}

DWORD GetProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString, DWORD nSize)
{
    return deliverAnswer(
        readString(ansi(lpAppName), ansi(lpKeyName), ansi(lpDefault), kWinIni), lpReturnedString, nSize);
}

DWORD GetProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString, DWORD nSize)
{
    return deliverAnswer(
        readString(ansi(lpAppName), ansi(lpKeyName), ansi(lpDefault), kWinIni), lpReturnedString, nSize);
}

UINT GetProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault)
{
    return readInt(ansi(lpAppName), ansi(lpKeyName), nDefault, kWinIni);
}

UINT GetProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault)
{
    return readInt(ansi(lpAppName), ansi(lpKeyName), nDefault, kWinIni);
}

// With all three arguments null this is the flush request, which succeeds without opening win.ini.
BOOL WriteProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString)
{
    return write(ansi(lpAppName), ansi(lpKeyName), ansi(lpString), kWinIni);
}

BOOL WriteProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString)
{
    return write(ansi(lpAppName), ansi(lpKeyName), ansi(lpString), kWinIni);
}

// Returns the former limit, so that a caller can put it back. The new one holds for the whole
// process from the next read or write on, and reads accept twice as much.
size_t kv::platform::setProfileFileLimit(size_t bytes) { return gMaxIniBytes.exchange(bytes); }

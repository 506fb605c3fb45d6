/*
 * Lists the files of one folder that match a wildcard pattern. FindFirstFileW reads the whole
 * folder at once, keeps the matches sorted in a FileSearch, and returns the first; FindNextFileW
 * hands out the others by moving `next` along. The list is thus a snapshot: files made or removed
 * later do not change a running search. The search stays in the handle table until FindClose
 * removes it.
 */
#include "platform/files/FindFiles.h"

#include "platform/files/FileCalls.h"
#include "platform/files/PathMapping.h"
#include "platform/text/TextConversion.h"
#include "platform/win/Handles.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The name keeps the case it has on disk; folding is used only to compare it with the pattern.
struct FoundName {
    std::u16string name;
    DWORD attributes;
    uint64_t size;
};

// An open search: a handle of the process's table that only FindClose ends.
struct FileSearch : kv::platform::KernelObject {
    // With this answer CloseHandle is refused for a search.
    bool closableByCloseHandle() const override { return false; }
    // Guards `next`, so that two threads stepping through the same search do not get the same
    // entry or run past the end.
    std::mutex lock;
    std::vector<FoundName> matches;
    size_t next = 0;
};

// Whether the (case-folded) name matches the (case-folded) pattern.
bool matchesPattern(std::u16string_view name, std::u16string_view pattern)
{
    // The last '*' seen is remembered with the place in the name where its run ends. On a mismatch
    // that run grows by one character and matching resumes just after the star. For "abcb" and
    // "a*b" the star first takes nothing and 'b' matches too early; it then grows to "b" and to
    // "bc", and the final 'b' fits. Only the last star need be retried, so there is no recursion.
    size_t n = 0, p = 0, starP = std::u16string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (starP != std::u16string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left over may stand for nothing, so "ab" matches "ab**".
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

void fillFindData(const FoundName& match, WIN32_FIND_DATAW* data)
{
    *data = {};
    // The structure was zeroed above and FindFirstFileW skips names of MAX_PATH units or more, so
    // the copied name is always followed by a zero. A size of 0x100000005 splits into 1 high and 5
    // low.
    data->dwFileAttributes = match.attributes;
    data->nFileSizeHigh = static_cast<DWORD>(match.size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(match.size);
    std::copy(match.name.begin(), match.name.end(), data->cFileName);
}

}  // namespace

HANDLE FindFirstFileW(LPCWSTR lpFileName, WIN32_FIND_DATAW* lpFindFileData)
{
    if (!lpFileName || !lpFindFileData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::u16string whole(lpFileName);
    const size_t cut = whole.find_last_of(u"/\\");
    const std::u16string_view text(whole);
    // "dir\*.txt" splits into "dir" and "*.txt"; without a separator the folder is ".". A
    // separator at position 0 is itself the folder, so it is kept rather than cut to nothing.
    const std::u16string_view folder = cut == std::u16string::npos ? u"." : text.substr(0, cut == 0 ? 1 : cut);
    std::u16string pattern = kv::platform::foldCase(cut == std::u16string::npos ? text : text.substr(cut + 1));
    // "*.*" names every file, with or without a dot.
    if (pattern.size() == 3 && pattern[0] == u'*' && pattern[1] == u'.' && pattern[2] == u'*') pattern.resize(1);
    const auto directory = kv::platform::hostPathOf(folder);
    std::error_code ec;
    if (!directory || !fs::is_directory(*directory, ec)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto search = std::make_shared<FileSearch>();
    for (const auto& entry : fs::directory_iterator(*directory, ec)) {
        std::u16string name = kv::platform::utf8ToUtf16(entry.path().filename().string());
        if (name.size() >= MAX_PATH || !matchesPattern(kv::platform::foldCase(name), pattern)) continue;
        const bool isDirectory = entry.is_directory(ec);
        const uint64_t size = isDirectory ? 0 : entry.file_size(ec);
        // The attributes GetFileAttributesW gives the same file, hidden and
        // read-only among them.
        DWORD attributes = GetFileAttributesW((std::u16string(folder) + u'\\' + name).c_str());
        // The file may have gone since the folder was read, or its attributes may be out of reach;
        // it is then still listed, with what the entry itself tells.
        if (attributes == INVALID_FILE_ATTRIBUTES) attributes = isDirectory ? FILE_ATTRIBUTE_DIRECTORY : 0x80;
        // file_size() fails for things such as a FIFO and then returns the largest value, so an
        // error gives 0 instead.
        search->matches.push_back({std::move(name), attributes, ec ? 0 : size});
    }
    if (search->matches.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // The order in which a folder is read is not defined; sorting makes it repeatable. It goes by
    // UTF-16 units, so "B" comes before "a".
    std::sort(search->matches.begin(), search->matches.end(),
        [](const FoundName& a, const FoundName& b) { return a.name < b.name; });
    fillFindData(search->matches[0], lpFindFileData);
    search->next = 1;
    return kv::platform::insertHandle(std::move(search));
}

BOOL FindNextFileW(HANDLE hFindFile, WIN32_FIND_DATAW* lpFindFileData)
{
    const auto search = kv::platform::lookupHandleAs<FileSearch>(hFindFile);
    if (!search || !lpFindFileData) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard guard(search->lock);
    if (search->next >= search->matches.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    fillFindData(search->matches[search->next++], lpFindFileData);
    return TRUE;
}

BOOL FindClose(HANDLE hFindFile)
{
    // The type is checked before removal, so a file handle passed here by mistake stays open.
    if (!kv::platform::lookupHandleAs<FileSearch>(hFindFile) || !kv::platform::removeHandle(hFindFile)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

/*
 * Finds resources in the compiled file beside a module and hands out pointers to their bytes. The
 * exported functions turn names into keys for findResource, which loads entries through a cache,
 * tries the module's overlay before its own file and picks a language. The address of the entry
 * found serves as the handle, which LoadResource and SizeofResource check against the cache's
 * issued set. String loading takes the same path, with 16 strings to a resource. The cache and the
 * overlay table have separate locks, which are never held together.
 */
#include "platform/resources/Resources.h"

#include "platform/bytes/ByteReader.h"
#include "platform/modules/Modules.h"
#include "platform/resources/ResourceFile.h"
#include "platform/text/TextConversion.h"

#include <algorithm>
#include <fstream>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace kv::platform {
namespace {

namespace fs = std::filesystem;

constexpr WORD kUserLanguage = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
// A larger file is not read and counts as damaged, so lookups in it end with ERROR_BAD_FORMAT.
constexpr uintmax_t kLargestFile = 64u << 20;

// Every resource file read so far, kept for the life of the process so that
// resource pointers never dangle; a file that changed on disk is read again.
struct Cache {
    struct Loaded {
        fs::file_time_type time;
        uintmax_t size = 0;
        const std::vector<ResourceEntry>* entries = nullptr;  // null: damaged
    };
    std::mutex lock;
    // The latest state of each path. Damaged files are recorded too, so they are not parsed again
    // until their time or size changes.
    std::map<fs::path, Loaded> files;
    // A list, because adding to it leaves earlier vectors, and the entries that handles point to,
    // where they are. Replaced versions of a file stay here as well.
    std::list<std::vector<ResourceEntry>> kept;
    // The addresses of the entries in kept; fromHandle accepts nothing else.
    std::set<const ResourceEntry*> issued;
};

Cache& cache()
{
    // Never deleted, so pointers already handed out still hold while static objects are destroyed
    // at exit.
    static Cache* c = new Cache;
    return *c;
}

// The entries of a module's resource file; null with the error set.
const std::vector<ResourceEntry>* entriesOf(const fs::path& file, DWORD& error)
{
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    const auto time = fs::last_write_time(file, ec);
    // The disk is asked on each call, so a file that has gone is reported even when its entries
    // are cached.
    if (ec) {
        error = ERROR_RESOURCE_DATA_NOT_FOUND;
        return nullptr;
    }
    Cache& c = cache();
    // Held through reading and parsing: a second thread that wants the same file waits and then
    // finds the result.
    std::lock_guard guard(c.lock);
    auto found = c.files.find(file);
    if (found == c.files.end() || found->second.time != time || found->second.size != size) {
        Cache::Loaded loaded {time, size, nullptr};
        if (size <= kLargestFile) {
            std::vector<uint8_t> bytes(size);
            std::ifstream in(file, std::ios::binary);
            if (in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
                if (auto entries = readResourceFile(bytes.data(), bytes.size())) {
                    loaded.entries = &c.kept.emplace_back(std::move(*entries));
                    for (const auto& entry : *loaded.entries)
                        c.issued.insert(&entry);
                }
            }
        }
        found = c.files.insert_or_assign(file, loaded).first;
    }
    if (!found->second.entries) error = ERROR_BAD_FORMAT;
    return found->second.entries;
}

// Folds only a to z; other letters keep their case and have to match the stored name exactly.
std::u16string upper(std::u16string text)
{
    for (char16_t& c : text)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return text;
}

// "#123" becomes the ID 123. "#0", "#12A" and "#70000" are not valid IDs and stay names, with the
// '#' included.
ResourceKey resourceKeyOf(const std::u16string& text)
{
    ResourceKey key;
    if (text.size() > 1 && text[0] == u'#') {
        uint32_t id = 0;
        // Stopping once id exceeds 0xFFFF keeps it from overflowing; it reaches 65535 * 10 + 9 at
        // most.
        for (size_t i = 1; i < text.size() && id <= 0xFFFF; ++i) {
            if (text[i] < u'0' || text[i] > u'9') return {0, upper(text)};
            id = id * 10 + (text[i] - u'0');
        }
        if (id > 0 && id <= 0xFFFF) {
            key.id = static_cast<uint16_t>(id);
            return key;
        }
    }
    key.name = upper(text);
    return key;
}

ResourceKey resourceKeyOf(LPCWSTR value)
{
    // Such a pointer carries the ID in its value and must not be read as text.
    if (IS_INTRESOURCE(value)) return {static_cast<uint16_t>(reinterpret_cast<uintptr_t>(value)), {}};
    return resourceKeyOf(std::u16string(value));
}

ResourceKey resourceKeyOf(LPCSTR value)
{
    if (IS_INTRESOURCE(value)) return {static_cast<uint16_t>(reinterpret_cast<uintptr_t>(value)), {}};
    return resourceKeyOf(utf8ToUtf16(value));
}

// Languages to try, best first. An explicit 0x0407 gives 0x0407, 0x0007 and 0; a neutral request,
// or none, gives US English, English and then neutral.
std::vector<WORD> searchOrder(bool exact, WORD language)
{
    if (exact && language != LANG_NEUTRAL && language != MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT))
        return {language, MAKELANGID(PRIMARYLANGID(language), SUBLANG_NEUTRAL), LANG_NEUTRAL};
    return {kUserLanguage, MAKELANGID(LANG_ENGLISH, SUBLANG_NEUTRAL), LANG_NEUTRAL};
}

// The overlays of module files (setResourceOverlay), by the module's path.
struct Overlays {
    std::mutex lock;
    std::map<fs::path, fs::path> files;
};

Overlays& overlays()
{
    static Overlays* o = new Overlays;
    return *o;
}

// Answers a copy of the path, so it stays usable after the lock is released.
std::optional<fs::path> overlayOf(const fs::path& modulePath)
{
    Overlays& o = overlays();
    std::lock_guard guard(o.lock);
    auto it = o.files.find(modulePath);
    return it == o.files.end() ? std::nullopt : std::optional<fs::path>(it->second);
}

// The entry of a type and name among entries by the language search; null
// with the reason kept in error.
const ResourceEntry* pickEntry(const std::vector<ResourceEntry>& entries, const ResourceKey& type,
    const ResourceKey& name, bool exact, WORD language, DWORD& error)
{
    std::vector<const ResourceEntry*> candidates;
    bool typeSeen = false;
    for (const auto& entry : entries) {
        if (!(entry.type == type)) continue;
        typeSeen = true;
        if (entry.name == name) candidates.push_back(&entry);
    }
    if (candidates.empty()) {
        error = typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND;
        return nullptr;
    }
    const bool searchAll = !exact || language == LANG_NEUTRAL || language == MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);
    for (WORD wanted : searchOrder(exact, language)) {
        for (const auto* entry : candidates)
            if (entry->language == wanted) return entry;
    }
    // When no specific language was asked for, the first match in file order is taken rather than
    // failing.
    if (searchAll) return candidates.front();
    error = ERROR_RESOURCE_LANG_NOT_FOUND;
    return nullptr;
}

// Answers the entry, or null with the last error set. The module's own file must be readable even
// if the overlay holds the resource.
const ResourceEntry* findResource(
    HMODULE module, const ResourceKey& type, const ResourceKey& name, bool exact, WORD language)
{
    const fs::path modulePath = moduleFilePath(module);
    if (modulePath.empty()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    DWORD error = ERROR_SUCCESS;
    const auto* entries = entriesOf(resourceFileFor(modulePath), error);
    if (!entries || (type.id == 0 && type.name.empty()) || (name.id == 0 && name.name.empty())) {
        SetLastError(entries ? ERROR_INVALID_PARAMETER : error);
        return nullptr;
    }
    if (auto overlay = overlayOf(modulePath)) {
        DWORD overlayError = ERROR_SUCCESS;
        // Overlay failures stay in overlayError, so the module's own entries decide the result and
        // the error reported. Without a specific language, an overlay entry in some other language
        // still wins over the module's entry in the preferred one.
        if (const auto* extra = entriesOf(*overlay, overlayError))
            if (const auto* entry = pickEntry(*extra, type, name, exact, language, overlayError)) return entry;
    }
    const ResourceEntry* entry = pickEntry(*entries, type, name, exact, language, error);
    if (!entry) SetLastError(error);
    return entry;
}

HRSRC toHandle(const ResourceEntry* entry) { return reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(entry)); }

// Compares the address without reading through it, so a handle that was not issued here gives
// null. The module's path plays no part.
const ResourceEntry* fromHandle(HRSRC handle)
{
    const auto* entry = reinterpret_cast<const ResourceEntry*>(handle);
    Cache& c = cache();
    std::lock_guard guard(c.lock);
    return c.issued.count(entry) ? entry : nullptr;
}

// The string uID from its block of 16, or nothing.
std::optional<std::u16string_view> findString(HINSTANCE module, UINT id)
{
    if (id > 0xFFFF) return std::nullopt;
    // String 37 lies in block (37 >> 4) + 1 = 3 at index 37 & 15 = 5. Blocks count from 1 because
    // 0 is not a valid ID.
    const ResourceKey block {static_cast<uint16_t>((id >> 4) + 1), {}};
    const auto* entry = findResource(module, ResourceKey {RT_STRING.id, {}}, block, false, 0);
    if (!entry) return std::nullopt;
    // Each string is a 16-bit count of UTF-16 units, then the units.
    ByteReader reader(entry->data);
    // A block has no index, so the strings before the wanted one are stepped over by their counts.
    // A block that ends early and a count of 0 both mean that the string is missing.
    for (UINT index = 0; index <= (id & 15); ++index) {
        uint16_t length = 0;
        if (!reader.readU16(length)) break;
        const size_t at = reader.offset();
        if (!reader.skip(size_t {length} * 2)) break;
        if (index == (id & 15)) {
            if (length == 0) break;
            // Even offset into heap storage: aligned for char16_t.
            return std::u16string_view(reinterpret_cast<const char16_t*>(entry->data.data() + at), length);
        }
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return std::nullopt;
}

}  // namespace

bool setResourceOverlay(const std::filesystem::path& moduleFile, const std::filesystem::path& overlayFile)
{
    std::error_code ec;
    // canonical requires the file to exist and resolves links. overlayOf looks for an equal path,
    // so the overlay takes effect only if moduleFilePath gives this same form.
    fs::path module = fs::canonical(moduleFile, ec);
    if (ec) return false;
    Overlays& o = overlays();
    if (overlayFile.empty()) {
        std::lock_guard guard(o.lock);
        o.files.erase(module);
        return true;
    }
    // Made absolute so that a later change of working directory does not point it elsewhere.
    fs::path overlay = fs::absolute(overlayFile, ec);
    DWORD error = ERROR_SUCCESS;
    // Loading now refuses a missing or damaged overlay and leaves any earlier one in place. It
    // happens before the overlay lock is taken, since entriesOf takes the cache's lock.
    if (ec || !entriesOf(overlay, error)) return false;
    std::lock_guard guard(o.lock);
    o.files[module] = overlay;
    return true;
}

std::filesystem::path resourceFileFor(const std::filesystem::path& moduleFile)
{
    fs::path file = moduleFile;
    // += extends the file name itself, where /= would add a path component.
    file += ".kvres";
    return file;
}

}  // namespace kv::platform

using namespace kv::platform;

HRSRC FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType)
{
    // A null pointer would otherwise be converted to the ID 0.
    if (!lpName || !lpType) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return toHandle(findResource(hModule, resourceKeyOf(lpType), resourceKeyOf(lpName), false, 0));
}

HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType)
{
    if (!lpName || !lpType) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return toHandle(findResource(hModule, resourceKeyOf(lpType), resourceKeyOf(lpName), false, 0));
}

// The Ex functions take the type before the name, the reverse of FindResourceA. A language that is
// neither neutral nor the default limits the search to it, its primary language and neutral.
HRSRC FindResourceExA(HMODULE hModule, LPCSTR lpType, LPCSTR lpName, WORD wLanguage)
{
    if (!lpName || !lpType) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return toHandle(findResource(hModule, resourceKeyOf(lpType), resourceKeyOf(lpName), true, wLanguage));
}

HRSRC FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage)
{
    if (!lpName || !lpType) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return toHandle(findResource(hModule, resourceKeyOf(lpType), resourceKeyOf(lpName), true, wLanguage));
}

// The answer points straight into the cached entry, which other callers share, so there is nothing
// to release and the bytes must not be changed.
HGLOBAL LoadResource(HMODULE, HRSRC hResInfo)
{
    static uint8_t empty = 0;
    const ResourceEntry* entry = fromHandle(hResInfo);
    if (!entry) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // An empty vector's data pointer may be null, which would look like a failure, so an empty
    // resource gets the address of a static byte.
    return entry->data.empty() ? &empty : const_cast<uint8_t*>(entry->data.data());
}

// LoadResource already answers the address of the bytes; a null from it passes through.
LPVOID LockResource(HGLOBAL hResData) { return hResData; }

// An empty resource also answers 0; only a bad handle sets the last error.
DWORD SizeofResource(HMODULE, HRSRC hResInfo)
{
    const ResourceEntry* entry = fromHandle(hResInfo);
    if (!entry) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return static_cast<DWORD>(entry->data.size());
}

int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax)
{
    if (!lpBuffer || cchBufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const auto text = findString(hInstance, uID);
    // With size 0, lpBuffer is the address of a pointer that receives the text's place in the
    // cache. That text has no NUL of its own, so the caller must go by the returned length.
    if (cchBufferMax == 0) {
        *reinterpret_cast<LPCWSTR*>(lpBuffer) = text ? text->data() : nullptr;
        return text ? static_cast<int>(text->size()) : 0;
    }
    // One unit is set aside for the NUL: "Hello" in a buffer of 4 becomes "Hel" and answers 3. A
    // missing string leaves an empty buffer and answers 0.
    const size_t count = text ? std::min(text->size(), static_cast<size_t>(cchBufferMax - 1)) : 0;
    if (text) std::copy_n(text->data(), count, lpBuffer);
    lpBuffer[count] = 0;
    return static_cast<int>(count);
}

int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax)
{
    // Size 0 is refused here, unlike in LoadStringW: strings are stored as UTF-16, so there is no
    // narrow text to point to.
    if (!lpBuffer || cchBufferMax <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const auto text = findString(hInstance, uID);
    const std::string narrow = text ? utf16ToAnsi(*text) : std::string();
    // Counted in bytes after conversion, which can differ from the number of UTF-16 units.
    const size_t count = std::min(narrow.size(), static_cast<size_t>(cchBufferMax - 1));
    std::copy_n(narrow.data(), count, lpBuffer);
    lpBuffer[count] = 0;
    return static_cast<int>(count);
}

/*
 * Provides the Win32 module calls on top of dlopen and dlsym. A name is first resolved to a
 * canonical file in the driver or program directory; the module table then maps that file to an
 * issued handle and a reference count. Loading enters the module in the table before running its
 * DllMain, and the last release runs DllMain again before the library is closed. The table is
 * shared by the whole process and guarded by one recursive lock, which is held while DllMain runs.
 * The program itself has a fixed handle and no table entry.
 */
#include "platform/modules/Modules.h"

#include "platform/host/HostConfig.h"
#include "platform/text/TextConversion.h"

#include <atomic>
#include <algorithm>
#include <cctype>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace kv::platform {
namespace {

namespace fs = std::filesystem;

// Read at each dlopen, so a change affects later loads and not libraries already open. Atomic
// because it is set without the table lock.
std::atomic<bool> g_keepMapped {false};

using DllMainProc = BOOL (*)(HINSTANCE, DWORD, LPVOID);

// Has no entry in the table, so code that accepts it must test for it before calling findModule.
constexpr uintptr_t kProgramHandle = 0x00400000;  // the program's module
// Issued handles run 0x10000000, 0x10010000, 0x10020000 and so on. They start above zero, which
// leaves 0 free to mean "no module".
constexpr uintptr_t kFirstHandle = 0x10000000;
constexpr uintptr_t kHandleStep = 0x10000;

struct Module {
    fs::path path;            // canonical
    void* library = nullptr;  // dlopen handle; null for a data file
    // Starts at 1 for the load that creates the entry.
    unsigned references = 1;
    bool permanent = false;  // linked at build time: never unloaded
};

struct ModuleTable {
    std::recursive_mutex lock;  // DllMain may load further modules
    std::map<uintptr_t, Module> modules;
    uintptr_t next = kFirstHandle;
};

// Allocated once and never deleted, so that code running while the process exits, such as a static
// destructor that frees a module, still finds a live table and lock.
ModuleTable& moduleTable()
{
    static ModuleTable* t = new ModuleTable;
    return *t;
}

std::string lower(std::string text)
{
    // std::tolower is undefined for negative values, so each char passes through unsigned char
    // first.
    std::transform(
        text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Resolves links and relative parts so that two spellings of one file compare equal. A path that
// does not exist gives an empty path.
fs::path canonicalOrEmpty(const fs::path& path)
{
    std::error_code error;
    fs::path result = fs::canonical(path, error);
    return error ? fs::path() : result;
}

fs::path programPath() { return canonicalOrEmpty("/proc/self/exe"); }

// The order is the search priority: the driver directory first, then the program's. If the
// configuration throws, the program's directory alone is searched.
std::vector<fs::path> searchDirectories()
{
    std::vector<fs::path> dirs;
    try {
        dirs.push_back(canonicalOrEmpty(HostConfig::driverDirectory()));
    } catch (const std::exception&) { }
    dirs.push_back(programPath().parent_path());
    return dirs;
}

// The file a module name stands for, when the name is acceptable and the file exists.
std::optional<fs::path> resolveModule(const std::string& name, DWORD& error)
{
    // The early returns below report this code; it changes to ERROR_MOD_NOT_FOUND once the name
    // has been accepted.
    error = ERROR_INVALID_NAME;
    if (name.empty() || name.find("..") != std::string::npos || name.find('\0') != std::string::npos)
        return std::nullopt;
    const auto dirs = searchDirectories();
    std::string file = name;
    std::vector<fs::path> where = dirs;
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) {
        // A full path: only directly inside one of the two directories.
        std::string posix = name;
        std::replace(posix.begin(), posix.end(), '\\', '/');
        const fs::path parent = canonicalOrEmpty(fs::path(posix).parent_path());
        // The test for an empty parent is needed because a directory that could not be resolved
        // stands in dirs as an empty path and would otherwise match.
        if (parent.empty() || std::find(dirs.begin(), dirs.end(), parent) == dirs.end()) return std::nullopt;
        file = fs::path(posix).filename().string();
        where = {parent};
    }
    std::string stem = lower(file);
    // "KVSVC.DLL" becomes "kvsvc", which is looked for as "libkvsvc.so" and then "kvsvc.so". A
    // name already ending in ".so" is looked for as it is.
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".dll") == 0) stem.resize(stem.size() - 4);
    std::vector<std::string> candidates;
    if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, ".so") == 0) {
        candidates = {stem};
    } else {
        candidates = {"lib" + stem + ".so", stem + ".so"};
    }
    error = ERROR_MOD_NOT_FOUND;
    for (const auto& dir : where) {
        std::error_code ignored;
        for (const auto& candidate : candidates) {
            // The directory is listed rather than probed because the file system may distinguish
            // case while module names do not. Both candidates are tried in one directory before
            // the next directory is searched.
            for (const auto& entry : fs::directory_iterator(dir, ignored)) {
                if (lower(entry.path().filename().string()) == candidate && entry.is_regular_file(ignored))
                    return canonicalOrEmpty(entry.path());
            }
        }
    }
    return std::nullopt;
}

// The caller must hold the table lock for as long as it uses the pointer, which dies when the
// entry is erased.
Module* findModule(uintptr_t handle)
{
    auto& modules = moduleTable().modules;
    auto it = modules.find(handle);
    return it == modules.end() ? nullptr : &it->second;
}

// A loaded module of that file; with code, only one loaded as code.
uintptr_t findByPath(const fs::path& path, bool code)
{
    // A file opened as data does not satisfy a request for code, so one file can have a data entry
    // and a code entry with different handles. A request for data accepts either.
    for (auto& [handle, module] : moduleTable().modules)
        if (module.path == path && (module.library || !code)) return handle;
    return 0;
}

uintptr_t issueModule(Module module)
{
    ModuleTable& t = moduleTable();
    const uintptr_t handle = t.next;
    // The counter only moves forward, so erasing a module does not make its handle available to
    // the next one.
    t.next += kHandleStep;
    t.modules.emplace(handle, std::move(module));
    return handle;
}

// An exported symbol of this very library, not one found in a library it uses.
void* ownSymbol(const Module& module, const char* name)
{
    if (!module.library) return nullptr;
    // dlsym also searches the libraries this one depends on. dladdr names the file that really
    // holds the symbol, and a symbol from another file is dropped; otherwise a dependency's
    // DllMain could be run as this module's.
    void* symbol = dlsym(module.library, name);
    Dl_info info {};
    if (!symbol || !dladdr(symbol, &info) || !info.dli_fname) return nullptr;
    return canonicalOrEmpty(info.dli_fname) == module.path ? symbol : nullptr;
}

bool callDllMain(uintptr_t handle, const Module& module, DWORD reason)
{
    auto entry = reinterpret_cast<DllMainProc>(ownSymbol(module, "DllMain"));
    // DllMain is optional: a module without one counts as successfully initialised.
    if (!entry) return true;
    try {
        // An exception from the module is turned into FALSE so that it does not pass through the
        // loader.
        return entry(reinterpret_cast<HINSTANCE>(handle), reason, nullptr) != FALSE;
    } catch (...) {
        return false;
    }
}

HMODULE loadModule(const std::string& name, DWORD flags)
{
    DWORD error = ERROR_SUCCESS;
    const auto path = resolveModule(name, error);
    if (!path) {
        SetLastError(error);
        return nullptr;
    }
    ModuleTable& t = moduleTable();
    std::lock_guard guard(t.lock);
    const bool asData = (flags & LOAD_LIBRARY_AS_DATAFILE) != 0;
    // A repeated load adds a reference and returns the same handle; DllMain is not called again.
    if (const uintptr_t handle = findByPath(*path, !asData)) {
        ++findModule(handle)->references;
        return reinterpret_cast<HMODULE>(handle);
    }
    Module module;
    module.path = *path;
    if (!asData) {
        // RTLD_NOW makes missing functions fail the load here instead of at their first call.
        // RTLD_LOCAL keeps the module's symbols from being used to resolve libraries loaded later.
        module.library = dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL | (g_keepMapped ? RTLD_NODELETE : 0));
        if (!module.library) {
            SetLastError(ERROR_BAD_FORMAT);
            return nullptr;
        }
    }
    // Entered before DllMain runs, so that a DllMain asking moduleFromAddress for its own handle
    // gets this one. If DllMain refuses, the entry is taken out again and the library closed.
    const uintptr_t handle = issueModule(module);
    if (!asData && !callDllMain(handle, module, DLL_PROCESS_ATTACH)) {
        t.modules.erase(handle);
        dlclose(module.library);
        SetLastError(ERROR_DLL_INIT_FAILED);
        return nullptr;
    }
    return reinterpret_cast<HMODULE>(handle);
}

HMODULE handleByName(const std::string& name)
{
    DWORD error = ERROR_SUCCESS;
    const auto path = resolveModule(name, error);
    ModuleTable& t = moduleTable();
    std::lock_guard guard(t.lock);
    const uintptr_t handle = path ? findByPath(*path, false) : 0;
    if (!handle) {
        // An unacceptable name, or one without a file, keeps the reason from resolveModule; a file
        // that exists but is not loaded gives ERROR_MOD_NOT_FOUND.
        SetLastError(path ? ERROR_MOD_NOT_FOUND : error);
        return nullptr;
    }
    return reinterpret_cast<HMODULE>(handle);
}

template <class Char>
DWORD copyFileName(Char* buffer, DWORD size, const std::basic_string<Char>& text)
{
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Strictly less, to leave room for the terminator: "/a/bc" has 5 characters and needs a size
    // of 6. With size 4 the buffer gets "/a/" and the answer is 4.
    if (text.size() < size) {
        std::copy(text.begin(), text.end(), buffer);
        buffer[text.size()] = 0;
        return static_cast<DWORD>(text.size());
    }
    std::copy(text.begin(), text.begin() + (size - 1), buffer);
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

}  // namespace

HMODULE moduleFromAddress(const void* address)
{
    Dl_info info {};
    if (!address || !dladdr(address, &info) || !info.dli_fname) return nullptr;
    const fs::path path = canonicalOrEmpty(info.dli_fname);
    if (path.empty()) return nullptr;
    if (path == programPath()) return reinterpret_cast<HMODULE>(kProgramHandle);
    ModuleTable& t = moduleTable();
    std::lock_guard guard(t.lock);
    if (const uintptr_t handle = findByPath(path, true)) return reinterpret_cast<HMODULE>(handle);
    Module module;
    module.path = path;
    // RTLD_NOLOAD succeeds only if the library is already in the process, so asking about an
    // address does not load anything. The handle obtained here is kept and never closed.
    module.library = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!module.library) return nullptr;
    module.permanent = true;
    return reinterpret_cast<HMODULE>(issueModule(std::move(module)));
}

void keepLibrariesMapped(bool keep) { g_keepMapped = keep; }

std::filesystem::path moduleFilePath(HMODULE handle)
{
    const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    if (value == 0 || value == kProgramHandle) return programPath();
    ModuleTable& t = moduleTable();
    std::lock_guard guard(t.lock);
    const Module* module = findModule(value);
    return module ? module->path : fs::path();
}

}  // namespace kv::platform

using namespace kv::platform;

HMODULE LoadLibraryA(LPCSTR lpLibFileName) { return LoadLibraryExA(lpLibFileName, nullptr, 0); }

HMODULE LoadLibraryW(LPCWSTR lpLibFileName) { return LoadLibraryExW(lpLibFileName, nullptr, 0); }

HMODULE LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags)
{
    if (!lpLibFileName || hFile) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return loadModule(lpLibFileName, dwFlags);
}

HMODULE LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags)
{
    if (!lpLibFileName || hFile) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return loadModule(utf16ToUtf8(lpLibFileName), dwFlags);
}

BOOL FreeLibrary(HMODULE hLibModule)
{
    ModuleTable& t = moduleTable();
    std::lock_guard guard(t.lock);
    const uintptr_t handle = reinterpret_cast<uintptr_t>(hLibModule);
    Module* module = findModule(handle);
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Permanent modules are tested first, so freeing them succeeds and leaves their count alone.
    if (module->permanent || --module->references > 0) return TRUE;
    // A copy, because the path and library handle are needed after the entry is erased. DllMain
    // has to run before dlclose, while its code is still mapped.
    Module gone = *module;
    callDllMain(handle, gone, DLL_PROCESS_DETACH);
    t.modules.erase(handle);
    if (gone.library) dlclose(gone.library);
    return TRUE;
}

namespace {

// The name of a decorated entry ("_Name@8": an underscore, the name, "@" and
// the bytes of its arguments) without its decoration; empty for any other.
std::string undecoratedEntryName(const char* name)
{
    std::string text = name;
    size_t at = text.rfind('@');
    // "_Name@8" has its "@" at index 5, and the four characters after the underscore are the name.
    // The shortest form accepted is like "_A@0".
    if (text.size() < 4 || text[0] != '_' || at == std::string::npos || at < 2 || at + 1 == text.size()) return {};
    for (size_t i = at + 1; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return {};
    for (size_t i = 1; i < at; ++i)
        if (!std::isalnum(static_cast<unsigned char>(text[i])) && text[i] != '_') return {};
    return text.substr(1, at - 1);
}

}  // namespace

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName)
{
    // Ordinals (values below 0x10000) are not exported here.
    if (!lpProcName || reinterpret_cast<uintptr_t>(lpProcName) < 0x10000) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    // ELF names cannot carry "@": a decorated entry is exported undecorated.
    std::string undecorated = undecoratedEntryName(lpProcName);
    // lpProcName now points into undecorated, which must therefore live until the lookups below
    // are done.
    if (!undecorated.empty()) lpProcName = undecorated.c_str();
    const uintptr_t handle = reinterpret_cast<uintptr_t>(hModule);
    void* symbol = nullptr;
    if (handle == kProgramHandle) {
        // A null file name gives dlopen's handle for the program itself; closing it drops that
        // reference and does not unmap the program.
        if (void* program = dlopen(nullptr, RTLD_LAZY)) {
            symbol = dlsym(program, lpProcName);
            dlclose(program);
        }
    } else {
        ModuleTable& t = moduleTable();
        std::lock_guard guard(t.lock);
        // A null module handle is not taken for the program here: it has no entry and ends in
        // ERROR_INVALID_HANDLE.
        const Module* module = findModule(handle);
        if (!module) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        symbol = ownSymbol(*module, lpProcName);
    }
    if (!symbol) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

HMODULE GetModuleHandleA(LPCSTR lpModuleName)
{
    if (!lpModuleName) return reinterpret_cast<HMODULE>(kProgramHandle);
    return handleByName(lpModuleName);
}

HMODULE GetModuleHandleW(LPCWSTR lpModuleName)
{
    if (!lpModuleName) return reinterpret_cast<HMODULE>(kProgramHandle);
    return handleByName(utf16ToUtf8(lpModuleName));
}

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize)
{
    const fs::path path = moduleFilePath(hModule);
    if (path.empty()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return copyFileName(lpFilename, nSize, path.string());
}

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize)
{
    const fs::path path = moduleFilePath(hModule);
    if (path.empty()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // Converted before copying, so nSize and the answer count UTF-16 units, not bytes.
    return copyFileName(lpFilename, nSize, utf8ToUtf16(path.string()));
}

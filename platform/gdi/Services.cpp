// Engine services: memory, semaphores, printer data and spooler output,
// forms, time, errors, modules and code pages.
#include "platform/gdi/EngineObjects.h"

#include "platform/files/PathMapping.h"
#include "platform/modules/Modules.h"
#include "platform/printerdata/PrinterData.h"
#include "platform/text/CodePage.h"
#include "platform/text/TextConversion.h"
#include "platform/threads/SpinLock.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <set>

namespace kv::gdi {
namespace {

// EngAllocMem writes this value into the header and EngFreeMem tests it before using the size
// stored beside it. EngFreeMem then zeroes it, so the mark stands only while the driver owns the
// block.
constexpr uint32_t kBlockMagic = 0x4B56454D;  // guards every EngAllocMem block
struct BlockHeader {
    uint32_t magic;
    uint32_t tag;
    // The byte count the caller asked for, 0 included. Neither the header nor the rounding to
    // granules is counted in it, so EngFreeMem has to repeat EngAllocMem's arithmetic to get the
    // block's total.
    uint64_t size;
};
// The driver's pointer starts right behind the header, so a header of 16 bytes keeps that pointer
// on a 16-byte boundary whenever the block itself starts on one.
static_assert(sizeof(BlockHeader) == 16);
// The engine's live blocks, and small blocks a driver freed waiting in lists
// by size for its next requests, as an engine's pool keeps lookaside lists:
// a driver's heap makes and frees a few blocks of a few sizes at every
// drawing call. A list holds a bounded number; the rest go back to the C
// library. The sanitizing build keeps none, so that the checker follows
// each block from its allocation to its release. A kept block's header has
// no magic: freeing it again is refused as freeing a block the engine never
// made. One lock covers the lists and the count of live blocks, so that a
// block costs one locked instruction each way.
class BlockPool {
public:
    static constexpr size_t kGranule = 16;
    // With the 16-byte header this covers requests of up to 496 bytes; larger ones go straight to
    // malloc and free.
    static constexpr size_t kLargest = 512;  // header included
    // A limit for one list, not for the pool: 2048 blocks of 32 bytes, or 128 blocks of 512. With
    // 32 lists the pool holds back 2 MiB at the most.
    static constexpr size_t kKeptBytes = 64 * 1024;

    // A block of at least `total` bytes, counted live; null when the C
    // library has no memory.
    void* take(size_t total)
    {
        if (total <= kLargest) {
#if !defined(KV_SANITIZED)
            std::lock_guard lock(m_lock);
            List& list = m_lists[indexOf(total)];
            // A reused block still holds what its last owner wrote, apart from the link laid over
            // its start. EngAllocMem therefore has to clear it when the caller asks for zeroed
            // memory.
            if (Free* block = list.head) {
                list.head = block->next;
                --list.count;
                ++m_live;
                return block;
            }
#endif
            // Whole granules, so that every block of a list serves every
            // request of its size.
            total = roundUp(total);
        }
        // The list lock is released by now, so a slow malloc holds up no other thread; the lock is
        // taken again just to count the block.
        void* block = std::malloc(total);
        if (block == nullptr) return nullptr;
        std::lock_guard lock(m_lock);
        ++m_live;
        return block;
    }
    // Gives back a block of `total` bytes that take made.
    void give(void* block, size_t total)
    {
        {
            std::lock_guard lock(m_lock);
            // Counted down before the choice between keeping and freeing: a block that waits in a
            // list is not live, and take counts it again when it hands it out.
            --m_live;
#if !defined(KV_SANITIZED)
            if (total <= kLargest) {
                // The list is chosen from `total` alone, so the caller must pass the total it gave
                // to take. A larger one would file the block among blocks bigger than itself.
                List& list = m_lists[indexOf(total)];
                if (list.count < kKeptBytes / roundUp(total)) {
                    auto* free = static_cast<Free*>(block);
                    free->next = list.head;
                    list.head = free;
                    ++list.count;
                    return;
                }
            }
#else
            (void)total;
#endif
        }
        // Reached with the lock released: for blocks above kLargest, for blocks whose list is
        // full, and for each block in the sanitizing build.
        std::free(block);
    }
    int64_t live()
    {
        std::lock_guard lock(m_lock);
        return m_live;
    }

private:
    struct Free {
        // The link lies in the first bytes of the freed block, over its old header, so the lists
        // need no memory of their own.
        Free* next;
    };
    struct List {
        Free* head = nullptr;
        size_t count = 0;
    };
    static size_t roundUp(size_t total) { return (total + kGranule - 1) / kGranule * kGranule; }
    // Totals of 17 to 32 give list 1, and 497 to 512 give list 31, the last of the 32. A total of
    // 0 would wrap around, but EngAllocMem passes at least 17.
    static size_t indexOf(size_t total) { return (total - 1) / kGranule; }

    kv::platform::SpinLock m_lock;
    int64_t m_live = 0;
    List m_lists[kLargest / kGranule];
};
// Constant-initialised and never destroyed: a driver's static objects may
// free their blocks after this library's have ended.
constinit BlockPool g_blocks;

struct Faults {
    std::mutex mutex;
    // While this is empty EngQueryLocalTime reads the system clock; otherwise it copies this value
    // out.
    std::optional<ENG_TIME_FIELDS> time;
};
Faults& faults()
{
    static Faults f;
    return f;
}

// The live semaphores and their lock are never destroyed: static objects of a
// driver or of the engine that are destroyed at the process's exit, in any
// order with this library's, still give their semaphores back. Every
// acquisition and release looks its semaphore up, so the lock is a spin lock
// (constant-initialised and trivially destructible).
constinit kv::platform::SpinLock g_semaphoresLock;
std::set<std::recursive_mutex*>& semaphores()
{
    static auto* live = new std::set<std::recursive_mutex*>;
    return *live;
}
// The semaphore last found live: a driver takes and gives back one
// semaphore many times in a row. Read and written under the lock; a deleted
// semaphore is forgotten here first.
std::recursive_mutex* g_lastSemaphore = nullptr;
std::recursive_mutex* semaphoreOf(HSEMAPHORE handle)
{
    // Held for the lookup alone. A caller that then waits for the mutex does so without the spin
    // lock, so other threads can still look up their semaphores.
    std::lock_guard lock(g_semaphoresLock);
    auto* m = static_cast<std::recursive_mutex*>(handle);
    if (m != nullptr && m == g_lastSemaphore) return m;
    if (!semaphores().count(m)) return nullptr;
    g_lastSemaphore = m;
    return m;
}

// A file mapped as memory, or a code library, behind an engine module handle.
struct Module {
    std::u16string name;
    int fd = -1;
    // Stays null for an empty file, since mmap refuses a length of zero, and for images, which are
    // not mapped here.
    void* base = nullptr;
    size_t size = 0;
    HMODULE library = nullptr;
    bool nativeImage = false;  // the built-in "ntdll.dll"
};
std::mutex g_modulesMutex;
std::map<uintptr_t, std::unique_ptr<Module>>& modules()
{
    static std::map<uintptr_t, std::unique_ptr<Module>> map;
    return map;
}
uintptr_t g_nextModule = 0x2000;
HANDLE insertModule(std::unique_ptr<Module> module)
{
    std::lock_guard lock(g_modulesMutex);
    // Raised before use, so the first handle is 0x2004 and the second 0x2008. Numbers are not
    // issued again, so an old handle finds nothing rather than a newer module.
    g_nextModule += 4;
    modules()[g_nextModule] = std::move(module);
    return reinterpret_cast<HANDLE>(g_nextModule);
}
Module* moduleOf(HANDLE handle)
{
    std::lock_guard lock(g_modulesMutex);
    auto it = modules().find(reinterpret_cast<uintptr_t>(handle));
    return it == modules().end() ? nullptr : it->second.get();
}
void closeModule(Module& module)
{
    // Each resource is tested by itself, so one routine serves half-opened files, mapped files and
    // libraries. The built-in image has none of the three, and nothing is released for it.
    if (module.base) munmap(module.base, module.size);
    if (module.fd >= 0) close(module.fd);
    if (module.library) FreeLibrary(module.library);
    module.base = nullptr;
    module.fd = -1;
    module.library = nullptr;
}

// Opens the file, sizes it if asked, and maps the whole length that fstat reports. A failure gives
// null. Module has no destructor that releases its resources, so each failing step after open must
// call closeModule itself.
HANDLE mapFile(LPWSTR name, bool write, ULONG size)
{
    if (!name) return nullptr;
    auto path = kv::platform::hostPathOf(std::u16string_view(name));
    if (!path) return nullptr;
    auto module = std::make_unique<Module>();
    module->name = name;
    module->fd = open(path->c_str(), write ? O_RDWR | O_CREAT | O_CLOEXEC : O_RDONLY | O_CLOEXEC, 0600);
    if (module->fd < 0) return nullptr;
    // A size of 0 keeps an existing file's length. Any other size cuts or extends the file before
    // it is mapped: 4096 on a file of 100 bytes appends 3996 zero bytes.
    if (write && size && ftruncate(module->fd, off_t(size)) != 0) {
        closeModule(*module);
        return nullptr;
    }
    struct stat st { };
    if (fstat(module->fd, &st) != 0) {
        closeModule(*module);
        return nullptr;
    }
    module->size = size_t(st.st_size);
    if (module->size) {
        // The shared mapping carries a driver's writes through to the file; a module opened for
        // reading gets a private view that cannot be written.
        module->base = mmap(nullptr, module->size, write ? PROT_READ | PROT_WRITE : PROT_READ,
            write ? MAP_SHARED : MAP_PRIVATE, module->fd, 0);
        if (module->base == MAP_FAILED) {
            // MAP_FAILED is not null, so without this closeModule would take it for a mapping and
            // hand it to munmap.
            module->base = nullptr;
            closeModule(*module);
            return nullptr;
        }
    }
    return insertModule(std::move(module));
}

std::string utf8Name(const char16_t* name) { return kv::platform::utf16ToUtf8(name); }

struct DeviceNames {
    std::u16string dataFile;
    std::u16string driverPath;
};
std::mutex g_namesMutex;
std::map<HDEV, DeviceNames>& deviceNames()
{
    static std::map<HDEV, DeviceNames> map;
    return map;
}

}  // namespace

void resetServiceFaults()
{
    std::lock_guard lock(faults().mutex);
    faults().time.reset();
}

void setLocalTimeOverride(const std::optional<ENG_TIME_FIELDS>& time)
{
    // Passing an empty optional has the same effect as resetServiceFaults: the system clock is
    // used again.
    std::lock_guard lock(faults().mutex);
    faults().time = time;
}

int64_t EngineControl::liveMemoryBlocks() { return g_blocks.live(); }

size_t EngineControl::liveSemaphores()
{
    std::lock_guard lock(g_semaphoresLock);
    return semaphores().size();
}

void setDeviceNames(HDEV device, std::u16string dataFile, std::u16string driverPath)
{
    std::lock_guard lock(g_namesMutex);
    // Replaces the names already held for the device. Pointers that EngGetPrinterDataFileName or
    // EngGetDriverName returned for it may dangle afterwards, as they do after forgetDeviceNames.
    deviceNames()[device] = {std::move(dataFile), std::move(driverPath)};
}

void forgetDeviceNames(HDEV device)
{
    std::lock_guard lock(g_namesMutex);
    deviceNames().erase(device);
}

}  // namespace kv::gdi

using namespace kv::gdi;

PVOID EngAllocMem(ULONG fl, ULONG cj, ULONG tag)
{
    if (!allocationAllowed(AllocKind::eMemory)) return nullptr;
    // One byte at least is requested behind the header, so a cj of 0 still yields a usable
    // address: 16 + 1 = 17 bytes, which take rounds up to 32.
    auto* block = static_cast<BlockHeader*>(g_blocks.take(sizeof(BlockHeader) + std::max<size_t>(cj, 1)));
    if (!block) return nullptr;
    *block = {kBlockMagic, tag, cj};
    if (fl & FL_ZERO_MEMORY) std::memset(block + 1, 0, cj);
    return block + 1;
}

void EngFreeMem(PVOID pv)
{
    if (!pv) return;
    auto* block = static_cast<BlockHeader*>(pv) - 1;
    if (block->magic != kBlockMagic) return;  // not ours: leaked rather than corrupting the heap
    block->magic = 0;
    // Rebuilds the total of EngAllocMem, 17 for a stored size of 0, so that give files the block
    // in the list where take looks for that size.
    g_blocks.give(block, sizeof(BlockHeader) + std::max<size_t>(block->size, 1));
}

PVOID EngAllocUserMem(SIZE_T cj, ULONG tag)
{
    // The cast would drop the high bits of a larger size and return a block that is too short, so
    // such sizes get null.
    return cj > 0xFFFFFFFFu ? nullptr : EngAllocMem(FL_ZERO_MEMORY, static_cast<ULONG>(cj), tag);
}
void EngFreeUserMem(PVOID pv) { EngFreeMem(pv); }

HSEMAPHORE EngCreateSemaphore()
{
    if (!allocationAllowed(AllocKind::eSemaphore)) return nullptr;
    auto* m = new std::recursive_mutex;
    std::lock_guard lock(g_semaphoresLock);
    semaphores().insert(m);
    return m;
}

void EngAcquireSemaphore(HSEMAPHORE hsem)
{
    // A handle that is not live is ignored. The mutex is recursive: a thread that acquires it
    // twice must release it twice before another thread can enter.
    if (auto* m = semaphoreOf(hsem)) m->lock();
}

void EngReleaseSemaphore(HSEMAPHORE hsem)
{
    if (auto* m = semaphoreOf(hsem)) m->unlock();
}

void EngDeleteSemaphore(HSEMAPHORE hsem)
{
    std::recursive_mutex* m = nullptr;
    {
        std::lock_guard lock(g_semaphoresLock);
        auto* candidate = static_cast<std::recursive_mutex*>(hsem);
        if (semaphores().erase(candidate)) m = candidate;
        // Without this the quick path of semaphoreOf would go on answering with the address of a
        // destroyed mutex.
        if (candidate == g_lastSemaphore) g_lastSemaphore = nullptr;
    }
    // For an unknown or already deleted handle m is still null, and deleting null does nothing.
    delete m;
}

DWORD EngGetPrinterData(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded)
{
    // Like the other printer services below, this names itself to serviceEntered and forwards its
    // arguments unchanged. The two printer data calls answer a Win32 error code, 0 for success,
    // whereas the BOOL services answer nonzero for success.
    serviceEntered("EngGetPrinterData");
    return GetPrinterDataW(hPrinter, pValueName, pType, pData, nSize, pcbNeeded);
}

DWORD EngSetPrinterData(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cjData)
{
    serviceEntered("EngSetPrinterData");
    return SetPrinterDataW(hPrinter, pValueName, Type, pData, cjData);
}

BOOL EngGetPrinter(HANDLE hPrinter, DWORD dwLevel, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded)
{
    serviceEntered("EngGetPrinter");
    return GetPrinterW(hPrinter, dwLevel, pPrinter, cbBuf, pcbNeeded);
}

BOOL EngEnumForms(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned)
{
    serviceEntered("EngEnumForms");
    return EnumFormsW(hPrinter, Level, pForm, cbBuf, pcbNeeded, pcReturned);
}

BOOL EngGetForm(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded)
{
    serviceEntered("EngGetForm");
    return GetFormW(hPrinter, pFormName, Level, pForm, cbBuf, pcbNeeded);
}

BOOL EngWritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten)
{
    serviceEntered("EngWritePrinter");
    return WritePrinter(hPrinter, pBuf, cbBuf, pcWritten);
}

LPWSTR EngGetPrinterDataFileName(HDEV hdev)
{
    std::lock_guard lock(g_namesMutex);
    auto it = deviceNames().find(hdev);
    // The pointer leads into the string stored for the device, not to a copy, and it outlives the
    // lock taken here. The driver must not free it.
    return it == deviceNames().end() ? nullptr : it->second.dataFile.data();
}

LPWSTR EngGetDriverName(HDEV hdev)
{
    std::lock_guard lock(g_namesMutex);
    auto it = deviceNames().find(hdev);
    return it == deviceNames().end() ? nullptr : it->second.driverPath.data();
}

BOOL EngCheckAbort(SURFOBJ*)
{
    serviceEntered("EngCheckAbort");
    return engineAbortAnswer() ? TRUE : FALSE;
}

void EngQueryLocalTime(ENG_TIME_FIELDS* ptf)
{
    serviceEntered("EngQueryLocalTime");
    if (!ptf) return;
    {
        std::lock_guard lock(faults().mutex);
        if (faults().time) {
            *ptf = *faults().time;
            return;
        }
    }
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local {};
    // The tm record counts years from 1900 and months from 0, so January 2024 arrives as 124 and
    // 0; the additions below turn that into 2024 and 1.
    localtime_r(&seconds, &local);
    // The remainder taken from UTC holds for local time too, as the two differ by whole seconds:
    // 1700000000123 ms gives 123.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    *ptf = {USHORT(local.tm_year + 1900), USHORT(local.tm_mon + 1), USHORT(local.tm_mday), USHORT(local.tm_hour),
        USHORT(local.tm_min), USHORT(local.tm_sec), USHORT(ms), USHORT(local.tm_wday)};
}

ULONG EngGetLastError() { return GetLastError(); }
void EngSetLastError(ULONG iError) { SetLastError(iError); }

void EngDebugPrint(const char* pszPrefix, const char* pszFormat, ...)
{
    const bool shown = std::getenv("KV_GDI_DEBUG") != nullptr;
    if (!pszFormat || (!shown && !fileJournalOn())) return;
    char text[1024];
    va_list args;
    va_start(args, pszFormat);
    // Formatted text beyond 1023 characters is cut to leave room for the terminator. The prefix is
    // joined on afterwards and does not count towards that limit.
    std::vsnprintf(text, sizeof text, pszFormat, args);
    va_end(args);
    std::string line = std::string(pszPrefix ? pszPrefix : "") + text;
    if (shown) std::fputs(line.c_str(), stderr);
    // The newlines come off for the journal alone, after stderr has received the line as it was. A
    // message made of newlines only is not journalled.
    while (!line.empty() && line.back() == '\n')
        line.pop_back();
    if (!line.empty()) journalFileCall("debug " + line);
}

INT EngMulDiv(INT a, INT b, INT c)
{
    if (c == 0) return -1;
    // The product of two 32-bit factors fits in 64 bits, so only the final quotient can be out of
    // range. With positive operands half the divisor is added first: 7 * 1 / 2 becomes (7 + 1) / 2
    // = 4.
    int64_t product = int64_t(a) * b;
    int64_t half = (c < 0 ? -int64_t(c) : int64_t(c)) / 2;
    int64_t result = (product >= 0) == (c > 0) ? (product + (product >= 0 ? half : -half)) / c
                                               : (product - (product >= 0 ? half : -half)) / c;
    // The answer -1 stands for a zero divisor and for a quotient outside INT, but it can also be a
    // genuine result, so a caller cannot tell them apart.
    return result > INT32_MAX || result < INT32_MIN ? -1 : static_cast<INT>(result);
}

HANDLE EngLoadModule(LPWSTR pwsz)
{
    HANDLE module = mapFile(pwsz, false, 0);
    if (pwsz && fileJournalOn()) journalFileCall("EngLoadModule " + utf8Name(pwsz) + (module ? "" : " failed"));
    return module;
}

HANDLE EngLoadModuleForWrite(LPWSTR pwsz, ULONG cjSizeOfModule)
{
    HANDLE module = mapFile(pwsz, true, cjSizeOfModule);
    if (pwsz && fileJournalOn())
        journalFileCall("EngLoadModuleForWrite " + utf8Name(pwsz) + " size=" + std::to_string(cjSizeOfModule) +
            (module ? "" : " failed"));
    return module;
}

PVOID EngMapModule(HANDLE h, PULONG pSize)
{
    Module* module = moduleOf(h);
    // An unknown handle sets the size to 0 and returns null. The handle of an empty file does the
    // same, although it is valid and still has to be freed.
    if (pSize) *pSize = module ? static_cast<ULONG>(module->size) : 0;
    if (module)
        journalFileCall("EngMapModule " + utf8Name(module->name.c_str()) + " size=" + std::to_string(module->size));
    return module ? module->base : nullptr;
}

void EngFreeModule(HANDLE h)
{
    std::unique_ptr<Module> doomed;
    {
        std::lock_guard lock(g_modulesMutex);
        auto it = modules().find(reinterpret_cast<uintptr_t>(h));
        // Images are turned away here and mapped files in EngUnloadImage, so a handle given to the
        // wrong call stays open and usable.
        if (it == modules().end() || it->second->library || it->second->nativeImage) return;
        doomed = std::move(it->second);
        modules().erase(it);
    }
    if (fileJournalOn()) journalFileCall("EngFreeModule " + utf8Name(doomed->name.c_str()));
    closeModule(*doomed);
}

HANDLE EngLoadImage(LPWSTR pwszDriver)
{
    if (!pwszDriver) return nullptr;
    if (isNativeImageName(pwszDriver)) {
        const bool present = nativeImagePresent();
        if (fileJournalOn()) journalFileCall("EngLoadImage " + utf8Name(pwszDriver) + (present ? "" : " failed"));
        if (!present) return nullptr;
        auto module = std::make_unique<Module>();
        module->name = pwszDriver;
        // Marks a module that owns no library and no mapping. EngFindImageProcAddress and
        // EngUnloadImage recognise it by this flag.
        module->nativeImage = true;
        return insertModule(std::move(module));
    }
    HMODULE library = LoadLibraryW(pwszDriver);
    if (!library) return nullptr;
    auto module = std::make_unique<Module>();
    module->name = pwszDriver;
    module->library = library;
    return insertModule(std::move(module));
}

PVOID EngFindImageProcAddress(HANDLE hModule, LPSTR lpProcName)
{
    Module* module = moduleOf(hModule);
    // The built-in image has no loaded library to search, so nativeImageProc supplies its
    // procedures. A handle of a mapped file fails both tests and gets null.
    if (module && module->nativeImage && lpProcName) return nativeImageProc(lpProcName);
    if (!module || !module->library || !lpProcName) return nullptr;
    return reinterpret_cast<PVOID>(GetProcAddress(module->library, lpProcName));
}

void EngUnloadImage(HANDLE hModule)
{
    std::unique_ptr<Module> doomed;
    {
        std::lock_guard lock(g_modulesMutex);
        auto it = modules().find(reinterpret_cast<uintptr_t>(hModule));
        if (it == modules().end() || !(it->second->library || it->second->nativeImage)) return;
        doomed = std::move(it->second);
        modules().erase(it);
    }
    if (doomed->nativeImage && fileJournalOn()) journalFileCall("EngUnloadImage " + utf8Name(doomed->name.c_str()));
    // Runs after the lock is released: FreeLibrary can run the library's own exit code, and if
    // that called back into a module service it would block on g_modulesMutex, which is not
    // recursive.
    closeModule(*doomed);
}

BOOL EngGetFilePath(HANDLE h, LPWSTR* ppwszFilePath)
{
    Module* module = moduleOf(h);
    if (!module || !ppwszFilePath) return FALSE;
    if (module->library) {
        WCHAR path[MAX_PATH];
        DWORD n = GetModuleFileNameW(module->library, path, MAX_PATH);
        // GetModuleFileNameW answers the full buffer length when it had to cut the path, so n
        // equal to MAX_PATH counts as a failure.
        if (n == 0 || n >= MAX_PATH) return FALSE;
        // The full path replaces the name given at load. The caller receives a pointer into this
        // string, which ends with the module.
        module->name.assign(path, n);
    }
    *ppwszFilePath = module->name.data();
    return TRUE;
}

INT EngMultiByteToWideChar(
    UINT CodePage, LPWSTR WideCharString, INT BytesInWideCharString, LPSTR MultiByteString, INT BytesInMultiByteString)
{
    if (!MultiByteString || BytesInMultiByteString <= 0 || !WideCharString || BytesInWideCharString < 2) return -1;
    int n = MultiByteToWideChar(
        CodePage, 0, MultiByteString, BytesInMultiByteString, WideCharString, BytesInWideCharString / 2);
    // Lengths on the wide side are in bytes: 10 bytes of room admit 5 characters, and 3 converted
    // characters are answered as 6.
    return n > 0 ? n * 2 : -1;
}

INT EngWideCharToMultiByte(
    UINT CodePage, LPWSTR WideCharString, INT BytesInWideCharString, LPSTR MultiByteString, INT BytesInMultiByteString)
{
    if (!WideCharString || BytesInWideCharString < 2 || !MultiByteString || BytesInMultiByteString <= 0) return -1;
    // An odd last byte of the wide string is dropped, so 7 bytes convert 3 characters. The result
    // already counts bytes and needs no doubling.
    int n = WideCharToMultiByte(CodePage, 0, WideCharString, BytesInWideCharString / 2, MultiByteString,
        BytesInMultiByteString, nullptr, nullptr);
    return n > 0 ? n : -1;
}

void EngMultiByteToUnicodeN(LPWSTR UnicodeString, ULONG MaxBytesInUnicodeString, ULONG* BytesInUnicodeString,
    char* MultiByteString, ULONG BytesInMultiByteString)
{
    int n = 0;
    if (UnicodeString && MultiByteString && BytesInMultiByteString && MaxBytesInUnicodeString >= 2)
        n = MultiByteToWideChar(CP_ACP, 0, MultiByteString, static_cast<int>(BytesInMultiByteString), UnicodeString,
            static_cast<int>(MaxBytesInUnicodeString / 2));
    // When the arguments rule out a conversion, or it fails, the count is reported as 0. The
    // caller may pass null if it does not want the count.
    if (BytesInUnicodeString) *BytesInUnicodeString = static_cast<ULONG>(std::max(n, 0)) * 2;
}

void EngUnicodeToMultiByteN(char* MultiByteString, ULONG MaxBytesInMultiByteString, ULONG* BytesInMultiByteString,
    LPWSTR UnicodeString, ULONG BytesInUnicodeString)
{
    int n = 0;
    if (UnicodeString && MultiByteString && BytesInUnicodeString >= 2 && MaxBytesInMultiByteString)
        n = WideCharToMultiByte(CP_ACP, 0, UnicodeString, static_cast<int>(BytesInUnicodeString / 2), MultiByteString,
            static_cast<int>(MaxBytesInMultiByteString), nullptr, nullptr);
    if (BytesInMultiByteString) *BytesInMultiByteString = static_cast<ULONG>(std::max(n, 0));
}

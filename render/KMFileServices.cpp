#include "render/KMFileServices.h"

#include "platform/gdi/Winddi.h"
#include "platform/text/TextConversion.h"
#include "render/KMNtdll.h"
#include "render/KMRuntime.h"

#include <cstring>
#include <limits>
#include <mutex>
#include <string>

namespace {

constexpr uint32_t kProtection = kKMProtectRead | kKMProtectWrite;
// The native calls count in signed 32 bits.
constexpr uint64_t kLargest = 0x7FFFFFFF;

// One open stream: its handle, and its place in the list of open streams,
// by which the services that take the stream find the handle.
struct NativeCookie {
    HANDLE handle;
    FILE* file = nullptr;
    NativeCookie* next = nullptr;
};

std::mutex gOpenLock;
NativeCookie* gOpen = nullptr;

HANDLE handleOf(void* cookie) { return static_cast<NativeCookie*>(cookie)->handle; }

void enlist(NativeCookie* cookie)
{
    std::lock_guard lock(gOpenLock);
    cookie->next = gOpen;
    gOpen = cookie;
}

void unlist(NativeCookie* cookie)
{
    std::lock_guard lock(gOpenLock);
    for (NativeCookie** at = &gOpen; *at != nullptr; at = &(*at)->next) {
        if (*at == cookie) {
            *at = cookie->next;
            break;
        }
    }
}

// The handle of a stream openNative made, or null.
HANDLE handleOfStream(FILE* file)
{
    std::lock_guard lock(gOpenLock);
    for (NativeCookie* at = gOpen; at != nullptr; at = at->next)
        if (at->file == file) return at->handle;
    return nullptr;
}

ssize_t readCookie(void* cookie, char* data, size_t size)
{
    const int32_t got = KMRead(handleOf(cookie), data, static_cast<uint32_t>(size < kLargest ? size : kLargest));
    return got < 0 ? -1 : got;
}

// A short write fails the stream: stdio takes the bytes not written for lost.
ssize_t writeCookie(void* cookie, const char* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const size_t part = size - done < kLargest ? size - done : kLargest;
        const int32_t wrote = KMWrite(handleOf(cookie), data + done, static_cast<uint32_t>(part));
        if (wrote <= 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
        done += static_cast<size_t>(wrote);
    }
    return static_cast<ssize_t>(done);
}

int seekCookie(void* cookie, off64_t* offset, int origin)
{
    if (*offset < std::numeric_limits<int32_t>::min() || *offset > static_cast<off64_t>(kLargest)) return -1;
    const int32_t at = KMSeek(handleOf(cookie), static_cast<int32_t>(*offset), origin);
    if (at < 0) return -1;
    *offset = at;
    return 0;
}

int closeCookie(void* cookie)
{
    auto* native = static_cast<NativeCookie*>(cookie);
    unlist(native);
    const int closed = KMClose(native->handle);
    delete native;
    return closed;
}

// The open flags and the stdio mode of an fopen mode; false for a mode
// RWFile does not use.
bool flagsOf(const char* mode, uint32_t& flags, const char*& stdioMode)
{
    struct Mode {
        const char* fopen;
        uint32_t flags;
        const char* stdio;
    };
    static constexpr Mode kModes[] = {
        {"rb", kKMOpenReadOnly, "r"},
        // The native create call has no option that refuses a link.
        {"rbx", kKMOpenReadOnly, "r"},
        {"rb+", kKMOpenReadWrite, "r+"},
        {"r+b", kKMOpenReadWrite, "r+"},
        {"wb", kKMOpenWriteOnly | kKMOpenCreate | kKMOpenTruncate, "w"},
        {"wbx", kKMOpenWriteOnly | kKMOpenCreate | kKMOpenExclusive, "w"},
        {"wb+", kKMOpenReadWrite | kKMOpenCreate | kKMOpenTruncate, "w+"},
        {"w+b", kKMOpenReadWrite | kKMOpenCreate | kKMOpenTruncate, "w+"},
    };
    for (const Mode& m : kModes) {
        if (std::strcmp(mode, m.fopen) == 0) {
            flags = m.flags | kKMOpenBinary;
            stdioMode = m.stdio;
            return true;
        }
    }
    return false;
}

// Engine paths are UTF-8; the native calls take them wide.
std::u16string wideOf(const char* name) { return kv::platform::utf8ToUtf16(name); }

FILE* openNative(const char* name, const char* mode)
{
    uint32_t flags = 0;
    const char* stdioMode = nullptr;
    if (name == nullptr || mode == nullptr || *name == '\0' || !flagsOf(mode, flags, stdioMode)) return nullptr;
    const std::u16string wide = wideOf(name);
    HANDLE handle = KMOpenW(reinterpret_cast<const WCHAR*>(wide.c_str()), flags, kProtection);
    if (handle == nullptr) return nullptr;
    auto* cookie = new NativeCookie {handle};
    FILE* file = fopencookie(cookie, stdioMode, {readCookie, writeCookie, seekCookie, closeCookie});
    if (file == nullptr) {
        (void)KMClose(handle);
        delete cookie;
        return nullptr;
    }
    cookie->file = file;
    enlist(cookie);
    return file;
}

int removeNative(const char* name)
{
    if (name == nullptr || *name == '\0') return -1;
    const std::u16string wide = wideOf(name);
    return KMDeleteW(reinterpret_cast<const WCHAR*>(wide.c_str()));
}

// A stream opened before the services were installed keeps the C library.
bool truncateNative(FILE* file, uint64_t length)
{
    HANDLE handle = handleOfStream(file);
    if (handle == nullptr) return RWDefaultFileServices().truncate(file, length);
    return length <= kLargest && KMSetFileLength(handle, static_cast<int32_t>(length)) == 0;
}

bool sizeNative(FILE* file, uint64_t& length)
{
    HANDLE handle = handleOfStream(file);
    if (handle == nullptr) return RWDefaultFileServices().size(file, length);
    const int32_t size = KMFileLength(handle);
    if (size < 0) return false;
    length = static_cast<uint64_t>(size);
    return true;
}

// Moves the handle and puts it back: stdio keeps its own idea of where the
// handle is.
bool readAtNative(FILE* file, char* data, size_t n, uint64_t offset)
{
    HANDLE handle = handleOfStream(file);
    if (handle == nullptr) return RWDefaultFileServices().readAt(file, data, n, offset);
    if (offset > kLargest || n > kLargest - offset) return false;
    const int32_t here = KMTell(handle);
    if (here < 0 || KMSeek(handle, static_cast<int32_t>(offset), 0) < 0) return false;
    size_t done = 0;
    while (done < n) {
        const int32_t got = KMRead(handle, data + done, static_cast<uint32_t>(n - done));
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return KMSeek(handle, here, 0) == here && done == n;
}

// The bound native functions offer no flush: each native write hands its
// bytes to the system at once, so a stream pushed out is in the file, though
// not forced to the disk.
bool syncNative(FILE* file)
{
    if (handleOfStream(file) == nullptr) return RWDefaultFileServices().sync(file);
    return std::fflush(file) == 0;
}

// The stream's writes reach the native write call through its cookie.
bool writeThroughNative(FILE* file, const char* data, size_t n)
{
    return RWDefaultFileServices().writeThrough(file, data, n);
}

constexpr RWFileServices kNative {
    openNative, removeNative, truncateNative, sizeNative, readAtNative, writeThroughNative, syncNative};

}  // namespace

const RWFileServices& KMNativeFileServices() { return kNative; }

void KMStartFileServices()
{
    RWInstallFileServices(&kNative);
    (void)KMAtExit(KMStopFileServices);
}

void KMStopFileServices()
{
    if (&RWCurrentFileServices() == &kNative) RWInstallFileServices(nullptr);
}

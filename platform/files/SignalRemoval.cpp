#include "platform/files/SignalRemoval.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace kv::platform {

namespace {

// A slot's path and kind are complete before it is marked used, and it is
// unmarked before they change, so a handler running on any thread reads
// whole names only.
constexpr int kGuardSlots = 16;
constexpr int kGuardedSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kGuardedCount = sizeof kGuardedSignals / sizeof kGuardedSignals[0];

struct GuardSlot {
    std::atomic<bool> used {false};
    SignalRemoval kind = SignalRemoval::eFile;
    char path[PATH_MAX];
};

GuardSlot g_guardSlots[kGuardSlots];
struct sigaction g_previousActions[kGuardedCount];
bool g_handlerInstalled[kGuardedCount];
int g_guardsInUse = 0;  // under g_guardMutex
std::mutex g_guardMutex;

static_assert(std::atomic<bool>::is_always_lock_free);

// The record getdents64 fills, as the kernel lays it out.
struct DirectoryEntry {
    uint64_t inode;
    int64_t next;
    unsigned short length;
    unsigned char type;
    char name[1];
};

// Unlinks every entry of the folder, then the folder. Entries are read
// again after each pass that removed some, as removing moves the others.
void removeFolderNow(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        alignas(8) char buffer[4096];
        for (int pass = 0; pass < 256; ++pass) {
            bool removed = false;
            (void)::lseek(fd, 0, SEEK_SET);
            for (long got; (got = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer)) > 0;) {
                for (long at = 0; at < got;) {
                    const auto* entry = reinterpret_cast<const DirectoryEntry*>(buffer + at);
                    at += entry->length;
                    const char* name = entry->name;
                    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
                    if (::unlinkat(fd, name, 0) == 0) removed = true;
                }
            }
            if (!removed) break;
        }
        ::close(fd);
    }
    ::rmdir(path);
}

// Removes everything guarded, then lets the signal do what it did before:
// end the process, usually.
extern "C" void removeGuardedOnSignal(int signal)
{
    const int savedErrno = errno;
    for (GuardSlot& slot : g_guardSlots) {
        if (!slot.used.load()) continue;
        if (slot.kind == SignalRemoval::eFolder)
            removeFolderNow(slot.path);
        else
            ::unlink(slot.path);
    }
    for (int i = 0; i < kGuardedCount; ++i)
        if (kGuardedSignals[i] == signal) ::sigaction(signal, &g_previousActions[i], nullptr);
    errno = savedErrno;
    ::raise(signal);
}

}  // namespace

GuardedSignalsBlocked::GuardedSignalsBlocked()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kGuardedSignals)
        sigaddset(&set, signal);
    pthread_sigmask(SIG_BLOCK, &set, &m_previous);
}

GuardedSignalsBlocked::~GuardedSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }

int guardOnSignal(const std::filesystem::path& path, SignalRemoval kind)
{
    const std::string& name = path.native();
    if (name.size() >= PATH_MAX) return -1;
    const GuardedSignalsBlocked blocked;
    const std::lock_guard lock(g_guardMutex);
    int slot = 0;
    while (slot < kGuardSlots && g_guardSlots[slot].used.load())
        ++slot;
    if (slot == kGuardSlots) return -1;
    std::memcpy(g_guardSlots[slot].path, name.c_str(), name.size() + 1);
    g_guardSlots[slot].kind = kind;
    if (g_guardsInUse++ == 0) {
        for (int i = 0; i < kGuardedCount; ++i) {
            struct sigaction current { };
            ::sigaction(kGuardedSignals[i], nullptr, &current);
            g_handlerInstalled[i] = current.sa_handler != SIG_IGN;
            if (!g_handlerInstalled[i]) continue;
            struct sigaction action { };
            action.sa_handler = removeGuardedOnSignal;
            sigemptyset(&action.sa_mask);
            for (int signal : kGuardedSignals)
                sigaddset(&action.sa_mask, signal);
            ::sigaction(kGuardedSignals[i], &action, &g_previousActions[i]);
        }
    }
    g_guardSlots[slot].used.store(true);
    return slot;
}

void releaseSignalGuard(int slot)
{
    if (slot < 0) return;
    const GuardedSignalsBlocked blocked;
    const std::lock_guard lock(g_guardMutex);
    g_guardSlots[slot].used.store(false);
    if (--g_guardsInUse == 0) {
        for (int i = 0; i < kGuardedCount; ++i)
            if (g_handlerInstalled[i]) ::sigaction(kGuardedSignals[i], &g_previousActions[i], nullptr);
    }
}

}  // namespace kv::platform

/*
 * Gives processes a common view of a named event or mutex through files under the state root.
 * Opening a name takes the global names lock, maps the state file, and tests with a non-blocking
 * exclusive flock whether anybody holds the name. A fresh name gets its initial words, a held one
 * has its kind checked, and the opener then keeps a shared flock as its mark of use. The
 * destructor closes the descriptors, which drops the locks.
 */
#include "platform/threads/SharedObject.h"

#include "platform/files/NameFiles.h"
#include "platform/host/StateRoot.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

namespace kv::platform {
namespace {

constexpr size_t kStateSize = SharedObject::eWord_Count * sizeof(uint32_t);

int openFile(const std::filesystem::path& path) { return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); }

int lockRetrying(int fd, int operation)
{
    // A signal can interrupt flock, which says nothing about the lock, so the call is repeated.
    // Any other failure, such as a held lock under LOCK_NB, goes back to the caller.
    int rc;
    do
        rc = ::flock(fd, operation);
    while (rc != 0 && errno == EINTR);
    return rc;
}

// Serialises the create-or-open step of every named object under the root.
class NamesGuard {
public:
    NamesGuard()
    {
        m_fd = openFile(statePath("objects/names.lock"));
        if (m_fd >= 0 && lockRetrying(m_fd, LOCK_EX) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~NamesGuard()
    {
        // Closing the descriptor also releases the flock.
        if (m_fd >= 0) ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

}  // namespace

std::unique_ptr<SharedObject> SharedObject::open(
    Kind kind, const std::string& name, bool create, uint32_t state, uint32_t manualReset, bool& existed, DWORD& error)
{
    existed = false;
    std::unique_ptr<SharedObject> object(new SharedObject);
    std::filesystem::path base;
    try {
        base = statePath("objects") / fileNameOfName(name);
    } catch (const std::exception&) {
        error = ERROR_PATH_NOT_FOUND;
        return nullptr;
    }
    NamesGuard guard;
    if (!guard.ok()) {
        error = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    object->m_stateFd = openFile(base.string() + ".obj");
    // The size is the same on every open, so truncating a file in use keeps its words, while a new
    // file grows to zeroed ones.
    if (object->m_stateFd < 0 || ::ftruncate(object->m_stateFd, kStateSize) != 0) {
        error = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    void* map = ::mmap(nullptr, kStateSize, PROT_READ | PROT_WRITE, MAP_SHARED, object->m_stateFd, 0);
    if (map == MAP_FAILED) {
        error = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    object->m_words = static_cast<uint32_t*>(map);
    // Nobody else holds the name when the exclusive lock is free.
    const bool fresh = ::flock(object->m_stateFd, LOCK_EX | LOCK_NB) == 0;
    if (fresh) {
        if (!create) {
            error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        // Words left by earlier holders are overwritten here, so a stale state does not reach the
        // new object.
        __atomic_store_n(object->word(eWord_Kind), static_cast<uint32_t>(kind), __ATOMIC_SEQ_CST);
        __atomic_store_n(object->word(eWord_State), state, __ATOMIC_SEQ_CST);
        __atomic_store_n(object->word(eWord_ManualReset), manualReset, __ATOMIC_SEQ_CST);
    } else if (__atomic_load_n(object->word(eWord_Kind), __ATOMIC_SEQ_CST) != kind) {
        error = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    // Turns the exclusive lock of a fresh object into a shared one, or adds a shared lock beside
    // those of the other holders. Later openers then find the name in use.
    if (lockRetrying(object->m_stateFd, LOCK_SH) != 0) {
        error = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    if (kind == eKind_Mutex) {
        object->m_ownerFd = openFile(base.string() + ".own");
        if (object->m_ownerFd < 0) {
            error = ERROR_ACCESS_DENIED;
            return nullptr;
        }
    }
    existed = !fresh;
    return object;
}

SharedObject::~SharedObject()
{
    if (m_words) ::munmap(m_words, kStateSize);
    if (m_ownerFd >= 0) ::close(m_ownerFd);
    if (m_stateFd >= 0) ::close(m_stateFd);
}

// LOCK_NB makes a lock held elsewhere an immediate false, so the caller can retry in its own wait
// loop.
bool SharedObject::tryLockOwner() { return m_ownerFd >= 0 && lockRetrying(m_ownerFd, LOCK_EX | LOCK_NB) == 0; }

void SharedObject::unlockOwner()
{
    if (m_ownerFd >= 0) ::flock(m_ownerFd, LOCK_UN);
}

}  // namespace kv::platform

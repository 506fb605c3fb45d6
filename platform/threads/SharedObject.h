#pragma once
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kv::platform {

// The part of a named event or mutex that all processes opening the name share:
// a small state file under the state root, mapped into memory, on which every
// holder keeps a shared flock for as long as it has the object open. When no
// holder is left the next creator starts the object afresh, so a name does not
// outlive the last process using it. A mutex's owner holds an exclusive flock
// on a second file, which the system releases when the owning process dies.
class SharedObject {
public:
    enum Kind : uint32_t {
        eKind_Event = 1,
        eKind_Mutex = 2
    };
    enum Word {
        eWord_Kind,
        eWord_State,
        eWord_ManualReset,
        eWord_Count
    };

    // Opens the shared state of the name. With create, a name that nobody holds
    // is made with the given initial words; `existed` tells whether it was held.
    // Null with the error set: ERROR_FILE_NOT_FOUND (open of an unheld name),
    // ERROR_INVALID_HANDLE (the name belongs to another kind) or a system error.
    static std::unique_ptr<SharedObject> open(Kind kind, const std::string& name, bool create, uint32_t state,
        uint32_t manualReset, bool& existed, DWORD& error);
    ~SharedObject();
    SharedObject(const SharedObject&) = delete;
    SharedObject& operator=(const SharedObject&) = delete;

    // A shared state word, changed by the __atomic builtins only.
    uint32_t* word(Word which) { return m_words + which; }

    // The owner lock of a mutex, taken without blocking.
    bool tryLockOwner();
    void unlockOwner();

private:
    SharedObject() = default;

    int m_stateFd = -1;
    int m_ownerFd = -1;
    uint32_t* m_words = nullptr;
};

}  // namespace kv::platform

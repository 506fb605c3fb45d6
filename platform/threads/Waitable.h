#pragma once
#include "platform/win/Handles.h"

#include <mutex>

namespace kv::platform {

// A kernel object that WaitForSingleObject and WaitForMultipleObjects accept.
// Every waitable of the process keeps its state under one kernel lock, so a
// wait on several objects sees them all at one instant; a change that can
// satisfy a waiter calls wakeWaiters() while holding the lock.
class Waitable : public KernelObject {
public:
    enum class Take {
        eNo,
        eYes,
        eAbandoned
    };

    // Takes the object for the thread when it is signalled (resets an
    // auto-reset event, takes a semaphore count or the mutex). Kernel lock held.
    virtual Take tryTake(DWORD threadId) = 0;
    // Gives back what tryTake took, when a wait for all objects cannot
    // complete. Kernel lock held.
    virtual void untake(DWORD threadId) = 0;
    // True when another process can signal the object; a wait then polls it.
    virtual bool sharedAcrossProcesses() const { return false; }
};

std::mutex& kernelLock();
void wakeWaiters();

}  // namespace kv::platform

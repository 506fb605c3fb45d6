#pragma once
#include "platform/threads/CriticalSection.h"

#include <atomic>
#include <thread>

// A critical section that its owning thread may enter again: every acquire
// is undone by one release, and a release by a thread that does not hold the
// section does nothing.
class GCriticalSection {
public:
    GCriticalSection();
    ~GCriticalSection();
    GCriticalSection(const GCriticalSection&) = delete;
    GCriticalSection& operator=(const GCriticalSection&) = delete;

    void acquire();
    void release();
    // Whether the calling thread holds the section.
    bool isHeldByCaller() const;

private:
    CRITICAL_SECTION m_section;
    bool m_initialised = false;
    int m_depth = 0;  // changed only by the owning thread
    std::atomic<std::thread::id> m_owner {};
};

// The process-wide section held while pages are stored or replayed.
extern GCriticalSection gSpoolSection;

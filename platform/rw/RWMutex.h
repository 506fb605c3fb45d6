#pragma once
#include <mutex>

// A non-recursive mutex; also usable with std::lock_guard.
class RWMutex {
public:
    void acquire() { m_mutex.lock(); }
    void release() { m_mutex.unlock(); }
    void lock() { acquire(); }
    void unlock() { release(); }

private:
    std::mutex m_mutex;
};

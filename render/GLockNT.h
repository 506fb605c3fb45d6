#pragma once
#include "engine/foundation/GLock.h"
#include "platform/gdi/Winddi.h"

// The engine's lock in the rendering driver: one graphics-engine semaphore,
// taken and given back without a time limit; neither can fail.
class GLockNT final : public GLock {
public:
    // Takes the semaphore over; it is deleted with the lock.
    explicit GLockNT(HSEMAPHORE semaphore) : m_semaphore(semaphore) { }
    ~GLockNT() override { EngDeleteSemaphore(m_semaphore); }
    GLockNT(const GLockNT&) = delete;
    GLockNT& operator=(const GLockNT&) = delete;

    [[nodiscard]] int unlock() override
    {
        EngReleaseSemaphore(m_semaphore);
        return 0;
    }
    [[nodiscard]] int lock() override
    {
        EngAcquireSemaphore(m_semaphore);
        return 0;
    }

private:
    HSEMAPHORE m_semaphore;
};

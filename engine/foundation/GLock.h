#pragma once

// A lock of the platform: the engine makes each one through
// GOSFactory::ensureLock and its owner deletes it.
class GLock {
public:
    virtual ~GLock() = default;
    // 0 on success, -2 on failure.
    [[nodiscard]] virtual int unlock() = 0;
    // Waits without a time limit: 0 on success, any other value on failure.
    [[nodiscard]] virtual int lock() = 0;
};

#pragma once
#include "platform/rw/RWCollectable.h"

#include <cstdint>

class GOutputSinkHolder;
class GPassThroughTarget;

// A stage between the job context and the generators that can batch blocks
// of one kind before handing them to its target. Statuses are 16-bit, 0 for
// success; 501 means not supported.
class GOutputSink {
public:
    static constexpr uint16_t kNotSupported = 501;

    virtual ~GOutputSink() = default;
    // Both are borrowed.
    virtual uint16_t attach(GOutputSinkHolder* holder, GPassThroughTarget* target);
    // Hands any buffered bytes to the target.
    [[nodiscard]] virtual uint16_t flush() = 0;
    [[nodiscard]] virtual uint16_t control(uint32_t value);
    [[nodiscard]] virtual uint16_t write(const void* bytes, uint32_t length, RWClassID classID, int withState);
    virtual bool accepts(RWClassID classID) const = 0;
    virtual bool hasPending() const = 0;

protected:
    GOutputSinkHolder* holder() const { return m_holder; }
    GPassThroughTarget* target() const { return m_target; }

private:
    GOutputSinkHolder* m_holder = nullptr;
    GPassThroughTarget* m_target = nullptr;
};

#pragma once
#include "platform/rw/RWCollectable.h"

#include <cstdint>
#include <memory>

class GOutputSink;
class GPassThroughTarget;

// The job context's slot for its current output sink, which it owns, and the
// owner value that keeps the sink from being flushed by others.
class GOutputSinkHolder {
public:
    GOutputSinkHolder();
    virtual ~GOutputSinkHolder();
    GOutputSinkHolder(const GOutputSinkHolder&) = delete;
    GOutputSinkHolder& operator=(const GOutputSinkHolder&) = delete;

    // 501 without a sink.
    [[nodiscard]] virtual uint16_t control(uint32_t value);
    [[nodiscard]] virtual uint16_t write(const void* bytes, uint32_t length, RWClassID classID, int withState);
    // Takes the sink over (a previous one is deleted) and attaches it.
    virtual uint16_t attach(GOutputSink* sink, GPassThroughTarget* target);
    // Without an owner: flush. Otherwise clears the owner when it is `value`.
    [[nodiscard]] virtual uint16_t releaseOwner(uint32_t value);
    [[nodiscard]] virtual uint16_t flush();
    virtual void setOwner(uint32_t value);
    // 1 when the current sink accepts the class; otherwise the sink is
    // flushed and deleted and the answer is 2 (a new sink is needed).
    virtual int prepareFor(RWClassID classID);
    virtual GOutputSink* sinkFor(RWClassID classID) const;

private:
    uint32_t m_owner = 0;
    std::unique_ptr<GOutputSink> m_sink;
};

/*
 * Forwards calls to the one sink it owns and copes with having none: control and write then answer
 * not supported, while flush succeeds with nothing to do.
 */
#include "engine/foundation/GOutputSinkHolder.h"

#include "engine/foundation/GOutputSink.h"

GOutputSinkHolder::GOutputSinkHolder() = default;

// Defined here, where GOutputSink is a complete type, as the unique_ptr needs that to delete it.
GOutputSinkHolder::~GOutputSinkHolder() = default;

uint16_t GOutputSinkHolder::control(uint32_t value)
{
    return m_sink ? m_sink->control(value) : GOutputSink::kNotSupported;
}

uint16_t GOutputSinkHolder::write(const void* bytes, uint32_t length, RWClassID classID, int withState)
{
    return m_sink ? m_sink->write(bytes, length, classID, withState) : GOutputSink::kNotSupported;
}

uint16_t GOutputSinkHolder::attach(GOutputSink* sink, GPassThroughTarget* target)
{
    // The previous sink is deleted without a flush, so pending bytes must be flushed beforehand. A
    // null sink just empties the slot.
    m_sink.reset(sink);
    return m_sink ? m_sink->attach(this, target) : 0;
}

uint16_t GOutputSinkHolder::releaseOwner(uint32_t value)
{
    // With owner 7, a release of 5 changes nothing and a release of 7 clears the owner without
    // flushing; the next release then flushes.
    if (m_owner == 0) return flush();
    if (value == m_owner) m_owner = 0;
    return 0;
}

// Does not look at the owner; only releaseOwner does.
uint16_t GOutputSinkHolder::flush() { return m_sink ? m_sink->flush() : 0; }

void GOutputSinkHolder::setOwner(uint32_t value) { m_owner = value; }

int GOutputSinkHolder::prepareFor(RWClassID classID)
{
    if (!m_sink) return 2;
    if (m_sink->accepts(classID)) return 1;
    (void)m_sink->flush();
    m_sink.reset();
    return 2;
}

GOutputSink* GOutputSinkHolder::sinkFor(RWClassID classID) const
{
    return m_sink && m_sink->accepts(classID) ? m_sink.get() : nullptr;
}

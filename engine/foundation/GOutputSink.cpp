/*
 * Provides the defaults for a sink: it remembers its two partners, and refuses control and write
 * unless a derived class overrides them.
 */
#include "engine/foundation/GOutputSink.h"

uint16_t GOutputSink::attach(GOutputSinkHolder* holder, GPassThroughTarget* target)
{
    m_holder = holder;
    m_target = target;
    return 0;
}

uint16_t GOutputSink::control(uint32_t) { return kNotSupported; }

uint16_t GOutputSink::write(const void*, uint32_t, RWClassID, int) { return kNotSupported; }

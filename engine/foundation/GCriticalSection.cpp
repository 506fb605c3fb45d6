/*
 * Adds an owner and a depth to the platform's critical section, so that release can ignore a
 * thread that does not hold it.
 */
#include "engine/foundation/GCriticalSection.h"

GCriticalSection gSpoolSection;

GCriticalSection::GCriticalSection()
{
    InitializeCriticalSection(&m_section);
    m_initialised = true;
}

GCriticalSection::~GCriticalSection()
{
    if (m_initialised) DeleteCriticalSection(&m_section);
}

void GCriticalSection::acquire()
{
    EnterCriticalSection(&m_section);
    m_owner.store(std::this_thread::get_id());
    ++m_depth;
}

void GCriticalSection::release()
{
    if (!isHeldByCaller()) return;
    // The owner is cleared before leaving, because another thread may enter at once and store its
    // own id.
    if (--m_depth == 0) m_owner.store(std::thread::id());
    LeaveCriticalSection(&m_section);
}

bool GCriticalSection::isHeldByCaller() const { return m_owner.load() == std::this_thread::get_id(); }

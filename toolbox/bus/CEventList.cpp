/*
 * Keeps a printer's pending events in two lists and tells the trap list when they change. Add
 * checks a record and files it by its persistent flag; Delete unlinks, announces and frees;
 * GetCurrent and Respond remove through Delete, so their removals are announced as well. One
 * recursive mutex guards both lists: Add and Delete announce while holding it, Clear only after
 * releasing it.
 */
#include "toolbox/bus/CEventList.h"

#include "toolbox/bus/BusRecords.h"
#include "toolbox/bus/CTrapList.h"
#include "toolbox/bus/EventType.h"

namespace {

bool isListableType(uint32_t type) { return type >= 1 && type <= kEventTypeLast; }

EventRecord* findType(List& list, uint32_t type)
{
    for (auto* entry = static_cast<EventRecord*>(list.PeekHead()); entry;
         entry = static_cast<EventRecord*>(list.PeekNext(entry)))
        if (entry->EventType == type) return entry;
    return nullptr;
}

}  // namespace

CEventList::CEventList(CTrapList* trapList) : m_trapList(trapList) { }

CEventList::~CEventList()
{
    FreeAll(m_persistent);
    FreeAll(m_transient);
}

void CEventList::FreeAll(List& list)
{
    while (!list.Empty()) {
        auto* record = static_cast<EventRecord*>(list.GetHead());
        if (IsValidEventRecord(record)) delete record;
    }
}

int CEventList::Add(EventRecord* record)
{
    if (!IsValidEventRecord(record) || !isListableType(record->EventType)) return 0;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Both kinds are checked against the persistent list alone: a transient record is refused
    // while a persistent one of its type stands, but several transient ones of one type may be
    // listed together.
    if (findType(m_persistent, record->EventType)) return 0;
    if (!(record->Flags & kEventFlagPersistent)) {
        if (m_transient.AddHead(record) != 0) return 0;
        // The new record is already at the head, so the tail is the oldest: a 65th record brings
        // the count to 65 and one is freed. The new record itself survives to be announced.
        while (m_transient.Count() > kMaxTransient)
            delete static_cast<EventRecord*>(m_transient.GetTail());
        if (m_trapList) m_trapList->DeliverClass1024(eEventOp_Added, record);
        return 1;
    }
    EventRecord* lower = nullptr;
    // The first entry of strictly lower priority marks the place. With 5, 3, 3, 1 listed, a new 3
    // goes in before the 1, behind its equals; with no lower entry it goes to the tail.
    for (auto* entry = static_cast<EventRecord*>(m_persistent.PeekHead()); entry;
         entry = static_cast<EventRecord*>(m_persistent.PeekNext(entry)))
        if (entry->Priority < record->Priority) {
            lower = entry;
            break;
        }
    if ((lower ? m_persistent.AddBefore(lower, record) : m_persistent.AddTail(record)) != 0) return 0;
    if (m_trapList && m_persistent.IsHead(record)) m_trapList->DeliverClass1(eEventOp_Added, record);
    return 1;
}

int CEventList::Delete(const EventRecord* record)
{
    if (!IsValidEventRecord(record) || !isListableType(record->EventType)) return 1;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    bool persistent = record->Flags & kEventFlagPersistent;
    List& list = persistent ? m_persistent : m_transient;
    EventRecord* found = findType(list, record->EventType);
    if (!found) return 1;
    // Has to be asked before GetEntry unlinks the record, which then has no place in the list.
    bool wasHead = list.IsHead(found);
    list.GetEntry(found);
    if (m_trapList) {
        if (!persistent)
            m_trapList->DeliverClass1024(eEventOp_Removed, record);
        else if (wasHead)
            m_trapList->DeliverClass1(eEventOp_Removed, record);
    }
    // Freed last, because a caller may pass the listed record itself, and the announcement above
    // still gets it.
    delete found;
    return 1;
}

int CEventList::Clear(int notify, int transient)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        FreeAll(transient ? m_transient : m_persistent);
    }
    if (!notify || !m_trapList) return 1;
    return transient ? m_trapList->DeliverClass1024(eEventOp_Cleared, nullptr)
                     : m_trapList->DeliverClass1(eEventOp_Cleared, nullptr);
}

int CEventList::GetCurrent(EventRecord* out)
{
    if (!out) return 1;
    // Held across the read and the removal, so that an event read once is
    // reported once.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (auto* head = static_cast<EventRecord*>(m_persistent.PeekHead()))
        *out = *head;
    else
        InitEventRecord(out);
    if (out->EventType != 0 && out->Disposition == kDispositionRemoveOnRead) {
        EventRecord copy = *out;
        Delete(&copy);
    }
    return 1;
}

int CEventList::Respond(const EventRecord* record)
{
    if (record && isListableType(record->EventType)) Delete(record);
    return 1;
}

const EventRecord* CEventList::Find(uint32_t eventType)
{
    if (!isListableType(eventType)) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return findType(m_persistent, eventType);
}

int CEventList::Has(uint32_t eventType)
{
    if (!isListableType(eventType)) return 0;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return findType(m_persistent, eventType) ? 1 : 0;
}

unsigned short CEventList::Count()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_persistent.Count();
}

unsigned short CEventList::TransientCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_transient.Count();
}

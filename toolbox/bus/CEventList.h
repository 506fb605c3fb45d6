#pragma once
#include "toolbox/bus/BusApi.h"
#include "toolbox/bus/List.h"

#include <cstdint>
#include <mutex>

class CTrapList;
struct EventRecord;

// A printer's pending events. Persistent events are kept by descending
// priority (equal priorities in the order added); the head is the current
// event. Transient events are kept newest first, at most kMaxTransient of
// them: a new one beyond that pushes out the oldest, so that announcements
// that nobody answers (another machine's bus forwards them at will) cannot
// pile up. Changes are announced to the
// trap list: persistent ones as class 1 (only when the head is concerned),
// transient ones as class 1024. Records in the lists belong to the list.
class KVBUS_API CEventList {
public:
    static constexpr unsigned short kMaxTransient = 64;

    // The trap list is borrowed and must outlive the event list.
    explicit CEventList(CTrapList* trapList);
    // Frees every record without announcing anything.
    ~CEventList();
    CEventList(const CEventList&) = delete;
    CEventList& operator=(const CEventList&) = delete;

    // Takes the record (allocated with new) and returns 1 when it is kept;
    // on 0 the caller still owns it. Refused: an invalid record, a type
    // outside 1..139, or a type already listed as persistent.
    int Add(EventRecord* record);
    // Removes the first event of the record's type from the list the
    // record's Flags select. Always 1.
    int Delete(const EventRecord* record);
    // Empties the persistent (transient = 0) or transient list; with notify,
    // announces the clearing and answers the announcement's result, else 1.
    int Clear(int notify, int transient);
    // The current event, or an empty record; a current event whose
    // Disposition is 2 is removed by this read. Always 1.
    int GetCurrent(EventRecord* out);
    // Removes the answered event. Always 1.
    int Respond(const EventRecord* record);
    // The listed persistent event of the type, or null. The pointer is valid
    // only until the list changes.
    const EventRecord* Find(uint32_t eventType);
    // 1 when a persistent event of the type is listed.
    int Has(uint32_t eventType);
    unsigned short Count();
    unsigned short TransientCount();

private:
    static void FreeAll(List& list);

    List m_persistent;
    List m_transient;
    CTrapList* m_trapList;
    // Recursive: a receiver may call back into the list from an announcement
    // made on its own thread.
    std::recursive_mutex m_mutex;
};

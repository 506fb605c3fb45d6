#pragma once
#include "toolbox/bus/BusApi.h"

#include <cstdint>

struct EventRecord;

// Trap classes: a change of the current (persistent) event, and a transient
// announcement.
inline constexpr uint32_t kTrapClassEvent = 1;
inline constexpr uint32_t kTrapClassTransient = 1024;

// What happened to the event an announcement carries.
enum EventOperation : int {
    eEventOp_Added = 1,
    eEventOp_Removed = 2,
    eEventOp_Cleared = 3,  // carries no record
};

// The trap receivers registered on one connection context. Event lists
// announce their changes here; each registration whose classes contain the
// announced class receives it.
class KVBUS_API CTrapList {
public:
    CTrapList() = default;
    virtual ~CTrapList() = default;
    CTrapList(const CTrapList&) = delete;
    CTrapList& operator=(const CTrapList&) = delete;

    // Announce to the receivers of class 1 and of class 1024; record is null
    // for eEventOp_Cleared. 1 when every receiver was reached (also when
    // there is none).
    virtual int DeliverClass1(int operation, const EventRecord* record);
    virtual int DeliverClass1024(int operation, const EventRecord* record);
};

#pragma once
#include "toolbox/bus/BusApi.h"
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CContext;
class CRemoteMechanism;
struct EventRecord;

// Trap classes: a change of the current (persistent) event, and a transient
// announcement.
inline constexpr uint32_t kTrapClassEvent = 1;
inline constexpr uint32_t kTrapClassTransient = 1024;
// A registration needs a class bit of one of these masks.
inline constexpr uint32_t kTrapClassMaskLow = 0xC3;
inline constexpr uint32_t kTrapClassMaskHigh = 0x1F00;
// Registrations one other machine may hold on one printer.
inline constexpr size_t kMaxRegistrationsPerMachine = 8;

// What happened to the event an announcement carries.
enum EventOperation : int {
    eEventOp_Added = 1,
    eEventOp_Removed = 2,
    eEventOp_Cleared = 3,  // carries no record
};

// Where the traps of one registration go: a message posted to a window, or a
// named event (automatic reset) set.
class CTrapReceiver {
public:
    enum Kind {
        eReceiver_None = 1,
        eReceiver_Window = 2,
        eReceiver_Event = 4
    };

    CTrapReceiver(uint32_t window, uint16_t message, const char* eventName);
    ~CTrapReceiver();
    CTrapReceiver(const CTrapReceiver&) = delete;
    CTrapReceiver& operator=(const CTrapReceiver&) = delete;

    bool IsValid() const { return m_valid; }
    // Posts the message (wParam the class) or sets the event; false for a
    // null window, a failing SetEvent or a receiver of no kind.
    bool Notify(uint32_t trapClass);
    bool Matches(uint32_t window, uint16_t message, const char* eventName) const;

private:
    uint32_t m_window;
    uint16_t m_message;
    HANDLE m_event = nullptr;
    char m_eventName[128] = {};
    int m_kind = eReceiver_None;
    bool m_valid = false;
};

// One Bus::EnableTrap call: the receiver, the classes and, for a bus on
// another machine watching a printer shared by this one, that machine's names
// and the mechanism that forwards the printer's event changes to it.
class CTrapRegistration {
public:
    CTrapRegistration(uint32_t window, uint16_t message, const char* eventName, uint32_t classes,
        const char* remoteMachine, const char* protocol, const char* share);
    ~CTrapRegistration();
    CTrapRegistration(const CTrapRegistration&) = delete;
    CTrapRegistration& operator=(const CTrapRegistration&) = delete;

    bool IsValid() const { return m_valid; }
    bool IsRemote() const;
    uint32_t Classes() const { return m_classes; }
    const char* RemoteMachine() const { return m_remoteMachine; }
    const char* Share() const { return m_share; }
    const std::shared_ptr<CRemoteMechanism>& Remote() const { return m_remote; }
    bool Matches(uint32_t window, uint16_t message, const char* eventName, uint32_t classes, const char* remoteMachine,
        const char* protocol, const char* share) const;
    CTrapReceiver* Receiver() const { return m_receiver.get(); }

private:
    std::unique_ptr<CTrapReceiver> m_receiver;
    uint32_t m_classes;
    bool m_valid = false;
    char m_remoteMachine[128] = {};
    char m_protocol[32] = {};
    char m_share[128] = {};
    std::shared_ptr<CRemoteMechanism> m_remote;
};

// The trap receivers registered on one connection context. Event lists
// announce their changes here; each registration whose classes contain the
// announced class receives it. Delivery walks a snapshot of the
// registrations that shares their ownership, so a registration removed
// meanwhile (also by the receiver itself) is freed only after its delivery.
// A registration of another machine receives the change itself, as an event
// operation queued for that machine's bus behind the earlier ones; the
// delivery does not wait for it, so a machine that does not answer holds up
// neither the event list nor this bus's own receivers. A registration whose
// machine has answered nothing for the inter-bus manager's expiry time is
// removed when a change would go to it.
class KVBUS_API CTrapList {
public:
    explicit CTrapList(CContext* context = nullptr) : m_context(context) { }
    virtual ~CTrapList();
    CTrapList(const CTrapList&) = delete;
    CTrapList& operator=(const CTrapList&) = delete;

    // 1 when the registration was valid and added. A registration of another
    // machine equal to one held (the same names, receiver and classes)
    // replaces it; a machine that holds kMaxRegistrationsPerMachine
    // registrations here already gets no more.
    int Add(uint32_t window, uint16_t message, const char* eventName, uint32_t classes, const char* remoteMachine,
        const char* protocol, const char* share);
    // Removes every matching registration; always 1.
    int Remove(uint32_t window, uint16_t message, const char* eventName, uint32_t classes, const char* remoteMachine,
        const char* protocol, const char* share);
    size_t Count() const;

    // Announce to the receivers of class 1 and of class 1024; record is null
    // for eEventOp_Cleared. 1 when every receiver was reached (also when
    // there is none).
    virtual int DeliverClass1(int operation, const EventRecord* record);
    virtual int DeliverClass1024(int operation, const EventRecord* record);

private:
    int Deliver(uint32_t trapClass, int operation, const EventRecord* record);
    // Queues the change for the registration's machine; 1 when it was queued.
    int ForwardTrapToRemote(
        const CTrapRegistration& registration, uint32_t trapClass, int operation, const EventRecord* record);

    CContext* m_context;
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<CTrapRegistration>> m_registrations;
};

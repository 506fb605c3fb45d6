/*
 * Keeps the list of clients that asked to hear of event changes and tells them by window message,
 * by named event or by a record sent to the bus of another machine. Add builds and checks a
 * registration before it enters the list. Delivery works on a copy of the list, so the mutex is
 * held for list access but not while a client is notified. Shared ownership lets a registration
 * removed during a delivery live until that delivery is done with it.
 */
#include "toolbox/bus/CTrapList.h"

#include "platform/bytes/ByteWriter.h"
#include "platform/kvcommon/CSString.h"
#include "platform/threads/Sync.h"
#include "platform/ui/WinUser.h"
#include "toolbox/bus/BusEnums.h"
#include "toolbox/bus/BusRecords.h"
#include "toolbox/bus/CContext.h"
#include "toolbox/bus/CContextOwner.h"
#include "toolbox/bus/pml/RemoteBusRecord.h"
#include "toolbox/bus/remote/CRemoteMechanism.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Null and empty count as the same and are no wildcard: they match only an empty stored text, so
// null against a stored "abc" is false.
bool emptyOr(const char* given, const char* stored)
{
    return !given || !*given ? !*stored : std::strcmp(given, stored) == 0;
}

void copyText(char* field, size_t size, const char* text)
{
    if (text) CSiStrncpy(field, text, size);
}

}  // namespace

CTrapReceiver::CTrapReceiver(uint32_t window, uint16_t message, const char* eventName)
    : m_window(window), m_message(message)
{
    if (eventName && *eventName) {
        // The name is kept for Matches and must fit with its terminator; a longer one leaves the
        // receiver invalid instead of being cut.
        if (std::strlen(eventName) >= sizeof m_eventName) return;
        SECURITY_ATTRIBUTES inheritable {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        // Auto-reset and initially unsignalled. If the name exists already, the call opens that
        // event, so a client waiting on it gets the signal; two signals before a wait count as
        // one.
        m_event = CreateEventA(&inheritable, FALSE, FALSE, eventName);
        if (!m_event) return;
        std::strcpy(m_eventName, eventName);
        m_kind = eReceiver_Event;
    } else {
        // The window is not checked here, so a receiver with window 0 is valid and fails only in
        // Notify.
        m_kind = eReceiver_Window;
    }
    m_valid = true;
}

CTrapReceiver::~CTrapReceiver()
{
    if (m_event) CloseHandle(m_event);
}

bool CTrapReceiver::Notify(uint32_t trapClass)
{
    switch (m_kind) {
    case eReceiver_Window:
        if (!m_window) return false;
        // A window that is gone makes the post fail; that is not a failed delivery.
        PostMessageA(reinterpret_cast<HWND>(static_cast<uintptr_t>(m_window)), m_message, trapClass, 0);
        return true;
    case eReceiver_Event:
        return SetEvent(m_event) != 0;
    default:
        return false;
    }
}

bool CTrapReceiver::Matches(uint32_t window, uint16_t message, const char* eventName) const
{
    return window == m_window && message == m_message && emptyOr(eventName, m_eventName);
}

CTrapRegistration::CTrapRegistration(uint32_t window, uint16_t message, const char* eventName, uint32_t classes,
    const char* remoteMachine, const char* protocol, const char* share)
    : m_classes(classes)
{
    if (!(classes & kTrapClassMaskLow) && !(classes & kTrapClassMaskHigh)) return;
    if (remoteMachine && *remoteMachine) {
        copyText(m_remoteMachine, sizeof m_remoteMachine, remoteMachine);
        copyText(m_protocol, sizeof m_protocol, protocol);
        copyText(m_share, sizeof m_share, share);
        m_remote = CreateRemoteMechanism(eStatus_Remote, m_remoteMachine, m_protocol);
    }
    m_receiver = std::make_unique<CTrapReceiver>(window, message, eventName);
    if (!m_receiver->IsValid()) {
        m_receiver.reset();
        return;
    }
    m_valid = true;
}

CTrapRegistration::~CTrapRegistration() = default;

// All four parts are needed, the mechanism included; if one is lacking, Deliver uses the receiver
// instead.
bool CTrapRegistration::IsRemote() const { return *m_remoteMachine && *m_protocol && *m_share && m_remote; }

bool CTrapRegistration::Matches(uint32_t window, uint16_t message, const char* eventName, uint32_t classes,
    const char* remoteMachine, const char* protocol, const char* share) const
{
    // The classes must be equal, not merely overlap: a registration for 3 is not matched by 1.
    return m_receiver && m_receiver->Matches(window, message, eventName) && classes == m_classes &&
        emptyOr(remoteMachine, m_remoteMachine) && emptyOr(protocol, m_protocol) && emptyOr(share, m_share);
}

CTrapList::~CTrapList()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_registrations.clear();
}

int CTrapList::Add(uint32_t window, uint16_t message, const char* eventName, uint32_t classes,
    const char* remoteMachine, const char* protocol, const char* share)
{
    try {
        auto registration =
            std::make_shared<CTrapRegistration>(window, message, eventName, classes, remoteMachine, protocol, share);
        if (!registration->IsValid()) return 0;
        // Declared before the lock so that it is destroyed after it: the replaced registration,
        // with its event handle and mechanism, is let go once the mutex is free.
        std::vector<std::shared_ptr<CTrapRegistration>> replaced;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (*registration->RemoteMachine()) {
            // Another machine registers again after its bus restarted, for
            // one; the registration it held is replaced, not doubled.
            for (auto& held : m_registrations)
                if (held->Matches(window, message, eventName, classes, remoteMachine, protocol, share)) {
                    replaced.push_back(held);
                    // The new registration takes over the old slot, so the count stays the same
                    // and a machine already at its limit can still renew.
                    held = std::move(registration);
                    return 1;
                }
            const auto sameMachine = [&](const std::shared_ptr<CTrapRegistration>& held) {
                return CSiStrcmpi(held->RemoteMachine(), registration->RemoteMachine()) == 0;
            };
            if (static_cast<size_t>(std::count_if(m_registrations.begin(), m_registrations.end(), sameMachine)) >=
                kMaxRegistrationsPerMachine)
                return 0;
        }
        // Local registrations come here without a duplicate check; one added twice is notified
        // twice, and a single Remove takes out both.
        m_registrations.push_back(std::move(registration));
        return 1;
    } catch (...) {
        return 0;
    }
}

int CTrapList::Remove(uint32_t window, uint16_t message, const char* eventName, uint32_t classes,
    const char* remoteMachine, const char* protocol, const char* share)
{
    // Outlives the inner scope, so removed registrations are let go after the mutex is released.
    // The answer is 1 even when nothing matched.
    std::vector<std::shared_ptr<CTrapRegistration>> removed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::erase_if(m_registrations, [&](std::shared_ptr<CTrapRegistration>& registration) {
            if (!registration->Matches(window, message, eventName, classes, remoteMachine, protocol, share))
                return false;
            removed.push_back(std::move(registration));
            return true;
        });
    }
    return 1;
}

size_t CTrapList::Count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_registrations.size();
}

int CTrapList::DeliverClass1(int operation, const EventRecord* record)
{
    return Deliver(kTrapClassEvent, operation, record);
}

int CTrapList::DeliverClass1024(int operation, const EventRecord* record)
{
    return Deliver(kTrapClassTransient, operation, record);
}

// operation and record reach only remote machines; a local receiver learns just the class. With no
// registration for the class the result is 1.
int CTrapList::Deliver(uint32_t trapClass, int operation, const EventRecord* record)
{
    std::vector<std::shared_ptr<CTrapRegistration>> snapshot;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        snapshot = m_registrations;
    }
    int result = 1;
    for (const std::shared_ptr<CTrapRegistration>& registration : snapshot) {
        if (!(registration->Classes() & trapClass)) continue;
        if (registration->IsRemote()) {
            // A machine that has answered nothing for long is gone (its bus
            // killed, or the machine off); its registration ends here.
            if (registration->Remote()->Expired()) {
                // The loop runs without the mutex, so it is taken again for the erase. The
                // snapshot still holds the registration, which is therefore not destroyed under
                // the lock.
                std::lock_guard<std::mutex> lock(m_mutex);
                std::erase(m_registrations, registration);
                continue;
            }
            result = ForwardTrapToRemote(*registration, trapClass, operation, record);
            continue;
        }
        // Set before the signal, since an event carries no class and its waiter may run at once.
        if (m_context) m_context->SetLastTrap(trapClass, 0);
        if (!registration->Receiver()->Notify(trapClass)) result = 0;
    }
    return result;
}

int CTrapList::ForwardTrapToRemote(
    const CTrapRegistration& registration, uint32_t trapClass, int operation, const EventRecord* record)
{
    CContextOwner* owner = m_context ? m_context->Owner() : nullptr;
    if (!owner || !registration.Remote()) return 0;
    RemoteEventData data;
    data.operation = static_cast<uint32_t>(operation);
    data.trapClass = trapClass;
    const char* machine = owner->GetMachineData()->ComputerName;
    std::memcpy(data.shareName.data(), registration.Share(), strnlen(registration.Share(), data.shareName.size() - 1));
    std::memcpy(data.computerName.data(), machine, strnlen(machine, data.computerName.size() - 1));
    // Without a record an initialised one is sent, so the event field is filled in either case.
    EventRecord event {};
    if (record)
        event = *record;
    else
        InitEventRecord(&event);
    std::vector<uint8_t> eventBytes;
    kv::platform::ByteWriter eventWriter(eventBytes);
    WriteRecord(eventWriter, event);
    std::copy(eventBytes.begin(), eventBytes.end(), data.eventRecord.begin());

    auto forwarded = std::make_unique<RemoteBusRecord>();
    forwarded->kind = eRemoteBus_Event;
    // Only the low 16 bits go here, while data keeps all 32: operation -1 gives 65535 here and
    // 4294967295 there.
    forwarded->value = static_cast<uint32_t>(operation) & 0xFFFF;
    std::vector<uint8_t> bytes;
    kv::platform::ByteWriter writer(bytes);
    PutRemoteEventData(data, writer);
    std::copy(bytes.begin(), bytes.end(), forwarded->data.begin());
    forwarded->dataSize = static_cast<uint32_t>(bytes.size());
    return registration.Remote()->Send(*forwarded, false) ? 1 : 0;
}

#pragma once
#include "toolbox/bus/BusApi.h"
#include "toolbox/bus/BusRecords.h"

#include <cstdint>
#include <memory>
#include <vector>

class CEventList;
class CTrapList;

// The bus's connection to one printer port. Every ticket for the port names
// the same context; it lives while tickets reference it.
class KVBUS_API CContext {
public:
    // From the port-list entry it is made for: keeps a copy of the entry and
    // its port and remote names, and makes the trap and event lists.
    explicit CContext(const PrinterPortInfo& entry);
    // Frees the entry copies, the event list (without announcements), the
    // trap list and the event table.
    ~CContext();
    CContext(const CContext&) = delete;
    CContext& operator=(const CContext&) = delete;

    uint32_t Ticket() const { return m_ticket; }
    void SetTicket(uint32_t ticket) { m_ticket = ticket; }
    bool IsValid() const { return m_valid; }

    const char* GetPortName() const { return m_portName; }
    const char* GetRemoteShareName() const { return m_remoteShareName; }
    const char* GetRemoteHostName() const { return m_remoteHostName; }
    // 1 when a stored entry matches every given (non-null) name, ignoring
    // letter case; 0 otherwise and for an invalid context.
    int MatchPrinter(const char* printer, const char* port, const char* share, const char* remoteShare,
        const char* remoteHost) const;
    int AddPortInfo(const PrinterPortInfo& entry);
    void FreePortInfos();

    uint16_t GetRefCount() const { return m_refCount; }
    void AddRef() { ++m_refCount; }
    // Drops one reference (never below 0); answers the references left.
    uint16_t Release();

    uint32_t Connect(DiscoverInfo* out, const char* printer, const char* port, const char* realName);
    int Disconnect();
    bool IsConnected() const;
    int ResetIO();
    int PollForTraps();
    int SetValue(uint16_t objectId, const void* value, uint32_t length);

    // Event operations.
    enum EventOp : int {
        eEventReq_Add = 1,
        eEventReq_Delete = 2,
        eEventReq_Clear = 3,
        eEventReq_Respond = 4
    };
    // One operation on the event list: the given record, or (without one) an
    // empty record filled from the event table's row for the type. 0 unless
    // the context is valid and connected with an event table.
    int EventRequest(int operation, uint32_t eventType, const EventRecord* record);
    const EventRecord* FindEvent(uint32_t eventType);
    unsigned short EventCount();

    void GetLastTrap(uint32_t* trapClass, uint32_t* second) const;
    void SetLastTrap(uint32_t trapClass, uint32_t second);

    CEventList* EventList() { return m_eventList.get(); }

private:
    DiscoverInfo m_discover {};
    std::vector<EventInfo> m_eventTable;
    std::unique_ptr<CEventList> m_eventList;
    uint32_t m_lastResult = CONNECT_FAIL;
    std::vector<PrinterPortInfo> m_portInfos;
    uint16_t m_refCount = 0;
    char m_portName[256] = {};
    char m_remoteShareName[128] = {};
    char m_remoteHostName[128] = {};
    std::unique_ptr<CTrapList> m_trapList;
    uint32_t m_lastTrap[2] = {};
    bool m_valid = false;
    uint32_t m_ticket = 0;
};

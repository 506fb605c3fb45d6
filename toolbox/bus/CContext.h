#pragma once
#include "toolbox/bus/BusApi.h"
#include "toolbox/bus/BusRecords.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CContextOwner;
class CEventList;
class CQueryRecord;
class CStatusChannel;
class CTrapList;

// The bus's connection to one printer port. Every ticket for the port names
// the same context; it lives while tickets reference it.
class KVBUS_API CContext {
public:
    // From the port-list entry it is made for: keeps a copy of the entry and
    // its port and remote names, and makes the trap and event lists. owner is
    // the bus that keeps the context.
    CContext(const PrinterPortInfo& entry, CContextOwner* owner);
    // Frees the entry copies, the event list (without announcements), the
    // trap list and the event table.
    ~CContext();
    CContext(const CContext&) = delete;
    CContext& operator=(const CContext&) = delete;

    uint32_t Ticket() const { return m_ticket; }
    // The bus that keeps the context; null for a context made alone.
    CContextOwner* Owner() const { return m_owner; }
    void SetTicket(uint32_t ticket) { m_ticket = ticket; }
    bool IsValid() const { return m_valid; }

    const char* GetPortName() const { return m_portName; }
    const char* GetRemoteShareName() const { return m_remoteShareName; }
    const char* GetRemoteHostName() const { return m_remoteHostName; }
    // 1 when a stored entry matches every given (non-null) name, ignoring
    // letter case; 0 otherwise and for an invalid context.
    int MatchPrinter(const char* printer, const char* port, const char* share, const char* remoteShare,
        const char* remoteHost) const;
    // 1 when this machine shares the context's printer as share (a name
    // given, ignoring letter case): a stored entry marked shared under that
    // name, or a shared printer of the spooler with that name on the port.
    // Never for a context of a printer that another machine shares, so that
    // no request of another machine is relayed on.
    int MatchLocalShare(const char* share) const;
    // 1 when the context watches the printer that remoteHost shares as
    // remoteShare (names given, ignoring letter case); the host matches by
    // name or, when hostAddress is given, by the address its name resolves to.
    int MatchRemoteShare(const char* remoteShare, const char* remoteHost, const char* hostAddress) const;
    // Keeps a copy of an entry for the matching of names, unless an equal
    // copy is kept already: every ticket taken for the port brings its entry,
    // and the same entry over and over must not pile up.
    int AddPortInfo(const PrinterPortInfo& entry);
    void FreePortInfos();
    size_t PortInfoCount() const { return m_portInfos.size(); }

    uint32_t GetRefCount() const { return m_refCount; }
    // Adds a reference; false (and none added) when the count is at its
    // largest, so that it never wraps round to a count that frees the
    // context under its holders.
    [[nodiscard]] bool AddRef();
    // Drops one reference (never below 0); answers the references left.
    uint32_t Release();

    // Discovers port, model and status mechanism, makes the status channel
    // and loads the event table; a connected context answers its stored
    // result and record without discovering again.
    uint32_t Connect(DiscoverInfo* out, const char* printer, const char* port, const char* realName);
    // Destroys the channel and frees the event table; events and trap
    // registrations stay, and the next connection watches traps again for
    // them. Always 1.
    int Disconnect();
    bool IsConnected() const;
    int ResetIO();
    int PollForTraps();
    int SetValue(uint16_t objectId, const void* value, uint32_t length);
    // Loads the event table of a real name; 1 when it has rows.
    int LoadEventTable(const char* realName);
    // Answers a status query: 100..199 through the channel, 202, 204 and 205
    // itself. 1 with the result in the record's buffer.
    int QueryPrinter(CQueryRecord& record, uint32_t parameter);
    // Adds (enable) or removes a trap registration; the first registration
    // of class 1 starts the channel's trap watching, the last one stops it.
    int SetTrap(bool enable, uint32_t window, uint16_t message, const char* eventName, uint32_t trapClasses,
        const char* remoteMachine, const char* protocol, const char* share);
    // The discovery record of the last connection (zero before any).
    const DiscoverInfo& GetDiscoverInfo() const { return m_discover; }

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
    // 1 when a persistent event of the type is listed.
    int FindEvent(uint32_t eventType);
    unsigned short EventCount();

    void GetLastTrap(uint32_t* trapClass, uint32_t* second) const;
    void SetLastTrap(uint32_t trapClass, uint32_t second);

    CEventList* EventList() { return m_eventList.get(); }

private:
    // The channel, shared with the calls that use it: disconnecting never
    // destroys a channel under a running call.
    std::shared_ptr<CStatusChannel> Channel() const;
    bool DiscoverPort(DiscoverInfo& info);
    bool DiscoverModel(DiscoverInfo& info);
    bool DiscoverStatusMechanism(DiscoverInfo& info);
    std::vector<EventInfo> EventTable() const;
    bool IsConnectedLocked() const;

    // Guards the channel, the event table and the last result, which the
    // bus manager's worker reads while client threads connect and disconnect.
    mutable std::mutex m_stateLock;
    // Serialises connecting and trap registrations of the context.
    std::recursive_mutex m_connectLock;
    std::shared_ptr<CStatusChannel> m_channel;
    DiscoverInfo m_discover {};
    std::vector<EventInfo> m_eventTable;
    std::unique_ptr<CEventList> m_eventList;
    uint32_t m_lastResult = CONNECT_FAIL;
    std::vector<PrinterPortInfo> m_portInfos;
    uint32_t m_refCount = 0;
    char m_portName[256] = {};
    char m_remoteShareName[128] = {};
    char m_remoteHostName[128] = {};
    std::unique_ptr<CTrapList> m_trapList;
    uint16_t m_trapStartCount = 0;
    EventRecord m_currentEvent {};
    uint32_t m_lastTrap[2] = {};
    bool m_valid = false;
    uint32_t m_ticket = 0;
    CContextOwner* m_owner;
};

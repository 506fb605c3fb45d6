#pragma once
#include "platform/kvcommon/CSList.h"
#include "platform/win/WinTypes.h"
#include "toolbox/bus/BusApi.h"
#include "toolbox/bus/BusRecords.h"
#include "toolbox/bus/CContextOwner.h"
#include "toolbox/bus/CTicketTable.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CContext;
class CISStringList;

// The status bus: the one object through which clients list printers and
// ports, take tickets for printer ports, and query and watch the printers.
// Every method answers 1 for success and 0 for failure (or a count, a ticket
// or a connection result) and never throws. A ticket is a 32-bit number
// naming one connection context; 0 is no ticket.
class KVBUS_API Bus final : public CContextOwner {
public:
    static Bus* Instance();  // null only when out of memory
    static void DeleteInstance();
    // Records the module handle unless one is recorded already.
    static void SetInstanceHandle(HMODULE module);
    static HMODULE GetInstanceHandle();

    MachineData* GetMachineData() override { return &m_machineData; }

    // The bus manager and the inter-bus manager.
    int StartStatusSystem();  // 1 when either manager runs
    int StopStatusSystem();
    int StartBusMan();  // answers the running flag
    int StopBusMan();
    int StartInterBusMan();  // answers the running flag
    int StopInterBusMan();
    int IsInterBusManEnabled();

    // Printers and ports. Port-list entries are allocated with new.
    uint32_t EnumPrinterPortList(CSList& list, CSListIterator& iterator);
    // Frees and removes the entries whose tags are intact; others stay. 1.
    int DestroyPrinterPortList(CSList& list, CSListIterator& iterator);
    int GetAllSupportedRealNames(CISStringList* list);
    uint8_t GetAllInstalledRealNames(CISStringList* list);
    int IsSharedPrinter(const char* printer, char* shareName, uint16_t size);
    // The EnumPortType of a port; the printer name is not used.
    uint32_t GetPrinterPortType(const char* printer, const char* port) override;
    uint8_t NumOfPooledPorts(const char* ports);
    // The index-th (1-based) port of a comma-separated list into out (size
    // characters, cut and terminated; empty when there is none); answers out,
    // or null for a null or empty buffer or list.
    char* GetOnePort(char* out, uint16_t size, const char* ports, uint16_t index);
    // Splits \\host\share; host holds 129 characters and share 128, the sizes
    // of the port-list fields. 0 for any other form or a part too long.
    int SplitUNCPath(const char* path, char* host, char* share);

    // Tickets. An entry must carry its tags and terminated names.
    uint32_t GetTicket(PrinterPortInfo* entry);
    uint32_t GetTicket(
        const char* printer, const char* port, const char* share, const char* remoteShare, const char* remoteHost);
    uint32_t GetTicketFromLocalShare(const char* share);
    uint32_t GetTicketFromRemoteShare(const char* remoteShare, const char* remoteHost);
    int ClearTicket(uint32_t ticket);

    // Ticket operations.
    uint32_t Connect(uint32_t ticket, DiscoverInfo* out, const char* printer, const char* port, const char* realName);
    int Disconnect(uint32_t ticket);
    int ResetIO(uint32_t ticket);
    int PollForTraps(uint32_t ticket);
    // The result buffer's size must equal the query's result size.
    int QueryPrinter(uint32_t ticket, uint16_t queryId, uint32_t parameter, void* result, uint32_t size);
    int SetValue(uint32_t ticket, uint16_t objectId, const void* value, uint32_t length);
    // window is a window handle number of the platform's window table.
    int EnableTrap(uint32_t ticket, uint32_t window, uint16_t message, const char* eventName, uint32_t trapClasses,
        const char* remoteMachine, const char* protocol, const char* share);
    int DisableTrap(uint32_t ticket, uint32_t window, uint16_t message, const char* eventName, uint32_t trapClasses,
        const char* remoteMachine, const char* protocol, const char* share);
    int GetLastTrap(uint32_t ticket, uint32_t* trapClass, uint32_t* second);
    // A given record must be 296 bytes long; without one the event is built
    // from the printer's event table.
    int AddEvent(uint32_t ticket, uint32_t eventType, const EventRecord* record, uint32_t length);
    int DeleteEvent(uint32_t ticket, uint32_t eventType);
    int ClearEventList(uint32_t ticket);
    int RespondToEvent(uint32_t ticket, const EventRecord* record, uint32_t length);

    // Capability data and utilities.
    // The real name's event table: with a null buffer 0 and *size set to the
    // table's size in bytes; else the rows, 1 when *size was large enough.
    int LoadEventTable(const char* realName, EventInfo* buffer, uint32_t* size);
    // The event table's row for a type (see the free GetEventInfo).
    static int GetEventInfo(const EventInfo* table, uint16_t count, uint32_t eventType, EventInfo* out);
    int GetPMLMIB(const char* realName, uint32_t* mibType);
    int GetCurrentJobTime(JobTime* time);
    int ConvertTimeToJobTime(JobTime* time, int32_t seconds);
    uint16_t INIReadInt(const char* name, uint16_t defaultValue);
    int INIWriteInt(const char* name, uint16_t value);
    // Asks a program in the library's folder to end all its instances by
    // starting it with the argument "killall". 1 when it started; 0 for a
    // null name or one that is not a plain file name.
    int StopModule(const char* moduleName);
    // Makes sure a program's window exists: a live window in *window, else
    // the window of that class and title, else the program is started from
    // folder (or the library's folder) and its window looked up. Answers the
    // window number, 0 when there is none.
    int StartModule(uint32_t* window, uint16_t, uint16_t, const char* moduleName, const char* windowClass,
        const char* windowTitle, int wait, const char* folder);
    int NovellCheck() { return 1; }

    static Bus* _instance;
    static HMODULE hInst;

private:
    // Port classification: the Novell queue, infrared, spooler and registry
    // tests, then the name.
    uint32_t GetPortType(const char* port);
    uint32_t GetPortTypeFromRegistry(const char* port);
    int IsIRPort(const char* port);

    Bus();
    ~Bus();
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    // The context of a ticket, found under the context-list lock and used
    // outside it: the caller's reference keeps it alive while a concurrent
    // ClearTicket removes it. Null for a ticket not in use.
    std::shared_ptr<CContext> FindContext(uint32_t ticket);
    // Needs the context-list lock.
    CContext* FindContext(
        const char* printer, const char* port, const char* share, const char* remoteShare, const char* remoteHost);
    void ClearContextPtr(const CContext* context);
    void ClearContextList();

    uint32_t m_busManRunning = 0;
    uint32_t m_interBusManRunning = 0;
    MachineData m_machineData {};
    std::vector<std::shared_ptr<CContext>> m_contexts;  // in creation order
    CTicketTable<CContext> m_tickets;
    std::mutex m_contextListLock;
};

/*
 * Hands out numeric tickets for printer connections and turns later calls on a ticket into calls
 * on the CContext behind it. GetTicket finds or creates a context and adds a reference, Connect,
 * queries, traps and events then work through the ticket, and ClearTicket drops the reference and
 * frees the context with the last one. The context list and the ticket table change together under
 * m_contextListLock, while the slow work on a context runs after that lock is released. Around
 * this core sit the start and stop of the two bus managers, stored settings, helpers for port and
 * share names, and launching of helper programs.
 */
#include "toolbox/bus/Bus.h"

#include "toolbox/bus/queue/CBusMan.h"
#include "toolbox/bus/remote/CInterBusMan.h"

#include "platform/kvcommon/CISReg.h"
#include "platform/kvcommon/CISStringList.h"
#include "platform/kvcommon/CSString.h"
#include "platform/kvcommon/CSSystem.h"
#include "platform/kvcommon/PerCIS.h"
#include "platform/modules/Modules.h"
#include "platform/rpc/HostAddresses.h"
#include "platform/ui/WinUser.h"
#include "toolbox/bus/BusDiagnostics.h"
#include "toolbox/bus/CContext.h"
#include "toolbox/bus/CQueryRecord.h"
#include "toolbox/bus/EventTable.h"
#include "toolbox/bus/RemoteBusServer.h"
#include "toolbox/services/CapabilityFunctions.h"

#include <cstring>
#include <ctime>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

// Serialises creation and deletion of the single Bus. It is held while the destructor runs, so
// code reached from there must not call Instance() on the same thread: std::mutex is not
// recursive.
std::mutex g_instanceLock;

// Runs a method body; an escaping exception becomes the failure answer.
template <typename R, typename F>
R guarded(R failure, F&& body)
{
    // Locks taken inside the body are released by unwinding before the failure value is returned.
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

// This size counts the terminating null, so the longest host name that fits is one character
// shorter. SplitUNCPath relies on that.
constexpr size_t kHostFieldSize = sizeof(PrinterPortInfo::RemoteHostName);

// Where the inter-bus server listens unless the settings say otherwise. The
// buses of a site share one port: a bus calls others on the port of its
// settings, also when its own server cannot listen.
constexpr char kDefaultItbAddress[] = "127.0.0.1";
constexpr uint16_t kDefaultItbPort = 47541;
// The highest timeout StartInterBusMan accepts: 9 is kept, while 10 is replaced by 0 in the
// settings as well.
constexpr uint16_t kLastItbTimeout = 9;
constexpr size_t kShareFieldSize = sizeof(PrinterPortInfo::RemoteSharedName);

// The folder of this library's file.
std::string libraryFolder()
{
    // The function's own address lies inside this library, so the lookup finds the library's
    // module and not that of the program that loaded it. Callers treat the empty string as
    // failure.
    HMODULE module = kv::platform::moduleFromAddress(reinterpret_cast<const void*>(&libraryFolder));
    return module ? kv::platform::moduleFilePath(module).parent_path().string() : std::string();
}

void fillJobTime(JobTime* time, const std::tm& local)
{
    // std::tm counts months from 0 and years from 1900, so January 2024 arrives as 0 and 124 and
    // is stored as 1 and 2024.
    time->Month = static_cast<uint16_t>(local.tm_mon + 1);
    time->Day = static_cast<uint16_t>(local.tm_mday);
    time->Year = static_cast<uint16_t>(local.tm_year + 1900);
    time->Hour = static_cast<uint16_t>(local.tm_hour);
    time->Minute = static_cast<uint16_t>(local.tm_min);
    time->Second = static_cast<uint16_t>(local.tm_sec);
}

}  // namespace

Bus* Bus::_instance = nullptr;
HMODULE Bus::hInst = nullptr;

Bus::Bus()
{
    // Both names must be filled in before CSGenerateJobID, which takes them as arguments.
    CSGetComputerName(m_machineData.ComputerName, sizeof m_machineData.ComputerName);
    CSGetDefaultUserName(m_machineData.UserName, sizeof m_machineData.UserName);
    // Zeroed so that the length test below sees an empty string if the generator writes nothing;
    // JobID is then left alone.
    char jobId[40] = {};
    CSGenerateJobID(jobId, m_machineData.ComputerName, sizeof m_machineData.ComputerName, m_machineData.UserName,
        sizeof m_machineData.UserName);
    // The generator's first eight characters are its prefix.
    if (std::strlen(jobId) > 8) CSiStrncpy(m_machineData.JobID, jobId + 8, sizeof m_machineData.JobID);
}

Bus::~Bus()
{
    hInst = nullptr;
    m_busManRunning = 0;
    m_interBusManRunning = 0;
    // Declared outside the locked block so that the contexts swapped into it are destroyed after
    // m_contextListLock is released.
    std::vector<std::shared_ptr<CContext>> contexts;
    {
        std::lock_guard<std::mutex> lock(m_contextListLock);
        contexts.swap(m_contexts);
        // The list is already empty after the swap, so what this still clears is the ticket table.
        ClearContextList();
    }
}

Bus* Bus::Instance()
{
    std::lock_guard<std::mutex> lock(g_instanceLock);
    // A failed allocation gives null instead of an exception, so callers must check the result. A
    // later call tries again.
    if (!_instance) _instance = new (std::nothrow) Bus;
    return _instance;
}

void Bus::DeleteInstance()
{
    std::lock_guard<std::mutex> lock(g_instanceLock);
    // Pointers obtained from Instance() earlier are dangling after this, so no other thread may
    // still be using the Bus.
    delete _instance;
    _instance = nullptr;
}

void Bus::SetInstanceHandle(HMODULE module)
{
    // The first non-null handle stays in place; a second one is ignored until a null handle or the
    // destructor resets it.
    if (!hInst || !module) hInst = module;
}

HMODULE Bus::GetInstanceHandle() { return hInst; }

int Bus::StartStatusSystem()
{
    // Both starts run before the results are combined. Calling them directly inside the || would
    // skip the second whenever the first succeeded.
    int busMan = StartBusMan();
    int interBusMan = StartInterBusMan();
    return busMan || interBusMan ? 1 : 0;
}

int Bus::StopStatusSystem()
{
    // Stops in the reverse order of StartStatusSystem.
    StopInterBusMan();
    StopBusMan();
    return 1;
}

int Bus::StartBusMan()
{
    // A failed start leaves the flag at zero, so the next call tries again; a running manager is
    // not started twice.
    if (!m_busManRunning) m_busManRunning = CBusMan::Instance().Start();
    return m_busManRunning ? 1 : 0;
}

int Bus::StopBusMan()
{
    if (m_busManRunning) {
        CBusMan::Instance().Stop(false);
        CBusMan::DeleteInstance();
    }
    m_busManRunning = 0;
    return 1;
}

int Bus::StartInterBusMan()
{
    if (m_interBusManRunning || !IsInterBusManEnabled()) return m_interBusManRunning ? 1 : 0;
    return guarded(0, [&] {
        CInterBusMan::StartParameters parameters;
        uint16_t preferred = INIReadInt("itb_preferred", 0);
        // Just 0 and 1 are valid here. A stored 7, for example, is written back as 0 and used as
        // 0, which becomes 1 in parameters.preferred below.
        if (preferred > 1) {
            INIWriteInt("itb_preferred", 0);
            preferred = 0;
        }
        uint16_t timeout = INIReadInt("itb_timeout", 0);
        if (timeout > kLastItbTimeout) {
            INIWriteInt("itb_timeout", 0);
            timeout = 0;
        }
        parameters.protocols = ItbProtocolMask(INIReadInt("itb_ip_tcp", 1), INIReadInt("itb_nb_nb", 1));
        // Shifts the setting by one for the manager: 0 becomes 1 and 1 becomes 2.
        parameters.preferred = preferred == 1 ? 2 : 1;
        parameters.timeout = timeout;
        parameters.port = INIReadInt("itb_port", kDefaultItbPort);
        parameters.address = kDefaultItbAddress;
        LONG error = 0;
        PerToolbox store(&error);
        char address[128] = {};
        // The default address stays in use when the store cannot be opened, the entry cannot be
        // read, or it is empty. The error test comes first so that a store that failed to open is
        // not read.
        if (error == ERROR_SUCCESS && store.RetrieveStr("itb_address", address, sizeof address) && address[0])
            parameters.address = address;
        parameters.procedure = ItbExchangeServer;
        // The manager's queue runs even when the server cannot: this bus can
        // still watch printers that others share.
        m_interBusManRunning = CInterBusMan::Instance().Start(parameters);
        return m_interBusManRunning ? 1 : 0;
    });
}

int Bus::StopInterBusMan()
{
    // Not tied to m_interBusManRunning, unlike StopBusMan: the flag can be zero while the
    // manager's queue is running, and that queue has to be stopped too.
    CInterBusMan::Instance().Stop();
    CInterBusMan::DeleteInstance();
    m_interBusManRunning = 0;
    return 1;
}

// Machines that dial up on demand keep the inter-bus manager off, so that
// watching a shared printer does not open a connection.
int Bus::IsInterBusManEnabled()
{
    return guarded(1, [] {
        CISStringList path;
        path.Add("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");
        LONG error = 0;
        CISReg key(&error, "HKEY_CURRENT_USER", &path);
        // A key or value that cannot be read counts as no dial-up on demand, so the manager is
        // enabled. An exception gives the same answer.
        if (error != ERROR_SUCCESS) return 1;
        char value[4] = {};
        DWORD type = 0;
        if (!key.Retrieve("EnableAutodial", value, sizeof value, &type)) return 1;
        // The setting is read as four raw bytes, and a nonzero one among them means autodial is
        // on. A DWORD of 1 is stored as 1, 0, 0, 0, so the first byte already turns the manager
        // off.
        return value[0] || value[1] || value[2] || value[3] ? 0 : 1;
    });
}

int Bus::DestroyPrinterPortList(CSList& list, CSListIterator& iterator)
{
    iterator.Head();
    while (iterator.IsValid()) {
        auto* entry = static_cast<PrinterPortInfo*>(iterator.Peek());
        // The two tags identify an entry as a PrinterPortInfo before it is deleted as one. Entries
        // without them stay in the list, and the iterator steps past them.
        if (entry && entry->HeadTag == kPortInfoHeadTag && entry->TailTag == kPortInfoTailTag) {
            // The entry was fetched before its node is removed, because the iterator no longer
            // refers to it afterwards. The loop does not advance here, so it depends on Delete
            // leaving the iterator at the following node.
            list.Delete(iterator);
            delete entry;
        } else {
            iterator.GetNext();
        }
    }
    return 1;
}

int Bus::GetAllSupportedRealNames(CISStringList* list)
{
    if (!list) return 0;
    return guarded(0, [&] { return ::GetAllSupportedRealnames(list); });
}

uint8_t Bus::NumOfPooledPorts(const char* ports)
{
    if (!ports || !*ports) return 0;
    // A list has one port more than it has commas: "LPT1:,LPT2:" gives 2.
    unsigned count = 1;
    for (const char* p = ports; *p; ++p)
        if (*p == ',') ++count;
    // Capped because a count of 256 would wrap to 0 in the 8-bit result and look like an empty
    // list.
    return static_cast<uint8_t>(count > 255 ? 255 : count);
}

char* Bus::GetOnePort(char* out, uint16_t size, const char* ports, uint16_t index)
{
    // Null means unusable arguments, whereas an index outside the list gives an empty string in
    // out.
    if (!out || size == 0 || !ports || !*ports) return nullptr;
    out[0] = 0;
    if (index == 0) return out;
    const char* start = ports;
    // The index counts from 1. For index 2 in "LPT1:,LPT2:" the loop runs once and leaves start
    // just after the comma, so "LPT2:" is copied.
    for (uint16_t i = 1; i < index; ++i) {
        start = std::strchr(start, ',');
        if (!start) return out;
        ++start;
    }
    size_t length = std::strcspn(start, ",");
    // A name that is too long is cut to leave room for the null: with size 4, "LPT1:" becomes
    // "LPT".
    if (length >= size) length = size - 1u;
    std::memcpy(out, start, length);
    out[length] = 0;
    return out;
}

int Bus::SplitUNCPath(const char* path, char* host, char* share)
{
    // The buffers come without sizes, so host must hold kHostFieldSize bytes and share
    // kShareFieldSize bytes.
    if (!path || !host || !share || path[0] != '\\' || path[1] != '\\') return 0;
    const char* hostStart = path + 2;
    const char* slash = std::strchr(hostStart, '\\');
    if (!slash) return 0;
    size_t hostLength = static_cast<size_t>(slash - hostStart);
    // The share ends at the next backslash, so \\srv\laser\x gives "srv" and "laser" and drops the
    // rest.
    size_t shareLength = std::strcspn(slash + 1, "\\");
    // Both lengths are checked before the first copy, so a refused path leaves both buffers
    // untouched.
    if (hostLength >= kHostFieldSize || shareLength >= kShareFieldSize) return 0;
    std::memcpy(host, hostStart, hostLength);
    host[hostLength] = 0;
    std::memcpy(share, slash + 1, shareLength);
    share[shareLength] = 0;
    return 1;
}

uint32_t Bus::GetTicket(PrinterPortInfo* entry)
{
    if (!IsValidPortInfo(entry)) return 0;
    return guarded<uint32_t>(0, [&]() -> uint32_t {
        // Held from the search through the insertion. Otherwise two callers with the same new port
        // could each create a context for it.
        std::lock_guard<std::mutex> lock(m_contextListLock);
        for (const std::shared_ptr<CContext>& context : m_contexts) {
            // The port name alone decides whether a context is shared. A second entry for the same
            // port is added to the existing context and gets the same ticket.
            if (CSiStrcmpi(context->GetPortName(), entry->PortName) == 0) {
                if (!context->AddRef()) return 0;
                context->AddPortInfo(*entry);
                return context->Ticket();
            }
        }
        auto context = std::make_shared<CContext>(*entry, this);
        if (!context->AddRef()) return 0;
        uint32_t ticket = m_tickets.Issue(context);
        if (!ticket) return 0;
        try {
            m_contexts.push_back(context);
        } catch (...) {
            // The ticket was issued before the list grew, so it has to be withdrawn here, or it
            // would lead to a context that the list does not hold.
            m_tickets.Retire(ticket);
            return 0;
        }
        // The context must know its ticket because later GetTicket calls return it and
        // ClearContextPtr retires it by that number.
        context->SetTicket(ticket);
        return ticket;
    });
}

uint32_t Bus::GetTicket(
    const char* printer, const char* port, const char* share, const char* remoteShare, const char* remoteHost)
{
    // The five-name FindContext takes no lock and returns a bare pointer, so the lock must cover
    // both the search and the AddRef.
    std::lock_guard<std::mutex> lock(m_contextListLock);
    CContext* context = FindContext(printer, port, share, remoteShare, remoteHost);
    if (!context || !context->AddRef()) return 0;
    return context->Ticket();
}

uint32_t Bus::GetTicketFromLocalShare(const char* share)
{
    if (!share || !*share) return 0;
    std::lock_guard<std::mutex> lock(m_contextListLock);
    for (const std::shared_ptr<CContext>& context : m_contexts)
        if (context->MatchLocalShare(share)) return context->AddRef() ? context->Ticket() : 0;
    return 0;
}

uint32_t Bus::GetTicketFromRemoteShare(const char* remoteShare, const char* remoteHost)
{
    if (!remoteShare || !*remoteShare || !remoteHost || !*remoteHost) return 0;
    return guarded(0u, [&]() -> uint32_t {
        // Resolved once, outside the lock: a machine named by its address
        // and by its name is one machine.
        const std::optional<std::string> address = kv::rpc::resolveAddress(remoteHost);
        std::lock_guard<std::mutex> lock(m_contextListLock);
        for (const std::shared_ptr<CContext>& context : m_contexts)
            if (context->MatchRemoteShare(remoteShare, remoteHost, address ? address->c_str() : nullptr))
                return context->AddRef() ? context->Ticket() : 0;
        return 0;
    });
}

int Bus::ClearTicket(uint32_t ticket)
{
    // Declared before the lock: a context freed here is destroyed (with its
    // channel, which may still talk to the printer) after the lock is released.
    std::shared_ptr<CContext> context;
    std::lock_guard<std::mutex> lock(m_contextListLock);
    context = m_tickets.Lookup(ticket);
    if (!context) return 0;
    // Each successful GetTicket needs its own ClearTicket. Two calls for one port return the same
    // ticket, and it stays valid until the second ClearTicket brings the count to zero.
    if (context->Release() == 0) ClearContextPtr(context.get());
    return 1;
}

uint32_t Bus::Connect(uint32_t ticket, DiscoverInfo* out, const char* printer, const char* port, const char* realName)
{
    // The lookup holds the list lock just briefly. The shared pointer then keeps the context alive
    // through the connect, even if another thread clears the ticket meanwhile.
    std::shared_ptr<CContext> context = FindContext(ticket);
    if (!context || !out) return CONNECT_FAIL;
    return guarded<uint32_t>(CONNECT_FAIL, [&] { return context->Connect(out, printer, port, realName); });
}

int Bus::Disconnect(uint32_t ticket)
{
    // Nothing here gives up the ticket; that takes a ClearTicket call.
    std::shared_ptr<CContext> context = FindContext(ticket);
    return context ? context->Disconnect() : 0;
}

int Bus::ResetIO(uint32_t ticket)
{
    std::shared_ptr<CContext> context = FindContext(ticket);
    return context ? context->ResetIO() : 0;
}

int Bus::PollForTraps(uint32_t ticket)
{
    std::shared_ptr<CContext> context = FindContext(ticket);
    return context ? context->PollForTraps() : 0;
}

int Bus::QueryPrinter(uint32_t ticket, uint16_t queryId, uint32_t parameter, void* result, uint32_t size)
{
    std::shared_ptr<CContext> context = FindContext(ticket);
    if (!context || !result) return 0;
    return guarded(0, [&] {
        std::unique_ptr<CQueryRecord> record = CreateQueryRecord(queryId);
        // The caller's size must equal the record's exactly, so the copy below stays within both
        // buffers. An unknown query id produces no record and fails here too.
        if (!record || record->Size() != size) return 0;
        // The printer's answer goes into the record first, so a failed query leaves the caller's
        // result unchanged.
        if (!context->QueryPrinter(*record, parameter)) return 0;
        std::memcpy(result, record->Buffer(), size);
        return 1;
    });
}

int Bus::SetValue(uint32_t ticket, uint16_t objectId, const void* value, uint32_t length)
{
    std::shared_ptr<CContext> context = FindContext(ticket);
    if (!context || !value) return 0;
    return context->SetValue(objectId, value, length);
}

int Bus::EnableTrap(uint32_t ticket, uint32_t window, uint16_t message, const char* eventName, uint32_t trapClasses,
    const char* remoteMachine, const char* protocol, const char* share)
{
    std::shared_ptr<CContext> context = FindContext(ticket);
    if (!context) return 0;
    return guarded(0, [&] {
        // Enabling and disabling share SetTrap and differ just in this first argument.
        return context->SetTrap(true, window, message, eventName, trapClasses, remoteMachine, protocol, share);
    });
}

int Bus::DisableTrap(uint32_t ticket, uint32_t window, uint16_t message, const char* eventName, uint32_t trapClasses,
    const char* remoteMachine, const char* protocol, const char* share)
{
    std::shared_ptr<CContext> context = FindContext(ticket);
    if (!context) return 0;
    return guarded(0, [&] {
        return context->SetTrap(false, window, message, eventName, trapClasses, remoteMachine, protocol, share);
    });
}

int Bus::GetLastTrap(uint32_t ticket, uint32_t* trapClass, uint32_t* second)
{
    if (!trapClass || !second) return 0;
    std::shared_ptr<CContext> context = FindContext(ticket);
    if (!context) return 0;
    context->GetLastTrap(trapClass, second);
    return 1;
}

int Bus::AddEvent(uint32_t ticket, uint32_t eventType, const EventRecord* record, uint32_t length)
{
    // A null record is allowed, and its length is then ignored. A record that is given must have
    // exactly the size of EventRecord.
    if (record && length != sizeof(EventRecord)) return 0;
    std::shared_ptr<CContext> context = FindContext(ticket);
    if (!context) return 0;
    return context->EventRequest(CContext::eEventReq_Add, eventType, record);
}

int Bus::DeleteEvent(uint32_t ticket, uint32_t eventType)
{
    std::shared_ptr<CContext> context = FindContext(ticket);
    return context ? context->EventRequest(CContext::eEventReq_Delete, eventType, nullptr) : 0;
}

int Bus::ClearEventList(uint32_t ticket)
{
    std::shared_ptr<CContext> context = FindContext(ticket);
    return context ? context->EventRequest(CContext::eEventReq_Clear, 0, nullptr) : 0;
}

int Bus::RespondToEvent(uint32_t ticket, const EventRecord* record, uint32_t length)
{
    if (!record || length != sizeof(EventRecord)) return 0;
    std::shared_ptr<CContext> context = FindContext(ticket);
    if (!context) return 0;
    // The event type comes from the record itself, so the caller does not pass it separately.
    return context->EventRequest(CContext::eEventReq_Respond, record->EventType, record);
}

int Bus::LoadEventTable(const char* realName, EventInfo* buffer, uint32_t* size)
{
    return guarded(0, [&] { return LoadEventInfoTable(realName, buffer, size); });
}

int Bus::GetEventInfo(const EventInfo* table, uint16_t count, uint32_t eventType, EventInfo* out)
{
    // The leading :: selects the free function. Without it the name would find this method, which
    // would call itself without end.
    return ::GetEventInfo(table, count, eventType, out);
}

int Bus::GetPMLMIB(const char* realName, uint32_t* mibType)
{
    // The result is 1 whenever the pointer is valid, even if the lookup throws, in which case
    // *mibType is 0. Callers have to look at the value.
    if (!mibType) return 0;
    *mibType = guarded<uint32_t>(0, [&] { return GetMibTypeFromSPC(realName); });
    return 1;
}

int Bus::GetCurrentJobTime(JobTime* time)
{
    if (!time) return 0;
    std::time_t now = std::time(nullptr);
    std::tm local {};
    // localtime_r fills the local variable, not a buffer shared between threads. If it fails, the
    // caller's time is left unchanged.
    if (!localtime_r(&now, &local)) return 0;
    fillJobTime(time, local);
    return 1;
}

int Bus::ConvertTimeToJobTime(JobTime* time, int32_t seconds)
{
    // The value counts seconds since the start of 1970 UTC, and the result is in local time.
    // Negative values are refused.
    if (!time || seconds < 0) return 0;
    std::time_t value = seconds;
    std::tm local {};
    if (!localtime_r(&value, &local)) return 0;
    fillJobTime(time, local);
    return 1;
}

uint16_t Bus::INIReadInt(const char* name, uint16_t defaultValue)
{
    return guarded<uint16_t>(defaultValue, [&]() -> uint16_t {
        LONG error = 0;
        PerToolbox store(&error);
        WORD value = defaultValue;
        // A store that cannot be opened and a failed read both give the default, so callers cannot
        // tell these cases from a stored value that equals it.
        if (error != ERROR_SUCCESS || !store.RetrieveOrStoreWord(name, &value)) return defaultValue;
        return value;
    });
}

int Bus::INIWriteInt(const char* name, uint16_t value)
{
    return guarded(0, [&] {
        LONG error = 0;
        PerToolbox store(&error);
        return error == ERROR_SUCCESS && store.StoreWord(name, value) ? 1 : 0;
    });
}

int Bus::StopModule(const char* moduleName)
{
    // The name is placed between quotes in the command line, where a quote of its own would end
    // the path early.
    if (!moduleName || !*moduleName || std::strchr(moduleName, '/') || std::strchr(moduleName, '"')) return 0;
    return guarded(0, [&] {
        char path[MAX_PATH] = {};
        std::string folder = libraryFolder();
        // This check makes the unbounded copy below fit, including its terminating null.
        if (folder.empty() || folder.size() >= MAX_PATH) return 0;
        CSiStrcpy(path, folder.c_str());
        if (!CSPathCat(path, moduleName)) return 0;
        // The quotes keep a folder with spaces in one piece, and killall is passed to the module
        // as its argument.
        std::string command = std::string("\"") + path + "\" killall";
        return CSCreateProcessEx(command.c_str(), 5, 0, 1) == ERROR_SUCCESS ? 1 : 0;
    });
}

int Bus::StartModule(uint32_t* window, uint16_t, uint16_t, const char* moduleName, const char* windowClass,
    const char* windowTitle, int wait, const char* folder)
{
    // The title may be null, in which case FindWindowA accepts any title for the class. The two
    // unnamed parameters are ignored.
    if (!window || !moduleName || !windowClass) return 0;
    if (std::strchr(moduleName, '/') || std::strchr(moduleName, '"')) return 0;
    return guarded(0, [&] {
        // Windows travel as 32-bit numbers in this interface. Windows handles have 32 significant
        // bits, so the conversion also works in a 64-bit process.
        auto toHandle = [](uint32_t value) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(value)); };
        auto toNumber = [](HWND handle) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle)); };
        // A window that still exists ends the call with 1, while the later paths return the
        // window's number. Callers should test for nonzero and read the handle from *window.
        if (*window && IsWindow(toHandle(*window))) return 1;
        // An instance that is already running is adopted instead of starting a second one.
        if (HWND found = FindWindowA(windowClass, windowTitle)) {
            *window = toNumber(found);
            return static_cast<int>(*window);
        }
        std::string base = folder ? std::string(folder) : libraryFolder();
        char path[MAX_PATH] = {};
        if (base.empty() || base.size() >= MAX_PATH) return 0;
        CSiStrcpy(path, base.c_str());
        if (!CSPathCat(path, moduleName)) return 0;
        std::string command = std::string("\"") + path + "\"";
        // The window is looked up once, right after the process call returns. If it does not exist
        // yet, *window and the result are both 0.
        if (CSCreateProcessEx(command.c_str(), 5, wait ? 30000 : 0, 1) == ERROR_SUCCESS)
            *window = toNumber(FindWindowA(windowClass, windowTitle));
        return static_cast<int>(*window);
    });
}

std::shared_ptr<CContext> Bus::FindContext(uint32_t ticket)
{
    // This overload takes the lock itself, so calling it with m_contextListLock held would
    // deadlock. An unknown ticket gives a null pointer.
    std::lock_guard<std::mutex> lock(m_contextListLock);
    return m_tickets.Lookup(ticket);
}

CContext* Bus::FindContext(
    const char* printer, const char* port, const char* share, const char* remoteShare, const char* remoteHost)
{
    // The caller must hold m_contextListLock and may use the returned pointer just while it does,
    // since the list keeps ownership. The first match wins.
    for (const std::shared_ptr<CContext>& context : m_contexts)
        if (context->MatchPrinter(printer, port, share, remoteShare, remoteHost)) return context.get();
    return nullptr;
}

// A call that still holds the context keeps it alive; it is freed when that
// call returns.
void Bus::ClearContextPtr(const CContext* context)
{
    // The caller holds the lock. The ticket number is read from the context before the list gives
    // up its reference.
    m_tickets.Retire(context->Ticket());
    std::erase_if(m_contexts, [&](const std::shared_ptr<CContext>& held) { return held.get() == context; });
}

void Bus::ClearContextList()
{
    // Runs under the caller's lock and empties both containers, so no ticket outlives the list.
    m_tickets.Clear();
    m_contexts.clear();
}

// Asks the bus manager directly, so it needs no Bus instance.
uint32_t KvBusQueueDepth() { return static_cast<uint32_t>(CBusMan::Instance().QueuedCount()); }

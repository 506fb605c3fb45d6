/*
 * Ties one printer port to its status reading and event delivery. Connect runs three discovery
 * stages over one DiscoverInfo, builds a status channel from the result and loads the model's
 * event table; queries, polling and trap watching depend on that channel, while names, trap
 * registrations and the event list outlast a disconnection. Two locks divide the work:
 * m_connectLock is held for whole connections and registration changes, m_stateLock just long
 * enough to copy or swap the channel, table, result and last values. Where both are needed,
 * m_connectLock is taken first.
 */
#include "toolbox/bus/CContext.h"

#include "platform/kvcommon/CSString.h"
#include "platform/rpc/HostAddresses.h"
#include "platform/spooler/Winspool.h"
#include "toolbox/bus/BusEnums.h"
#include "toolbox/bus/CContextOwner.h"
#include "toolbox/bus/CEventList.h"
#include "toolbox/bus/CQueryRecord.h"
#include "toolbox/bus/CStatusChannel.h"
#include "toolbox/bus/CTrapList.h"
#include "toolbox/bus/EventTable.h"
#include "toolbox/bus/queue/CStatusMechanism.h"
#include "toolbox/bus/remote/CRemoteMechanism.h"
#include "toolbox/bus/remote/RemoteBusCall.h"
#include "toolbox/bus/status/NetworkPrinter.h"
#include "toolbox/bus/status/StatusMechanisms.h"
#include "toolbox/services/CapabilityFunctions.h"

#include <cstring>
#include <new>
#include <optional>
#include <string>

namespace {

// Size of the device ID buffer in DiscoverModel and the bound for modelOf's scan, so the two have
// to change together.
constexpr uint32_t kDeviceIdSize = 256;
constexpr uint16_t kQueryMachineData = 202;
constexpr uint16_t kQueryCurrentEvent = 204;
constexpr uint16_t kQueryEventInfo = 205;

// A null name is a wildcard, while "" has to meet an empty stored name.
bool sameName(const char* given, const char* stored) { return !given || CSiStrcmpi(given, stored) == 0; }

// A share or remote name given matches only a stored name that is not empty:
// "" names no share.
bool sameShareName(const char* given, const char* stored)
{
    return !given || (*given && CSiStrcmpi(given, stored) == 0);
}

// Copies a name that must fit its field whole.
bool copyName(char* field, size_t size, const char* name)
{
    if (!name) name = "";
    // The terminator needs a byte too: a 64-byte field takes at most 63 characters, and a longer
    // name is refused, not cut, since a shortened name could denote another printer.
    if (std::strlen(name) >= size) return false;
    std::strcpy(field, name);
    return true;
}

// The model of an IEEE 1284 device ID: the text after "MDL:" (or "MODEL:")
// up to the next ";". Empty when there is neither key or no text.
std::string modelOf(const char* deviceId)
{
    // The length is bounded because a device ID may fill its whole buffer without a terminator.
    // With "MFG:X;MDL:ABC 100;CLS:PRINTER;" the key is found at 6, the text starts at 6 + 4 = 10,
    // and the result is "ABC 100".
    std::string id(deviceId, strnlen(deviceId, kDeviceIdSize));
    size_t at = id.find("MDL:");
    size_t keyLength = 4;
    if (at == std::string::npos) {
        at = id.find("MODEL:");
        keyLength = 6;
    }
    if (at == std::string::npos) return {};
    std::string rest = id.substr(at + keyLength);
    // Without a closing ";" find gives npos, and substr then takes everything to the end.
    return rest.substr(0, rest.find(';'));
}

// Whether a shared printer of the local spooler has this share name and port.
bool localShareOnPort(const char* share, const char* port)
{
    DWORD needed = 0, count = 0;
    // The call without a buffer asks for the size; it is expected to fail when there are printers
    // to list, so needed is tested and not the return value.
    EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_SHARED, nullptr, 2, nullptr, 0, &needed, &count);
    if (needed == 0) return false;
    std::vector<uint8_t> buffer(needed);
    if (!EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_SHARED, nullptr, 2, buffer.data(), needed, &needed, &count))
        return false;
    // The names in each PRINTER_INFO_2A point into this same buffer, so it has to live until the
    // comparisons are done.
    const auto* printers = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        if (printers[i].pShareName && printers[i].pPortName && CSiStrcmpi(printers[i].pShareName, share) == 0 &&
            CSiStrcmpi(printers[i].pPortName, port) == 0)
            return true;
    return false;
}

}  // namespace

CContext::CContext(const PrinterPortInfo& entry, CContextOwner* owner) : m_owner(owner)
{
    m_portInfos.push_back(entry);
    CSiStrncpy(m_portName, entry.PortName, sizeof m_portName);
    CSiStrncpy(m_remoteShareName, entry.RemoteSharedName, sizeof m_remoteShareName);
    CSiStrncpy(m_remoteHostName, entry.RemoteHostName, sizeof m_remoteHostName);
    // The event list is built on the trap list, which fixes the order here and its reverse in the
    // destructor. Allocation failure does not throw: it leaves m_valid false, and the matching,
    // query, polling, trap and event request methods then answer 0.
    m_trapList.reset(new (std::nothrow) CTrapList(this));
    if (m_trapList) m_eventList.reset(new (std::nothrow) CEventList(m_trapList.get()));
    m_valid = m_trapList && m_eventList;
}

CContext::~CContext()
{
    m_valid = false;
    // The channel's engine reaches the event list from the bus manager's
    // worker until it is gone, so it goes first.
    std::shared_ptr<CStatusChannel> channel;
    {
        // The channel is moved out under the lock but destroyed after it is released, so its
        // teardown does not run with m_stateLock held, which a call still finishing on the worker
        // may need.
        std::lock_guard<std::mutex> lock(m_stateLock);
        channel = std::move(m_channel);
    }
    channel.reset();
    FreePortInfos();
    m_refCount = 0;
    // The event list holds a pointer to the trap list and therefore goes before it.
    m_eventList.reset();
    m_trapList.reset();
}

int CContext::MatchPrinter(
    const char* printer, const char* port, const char* share, const char* remoteShare, const char* remoteHost) const
{
    if (!m_valid) return 0;
    // All given names have to agree with one and the same entry; a printer name from one copy and
    // a share from another do not add up to a match.
    for (const PrinterPortInfo& copy : m_portInfos) {
        if (sameName(printer, copy.FriendlyName) && sameName(port, copy.PortName) &&
            sameShareName(share, copy.ShareName) && sameShareName(remoteShare, copy.RemoteSharedName) &&
            sameShareName(remoteHost, copy.RemoteHostName))
            return 1;
        // The stored entry is a copy from when the ticket was taken, so the spooler is asked as
        // well: a share that was added or renamed since then is found through its port.
        if (share && *share && localShareOnPort(share, copy.PortName)) return 1;
    }
    return 0;
}

int CContext::MatchLocalShare(const char* share) const
{
    // A port that begins with two backslashes, such as \\srv\laser, belongs to another machine's
    // share, as does any context with a remote host name; both are turned away before the spooler
    // is asked.
    if (!m_valid || !share || !*share || m_remoteHostName[0] || std::strncmp(m_portName, "\\\\", 2) == 0) return 0;
    for (const PrinterPortInfo& copy : m_portInfos) {
        // One remote entry rules out the whole context, so this returns instead of going on to the
        // next copy.
        if (copy.RemoteHostName[0]) return 0;
        if ((copy.Shared && CSiStrcmpi(copy.ShareName, share) == 0) || localShareOnPort(share, copy.PortName)) return 1;
    }
    return 0;
}

int CContext::MatchRemoteShare(const char* remoteShare, const char* remoteHost, const char* hostAddress) const
{
    if (!m_valid || !remoteShare || !*remoteShare || !remoteHost || !*remoteHost) return 0;
    for (const PrinterPortInfo& copy : m_portInfos) {
        if (!copy.RemoteHostName[0] || CSiStrcmpi(copy.RemoteSharedName, remoteShare) != 0) continue;
        if (CSiStrcmpi(copy.RemoteHostName, remoteHost) == 0) return 1;
        // Resolving a host name can be slow, so it is left until the share name has matched and
        // the host names have differed. The address is compared as text and has to be in the form
        // resolveAddress gives.
        if (!hostAddress) continue;
        std::optional<std::string> address = kv::rpc::resolveAddress(copy.RemoteHostName);
        if (address && *address == hostAddress) return 1;
    }
    return 0;
}

int CContext::AddPortInfo(const PrinterPortInfo& entry)
{
    // The comparison covers all 774 bytes, including those after a text's terminator. Two entries
    // with the same texts but different leftover bytes are therefore both kept, which costs space
    // but does not alter any match.
    for (const PrinterPortInfo& kept : m_portInfos)
        if (std::memcmp(&kept, &entry, sizeof entry) == 0) return 1;
    m_portInfos.push_back(entry);
    return 1;
}

void CContext::FreePortInfos() { m_portInfos.clear(); }

bool CContext::AddRef()
{
    if (m_refCount == UINT32_MAX) return false;
    ++m_refCount;
    return true;
}

uint32_t CContext::Release()
{
    // Dropping the last reference frees nothing here; the caller learns from the returned 0 that
    // the context is no longer held.
    if (m_refCount > 0) --m_refCount;
    return m_refCount;
}

std::shared_ptr<CStatusChannel> CContext::Channel() const
{
    std::lock_guard<std::mutex> lock(m_stateLock);
    return m_channel;
}

std::vector<EventInfo> CContext::EventTable() const
{
    std::lock_guard<std::mutex> lock(m_stateLock);
    // Returned by value, so callers can search the rows without the lock while a Disconnect clears
    // the original.
    return m_eventTable;
}

uint32_t CContext::Connect(DiscoverInfo* out, const char* printer, const char* port, const char* realName)
{
    if (!out) return CONNECT_FAIL;
    // Held through the whole discovery: a second caller waits here, then finds the context
    // connected and gets the stored answer. m_stateLock is not held during device access, so the
    // worker is not blocked by a slow printer.
    std::lock_guard<std::recursive_mutex> connecting(m_connectLock);
    if (IsConnected()) {
        std::lock_guard<std::mutex> lock(m_stateLock);
        *out = m_discover;
        return m_lastResult;
    }
    DiscoverInfo info {};
    uint32_t result = CONNECT_FAIL;
    // A name too long for its field ends the attempt with CONNECT_FAIL before any discovery.
    if (copyName(info.FriendlyName, 64, printer) && copyName(info.PortName, 256, port) &&
        copyName(info.RealName, 64, realName)) {
        CSiStrncpy(info.RemoteHostName, m_remoteHostName, sizeof info.RemoteHostName);
        CSiStrncpy(info.RemoteSharedName, m_remoteShareName, sizeof info.RemoteSharedName);
        if (!DiscoverPort(info)) {
            result = CONNECT_FAIL_DISCOVER_PORT;
        } else if (!DiscoverModel(info)) {
            // DiscoverModel writes DetectedModel before it looks up the real name, and that tells
            // the failures apart: a model without a real name is unsupported, no model at all
            // means the device ID could not be read or used.
            result = info.DetectedModel[0] && !info.DetectedRealName[0] ? CONNECT_FAIL_UNSUPPORTED_MODEL
                                                                        : CONNECT_FAIL_DISCOVER_MODEL;
        } else if (!DiscoverStatusMechanism(info)) {
            result = CONNECT_FAIL_DISCOVER_STATUS_MECHANISM;
        } else {
            {
                std::lock_guard<std::mutex> lock(m_stateLock);
                // Stored before the channel is made, so GetDiscoverInfo already answers the new
                // record while CreateStatusChannel works with this context.
                m_discover = info;
            }
            std::shared_ptr<CStatusChannel> channel = CreateStatusChannel(this, &info);
            // The channel stays local until the table is loaded. When the model has no rows the
            // channel is dropped at the end of this block and the result remains CONNECT_FAIL.
            if (channel && LoadEventTable(info.DetectedRealName)) {
                result =
                    CSiStrcmpi(info.DetectedRealName, info.RealName) == 0 ? CONNECT_OK : CONNECT_OK_DIFFERENT_MODEL;
                {
                    // Channel and result are published under one lock, after the event table, so a
                    // thread that sees the context connected also finds the other two in place.
                    std::lock_guard<std::mutex> lock(m_stateLock);
                    m_channel = channel;
                    m_lastResult = result;
                }
                // Registrations kept over a disconnection watch the new channel.
                if (m_trapStartCount > 0) channel->EnableTraps();
            }
        }
    }
    std::lock_guard<std::mutex> lock(m_stateLock);
    // The record is handed out on failure as well, with whatever the stages found. m_lastResult is
    // not touched then, so it stays CONNECT_FAIL and the next Connect discovers afresh.
    m_discover = info;
    *out = info;
    return result;
}

bool CContext::DiscoverPort(DiscoverInfo& info)
{
    // A context without an owner has nobody to ask and is treated as a local LPT port. The SNMP
    // fields are cleared first so that they stay empty for the other port types.
    info.PortType = m_owner ? m_owner->GetPrinterPortType(info.FriendlyName, info.PortName) : ePort_LocalLPT;
    info.SNMPCommunityName[0] = 0;
    info.SNMPPortName[0] = 0;
    info.SNMPAddressType = eSnmpAddr_Unknown;
    if (info.PortType == ePort_SNMP)
        info.SNMPAddressType = FindNetworkPrinter(info.PortName, info.SNMPPortName, info.SNMPCommunityName);
    return true;
}

bool CContext::DiscoverModel(DiscoverInfo& info)
{
    char deviceId[kDeviceIdSize] = {};
    uint32_t length = 0;
    info.DetectedModel[0] = 0;
    info.DetectedRealName[0] = 0;
    info.DetectedProtocol[0] = 0;
    info.PrintServer = ePServer_None;
    info.IO_Bidi_Level = eBidi_Level_Unknown;
    bool haveId = false;
    // Opens a mechanism just for reading the device ID; it is destroyed on return, before the
    // status channel is created.
    auto readWith = [&](uint32_t type) {
        std::unique_ptr<CStatusMechanism> mechanism =
            CreateStatusMechanism(type, info.PortName, info.SNMPCommunityName, info.SNMPPortName, info.SNMPAddressType);
        if (!mechanism) return false;
        bool read = mechanism->GetDeviceID(deviceId, sizeof deviceId, &length, nullptr) != 0;
        // The level is taken even when the read failed. The network mechanism is left out because
        // its level is set below, once an ID has been read.
        if (type != eStatus_NetworkPML) info.IO_Bidi_Level = mechanism->GetState();
        return read;
    };
    switch (info.PortType) {
    case ePort_LocalLPT:
    case ePort_LocalUSB:
        haveId = readWith(eStatus_LocalPML);
        break;
    case ePort_Dot4:
        haveId = readWith(eStatus_Dot4PML);
        break;
    case ePort_SNMP:
        haveId = readWith(eStatus_NetworkPML);
        // An answered ID is taken as proof of two-way traffic, and the print server kind set here
        // is what makes DiscoverStatusMechanism choose eStatus_NetworkPML.
        if (haveId) {
            info.IO_Bidi_Level = eBidi_Level_Full;
            info.PrintServer = ePServer_KVLinkwarde;
        }
        break;
    case ePort_LShared:
        // The sharing machine's bus reads the printer's device ID for us (query
        // 136 over RPC), over TCP and then NetBIOS. A request still queued
        // holds its mechanism, so each goes when it is done with.
        for (const char* protocol : {kProtseqIpTcp, kProtseqNbNb}) {
            std::shared_ptr<CRemoteMechanism> remote =
                CreateRemoteMechanism(eStatus_Remote, info.RemoteHostName, protocol);
            // Failing to create a mechanism ends the loop; the second protocol is tried after a
            // failed or unusable answer.
            if (!remote) break;
            // An ID without a model counts as no answer, so the next protocol gets its turn. The
            // protocol that delivered one is kept in DetectedProtocol.
            haveId = remote->GetDeviceID(deviceId, sizeof deviceId, &length, info.RemoteSharedName) != 0 &&
                !modelOf(deviceId).empty();
            if (haveId) {
                info.IO_Bidi_Level = eBidi_Level_Full;
                CSiStrncpy(info.DetectedProtocol, protocol, sizeof info.DetectedProtocol);
                break;
            }
        }
        break;
    default:
        break;
    }
    if (!haveId) return false;
    deviceId[kDeviceIdSize - 1] = 0;
    std::string model = modelOf(deviceId);
    // A model of 64 characters or more would not fit with its terminator and is refused.
    if (model.empty() || model.size() >= sizeof info.DetectedModel) return false;
    std::strcpy(info.DetectedModel, model.c_str());
    char realName[64] = {};
    if (!GetRealnameFromModel(realName, info.DetectedModel)) return false;
    CSiStrncpy(info.DetectedRealName, realName, sizeof info.DetectedRealName);
    return info.DetectedModel[0] && info.DetectedRealName[0];
}

bool CContext::DiscoverStatusMechanism(DiscoverInfo& info)
{
    // A null name given to Connect arrives here as an empty text, so Connect needs printer, port
    // and real name all non-empty to succeed.
    if (!info.FriendlyName[0] || !info.PortName[0] || !info.RealName[0] || !info.DetectedRealName[0] ||
        !info.DetectedModel[0])
        return false;
    // A combination not listed keeps eStatus_None and still returns true, leaving the outcome to
    // CreateStatusChannel. For example, a USB port at moderate level gets eStatus_VString, and a
    // Dot4 port at the same level gets none.
    uint32_t mechanism = eStatus_None;
    switch (info.PortType) {
    case ePort_LocalLPT:
    case ePort_LocalUSB:
        if (info.IO_Bidi_Level == eBidi_Level_Full)
            mechanism = eStatus_LocalPML;
        else if (info.IO_Bidi_Level == eBidi_Level_Minimal || info.IO_Bidi_Level == eBidi_Level_Moderate)
            mechanism = eStatus_VString;
        break;
    case ePort_SNMP:
        if (info.PrintServer == ePServer_KVLinkwarde)
            mechanism = eStatus_NetworkPML;
        else if (info.PrintServer == ePServer_Standard)
            mechanism = eStatus_RawSNMP;
        break;
    case ePort_Dot4:
        if (info.IO_Bidi_Level == eBidi_Level_Full) mechanism = eStatus_Dot4PML;
        break;
    case ePort_LShared:
        mechanism = eStatus_Remote;
        break;
    default:
        break;
    }
    info.StatusMechanism = mechanism;
    return true;
}

int CContext::LoadEventTable(const char* realName)
{
    std::vector<EventInfo> table = EventTableOf(realName);
    // An empty result leaves the previous table as it was.
    if (table.empty()) return 0;
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_eventTable = std::move(table);
    return 1;
}

int CContext::Disconnect()
{
    // Declared outside the block so that the channel is destroyed after both locks are released.
    std::shared_ptr<CStatusChannel> channel;
    {
        // Waits for a connection in progress. The order, connect lock before state lock, is the
        // one Connect uses; reversing it here could deadlock the two.
        std::lock_guard<std::recursive_mutex> connecting(m_connectLock);
        std::lock_guard<std::mutex> lock(m_stateLock);
        if (!IsConnectedLocked()) return 1;
        channel = std::move(m_channel);
        m_eventTable.clear();
        m_lastResult = CONNECT_FAIL;
        // The trap registrations stay, and with them the count of those that
        // hold the trap watching: the next connection resumes it.
    }
    // Destroyed here unless a running call still holds it.
    channel.reset();
    return 1;
}

bool CContext::IsConnected() const
{
    std::lock_guard<std::mutex> lock(m_stateLock);
    return IsConnectedLocked();
}

// For callers that already hold m_stateLock, which is not recursive: IsConnected would lock it a
// second time.
bool CContext::IsConnectedLocked() const
{
    return m_lastResult == CONNECT_OK || m_lastResult == CONNECT_OK_DIFFERENT_MODEL;
}

int CContext::ResetIO()
{
    std::shared_ptr<CStatusChannel> channel = Channel();
    // Without a channel there is nothing to reset, and that counts as success, unlike in SetValue.
    return channel ? channel->ResetIO() : 1;
}

int CContext::PollForTraps()
{
    if (!m_valid || !IsConnected()) return 0;
    std::shared_ptr<CStatusChannel> channel = Channel();
    // A Disconnect can come between the check above and fetching the channel, so null is possible
    // here.
    if (!channel) return 0;
    {
        // Trap watching that could not be resumed at connection is tried again.
        std::lock_guard<std::recursive_mutex> registering(m_connectLock);
        if (m_trapStartCount > 0) channel->EnableTraps();
    }
    // Polls after the lock is released, so a slow poll does not hold up connecting or SetTrap.
    return channel->PollForTraps();
}

int CContext::SetValue(uint16_t objectId, const void* value, uint32_t length)
{
    std::shared_ptr<CStatusChannel> channel = Channel();
    return channel ? channel->SetValue(objectId, value, length) : 0;
}

int CContext::QueryPrinter(CQueryRecord& record, uint32_t parameter)
{
    if (!m_valid || !IsConnected() || !record.Buffer()) return 0;
    const uint16_t id = record.QueryId();
    if (id >= 100 && id <= 199) {
        std::shared_ptr<CStatusChannel> channel = Channel();
        return channel ? channel->QueryPrinter(record, parameter) : 0;
    }
    switch (id) {
    case kQueryMachineData: {
        // The buffer is filled with a plain copy of the whole record, so its size has to match
        // exactly; the two event queries ask the same.
        if (record.Size() != sizeof(MachineData) || !m_owner) return 0;
        std::memcpy(record.Buffer(), m_owner->GetMachineData(), sizeof(MachineData));
        return 1;
    }
    case kQueryCurrentEvent: {
        if (record.Size() != sizeof(EventRecord)) return 0;
        EventRecord current {};
        m_eventList->GetCurrent(&current);
        {
            std::lock_guard<std::mutex> lock(m_stateLock);
            m_currentEvent = current;
        }
        std::memcpy(record.Buffer(), &current, sizeof current);
        return 1;
    }
    case kQueryEventInfo: {
        // The parameter is the event type here. The answer is a full 296-byte EventRecord, with
        // the 20 bytes of the table row set into an otherwise empty record.
        std::vector<EventInfo> table = EventTable();
        if (record.Size() != sizeof(EventRecord) || table.empty()) return 0;
        EventRecord current {};
        InitEventRecord(&current);
        EventInfo info {};
        GetEventInfo(table.data(), static_cast<uint16_t>(table.size()), parameter, &info);
        SetEventInfo(current, info);
        {
            std::lock_guard<std::mutex> lock(m_stateLock);
            m_currentEvent = current;
        }
        std::memcpy(record.Buffer(), &current, sizeof current);
        return 1;
    }
    default:
        return 0;
    }
}

int CContext::SetTrap(bool enable, uint32_t window, uint16_t message, const char* eventName, uint32_t trapClasses,
    const char* remoteMachine, const char* protocol, const char* share)
{
    if (!m_valid || !IsConnected()) return 0;
    // A registration is remote when machine, protocol and share are all given and the machine is
    // not this one. Otherwise all three become null together, so Add and Remove see the same local
    // form however the caller named it.
    if (!remoteMachine || !protocol || !share ||
        (m_owner && CSiStrcmpi(remoteMachine, m_owner->GetMachineData()->ComputerName) == 0))
        remoteMachine = protocol = share = nullptr;
    std::lock_guard<std::recursive_mutex> registering(m_connectLock);
    std::shared_ptr<CStatusChannel> channel = Channel();
    if (enable) {
        int result = m_trapList->Add(window, message, eventName, trapClasses, remoteMachine, protocol, share);
        if (!result || !(trapClasses & kTrapClassEvent)) return result;
        // Counts the registrations that include the event class. Three in a row take it 0, 1, 2,
        // 3, and EnableTraps is called just for the first.
        if (m_trapStartCount > 0) {
            ++m_trapStartCount;
            return 1;
        }
        result = channel ? channel->EnableTraps() : 0;
        // If watching cannot start, the count stays 0 and the next registration of the event class
        // tries again.
        if (result) m_trapStartCount = 1;
        return result;
    }
    m_trapList->Remove(window, message, eventName, trapClasses, remoteMachine, protocol, share);
    if (!(trapClasses & kTrapClassEvent)) return 1;
    if (m_trapStartCount > 0) --m_trapStartCount;
    // Others still need the watching, so it goes on until the count reaches 0.
    if (m_trapStartCount > 0) return 1;
    int result = channel ? channel->DisableTraps() : 0;
    // With nobody left to tell, the listed events are dropped. EventRequest takes m_stateLock
    // itself, so it is called with just m_connectLock held.
    if (m_eventList->Count() > 0) EventRequest(eEventReq_Clear, 0, nullptr);
    return result;
}

int CContext::EventRequest(int operation, uint32_t eventType, const EventRecord* given)
{
    std::vector<EventInfo> table = EventTable();
    if (table.empty() || !m_valid || !IsConnected()) return 0;
    // Allocated on the heap because the event list keeps the record after a successful Add.
    auto* record = new (std::nothrow) EventRecord;
    if (!record) return 0;
    if (given) {
        *record = *given;
    } else {
        InitEventRecord(record);
        EventInfo info {};
        GetEventInfo(table.data(), static_cast<uint16_t>(table.size()), eventType, &info);
        SetEventInfo(*record, info);
    }
    // Delete and Respond report nothing back here, so they answer 1.
    int result = 1;
    switch (operation) {
    case eEventReq_Add:
        result = m_eventList->Add(record);
        // On success the list owns the record, so this returns past the delete below; freeing it
        // there would leave the list with a dangling pointer. A refused record falls through and
        // is freed.
        if (result) return result;
        break;
    case eEventReq_Delete:
        m_eventList->Delete(record);
        break;
    case eEventReq_Clear:
        result = m_eventList->Clear(1, 0);
        break;
    case eEventReq_Respond:
        // The record serves for the duration of the call and is freed afterwards, as with Delete.
        m_eventList->Respond(record);
        break;
    default:
        break;
    }
    delete record;
    return result;
}

// The list is null when the constructor could not allocate it, hence the check here and in
// EventCount.
int CContext::FindEvent(uint32_t eventType) { return m_eventList ? m_eventList->Has(eventType) : 0; }

unsigned short CContext::EventCount() { return m_eventList ? m_eventList->Count() : 0; }

void CContext::GetLastTrap(uint32_t* trapClass, uint32_t* second) const
{
    // Both values are read under one lock, as SetLastTrap writes them, so a caller does not get
    // the class of one trap with the second value of another. Either pointer may be null.
    std::lock_guard<std::mutex> lock(m_stateLock);
    if (trapClass) *trapClass = m_lastTrap[0];
    if (second) *second = m_lastTrap[1];
}

void CContext::SetLastTrap(uint32_t trapClass, uint32_t second)
{
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_lastTrap[0] = trapClass;
    m_lastTrap[1] = second;
}

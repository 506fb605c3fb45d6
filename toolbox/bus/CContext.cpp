#include "toolbox/bus/CContext.h"

#include "platform/kvcommon/CSString.h"
#include "toolbox/bus/CEventList.h"
#include "toolbox/bus/CTrapList.h"

#include <new>

namespace {

bool sameName(const char* given, const char* stored) { return !given || CSiStrcmpi(given, stored) == 0; }

}  // namespace

CContext::CContext(const PrinterPortInfo& entry)
{
    m_portInfos.push_back(entry);
    CSiStrncpy(m_portName, entry.PortName, sizeof m_portName);
    CSiStrncpy(m_remoteShareName, entry.RemoteSharedName, sizeof m_remoteShareName);
    CSiStrncpy(m_remoteHostName, entry.RemoteHostName, sizeof m_remoteHostName);
    m_trapList.reset(new (std::nothrow) CTrapList);
    if (m_trapList) m_eventList.reset(new (std::nothrow) CEventList(m_trapList.get()));
    m_valid = m_trapList && m_eventList;
}

CContext::~CContext()
{
    m_valid = false;
    FreePortInfos();
    m_refCount = 0;
    m_eventList.reset();
    m_trapList.reset();
}

int CContext::MatchPrinter(
    const char* printer, const char* port, const char* share, const char* remoteShare, const char* remoteHost) const
{
    if (!m_valid) return 0;
    for (const PrinterPortInfo& copy : m_portInfos) {
        if (!sameName(printer, copy.FriendlyName) || !sameName(port, copy.PortName)) continue;
        if (sameName(share, copy.ShareName) && sameName(remoteShare, copy.RemoteSharedName) &&
            sameName(remoteHost, copy.RemoteHostName))
            return 1;
    }
    return 0;
}

int CContext::AddPortInfo(const PrinterPortInfo& entry)
{
    m_portInfos.push_back(entry);
    return 1;
}

void CContext::FreePortInfos() { m_portInfos.clear(); }

uint16_t CContext::Release()
{
    if (m_refCount > 0) --m_refCount;
    return m_refCount;
}

uint32_t CContext::Connect(DiscoverInfo* out, const char*, const char*, const char*)
{
    if (out && IsConnected()) {
        *out = m_discover;
        return m_lastResult;
    }
    return CONNECT_FAIL;
}

int CContext::Disconnect()
{
    if (IsConnected()) {
        m_eventTable.clear();
        m_lastResult = CONNECT_FAIL;
    }
    return 1;
}

bool CContext::IsConnected() const { return m_lastResult == CONNECT_OK || m_lastResult == CONNECT_OK_DIFFERENT_MODEL; }

// Without a status channel there is no I/O to reset, no trap to poll and no
// object to write.
int CContext::ResetIO() { return 1; }

int CContext::PollForTraps() { return 0; }

int CContext::SetValue(uint16_t, const void*, uint32_t) { return 0; }

int CContext::EventRequest(int operation, uint32_t eventType, const EventRecord* given)
{
    if (m_eventTable.empty() || !m_valid || !IsConnected()) return 0;
    auto* record = new (std::nothrow) EventRecord;
    if (!record) return 0;
    if (given) {
        *record = *given;
    } else {
        InitEventRecord(record);
        EventInfo info {};
        GetEventInfo(m_eventTable.data(), static_cast<uint16_t>(m_eventTable.size()), eventType, &info);
        SetEventInfo(*record, info);
    }
    int result = 1;
    switch (operation) {
    case eEventReq_Add:
        result = m_eventList->Add(record);
        if (result) return result;
        break;
    case eEventReq_Delete:
        m_eventList->Delete(record);
        break;
    case eEventReq_Clear:
        result = m_eventList->Clear(1, 0);
        break;
    case eEventReq_Respond:
        m_eventList->Respond(record);
        break;
    default:
        break;
    }
    delete record;
    return result;
}

const EventRecord* CContext::FindEvent(uint32_t eventType)
{
    return m_eventList ? m_eventList->Find(eventType) : nullptr;
}

unsigned short CContext::EventCount() { return m_eventList ? m_eventList->Count() : 0; }

void CContext::GetLastTrap(uint32_t* trapClass, uint32_t* second) const
{
    if (trapClass) *trapClass = m_lastTrap[0];
    if (second) *second = m_lastTrap[1];
}

void CContext::SetLastTrap(uint32_t trapClass, uint32_t second)
{
    m_lastTrap[0] = trapClass;
    m_lastTrap[1] = second;
}

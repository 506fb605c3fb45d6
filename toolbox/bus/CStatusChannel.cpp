#include "toolbox/bus/CStatusChannel.h"

#include "toolbox/bus/BusEnums.h"
#include "toolbox/bus/BusRecords.h"
#include "toolbox/bus/CPMLStatusEngine.h"
#include "toolbox/bus/queue/CStatusMechanism.h"

#include <new>

CLocalStatusChannel::CLocalStatusChannel(CContext* context, uint32_t mechanismType)
    : CStatusChannel(context, mechanismType)
{
    bool ok = false;
    m_engine.reset(new (std::nothrow) CPMLStatusEngine(context, this, ok));
    if (!ok) m_engine.reset();
}

CLocalStatusChannel::~CLocalStatusChannel() = default;

int CLocalStatusChannel::QueryPrinter(CQueryRecord& record, uint32_t argument)
{
    return m_engine ? m_engine->QueryPrinter(record, argument) : 0;
}

int CLocalStatusChannel::SetValue(uint16_t writeId, const void* value, uint32_t length)
{
    return m_engine ? m_engine->SetValue(writeId, value, length) : 0;
}

int CLocalStatusChannel::PollForTraps() { return m_engine && m_trapsEnabled ? m_engine->PollForTraps() : 0; }

int CLocalStatusChannel::EnableTraps()
{
    if (!m_trapsEnabled && m_engine) m_trapsEnabled = m_engine->EnableTraps();
    return m_trapsEnabled;
}

int CLocalStatusChannel::DisableTraps()
{
    if (!m_trapsEnabled) return 1;
    if (!m_engine || !m_engine->DisableTraps()) return 0;
    m_trapsEnabled = 0;
    return 1;
}

int CLocalStatusChannel::ResetIO()
{
    CStatusMechanism* mechanism = m_engine ? m_engine->Mechanism() : nullptr;
    return mechanism ? mechanism->ResetIO() : 0;
}

CRemoteStatusChannel::CRemoteStatusChannel(CContext* context, const DiscoverInfo& discover)
    : CStatusChannel(context, eStatus_Remote),
      m_mechanism(CreateRemoteMechanism(eStatus_Remote, discover.RemoteHostName, discover.DetectedProtocol))
{ }

CRemoteStatusChannel::~CRemoteStatusChannel() = default;

int CRemoteStatusChannel::QueryPrinter(CQueryRecord&, uint32_t) { return 0; }

int CRemoteStatusChannel::EnableTraps()
{
    if (!m_trapsEnabled) m_trapsEnabled = RemoteTrapRequest(1);
    return m_trapsEnabled;
}

int CRemoteStatusChannel::DisableTraps()
{
    if (!m_trapsEnabled) return 1;
    if (!RemoteTrapRequest(0)) return 0;
    m_trapsEnabled = 0;
    return 1;
}

int CRemoteStatusChannel::RemoteTrapRequest(int) { return 0; }

std::unique_ptr<CStatusMechanism> CreateRemoteMechanism(uint32_t, const char*, const char*) { return nullptr; }

std::unique_ptr<CStatusChannel> CreateStatusChannel(CContext* context, const DiscoverInfo* discover)
{
    if (!context || !discover) return nullptr;
    try {
        switch (discover->StatusMechanism) {
        case eStatus_VString:
        case eStatus_IRString:
            return std::make_unique<CInertStatusChannel>(context, discover->StatusMechanism);
        case eStatus_LocalPML:
        case eStatus_NetworkPML:
        case eStatus_RawSNMP:
        case eStatus_Dot4PML:
            return std::make_unique<CLocalStatusChannel>(context, discover->StatusMechanism);
        case eStatus_Remote:
            return std::make_unique<CRemoteStatusChannel>(context, *discover);
        default:
            return std::make_unique<CInertStatusChannel>(context, eStatus_None);
        }
    } catch (...) {
        return nullptr;
    }
}

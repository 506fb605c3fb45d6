/*
 * Routes a context's status queries, object writes and trap control to its printer, either through
 * a local engine or through the bus of another machine. CreateStatusChannel picks the route from
 * the discovery record. A channel whose engine or mechanism could not be made still exists, and
 * the operations that need it fail. Both routes remember whether traps are on, so a call that
 * would not change that state sends nothing.
 */
#include "toolbox/bus/CStatusChannel.h"

#include "platform/bytes/ByteWriter.h"
#include "toolbox/bus/BusEnums.h"
#include "toolbox/bus/BusRecords.h"
#include "toolbox/bus/CContext.h"
#include "toolbox/bus/CContextOwner.h"
#include "toolbox/bus/CPMLStatusEngine.h"
#include "toolbox/bus/CQueryRecord.h"
#include "toolbox/bus/pml/RemoteBusRecord.h"
#include "toolbox/bus/queue/CStatusMechanism.h"
#include "toolbox/bus/remote/CRemoteMechanism.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

CLocalStatusChannel::CLocalStatusChannel(CContext* context, uint32_t mechanismType)
    : CStatusChannel(context, mechanismType)
{
    bool ok = false;
    // nothrow covers only the engine's own allocation and then leaves ok false; an exception from
    // its constructor passes on to CreateStatusChannel, which answers null. An engine that reports
    // ok as false is dropped, so the other methods need only test the pointer.
    m_engine.reset(new (std::nothrow) CPMLStatusEngine(context, this, ok));
    if (!ok) m_engine.reset();
}

// Defined here because the header only forward-declares CPMLStatusEngine, and unique_ptr needs the
// full type to delete it.
CLocalStatusChannel::~CLocalStatusChannel() = default;

int CLocalStatusChannel::QueryPrinter(CQueryRecord& record, uint32_t argument)
{
    return m_engine ? m_engine->QueryPrinter(record, argument) : 0;
}

int CLocalStatusChannel::SetValue(uint16_t writeId, const void* value, uint32_t length)
{
    return m_engine ? m_engine->SetValue(writeId, value, length) : 0;
}

// With traps off the answer is 0 and the engine is not touched; otherwise its result passes
// through unchanged, -9 included.
int CLocalStatusChannel::PollForTraps() { return m_engine && m_trapsEnabled ? m_engine->PollForTraps() : 0; }

int CLocalStatusChannel::EnableTraps()
{
    if (!m_trapsEnabled && m_engine) m_trapsEnabled = m_engine->EnableTraps();
    return m_trapsEnabled;
}

int CLocalStatusChannel::DisableTraps()
{
    if (!m_trapsEnabled) return 1;
    // A failed disable keeps the flag set, so a later call tries again.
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

// Requests still queued hold the mechanism; it goes with the last of them.
CRemoteStatusChannel::~CRemoteStatusChannel() = default;

int CRemoteStatusChannel::QueryPrinter(CQueryRecord& record, uint32_t)
{
    CContext* context = GetContext();
    if (!m_mechanism || !context) return 0;
    return m_mechanism->RemoteQuery(record.QueryId(), record.Buffer(), record.Size(), context->GetRemoteShareName());
}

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

int CRemoteStatusChannel::RemoteTrapRequest(int enable)
{
    CContext* context = GetContext();
    CContextOwner* owner = context ? context->Owner() : nullptr;
    if (!m_mechanism || !owner) return 0;
    RemoteTrapData data;
    data.flag = enable ? 1 : 0;
    const char* share = context->GetRemoteShareName();
    const char* machine = owner->GetMachineData()->ComputerName;
    const char* protocol = m_mechanism->ProtocolSequence();
    // Each copy stops one byte short of its field: a field of N bytes takes at most N - 1
    // characters, and longer text is cut.
    std::memcpy(data.shareName.data(), share, strnlen(share, data.shareName.size() - 1));
    std::memcpy(data.computerName.data(), machine, strnlen(machine, data.computerName.size() - 1));
    std::memcpy(data.protocolSequence.data(), protocol, strnlen(protocol, data.protocolSequence.size() - 1));
    auto record = std::make_unique<RemoteBusRecord>();
    record->kind = eRemoteBus_TrapRegistration;
    std::vector<uint8_t> bytes;
    kv::platform::ByteWriter writer(bytes);
    PutRemoteTrapData(data, writer);
    std::copy(bytes.begin(), bytes.end(), record->data.begin());
    record->dataSize = static_cast<uint32_t>(bytes.size());
    return m_mechanism->Send(*record, true) ? 1 : 0;
}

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
            // Any other value is stored as eStatus_None, whereas the two string mechanisms above
            // keep their own type on the inert channel.
            return std::make_unique<CInertStatusChannel>(context, eStatus_None);
        }
    } catch (...) {
        return nullptr;
    }
}

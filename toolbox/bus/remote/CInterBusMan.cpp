/*
 * Runs the RPC server through which other machines reach this bus, and queues this machine's own
 * calls to them, one lane per host. Start brings up the queue, then a server thread that registers
 * protocol sequences and the interface, reports the outcome and listens; Stop ends the server
 * before the queue. A table of silent hosts, keyed by upper-case name, spaces out calls to
 * machines that did not answer. m_lock guards the server thread handle, the registered bits, the
 * parameters and that table.
 */
#include "toolbox/bus/remote/CInterBusMan.h"

#include "platform/host/HostConfig.h"
#include "platform/resources/VersionInfo.h"
#include "toolbox/bus/remote/RemoteBusCall.h"

#include "platform/rpc/Rpc.h"

#include <cctype>
#include <future>
#include <memory>
#include <vector>

namespace {

std::mutex g_instanceLock;
std::unique_ptr<CInterBusMan> g_instance;

constexpr uint32_t kProtocolBits[] = {
    eItbProtocol_IpTcp, eItbProtocol_NbNb, eItbProtocol_NbTcp, eItbProtocol_Spx, eItbProtocol_Http};

// Whether the system's RPC runtime is one whose NetBIOS transport must not be
// used: file version 4.71 with a build above 2900.
bool runtimeExcludesNetBios()
{
    const std::string file = (kv::platform::HostConfig::systemDirectory() / "RPCRT4.DLL").string();
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(file.c_str(), &handle);
    // Unreadable version data counts as no exclusion, so NetBIOS stays allowed.
    if (size == 0) return false;
    std::vector<uint8_t> block(size);
    void* fixed = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoA(file.c_str(), handle, size, block.data()) ||
        !VerQueryValueA(block.data(), "\\", &fixed, &length) || length < sizeof(VS_FIXEDFILEINFO))
        return false;
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    // Version 4.71.2901 has 0x00040047 in dwFileVersionMS and 0x0B55 in the high half of
    // dwFileVersionLS, giving 4, 71 and 2901, which is excluded; build 2900 is not.
    const uint32_t major = info->dwFileVersionMS >> 16;
    const uint32_t minor = info->dwFileVersionMS & 0xFFFF;
    const uint32_t build = info->dwFileVersionLS >> 16;
    return major == 4 && minor == 71 && build > 2900;
}

std::string hostKey(const std::string& host)
{
    std::string key = host;
    for (char& c : key)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

}  // namespace

uint32_t ItbProtocolMask(uint16_t ipTcp, uint16_t nbNb)
{
    uint32_t mask = 0;
    if (ipTcp) mask |= eItbProtocol_IpTcp;
    if (nbNb && !runtimeExcludesNetBios()) mask |= eItbProtocol_NbNb;
    return mask;
}

CInterBusMan::CInterBusMan(CBusClock& clock) : m_clock(clock), m_queue(clock, CBusMan::eLanes_PerHost) { }

CInterBusMan::~CInterBusMan() { Stop(); }

CInterBusMan& CInterBusMan::Instance(CBusClock& clock)
{
    std::lock_guard guard(g_instanceLock);
    if (!g_instance) g_instance = std::make_unique<CInterBusMan>(clock);
    return *g_instance;
}

void CInterBusMan::DeleteInstance()
{
    // Moved out so that the destructor, which joins the server thread, runs after g_instanceLock
    // is released.
    std::unique_ptr<CInterBusMan> instance;
    {
        std::lock_guard guard(g_instanceLock);
        instance = std::move(g_instance);
    }
}

// Registers the protocol sequences of the mask; the bits that registered.
uint32_t CInterBusMan::Register(const StartParameters& parameters)
{
    const std::string port = std::to_string(parameters.port);
    uint32_t registered = 0;
    // A sequence that fails to register is skipped; the server runs with whatever bits remain.
    for (uint32_t bit : kProtocolBits)
        if ((parameters.protocols & bit) &&
            RpcServerUseProtseqEpA(ItbProtocolSequence(bit), kMaxCalls, parameters.address.c_str(), port.c_str()) ==
                RPC_S_OK)
            registered |= bit;
    return registered;
}

int CInterBusMan::Start(const StartParameters& parameters)
{
    std::lock_guard guard(m_lock);
    if (m_registered) return 1;
    if (!m_queue.Start()) return 0;
    // Kept also when the server cannot start: the calls to others need the port.
    m_parameters = parameters;
    // Carries the registered bits out of the server thread; zero means it ends without listening.
    std::promise<uint32_t> started;
    std::future<uint32_t> registered = started.get_future();
    try {
        m_server = std::thread([parameters, started = std::move(started)]() mutable {
            uint32_t bits = Register(parameters);
            const RPC_INTERFACE iface = ItbInterface(parameters.procedure);
            if (bits && RpcServerRegisterIf(&iface) != RPC_S_OK) {
                RpcMgmtStopServerListening();
                bits = 0;
            }
            started.set_value(bits);
            if (!bits) return;
            RpcServerListen(1, kMaxCalls);
            RpcServerUnregisterIf(&iface);
        });
    } catch (...) {
        return 0;
    }
    // Blocks, with m_lock held, until the thread has reported; the thread therefore must not take
    // m_lock before set_value.
    m_registered = registered.get();
    if (!m_registered) {
        // A joinable std::thread left here would terminate the process when a later Start assigns
        // m_server.
        m_server.join();
        return 0;
    }
    return 1;
}

int CInterBusMan::Stop()
{
    if (m_stopping.exchange(true)) return 1;
    std::thread server;
    {
        std::lock_guard guard(m_lock);
        // Taken out under the lock and joined after it, so other methods are not blocked while the
        // server winds down.
        server = std::move(m_server);
        m_registered = 0;
    }
    if (server.joinable()) {
        RpcMgmtStopServerListening();
        server.join();
    }
    m_queue.Stop(false);
    m_stopping = false;
    return 1;
}

int CInterBusMan::Submit(CBusRequest& request) { return m_queue.Submit(request); }

int CInterBusMan::Post(CBusRequest& request) { return m_queue.Post(request); }

size_t CInterBusMan::QueueCount() const { return m_queue.QueuedCount(); }

bool CInterBusMan::IsRunning() const { return RegisteredProtocols() != 0; }

uint32_t CInterBusMan::RegisteredProtocols() const
{
    std::lock_guard guard(m_lock);
    return m_registered;
}

CInterBusMan::StartParameters CInterBusMan::Parameters() const
{
    std::lock_guard guard(m_lock);
    return m_parameters;
}

std::string CInterBusMan::CallPort() const
{
    std::lock_guard guard(m_lock);
    return m_parameters.port ? std::to_string(m_parameters.port) : std::string();
}

bool CInterBusMan::MayCall(const std::string& host)
{
    const CBusClock::Duration now = m_clock.Now();
    std::lock_guard guard(m_lock);
    auto found = m_silent.find(hostKey(host));
    if (found == m_silent.end()) return true;
    // With nextTry at 5000, a call at 4999 is refused; one at 5000 passes and pushes nextTry on by
    // kRetryInterval, so other callers are refused while it tries.
    if (now < found->second.nextTry) return false;
    found->second.nextTry = now + kRetryInterval;
    return true;
}

void CInterBusMan::Answered(const std::string& host)
{
    std::lock_guard guard(m_lock);
    m_silent.erase(hostKey(host));
}

void CInterBusMan::Unanswered(const std::string& host)
{
    const CBusClock::Duration now = m_clock.Now();
    std::lock_guard guard(m_lock);
    try {
        // try_emplace leaves an existing entry alone, so since keeps the time of the first
        // unanswered call while nextTry moves with each one.
        auto entry = m_silent.try_emplace(hostKey(host), Silence {now, now}).first;
        entry->second.nextTry = now + kRetryInterval;
    } catch (...) {
        // Unrecorded, the machine is only tried again sooner.
    }
}

bool CInterBusMan::Expired(const std::string& host) const
{
    const CBusClock::Duration now = m_clock.Now();
    std::lock_guard guard(m_lock);
    auto found = m_silent.find(hostKey(host));
    // A host without an entry has not expired. One silent since 1000 expires at exactly 1000 +
    // kExpiryTime.
    return found != m_silent.end() && now - found->second.since >= kExpiryTime;
}

/*
 * Runs an RPC server inside the test process that plays the bus of another machine. The
 * constructor opens the endpoint, registers the interface and then starts the listening thread;
 * the destructor stops and joins that thread before it unregisters. Calls arrive in the static
 * Serve, which finds the object through g_bus, stores the raw input under m_lock, lets the test's
 * answer change the decoded record and sends it back.
 */
#include "tests/toolbox/bus/remote/FakeBus.h"

#include "platform/bytes/ByteReader.h"
#include "platform/bytes/ByteWriter.h"
#include "platform/rpc/Rpc.h"
#include "toolbox/bus/remote/ItbRecord.h"
#include "toolbox/bus/remote/RemoteBusCall.h"

#include <cstring>
#include <memory>

namespace kv::test {

namespace {

// Serve is a static function and gets no object, so this pointer is its only way to the bus.
FakeBus* g_bus = nullptr;

}  // namespace

FakeBus::FakeBus(const char* address, Answer answer, const char* port) : m_answer(std::move(answer))
{
    if (RpcServerUseProtseqEpA(kProtseqIpTcp, 20, address, port) != RPC_S_OK) return;
    const RPC_INTERFACE iface = ItbInterface(Serve);
    if (RpcServerRegisterIf(&iface) != RPC_S_OK) {
        RpcMgmtStopServerListening();
        return;
    }
    // Set before the thread starts, so that the first call already finds the bus.
    g_bus = this;
    m_listener = std::thread([] { RpcServerListen(1, 20); });
    m_running = true;
}

FakeBus::~FakeBus()
{
    // The thread exists only if the constructor got through, so after a failed start there is
    // nothing to stop.
    if (m_listener.joinable()) {
        RpcMgmtStopServerListening();
        m_listener.join();
        const RPC_INTERFACE iface = ItbInterface(Serve);
        RpcServerUnregisterIf(&iface);
    }
    g_bus = nullptr;
}

std::vector<FakeBus::Received> FakeBus::Inputs() const
{
    std::lock_guard guard(m_lock);
    return m_inputs;
}

std::vector<RemoteBusRecord> FakeBus::Records() const
{
    std::vector<RemoteBusRecord> records;
    for (const Received& received : Inputs()) {
        auto itb = std::make_unique<ItbRecord>();
        kv::platform::ByteReader reader(received.input);
        RemoteBusRecord record;
        // Inputs that do not decode are left out, so this list can be shorter than Inputs.
        if (!GetItbRecord(reader, *itb) || itb->length != kRemoteBusRecordSize) continue;
        kv::platform::ByteReader payload(std::span<const uint8_t>(itb->payload.data(), itb->length));
        if (GetRemoteBusRecord(payload, record)) records.push_back(record);
    }
    return records;
}

void FakeBus::Serve(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t* outputLength)
{
    // The length carries the caller's room in and the answer's size out. Setting it to 0 first
    // makes each early return an empty answer.
    const uint32_t room = *outputLength;
    *outputLength = 0;
    FakeBus* bus = g_bus;
    if (!bus) return;
    {
        // The lock is dropped before the test's answer runs, since that may block for seconds
        // while the test reads Inputs.
        std::lock_guard guard(bus->m_lock);
        bus->m_inputs.push_back({std::vector<uint8_t>(input, input + inputLength), kv::rpc::callerAddress()});
    }
    auto itb = std::make_unique<ItbRecord>();
    kv::platform::ByteReader reader(std::span<const uint8_t>(input, inputLength));
    RemoteBusRecord record;
    if (!GetItbRecord(reader, *itb) || itb->kind != eItb_BusRequest || itb->length != kRemoteBusRecordSize) return;
    kv::platform::ByteReader payload(std::span<const uint8_t>(itb->payload.data(), itb->length));
    if (!GetRemoteBusRecord(payload, record)) return;
    if (bus->m_answer)
        bus->m_answer(record);
    else
        record.result = 1;
    std::vector<uint8_t> answer;
    kv::platform::ByteWriter recordWriter(answer);
    PutRemoteBusRecord(record, recordWriter);
    if (!BuildItbRecord(*itb, eItb_BusRequest, answer.data(), static_cast<uint32_t>(answer.size()))) return;
    std::vector<uint8_t> bytes;
    kv::platform::ByteWriter writer(bytes);
    PutItbRecord(*itb, writer);
    if (bytes.size() > room) return;
    std::memcpy(output, bytes.data(), bytes.size());
    *outputLength = static_cast<uint32_t>(bytes.size());
}

}  // namespace kv::test

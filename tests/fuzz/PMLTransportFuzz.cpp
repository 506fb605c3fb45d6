/*
 * Connects the real PML mechanism to a fake printer whose answers are cut from the input. A
 * callback serves the port's requests from one shared position in the bytes, while the main
 * function runs a fixed series of calls against the mechanism. A fake clock ends waits at once, so
 * missing replies cost no real time. Answers are free to be failures, but their records must stay
 * consistent.
 */
#include "tests/fuzz/PMLTransportFuzz.h"

#include "platform/bytes/ByteReader.h"
#include "platform/bytes/ByteWriter.h"
#include "platform/ports/PortDevice.h"
#include "tests/support/FakePortDriver.h"
#include "toolbox/bus/pml/CTrapNotifier.h"
#include "toolbox/bus/pml/PMLObjectRequest.h"
#include "toolbox/bus/pml/PMLTypes.h"
#include "toolbox/bus/queue/CBusClock.h"
#include "toolbox/bus/queue/CBusRequest.h"
#include "toolbox/bus/status/CLocalPMLMechanism.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void Check(bool condition)
{
    if (!condition) std::abort();
}

// A clock whose waits end at once at their deadline.
class CJumpingClock final : public CBusClock {
public:
    Duration Now() const override { return m_now; }
    // The time only moves forward: from 1000000, a deadline of 1000050 is reached at once, and one
    // of 999000 changes nothing. Neither the condition variable nor the lock is touched.
    void WaitUntil(std::condition_variable&, std::unique_lock<std::mutex>&, Duration deadline) override
    {
        if (deadline > m_now) m_now = deadline;
    }

private:
    Duration m_now {1000000};
};

// Requests wait 50 ms of the clock for their reply: five polls of the port.
class CFuzzMechanism final : public CLocalPMLMechanism {
public:
    CFuzzMechanism(const char* port, CBusClock& clock) : CLocalPMLMechanism(port, clock) { }
    uint32_t GetTimeout() const override { return 50; }
};

// Checks only the identifier's bounds, since the size of the message that carried a trap is not
// known here.
class CCheckingNotifier final : public CTrapNotifier {
public:
    int IsPML() const override { return 1; }
    int OnTrap(const uint8_t* identifier, uint32_t identifierLength, uint32_t, uint32_t) override
    {
        Check(identifier != nullptr && identifierLength >= 1 && identifierLength <= kPMLMaxRequestIdLength);
        return 1;
    }
};

// The printer's side: chunks of the input, one per read or control.
class CChunks {
public:
    CChunks(const uint8_t* data, size_t size) : m_data(data), m_size(size) { }

    kv::test::FakePortDriver::Reply Serve(const kv::test::FakePortDriver::Request& request)
    {
        // Guards m_at, which every read and control moves.
        std::lock_guard<std::mutex> lock(m_lock);
        kv::test::FakePortDriver::Reply reply;
        switch (request.op) {
        case ePortOp_Write:
            // A write uses up no input: its output is the number of bytes received, so it counts
            // as complete.
            kv::platform::ByteWriter(reply.output).writeU32(static_cast<uint32_t>(request.input.size()));
            break;
        case ePortOp_Read:
            reply.output = Next();
            break;
        default:
            // Success is decided before Next() moves the position. With one byte 0 left, the
            // control succeeds with empty output; tested afterwards, the same control would fail.
            reply.success = m_at < m_size;
            reply.output = Next();
            break;
        }
        return reply;
    }

private:
    // Takes one chunk and moves past it; the caller holds the lock. With the bytes 3, 10, 20 left,
    // the declared length is 3 but only 2 remain, so the chunk is 10, 20 and the next call returns
    // nothing. A length of 0 gives an empty chunk yet still uses up its own byte.
    Bytes Next()
    {
        if (m_at >= m_size) return {};
        const size_t declared = m_data[m_at];
        ++m_at;
        const size_t length = std::min(declared, m_size - m_at);
        Bytes chunk(m_data + m_at, m_data + m_at + length);
        m_at += length;
        return chunk;
    }

    std::mutex m_lock;
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// One object request performed on this thread; checks the answer's record.
void Perform(CLocalPMLMechanism& mechanism, CTrapNotifier& notifier, uint8_t command, const Bytes& identifier,
    const Bytes& value, uint8_t type)
{
    CBusRequest request(nullptr, 0, 1024, &mechanism, nullptr, &notifier, eBusRequest_Object);
    Check(BuildObjectRequest(request, command, identifier, value, type));
    const bool done = mechanism.Execute(request);
    // The answer replaces the request in the same payload, so it can be read only after Execute.
    kv::platform::ByteReader reader({request.Payload(), request.PayloadLength()});
    PMLObjectRequest record;
    if (!GetPMLObjectRequest(reader, record)) {
        // An unreadable record is acceptable only if the request was reported as failed.
        Check(!done);
        return;
    }
    // Whatever the printer answered, both copies of the command must still be the one sent.
    Check(record.command == command && record.commandCopy == command);
    Check(record.valueLength <= static_cast<int32_t>(record.value.size()));
    // A negative value length may occur only in a request that failed.
    Check(!done || record.valueLength >= 0);
}

}  // namespace

void FuzzPMLTransport(const uint8_t* data, size_t size)
{
    // The printer's callback refers to the chunks, and the mechanism to the clock. Each is
    // declared before its user, so it is destroyed after it.
    CChunks chunks(data, size);
    kv::test::FakePortDriver printer(
        "KVProtocol0", [&](const kv::test::FakePortDriver::Request& request) { return chunks.Serve(request); });
    Check(printer.Running());
    CJumpingClock clock;
    CCheckingNotifier notifier;
    CFuzzMechanism mechanism("LPT1:", clock);

    const uint32_t state = mechanism.GetState();
    Check(state <= 4);
    char id[256];
    uint32_t length = 0;
    // The ID may take up at most 254 of the 256 bytes.
    if (mechanism.GetDeviceID(id, sizeof id, &length, nullptr)) Check(length > 0 && length <= sizeof id - 2);

    const Bytes model = {1, 1, 3, 2};
    const Bytes setting = {1, 1, 2, 6};
    const Bytes trapObject = {1, 4, 1, 5, 1, 1};
    // Chunks are not tied to particular calls; each read or control simply takes the next one.
    // Changing the order of these steps therefore changes what the existing seeds exercise.
    Perform(mechanism, notifier, ePMLCommand_Get, model, {}, ePMLType_Text);
    Perform(mechanism, notifier, ePMLCommand_Get, setting, {}, ePMLType_Enumeration);
    Perform(mechanism, notifier, ePMLCommand_Set, setting, {7, 0, 0, 0}, ePMLType_Enumeration);
    // The trap is registered before the drain and unregistered after it, so the drain runs between
    // the two requests.
    Perform(mechanism, notifier, ePMLCommand_EnableTrap, trapObject, {}, ePMLType_SignedInteger);

    CBusRequest drain(kTrapDrainPayload, sizeof kTrapDrainPayload, sizeof kTrapDrainPayload, &mechanism, nullptr,
        &notifier, eBusRequest_TrapDrain);
    (void)mechanism.Execute(drain);
    // Draining reports through the notifier and must leave the request's payload as it was,
    // whether or not Execute succeeded.
    Check(drain.PayloadLength() == sizeof kTrapDrainPayload &&
        std::memcmp(drain.Payload(), kTrapDrainPayload, sizeof kTrapDrainPayload) == 0);

    Perform(mechanism, notifier, ePMLCommand_DisableTrap, trapObject, {}, ePMLType_SignedInteger);
    const int reset = mechanism.ResetIO();
    Check(reset == 0 || reset == 1);
}

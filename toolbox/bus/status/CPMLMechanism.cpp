/*
 * Runs PML requests over the byte transport that a derived class supplies through Read, Write and
 * Reopen. Execute sends a drain payload to PollTraps and anything else to ExecuteObject, which
 * encodes the request, has Transact exchange it and writes the outcome back into the payload.
 * Transact, DrainStale and PollTraps all take messages through ReadMessage, so they share the
 * m_received queue and its order. m_stale carries a failure over to the next request, and
 * m_deadline bounds the reads of the current one. No lock guards this state, so requests must run
 * one at a time.
 */
#include "toolbox/bus/status/CPMLMechanism.h"

#include "toolbox/bus/BusEnums.h"
#include "platform/bytes/ByteReader.h"
#include "platform/bytes/ByteWriter.h"
#include "toolbox/bus/pml/CValueCodec.h"
#include "toolbox/bus/pml/PMLObjectRequest.h"
#include "toolbox/bus/pml/PMLTypes.h"
#include "toolbox/bus/queue/CBusRequest.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Messages a drain reads at most: a printer that never stops sending cannot
// hold the request that drains.
constexpr int kMaxDrainedMessages = 1024;

bool storeAnswer(CBusRequest& request, const PMLObjectRequest& record)
{
    std::vector<uint8_t> bytes;
    kv::platform::ByteWriter writer(bytes);
    PutPMLObjectRequest(record, writer);
    return request.SetPayload(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

}  // namespace

CPMLMechanism::CPMLMechanism(const char* portName) : CPMLMechanism(portName, CBusClock::Steady()) { }

CPMLMechanism::CPMLMechanism(const char* portName, CBusClock& clock)
    : CStatusMechanism(portName), m_codec(CreateValueCodec(eStatus_LocalPML)), m_clock(clock)
{ }

CPMLMechanism::~CPMLMechanism() = default;

CBusClock::Duration CPMLMechanism::ReadDeadline() const
{
    // Within Transact every waiting read gets the same deadline, so a run of traps cannot lengthen
    // the request.
    return m_haveDeadline ? m_deadline : m_clock.Now() + CBusClock::Duration(GetTimeout());
}

void CPMLMechanism::Pause(CBusClock::Duration until) const
{
    // Nothing else can reach this mutex or signal this condition, so only the clock, or a spurious
    // wake-up, ends the wait. Callers must therefore test the time again.
    std::mutex lock;
    std::condition_variable never;
    std::unique_lock<std::mutex> held(lock);
    m_clock.WaitUntil(never, held, until);
}

bool CPMLMechanism::Execute(CBusRequest& request)
{
    if (!m_codec || request.Payload() == nullptr || request.PayloadLength() == 0) return false;
    // The length is compared first, so memcmp stays within the payload and a longer request that
    // merely starts with the same bytes is not taken for a drain.
    if (request.PayloadLength() == sizeof kTrapDrainPayload &&
        std::memcmp(request.Payload(), kTrapDrainPayload, sizeof kTrapDrainPayload) == 0)
        return PollTraps(request.Notifier()) != 0;
    return ExecuteObject(request);
}

bool CPMLMechanism::ExecuteObject(CBusRequest& request)
{
    kv::platform::ByteReader reader({request.Payload(), request.PayloadLength()});
    PMLObjectRequest record;
    if (!GetPMLObjectRequest(reader, record) || record.command != record.commandCopy) return false;
    if (record.identifierLength > record.identifier.size()) return false;
    std::span<const uint8_t> identifier(record.identifier.data(), record.identifierLength);

    switch (record.command) {
    case ePMLCommand_Get:
    case ePMLCommand_EnableTrap:
    case ePMLCommand_DisableTrap: {
        // This stays the stored status unless the reply decodes, so whichever negative value
        // Transact returns, a failed get reports ePMLResult_Failed.
        int32_t status = ePMLResult_Failed;
        std::vector<uint8_t> message = m_codec->BuildRequest(record.command, identifier, {}, 0);
        std::vector<uint8_t> reply(kMessageBufferSize, 0);
        uint8_t replyType = 0;
        int32_t length = message.empty()
            ? ePMLResult_Failed
            : Transact(request.Notifier(), message, kMessageBufferSize, reply.data(), &replyType);
        bool done = false;
        if (length >= 0) {
            uint32_t outputLength = 0;
            int32_t decoded = m_codec->DecodeValue(
                {reply.data(), static_cast<size_t>(length)}, record.valueType, record.value, outputLength);
            if (decoded >= 0) {
                status = static_cast<int32_t>(outputLength);
                done = true;
            }
        }
        // The record is stored on failure too: the caller gets false and finds the negative status
        // in the payload's value length.
        record.valueLength = status;
        return storeAnswer(request, record) && done;
    }
    case ePMLCommand_Set: {
        // The length comes from the payload, so it must lie within the value array before a span
        // is built from it.
        if (record.valueLength < 0 || static_cast<size_t>(record.valueLength) > record.value.size()) return false;
        std::vector<uint8_t> message = m_codec->BuildRequest(record.command, identifier,
            {record.value.data(), static_cast<size_t>(record.valueLength)}, record.valueType);
        // The outcome of a set is not examined: any reply to it counts as done.
        int32_t result =
            message.empty() ? ePMLResult_Failed : Transact(request.Notifier(), message, 0, nullptr, nullptr);
        if (result < 0) {
            record.valueLength = result;
            (void)storeAnswer(request, record);
            return false;
        }
        // A successful set answers with a single zero byte in place of the value that was sent.
        record.value.fill(0);
        record.valueLength = 1;
        return storeAnswer(request, record);
    }
    default:
        return false;
    }
}

bool CPMLMechanism::AcknowledgeTrap(std::span<const uint8_t> message, CTrapNotifier* notifier)
{
    // A trap that does not parse is not acknowledged. The acknowledgement uses Write and not
    // WriteRequest, so its failure neither reopens the transport nor clears messages still queued.
    if (!m_codec->ParseTrap(message, notifier)) return false;
    std::vector<uint8_t> ack = m_codec->BuildRequest(ePMLCommand_TrapAck, {}, {}, 0);
    uint32_t written = 0;
    return Write(ack.data(), static_cast<uint32_t>(ack.size()), &written) != 0;
}

// A write that fails finds the transport broken; it is opened again once and
// the write repeated, so that a printer that was restarted answers at once.
bool CPMLMechanism::WriteRequest(std::span<const uint8_t> message)
{
    uint32_t written = 0;
    if (Write(message.data(), static_cast<uint32_t>(message.size()), &written)) return true;
    // Messages queued from the broken connection are dropped, so the repeated request is not
    // matched against them.
    m_received.clear();
    return Reopen() && Write(message.data(), static_cast<uint32_t>(message.size()), &written);
}

int CPMLMechanism::ReadMessage(std::vector<uint8_t>& message, bool wait)
{
    message.clear();
    // While messages are queued the transport is not touched and wait has no effect.
    if (m_received.empty()) {
        std::vector<uint8_t> buffer(kMessageBufferSize, 0);
        uint32_t length = 0;
        if (!Read(buffer.data(), kMessageBufferSize, &length, wait)) return 0;
        std::span<const uint8_t> rest(buffer.data(), std::min(length, kMessageBufferSize));
        while (!rest.empty()) {
            // The clamp makes each step take at least one byte, so the loop ends, and no more than
            // is left. In a 40-byte read whose first message is 12 bytes long, the next starts at
            // byte 12 with 28 left.
            const size_t size = std::clamp<size_t>(m_codec->MessageLength(rest), 1, rest.size());
            m_received.emplace_back(rest.begin(), rest.begin() + static_cast<ptrdiff_t>(size));
            rest = rest.subspan(size);
        }
        // Success with an empty message means that nothing came, which callers must tell apart
        // from a 0 for a failed transport.
        if (m_received.empty()) return 1;
    }
    message = std::move(m_received.front());
    m_received.pop_front();
    return 1;
}

void CPMLMechanism::DrainStale(CTrapNotifier* notifier)
{
    std::vector<uint8_t> message;
    for (int count = 0; count < kMaxDrainedMessages; ++count) {
        if (!ReadMessage(message, false) || message.empty()) break;
        if (m_codec->IsTrapMessage(message)) AcknowledgeTrap(message, notifier);
    }
    // Cleared even when a read failed or the message limit was reached; Transact still drops late
    // replies that do not match its request.
    m_stale = false;
}

int32_t CPMLMechanism::Transact(CTrapNotifier* notifier, std::span<const uint8_t> message, uint32_t replyCapacity,
    uint8_t* reply, uint8_t* valueType)
{
    if (!m_codec || message.empty()) return ePMLResult_Failed;
    // Draining comes before the deadline is set, so it takes no time from the new request.
    if (m_stale) DrainStale(notifier);
    m_deadline = m_clock.Now() + CBusClock::Duration(GetTimeout());
    m_haveDeadline = true;
    // The destructor ends the deadline on every return path; otherwise later reads outside a
    // request would use one already past.
    struct DeadlineEnd {
        bool& have;
        ~DeadlineEnd() { have = false; }
    } deadlineEnd {m_haveDeadline};

    // Set before the write and cleared only by a matching reply, so each failure return below
    // leaves the drain due.
    m_stale = true;
    if (!WriteRequest(message)) return ePMLResult_Failed;
    std::vector<uint8_t> received;
    for (;;) {
        if (!ReadMessage(received, true)) return ePMLResult_Failed;
        if (m_codec->IsTrapMessage(received)) {
            AcknowledgeTrap(received, notifier);
        } else if (!received.empty() && m_codec->IsReplyTo(message, received)) {
            m_stale = false;
            // Without a place for the value, the reply's arrival is enough and its contents are
            // not parsed.
            if (!reply || replyCapacity == 0 || !valueType) return 0;
            return m_codec->ParseReply(received, {reply, replyCapacity}, *valueType);
        }
        // Nothing yet, a trap, or a reply to another request or naming another
        // object: reading goes on, but traps or replies that keep coming do not
        // hold the request past its deadline either.
        if (m_clock.Now() >= m_deadline) return ePMLResult_Failed;
    }
}

int CPMLMechanism::PollTraps(CTrapNotifier* notifier)
{
    if (!m_codec) return 0;
    std::vector<uint8_t> message;
    int ok = 1;
    // The budget is tested before a message is read, so none read is left
    // unhandled.
    const CBusClock::Duration end = m_clock.Now() + CBusClock::Duration(kTrapPollBudgetMs);
    // Stays true only when the time budget ends the loop, so it means that traps may still wait,
    // not that one was seen. At 10 ms a message, about 25 are taken per poll.
    bool left = true;
    while (m_clock.Now() < end) {
        ok = ReadMessage(message, false);
        if (!ok || message.empty()) {
            left = false;
            break;
        }
        if (m_codec->IsTrapMessage(message)) AcknowledgeTrap(message, notifier);
    }
    m_trapsLeft = left;
    return ok;
}

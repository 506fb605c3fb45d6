#include "toolbox/bus/status/CPMLMechanism.h"

#include "toolbox/bus/BusEnums.h"
#include "platform/bytes/ByteReader.h"
#include "platform/bytes/ByteWriter.h"
#include "toolbox/bus/pml/CValueCodec.h"
#include "toolbox/bus/pml/PMLObjectRequest.h"
#include "toolbox/bus/pml/PMLTypes.h"
#include "toolbox/bus/queue/CBusRequest.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A transport that keeps delivering traps cannot hold a request forever.
constexpr int kMaxTrapsPerCall = 256;

bool storeAnswer(CBusRequest& request, const PMLObjectRequest& record)
{
    std::vector<uint8_t> bytes;
    kv::platform::ByteWriter writer(bytes);
    PutPMLObjectRequest(record, writer);
    return request.SetPayload(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

}  // namespace

CPMLMechanism::CPMLMechanism(const char* portName)
    : CStatusMechanism(portName), m_codec(CreateValueCodec(eStatus_LocalPML))
{ }

CPMLMechanism::~CPMLMechanism() = default;

bool CPMLMechanism::Execute(CBusRequest& request)
{
    if (!m_codec || request.Payload() == nullptr || request.PayloadLength() == 0) return false;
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
        record.valueLength = status;
        return storeAnswer(request, record) && done;
    }
    case ePMLCommand_Set: {
        if (record.valueLength < 0 || static_cast<size_t>(record.valueLength) > record.value.size()) return false;
        std::vector<uint8_t> message = m_codec->BuildRequest(record.command, identifier,
            {record.value.data(), static_cast<size_t>(record.valueLength)}, record.valueType);
        // The outcome of a set is not examined: any reply counts as done.
        int32_t result =
            message.empty() ? ePMLResult_Failed : Transact(request.Notifier(), message, 0, nullptr, nullptr);
        if (result < 0) {
            record.valueLength = result;
            (void)storeAnswer(request, record);
            return false;
        }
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
    if (!m_codec->ParseTrap(message, notifier)) return false;
    std::vector<uint8_t> ack = m_codec->BuildRequest(ePMLCommand_TrapAck, {}, {}, 0);
    uint32_t written = 0;
    return Write(ack.data(), static_cast<uint32_t>(ack.size()), &written) != 0;
}

int32_t CPMLMechanism::Transact(CTrapNotifier* notifier, std::span<const uint8_t> message, uint32_t replyCapacity,
    uint8_t* reply, uint8_t* valueType)
{
    if (!m_codec || message.empty()) return ePMLResult_Failed;
    std::vector<uint8_t> buffer(kMessageBufferSize, 0);
    uint32_t written = 0;
    if (!Write(message.data(), static_cast<uint32_t>(message.size()), &written)) return ePMLResult_Failed;

    uint32_t length = 0;
    int ok = Read(buffer.data(), kMessageBufferSize, &length, true);
    for (int traps = 0; ok && length > 0 && traps < kMaxTrapsPerCall; ++traps) {
        std::span<const uint8_t> data(buffer.data(), length);
        if (!m_codec->IsTrapMessage(data)) break;
        AcknowledgeTrap(data, notifier);
        std::fill(buffer.begin(), buffer.end(), 0);
        ok = Read(buffer.data(), kMessageBufferSize, &length, true);
    }
    if (!ok) return ePMLResult_Failed;
    if (!reply || replyCapacity == 0 || !valueType) return 0;
    return m_codec->ParseReply({buffer.data(), length}, {reply, replyCapacity}, *valueType);
}

int CPMLMechanism::PollTraps(CTrapNotifier* notifier)
{
    if (!m_codec) return 0;
    std::vector<uint8_t> buffer(kMessageBufferSize, 0);
    uint32_t length = 0;
    int ok = Read(buffer.data(), kMessageBufferSize, &length, false);
    for (int traps = 0; ok && length > 0 && traps < kMaxTrapsPerCall; ++traps) {
        std::span<const uint8_t> data(buffer.data(), length);
        if (!m_codec->IsTrapMessage(data)) break;
        AcknowledgeTrap(data, notifier);
        std::fill(buffer.begin(), buffer.end(), 0);
        ok = Read(buffer.data(), kMessageBufferSize, &length, false);
    }
    return ok;
}

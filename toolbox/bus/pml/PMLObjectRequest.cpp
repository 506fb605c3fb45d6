#include "toolbox/bus/pml/PMLObjectRequest.h"

#include "toolbox/bus/pml/BusRecordIO.h"
#include "toolbox/bus/queue/CBusRequest.h"

#include <algorithm>

using namespace BusRecordIO;

bool PutPMLObjectRequest(const PMLObjectRequest& record, uint8_t*& out, const uint8_t* end)
{
    if (!Fits(out, end, kPMLObjectRequestSize))
        return false;
    PutByte(record.command, out);
    PutBytes<uint8_t>(record.identifier, out);
    PutWord(record.identifierLength, out);
    PutBytes<uint8_t>(record.value, out);
    PutWord(static_cast<uint32_t>(record.valueLength), out);
    PutByte(record.valueType, out);
    PutByte(record.commandCopy, out);
    return true;
}

bool GetPMLObjectRequest(const uint8_t*& in, const uint8_t* end, PMLObjectRequest& record)
{
    if (!Fits(in, end, kPMLObjectRequestSize))
        return false;
    PMLObjectRequest read;
    read.command = GetByte(in);
    GetBytes<uint8_t>(in, read.identifier);
    read.identifierLength = GetWord(in);
    GetBytes<uint8_t>(in, read.value);
    read.valueLength = static_cast<int32_t>(GetWord(in));
    read.valueType = GetByte(in);
    read.commandCopy = GetByte(in);
    record = read;
    return true;
}

bool BuildObjectRequest(CBusRequest& request, uint8_t command, std::span<const uint8_t> identifier,
                        std::span<const uint8_t> value, uint8_t valueType)
{
    PMLObjectRequest record;
    if (identifier.size() > record.identifier.size() || value.size() > record.value.size())
        return false;
    record.command = command;
    record.commandCopy = command;
    std::copy(identifier.begin(), identifier.end(), record.identifier.begin());
    record.identifierLength = static_cast<uint32_t>(identifier.size());
    std::copy(value.begin(), value.end(), record.value.begin());
    record.valueLength = static_cast<int32_t>(value.size());
    record.valueType = valueType;

    uint8_t bytes[kPMLObjectRequestSize];
    uint8_t* out = bytes;
    return PutPMLObjectRequest(record, out, bytes + sizeof bytes) && request.SetPayload(bytes, sizeof bytes);
}

bool ReadObjectAnswer(const CBusRequest& request, uint8_t command, std::span<uint8_t> output, uint32_t& length,
                      uint8_t& type)
{
    if (request.Payload() == nullptr || request.PayloadLength() != kPMLObjectRequestSize)
        return false;
    const uint8_t* in = request.Payload();
    PMLObjectRequest record;
    if (!GetPMLObjectRequest(in, in + request.PayloadLength(), record) || record.command != command ||
        record.commandCopy != command || record.valueLength < 0 ||
        static_cast<size_t>(record.valueLength) > std::min(output.size(), record.value.size()))
        return false;
    std::copy_n(record.value.begin(), record.valueLength, output.begin());
    length = static_cast<uint32_t>(record.valueLength);
    type = record.valueType;
    return true;
}

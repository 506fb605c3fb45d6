#include "toolbox/bus/pml/PMLObjectRequest.h"

#include "toolbox/bus/queue/CBusRequest.h"

#include <algorithm>

namespace {

void PutByte(uint8_t value, uint8_t*& out)
{
    *out++ = value;
}

void PutWord(uint32_t value, uint8_t*& out)
{
    for (int shift = 0; shift < 32; shift += 8)
        *out++ = static_cast<uint8_t>(value >> shift);
}

uint32_t GetWord(const uint8_t*& in)
{
    uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8)
        value |= static_cast<uint32_t>(*in++) << shift;
    return value;
}

} // namespace

bool PutPMLObjectRequest(const PMLObjectRequest& record, uint8_t*& out, const uint8_t* end)
{
    if (out > end || static_cast<size_t>(end - out) < kPMLObjectRequestSize)
        return false;
    PutByte(record.command, out);
    out = std::copy(record.identifier.begin(), record.identifier.end(), out);
    PutWord(record.identifierLength, out);
    out = std::copy(record.value.begin(), record.value.end(), out);
    PutWord(static_cast<uint32_t>(record.valueLength), out);
    PutByte(record.valueType, out);
    PutByte(record.commandCopy, out);
    return true;
}

bool GetPMLObjectRequest(const uint8_t*& in, const uint8_t* end, PMLObjectRequest& record)
{
    if (in > end || static_cast<size_t>(end - in) < kPMLObjectRequestSize)
        return false;
    PMLObjectRequest read;
    read.command = *in++;
    std::copy_n(in, read.identifier.size(), read.identifier.begin());
    in += read.identifier.size();
    read.identifierLength = GetWord(in);
    std::copy_n(in, read.value.size(), read.value.begin());
    in += read.value.size();
    read.valueLength = static_cast<int32_t>(GetWord(in));
    read.valueType = *in++;
    read.commandCopy = *in++;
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

/*
 * Carries one PML object request, and later its answer, through the payload of a CBusRequest as a
 * fixed record of 331 bytes. BuildObjectRequest fills a record and serializes it with
 * PutPMLObjectRequest. ReadObjectAnswer parses the payload with GetPMLObjectRequest and checks the
 * record before it copies the value out.
 */
#include "toolbox/bus/pml/PMLObjectRequest.h"

#include "platform/bytes/ByteReader.h"
#include "platform/bytes/ByteWriter.h"
#include "toolbox/bus/queue/CBusRequest.h"

#include <algorithm>

#include <vector>

// Writes both arrays at full width whatever the lengths say, so each record has the same size,
// which ReadObjectAnswer checks for. The field order must match GetPMLObjectRequest.
void PutPMLObjectRequest(const PMLObjectRequest& record, kv::platform::ByteWriter& writer)
{
    writer.writeU8(record.command);
    writer.writeBytes(record.identifier.data(), record.identifier.size());
    writer.writeU32(record.identifierLength);
    writer.writeBytes(record.value.data(), record.value.size());
    writer.writeU32(static_cast<uint32_t>(record.valueLength));
    writer.writeU8(record.valueType);
    writer.writeU8(record.commandCopy);
}

bool GetPMLObjectRequest(kv::platform::ByteReader& reader, PMLObjectRequest& record)
{
    if (reader.remaining() < kPMLObjectRequestSize) return false;
    // Reading into a local keeps the caller's record intact if a read fails.
    PMLObjectRequest read;
    uint32_t valueLength = 0;
    const bool complete = reader.readU8(read.command) &&
        reader.readBytes(read.identifier.data(), read.identifier.size()) && reader.readU32(read.identifierLength) &&
        reader.readBytes(read.value.data(), read.value.size()) && reader.readU32(valueLength) &&
        reader.readU8(read.valueType) && reader.readU8(read.commandCopy);
    if (!complete) return false;
    read.valueLength = static_cast<int32_t>(valueLength);
    record = read;
    return true;
}

bool BuildObjectRequest(CBusRequest& request, uint8_t command, std::span<const uint8_t> identifier,
    std::span<const uint8_t> value, uint8_t valueType)
{
    PMLObjectRequest record;
    if (identifier.size() > record.identifier.size() || value.size() > record.value.size()) return false;
    record.command = command;
    record.commandCopy = command;
    std::copy(identifier.begin(), identifier.end(), record.identifier.begin());
    record.identifierLength = static_cast<uint32_t>(identifier.size());
    std::copy(value.begin(), value.end(), record.value.begin());
    record.valueLength = static_cast<int32_t>(value.size());
    record.valueType = valueType;

    std::vector<uint8_t> bytes;
    kv::platform::ByteWriter writer(bytes);
    PutPMLObjectRequest(record, writer);
    return request.SetPayload(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

bool ReadObjectAnswer(
    const CBusRequest& request, uint8_t command, std::span<uint8_t> output, uint32_t& length, uint8_t& type)
{
    if (request.Payload() == nullptr || request.PayloadLength() != kPMLObjectRequestSize) return false;
    kv::platform::ByteReader reader({request.Payload(), request.PayloadLength()});
    PMLObjectRequest record;
    // Both command bytes, the first and last of the record, must match. A negative valueLength is
    // a status and has to be refused before the cast to size_t, which would turn -9 into a huge
    // length. A caller that wants the status must parse the payload with GetPMLObjectRequest, as
    // this function only answers false and leaves its outputs unchanged.
    if (!GetPMLObjectRequest(reader, record) || record.command != command || record.commandCopy != command ||
        record.valueLength < 0 ||
        static_cast<size_t>(record.valueLength) > std::min(output.size(), record.value.size()))
        return false;
    std::copy_n(record.value.begin(), record.valueLength, output.begin());
    length = static_cast<uint32_t>(record.valueLength);
    type = record.valueType;
    return true;
}

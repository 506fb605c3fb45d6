/*
 * Fills, writes and reads the fixed-size record exchanged between buses, holding its length within
 * the payload's capacity both ways.
 */
#include "toolbox/bus/remote/ItbRecord.h"

#include "platform/bytes/ByteReader.h"
#include "platform/bytes/ByteWriter.h"

#include <algorithm>

bool BuildItbRecord(ItbRecord& record, uint32_t kind, const uint8_t* payload, uint32_t length)
{
    if (length > ItbRecord::kPayloadCapacity || (length && !payload)) return false;
    record.kind = kind;
    record.length = length;
    std::copy_n(payload, length, record.payload.begin());
    // The whole payload is written out whatever the length, so the tail is cleared to keep earlier
    // contents from travelling along.
    std::fill(record.payload.begin() + length, record.payload.end(), 0);
    return true;
}

void PutItbRecord(const ItbRecord& record, kv::platform::ByteWriter& writer)
{
    writer.writeU32(record.kind);
    writer.writeU32(record.length);
    writer.writeBytes(record.payload.data(), record.payload.size());
}

bool GetItbRecord(kv::platform::ByteReader& reader, ItbRecord& record)
{
    if (reader.remaining() < kItbRecordSize) return false;
    // Reading goes through a copy, so the caller's reader moves on only once the whole record has
    // been taken.
    kv::platform::ByteReader at = reader;
    uint32_t kind = 0;
    uint32_t length = 0;
    if (!at.readU32(kind) || !at.readU32(length) || length > ItbRecord::kPayloadCapacity) return false;
    if (!at.readBytes(record.payload.data(), record.payload.size())) return false;
    record.kind = kind;
    record.length = length;
    reader = at;
    return true;
}

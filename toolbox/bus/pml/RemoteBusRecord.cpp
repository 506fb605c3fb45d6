/*
 * Serializes four kinds of fixed-size records, each with a Put function that writes the fields and
 * a Get function that reads them in the same order. Arrays travel at full width, so a record's
 * size does not depend on its content. A Get function first checks that enough bytes for a whole
 * record remain, then reads into a local and assigns it at the end, so a failure leaves the
 * caller's record as it was.
 */
#include "toolbox/bus/pml/RemoteBusRecord.h"

#include "platform/bytes/ByteReader.h"
#include "platform/bytes/ByteWriter.h"

void PutRemoteBusRecord(const RemoteBusRecord& record, kv::platform::ByteWriter& writer)
{
    writer.writeU32(record.kind);
    writer.writeU32(record.value);
    writer.writeU32(record.result);
    writer.writeBytes(record.data.data(), record.data.size());
    writer.writeU32(record.dataSize);
}

// Parses through a copy of the reader, since dataSize can be tested only after the bytes before it
// have been read: when it is too large, the caller's reader still stands at the start of the
// record. A dataSize equal to kDataCapacity is accepted.
bool GetRemoteBusRecord(kv::platform::ByteReader& reader, RemoteBusRecord& record)
{
    if (reader.remaining() < kRemoteBusRecordSize) return false;
    kv::platform::ByteReader at = reader;
    RemoteBusRecord read;
    if (!at.readU32(read.kind) || !at.readU32(read.value) || !at.readU32(read.result) ||
        !at.readBytes(read.data.data(), read.data.size()) || !at.readU32(read.dataSize) ||
        read.dataSize > RemoteBusRecord::kDataCapacity)
        return false;
    record = read;
    reader = at;
    return true;
}

void PutRemoteQueryData(const RemoteQueryData& data, kv::platform::ByteWriter& writer)
{
    writer.writeU32(data.queryId);
    writer.writeU32(data.resultSize);
    writer.writeBytes(data.shareName.data(), data.shareName.size());
}

// Reads from the caller's reader directly, because no field value is refused here and the size
// check comes before the first read.
bool GetRemoteQueryData(kv::platform::ByteReader& reader, RemoteQueryData& data)
{
    if (reader.remaining() < kRemoteQueryDataSize) return false;
    RemoteQueryData read;
    if (!reader.readU32(read.queryId) || !reader.readU32(read.resultSize) ||
        !reader.readBytes(read.shareName.data(), read.shareName.size()))
        return false;
    data = read;
    return true;
}

void PutRemoteEventData(const RemoteEventData& data, kv::platform::ByteWriter& writer)
{
    writer.writeU32(data.operation);
    writer.writeU32(data.trapClass);
    writer.writeBytes(data.shareName.data(), data.shareName.size());
    writer.writeBytes(data.computerName.data(), data.computerName.size());
    writer.writeBytes(data.eventRecord.data(), data.eventRecord.size());
}

// A field added to RemoteEventData must go into this chain and into PutRemoteEventData at the same
// place, and kRemoteEventDataSize must grow with it.
bool GetRemoteEventData(kv::platform::ByteReader& reader, RemoteEventData& data)
{
    if (reader.remaining() < kRemoteEventDataSize) return false;
    RemoteEventData read;
    if (!reader.readU32(read.operation) || !reader.readU32(read.trapClass) ||
        !reader.readBytes(read.shareName.data(), read.shareName.size()) ||
        !reader.readBytes(read.computerName.data(), read.computerName.size()) ||
        !reader.readBytes(read.eventRecord.data(), read.eventRecord.size()))
        return false;
    data = read;
    return true;
}

void PutRemoteTrapData(const RemoteTrapData& data, kv::platform::ByteWriter& writer)
{
    writer.writeU32(data.flag);
    writer.writeU32(data.constant);
    writer.writeBytes(data.shareName.data(), data.shareName.size());
    writer.writeBytes(data.computerName.data(), data.computerName.size());
    writer.writeBytes(data.protocolSequence.data(), data.protocolSequence.size());
}

// flag and constant are handed on as read, without a comparison, so interpreting them is left to
// the caller.
bool GetRemoteTrapData(kv::platform::ByteReader& reader, RemoteTrapData& data)
{
    if (reader.remaining() < kRemoteTrapDataSize) return false;
    RemoteTrapData read;
    if (!reader.readU32(read.flag) || !reader.readU32(read.constant) ||
        !reader.readBytes(read.shareName.data(), read.shareName.size()) ||
        !reader.readBytes(read.computerName.data(), read.computerName.size()) ||
        !reader.readBytes(read.protocolSequence.data(), read.protocolSequence.size()))
        return false;
    data = read;
    return true;
}

#include "toolbox/bus/pml/RemoteBusRecord.h"

#include "toolbox/bus/RecordReader.h"
#include "toolbox/bus/RecordWriter.h"

void PutRemoteBusRecord(const RemoteBusRecord& record, CRecordWriter& writer)
{
    writer.PutDWord(record.kind);
    writer.PutDWord(record.value);
    writer.PutDWord(record.result);
    writer.PutBytes(record.data.data(), record.data.size());
    writer.PutDWord(record.dataSize);
}

bool GetRemoteBusRecord(CRecordReader& reader, RemoteBusRecord& record)
{
    if (reader.Remaining() < kRemoteBusRecordSize) return false;
    CRecordReader at = reader;
    RemoteBusRecord read;
    if (!at.GetDWord(read.kind) || !at.GetDWord(read.value) || !at.GetDWord(read.result) ||
        !at.GetBytes(read.data.data(), read.data.size()) || !at.GetDWord(read.dataSize) ||
        read.dataSize > RemoteBusRecord::kDataCapacity)
        return false;
    record = read;
    reader = at;
    return true;
}

void PutRemoteQueryData(const RemoteQueryData& data, CRecordWriter& writer)
{
    writer.PutDWord(data.queryId);
    writer.PutDWord(data.resultSize);
    writer.PutBytes(data.shareName.data(), data.shareName.size());
}

bool GetRemoteQueryData(CRecordReader& reader, RemoteQueryData& data)
{
    if (reader.Remaining() < kRemoteQueryDataSize) return false;
    RemoteQueryData read;
    if (!reader.GetDWord(read.queryId) || !reader.GetDWord(read.resultSize) ||
        !reader.GetBytes(read.shareName.data(), read.shareName.size()))
        return false;
    data = read;
    return true;
}

void PutRemoteEventData(const RemoteEventData& data, CRecordWriter& writer)
{
    writer.PutDWord(data.operation);
    writer.PutDWord(data.trapClass);
    writer.PutBytes(data.shareName.data(), data.shareName.size());
    writer.PutBytes(data.computerName.data(), data.computerName.size());
    writer.PutBytes(data.eventRecord.data(), data.eventRecord.size());
}

bool GetRemoteEventData(CRecordReader& reader, RemoteEventData& data)
{
    if (reader.Remaining() < kRemoteEventDataSize) return false;
    RemoteEventData read;
    if (!reader.GetDWord(read.operation) || !reader.GetDWord(read.trapClass) ||
        !reader.GetBytes(read.shareName.data(), read.shareName.size()) ||
        !reader.GetBytes(read.computerName.data(), read.computerName.size()) ||
        !reader.GetBytes(read.eventRecord.data(), read.eventRecord.size()))
        return false;
    data = read;
    return true;
}

void PutRemoteTrapData(const RemoteTrapData& data, CRecordWriter& writer)
{
    writer.PutDWord(data.flag);
    writer.PutDWord(data.constant);
    writer.PutBytes(data.shareName.data(), data.shareName.size());
    writer.PutBytes(data.computerName.data(), data.computerName.size());
    writer.PutBytes(data.protocolSequence.data(), data.protocolSequence.size());
}

bool GetRemoteTrapData(CRecordReader& reader, RemoteTrapData& data)
{
    if (reader.Remaining() < kRemoteTrapDataSize) return false;
    RemoteTrapData read;
    if (!reader.GetDWord(read.flag) || !reader.GetDWord(read.constant) ||
        !reader.GetBytes(read.shareName.data(), read.shareName.size()) ||
        !reader.GetBytes(read.computerName.data(), read.computerName.size()) ||
        !reader.GetBytes(read.protocolSequence.data(), read.protocolSequence.size()))
        return false;
    data = read;
    return true;
}

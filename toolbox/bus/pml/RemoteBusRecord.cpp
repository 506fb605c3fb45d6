#include "toolbox/bus/pml/RemoteBusRecord.h"

#include "toolbox/bus/pml/BusRecordIO.h"

using namespace BusRecordIO;

bool PutRemoteBusRecord(const RemoteBusRecord& record, uint8_t*& out, const uint8_t* end)
{
    if (!Fits(out, end, kRemoteBusRecordSize))
        return false;
    PutWord(record.kind, out);
    PutWord(record.value, out);
    PutWord(record.result, out);
    PutBytes<uint8_t>(record.data, out);
    PutWord(record.dataSize, out);
    return true;
}

bool GetRemoteBusRecord(const uint8_t*& in, const uint8_t* end, RemoteBusRecord& record)
{
    if (!Fits(in, end, kRemoteBusRecordSize))
        return false;
    const uint8_t* at = in;
    RemoteBusRecord read;
    read.kind = GetWord(at);
    read.value = GetWord(at);
    read.result = GetWord(at);
    GetBytes<uint8_t>(at, read.data);
    read.dataSize = GetWord(at);
    if (read.dataSize > RemoteBusRecord::kDataCapacity)
        return false;
    record = read;
    in = at;
    return true;
}

bool PutRemoteQueryData(const RemoteQueryData& data, uint8_t*& out, const uint8_t* end)
{
    if (!Fits(out, end, kRemoteQueryDataSize))
        return false;
    PutWord(data.queryId, out);
    PutWord(data.resultSize, out);
    PutBytes<char>(data.shareName, out);
    return true;
}

bool GetRemoteQueryData(const uint8_t*& in, const uint8_t* end, RemoteQueryData& data)
{
    if (!Fits(in, end, kRemoteQueryDataSize))
        return false;
    RemoteQueryData read;
    read.queryId = GetWord(in);
    read.resultSize = GetWord(in);
    GetBytes<char>(in, read.shareName);
    data = read;
    return true;
}

bool PutRemoteEventData(const RemoteEventData& data, uint8_t*& out, const uint8_t* end)
{
    if (!Fits(out, end, kRemoteEventDataSize))
        return false;
    PutWord(data.operation, out);
    PutWord(data.trapClass, out);
    PutBytes<char>(data.shareName, out);
    PutBytes<char>(data.computerName, out);
    PutBytes<uint8_t>(data.eventRecord, out);
    return true;
}

bool GetRemoteEventData(const uint8_t*& in, const uint8_t* end, RemoteEventData& data)
{
    if (!Fits(in, end, kRemoteEventDataSize))
        return false;
    RemoteEventData read;
    read.operation = GetWord(in);
    read.trapClass = GetWord(in);
    GetBytes<char>(in, read.shareName);
    GetBytes<char>(in, read.computerName);
    GetBytes<uint8_t>(in, read.eventRecord);
    data = read;
    return true;
}

bool PutRemoteTrapData(const RemoteTrapData& data, uint8_t*& out, const uint8_t* end)
{
    if (!Fits(out, end, kRemoteTrapDataSize))
        return false;
    PutWord(data.flag, out);
    PutWord(data.constant, out);
    PutBytes<char>(data.shareName, out);
    PutBytes<char>(data.computerName, out);
    PutBytes<char>(data.protocolSequence, out);
    return true;
}

bool GetRemoteTrapData(const uint8_t*& in, const uint8_t* end, RemoteTrapData& data)
{
    if (!Fits(in, end, kRemoteTrapDataSize))
        return false;
    RemoteTrapData read;
    read.flag = GetWord(in);
    read.constant = GetWord(in);
    GetBytes<char>(in, read.shareName);
    GetBytes<char>(in, read.computerName);
    GetBytes<char>(in, read.protocolSequence);
    data = read;
    return true;
}

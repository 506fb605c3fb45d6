#include "toolbox/bus/BusRecords.h"

#include "toolbox/bus/EventType.h"

#include <cstring>

namespace {

template <size_t N>
bool terminated(const char (&field)[N])
{
    return std::memchr(field, 0, N) != nullptr;
}

}  // namespace

bool IsValidPortInfo(const PrinterPortInfo* e)
{
    return e && e->HeadTag == kPortInfoHeadTag && e->TailTag == kPortInfoTailTag && terminated(e->FriendlyName) &&
        terminated(e->RealName) && terminated(e->ShareName) && terminated(e->PortName) &&
        terminated(e->RemoteSharedName) && terminated(e->RemoteHostName);
}

void InitEventRecord(EventRecord* record)
{
    if (!record) return;
    std::memset(record, 0, sizeof(*record));
    record->HeadTag = kEventHeadTag;
    record->TailTag = kEventTailTag;
    record->Flags = kEventFlagPersistent;
}

bool IsValidEventRecord(const EventRecord* record)
{
    return record && record->HeadTag == kEventHeadTag && record->TailTag == kEventTailTag &&
        record->EventType <= kEventRecordTypeLimit && record->Priority <= kEventPriorityLimit;
}

void SetEventInfo(EventRecord& record, const EventInfo& info)
{
    record.EventType = info.EventType;
    record.Priority = info.Priority;
    record.Disposition = info.Disposition;
    record.ErrorCode = info.ErrorCode;
    record.Flags = info.Flags;
}

EventInfo GetEventInfoOf(const EventRecord& record)
{
    return {record.EventType, record.Priority, record.Disposition, record.ErrorCode, record.Flags};
}

int GetEventInfo(const EventInfo* table, uint16_t count, uint32_t eventType, EventInfo* out)
{
    if (!table || !out) return 0;
    if (eventType > kEventTypeLast) eventType = EVENT_NO_EVENTS;
    for (uint16_t row = 0; row < count; ++row) {
        if (table[row].EventType == eventType) {
            *out = table[row];
            return 1;
        }
    }
    *out = {eventType, 0, 0, 0, kEventFlagPersistent};
    return 1;
}

void WriteRecord(CRecordWriter& out, const PrinterPortInfo& r)
{
    out.PutByte(r.HeadTag);
    out.PutBytes(r.FriendlyName, sizeof r.FriendlyName);
    out.PutBytes(r.RealName, sizeof r.RealName);
    out.PutBytes(r.ShareName, sizeof r.ShareName);
    out.PutBytes(r.PortName, sizeof r.PortName);
    out.PutBytes(r.RemoteSharedName, sizeof r.RemoteSharedName);
    out.PutBytes(r.RemoteHostName, sizeof r.RemoteHostName);
    out.PutWord(r.Shared);
    out.PutByte(r.TailTag);
    out.PutByte(r.Reserved);
}

bool ReadRecord(CRecordReader& in, PrinterPortInfo& record)
{
    PrinterPortInfo r {};
    bool ok = in.GetByte(r.HeadTag) && r.HeadTag == kPortInfoHeadTag && in.GetText(r.FriendlyName) &&
        in.GetText(r.RealName) && in.GetText(r.ShareName) && in.GetText(r.PortName) && in.GetText(r.RemoteSharedName) &&
        in.GetText(r.RemoteHostName) && in.GetWord(r.Shared) && in.GetByte(r.TailTag) &&
        r.TailTag == kPortInfoTailTag && in.GetByte(r.Reserved);
    if (ok) record = r;
    return ok;
}

void WriteRecord(CRecordWriter& out, const DiscoverInfo& r)
{
    out.PutBytes(r.FriendlyName, sizeof r.FriendlyName);
    out.PutBytes(r.PortName, sizeof r.PortName);
    out.PutBytes(r.RealName, sizeof r.RealName);
    out.PutBytes(r.RemoteSharedName, sizeof r.RemoteSharedName);
    out.PutBytes(r.RemoteHostName, sizeof r.RemoteHostName);
    out.PutBytes(r.DetectedModel, sizeof r.DetectedModel);
    out.PutBytes(r.DetectedRealName, sizeof r.DetectedRealName);
    out.PutBytes(r.DetectedProtocol, sizeof r.DetectedProtocol);
    out.PutBytes(r.SNMPCommunityName, sizeof r.SNMPCommunityName);
    out.PutBytes(r.SNMPPortName, sizeof r.SNMPPortName);
    out.PutDWord(r.SNMPAddressType);
    out.PutDWord(r.PortType);
    out.PutDWord(r.PrintServer);
    out.PutDWord(r.IO_Bidi_Level);
    out.PutDWord(r.StatusMechanism);
}

bool ReadRecord(CRecordReader& in, DiscoverInfo& record)
{
    DiscoverInfo r {};
    bool ok = in.GetText(r.FriendlyName) && in.GetText(r.PortName) && in.GetText(r.RealName) &&
        in.GetText(r.RemoteSharedName) && in.GetText(r.RemoteHostName) && in.GetText(r.DetectedModel) &&
        in.GetText(r.DetectedRealName) && in.GetText(r.DetectedProtocol) && in.GetText(r.SNMPCommunityName) &&
        in.GetText(r.SNMPPortName) && in.GetDWord(r.SNMPAddressType) && in.GetDWord(r.PortType) &&
        in.GetDWord(r.PrintServer) && in.GetDWord(r.IO_Bidi_Level) && in.GetDWord(r.StatusMechanism);
    if (ok) record = r;
    return ok;
}

void WriteRecord(CRecordWriter& out, const EventInfo& r)
{
    out.PutDWord(r.EventType);
    out.PutDWord(r.Priority);
    out.PutDWord(r.Disposition);
    out.PutDWord(r.ErrorCode);
    out.PutDWord(r.Flags);
}

bool ReadRecord(CRecordReader& in, EventInfo& record)
{
    EventInfo r {};
    bool ok = in.GetDWord(r.EventType) && in.GetDWord(r.Priority) && in.GetDWord(r.Disposition) &&
        in.GetDWord(r.ErrorCode) && in.GetDWord(r.Flags);
    if (ok) record = r;
    return ok;
}

void WriteRecord(CRecordWriter& out, const EventRecord& r)
{
    out.PutByte(r.HeadTag);
    out.PutBytes(r.Reserved1, sizeof r.Reserved1);
    WriteRecord(out, GetEventInfoOf(r));
    out.PutDWord(r.Reserved2);
    for (uint32_t word : r.ReservedWords)
        out.PutDWord(word);
    out.PutBytes(r.ReservedBytes, sizeof r.ReservedBytes);
    out.PutByte(r.TailTag);
    out.PutByte(r.Reserved3);
}

bool ReadRecord(CRecordReader& in, EventRecord& record)
{
    EventRecord r {};
    EventInfo info {};
    bool ok = in.GetByte(r.HeadTag) && r.HeadTag == kEventHeadTag && in.GetBytes(r.Reserved1, sizeof r.Reserved1) &&
        ReadRecord(in, info) && in.GetDWord(r.Reserved2) && in.GetDWord(r.ReservedWords[0]) &&
        in.GetDWord(r.ReservedWords[1]) && in.GetDWord(r.ReservedWords[2]) &&
        in.GetBytes(r.ReservedBytes, sizeof r.ReservedBytes) && in.GetByte(r.TailTag) && r.TailTag == kEventTailTag &&
        in.GetByte(r.Reserved3);
    if (ok) {
        SetEventInfo(r, info);
        record = r;
    }
    return ok;
}

void WriteRecord(CRecordWriter& out, const JobTime& r)
{
    out.PutWord(r.Month);
    out.PutWord(r.Day);
    out.PutWord(r.Year);
    out.PutWord(r.Hour);
    out.PutWord(r.Minute);
    out.PutWord(r.Second);
}

bool ReadRecord(CRecordReader& in, JobTime& record)
{
    JobTime r {};
    bool ok = in.GetWord(r.Month) && in.GetWord(r.Day) && in.GetWord(r.Year) && in.GetWord(r.Hour) &&
        in.GetWord(r.Minute) && in.GetWord(r.Second);
    if (ok) record = r;
    return ok;
}

void WriteRecord(CRecordWriter& out, const MachineData& r)
{
    out.PutByte(r.Reserved);
    out.PutBytes(r.ComputerName, sizeof r.ComputerName);
    out.PutBytes(r.UserName, sizeof r.UserName);
    out.PutBytes(r.JobID, sizeof r.JobID);
}

bool ReadRecord(CRecordReader& in, MachineData& record)
{
    MachineData r {};
    bool ok = in.GetByte(r.Reserved) && in.GetText(r.ComputerName) && in.GetText(r.UserName) && in.GetText(r.JobID);
    if (ok) record = r;
    return ok;
}

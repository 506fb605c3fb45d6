/*
 * Checks, fills and serialises the records that cross the bus interface. Each WriteRecord puts the
 * fields out one by one in a fixed order, and the matching ReadRecord takes them back in the same
 * order, so padding in the structures never reaches the stream. Readers fill a local copy and
 * assign it only when every step succeeded, leaving the caller's record untouched on failure. Tags
 * and text terminators are tested while reading; the ranges of event types and priorities are left
 * to IsValidEventRecord.
 */
#include "toolbox/bus/BusRecords.h"

#include "toolbox/bus/EventType.h"

#include <cstring>

namespace {

// Looks at no more than the N characters of the field, so it can be used on text that may lack its
// terminator, where strlen would run on.
template <size_t N>
bool terminated(const char (&field)[N])
{
    return std::memchr(field, 0, N) != nullptr;
}

// A fixed text field, which must hold its terminator.
template <size_t N>
bool readText(kv::platform::ByteReader& in, char (&field)[N])
{
    // Takes all N characters, whatever the length of the text, so the fields that follow stay in
    // step with the writer.
    return in.readBytes(field, N) && terminated(field);
}

}  // namespace

// The tags at both ends are compared before the text fields are searched. A null entry is simply
// invalid.
bool IsValidPortInfo(const PrinterPortInfo* e)
{
    return e && e->HeadTag == kPortInfoHeadTag && e->TailTag == kPortInfoTailTag && terminated(e->FriendlyName) &&
        terminated(e->RealName) && terminated(e->ShareName) && terminated(e->PortName) &&
        terminated(e->RemoteSharedName) && terminated(e->RemoteHostName);
}

// Leaves a record that passes IsValidEventRecord: both tags are set, and type and priority are 0.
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
    // Both limits are inclusive. Disposition, ErrorCode and Flags are not checked, so a valid
    // record can carry any value in them.
    return record && record->HeadTag == kEventHeadTag && record->TailTag == kEventTailTag &&
        record->EventType <= kEventRecordTypeLimit && record->Priority <= kEventPriorityLimit;
}

// Copies only the five event fields; the tags and reserved fields of the record keep their values.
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
    // The values are matched by position, so this list must follow the order in which EventInfo
    // declares its fields.
    return {record.EventType, record.Priority, record.Disposition, record.ErrorCode, record.Flags};
}

int GetEventInfo(const EventInfo* table, uint16_t count, uint32_t eventType, EventInfo* out)
{
    if (!table || !out) return 0;
    // A type beyond the last known one is looked up as EVENT_NO_EVENTS, and that is also the type
    // the caller gets back.
    if (eventType > kEventTypeLast) eventType = EVENT_NO_EVENTS;
    // The first matching row wins if a type occurs twice. With no match, or a count of 0, a
    // default with zero priority, disposition and error code and the persistent flag is made up,
    // still answering 1.
    for (uint16_t row = 0; row < count; ++row) {
        if (table[row].EventType == eventType) {
            *out = table[row];
            return 1;
        }
    }
    *out = {eventType, 0, 0, 0, kEventFlagPersistent};
    return 1;
}

void WriteRecord(kv::platform::ByteWriter& out, const PrinterPortInfo& r)
{
    // The text fields go out at full size, including whatever follows the terminator. A change of
    // order or size here must be made in the reader too.
    out.writeU8(r.HeadTag);
    out.writeBytes(r.FriendlyName, sizeof r.FriendlyName);
    out.writeBytes(r.RealName, sizeof r.RealName);
    out.writeBytes(r.ShareName, sizeof r.ShareName);
    out.writeBytes(r.PortName, sizeof r.PortName);
    out.writeBytes(r.RemoteSharedName, sizeof r.RemoteSharedName);
    out.writeBytes(r.RemoteHostName, sizeof r.RemoteHostName);
    out.writeU16(r.Shared);
    out.writeU8(r.TailTag);
    out.writeU8(r.Reserved);
}

bool ReadRecord(kv::platform::ByteReader& in, PrinterPortInfo& record)
{
    PrinterPortInfo r {};
    // The chain stops at the first step that fails, for instance a wrong head tag before any text
    // is read. The reader is not moved back, so its position after a failure is somewhere inside
    // the record.
    bool ok = in.readU8(r.HeadTag) && r.HeadTag == kPortInfoHeadTag && readText(in, r.FriendlyName) &&
        readText(in, r.RealName) && readText(in, r.ShareName) && readText(in, r.PortName) &&
        readText(in, r.RemoteSharedName) && readText(in, r.RemoteHostName) && in.readU16(r.Shared) &&
        in.readU8(r.TailTag) && r.TailTag == kPortInfoTailTag && in.readU8(r.Reserved);
    if (ok) record = r;
    return ok;
}

// This record has no tags, so on reading only the terminators of its ten text fields show whether
// the data is in step.
void WriteRecord(kv::platform::ByteWriter& out, const DiscoverInfo& r)
{
    out.writeBytes(r.FriendlyName, sizeof r.FriendlyName);
    out.writeBytes(r.PortName, sizeof r.PortName);
    out.writeBytes(r.RealName, sizeof r.RealName);
    out.writeBytes(r.RemoteSharedName, sizeof r.RemoteSharedName);
    out.writeBytes(r.RemoteHostName, sizeof r.RemoteHostName);
    out.writeBytes(r.DetectedModel, sizeof r.DetectedModel);
    out.writeBytes(r.DetectedRealName, sizeof r.DetectedRealName);
    out.writeBytes(r.DetectedProtocol, sizeof r.DetectedProtocol);
    out.writeBytes(r.SNMPCommunityName, sizeof r.SNMPCommunityName);
    out.writeBytes(r.SNMPPortName, sizeof r.SNMPPortName);
    out.writeU32(r.SNMPAddressType);
    out.writeU32(r.PortType);
    out.writeU32(r.PrintServer);
    out.writeU32(r.IO_Bidi_Level);
    out.writeU32(r.StatusMechanism);
}

bool ReadRecord(kv::platform::ByteReader& in, DiscoverInfo& record)
{
    DiscoverInfo r {};
    // The five numbers at the end are taken as they come; a value outside its enumeration does not
    // make the read fail.
    bool ok = readText(in, r.FriendlyName) && readText(in, r.PortName) && readText(in, r.RealName) &&
        readText(in, r.RemoteSharedName) && readText(in, r.RemoteHostName) && readText(in, r.DetectedModel) &&
        readText(in, r.DetectedRealName) && readText(in, r.DetectedProtocol) && readText(in, r.SNMPCommunityName) &&
        readText(in, r.SNMPPortName) && in.readU32(r.SNMPAddressType) && in.readU32(r.PortType) &&
        in.readU32(r.PrintServer) && in.readU32(r.IO_Bidi_Level) && in.readU32(r.StatusMechanism);
    if (ok) record = r;
    return ok;
}

void WriteRecord(kv::platform::ByteWriter& out, const EventInfo& r)
{
    out.writeU32(r.EventType);
    out.writeU32(r.Priority);
    out.writeU32(r.Disposition);
    out.writeU32(r.ErrorCode);
    out.writeU32(r.Flags);
}

bool ReadRecord(kv::platform::ByteReader& in, EventInfo& record)
{
    EventInfo r {};
    bool ok = in.readU32(r.EventType) && in.readU32(r.Priority) && in.readU32(r.Disposition) &&
        in.readU32(r.ErrorCode) && in.readU32(r.Flags);
    if (ok) record = r;
    return ok;
}

void WriteRecord(kv::platform::ByteWriter& out, const EventRecord& r)
{
    out.writeU8(r.HeadTag);
    out.writeBytes(r.Reserved1, sizeof r.Reserved1);
    // The event fields are written through the EventInfo overload, so their layout, five 32-bit
    // numbers or 20 bytes, is defined in one place.
    WriteRecord(out, GetEventInfoOf(r));
    out.writeU32(r.Reserved2);
    // The writer loops over the whole array while the reader names three words by index, so a
    // change of the array's size must be made in both.
    for (uint32_t word : r.ReservedWords)
        out.writeU32(word);
    out.writeBytes(r.ReservedBytes, sizeof r.ReservedBytes);
    out.writeU8(r.TailTag);
    out.writeU8(r.Reserved3);
}

bool ReadRecord(kv::platform::ByteReader& in, EventRecord& record)
{
    EventRecord r {};
    EventInfo info {};
    bool ok = in.readU8(r.HeadTag) && r.HeadTag == kEventHeadTag && in.readBytes(r.Reserved1, sizeof r.Reserved1) &&
        ReadRecord(in, info) && in.readU32(r.Reserved2) && in.readU32(r.ReservedWords[0]) &&
        in.readU32(r.ReservedWords[1]) && in.readU32(r.ReservedWords[2]) &&
        in.readBytes(r.ReservedBytes, sizeof r.ReservedBytes) && in.readU8(r.TailTag) && r.TailTag == kEventTailTag &&
        in.readU8(r.Reserved3);
    if (ok) {
        // The event fields were read into a separate EventInfo and join the record only once the
        // tail tag has proved right.
        SetEventInfo(r, info);
        record = r;
    }
    return ok;
}

void WriteRecord(kv::platform::ByteWriter& out, const JobTime& r)
{
    // Six 16-bit numbers make 12 bytes, with the month first and the year third.
    out.writeU16(r.Month);
    out.writeU16(r.Day);
    out.writeU16(r.Year);
    out.writeU16(r.Hour);
    out.writeU16(r.Minute);
    out.writeU16(r.Second);
}

bool ReadRecord(kv::platform::ByteReader& in, JobTime& record)
{
    JobTime r {};
    // Only the length of the input is tested: a month of 13 would be read without complaint.
    bool ok = in.readU16(r.Month) && in.readU16(r.Day) && in.readU16(r.Year) && in.readU16(r.Hour) &&
        in.readU16(r.Minute) && in.readU16(r.Second);
    if (ok) record = r;
    return ok;
}

void WriteRecord(kv::platform::ByteWriter& out, const MachineData& r)
{
    out.writeU8(r.Reserved);
    out.writeBytes(r.ComputerName, sizeof r.ComputerName);
    out.writeBytes(r.UserName, sizeof r.UserName);
    out.writeBytes(r.JobID, sizeof r.JobID);
}

bool ReadRecord(kv::platform::ByteReader& in, MachineData& record)
{
    MachineData r {};
    // All three texts must contain their terminators, so code that later treats them as C strings
    // stays within the fields.
    bool ok =
        in.readU8(r.Reserved) && readText(in, r.ComputerName) && readText(in, r.UserName) && readText(in, r.JobID);
    if (ok) record = r;
    return ok;
}

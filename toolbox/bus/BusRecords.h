#pragma once
#include "platform/bytes/ByteReader.h"
#include "platform/bytes/ByteWriter.h"
#include "toolbox/bus/BusApi.h"
#include "toolbox/bus/BusEnums.h"

#include <cstddef>
#include <cstdint>

// The records that cross the bus interface. Each struct's layout is the
// record's byte layout on a little-endian host, checked below; records that
// leave the process (stored, forwarded to another machine, read from a
// resource) go through WriteRecord and ReadRecord, field by field. Text
// fields are 8-bit ANSI, terminated inside their field.

inline constexpr uint8_t kPortInfoHeadTag = 17;
inline constexpr uint8_t kPortInfoTailTag = 18;
inline constexpr uint8_t kEventHeadTag = 'a';
inline constexpr uint8_t kEventTailTag = 'b';

// One port of one printer: an entry of the port list, and the argument of
// Bus::GetTicket.
struct PrinterPortInfo {
    uint8_t HeadTag;
    char FriendlyName[64];
    char RealName[64];
    char ShareName[128];
    char PortName[256];
    char RemoteSharedName[128];  // share part of \\host\share
    char RemoteHostName[129];    // host part, without the leading backslashes
    uint16_t Shared;             // 8 (NT family) or 1 (9x) when shared, else 0
    uint8_t TailTag;
    uint8_t Reserved;
};
static_assert(sizeof(PrinterPortInfo) == 774);
static_assert(offsetof(PrinterPortInfo, RemoteHostName) == 641);
static_assert(offsetof(PrinterPortInfo, Shared) == 770);
static_assert(offsetof(PrinterPortInfo, TailTag) == 772);

// What Bus::Connect discovered about a printer port.
struct DiscoverInfo {
    char FriendlyName[64];
    char PortName[256];
    char RealName[64];
    char RemoteSharedName[128];
    char RemoteHostName[128];
    char DetectedModel[64];
    char DetectedRealName[64];
    char DetectedProtocol[32];
    char SNMPCommunityName[64];
    char SNMPPortName[256];
    uint32_t SNMPAddressType;  // SnmpAddressType
    uint32_t PortType;         // EnumPortType
    uint32_t PrintServer;      // PrintServerKind
    uint32_t IO_Bidi_Level;    // BidiLevel
    uint32_t StatusMechanism;  // StatusMechanism
};
static_assert(sizeof(DiscoverInfo) == 1140);
static_assert(offsetof(DiscoverInfo, DetectedProtocol) == 768);
static_assert(offsetof(DiscoverInfo, SNMPAddressType) == 1120);
static_assert(offsetof(DiscoverInfo, StatusMechanism) == 1136);

// One row of a printer's event table.
struct EventInfo {
    uint32_t EventType;    // EVENT_TYPE
    uint32_t Priority;     // 0..200, higher first
    uint32_t Disposition;  // 2 removed when first read, 3 answered by the user
    uint32_t ErrorCode;    // what the toolbox shows for the event
    uint32_t Flags;        // bit 0: persistent
};
static_assert(sizeof(EventInfo) == 20);

inline constexpr uint32_t kEventFlagPersistent = 0x1;
inline constexpr uint32_t kDispositionRemoveOnRead = 2;
inline constexpr uint32_t kDispositionAskUser = 3;
inline constexpr uint32_t kEventPriorityLimit = 200;

// The unit of the event lists, of event requests and of forwarded traps.
struct EventRecord {
    uint8_t HeadTag;
    uint8_t Reserved1[3];
    uint32_t EventType;
    uint32_t Priority;
    uint32_t Disposition;
    uint32_t ErrorCode;
    uint32_t Flags;
    uint32_t Reserved2;
    uint32_t ReservedWords[3];
    uint8_t ReservedBytes[254];  // copied unchanged
    uint8_t TailTag;
    uint8_t Reserved3;
};
static_assert(sizeof(EventRecord) == 296);
static_assert(offsetof(EventRecord, EventType) == 4);
static_assert(offsetof(EventRecord, Flags) == 20);
static_assert(offsetof(EventRecord, ReservedWords) == 28);
static_assert(offsetof(EventRecord, ReservedBytes) == 40);
static_assert(offsetof(EventRecord, TailTag) == 294);

// Month 1..12, four-digit year.
struct JobTime {
    uint16_t Month;
    uint16_t Day;
    uint16_t Year;
    uint16_t Hour;
    uint16_t Minute;
    uint16_t Second;
};
static_assert(sizeof(JobTime) == 12);

// The local machine's identity (query 202).
struct MachineData {
    uint8_t Reserved;
    char ComputerName[128];
    char UserName[80];
    char JobID[41];
};
static_assert(sizeof(MachineData) == 250);
static_assert(offsetof(MachineData, JobID) == 209);

struct _EventDataInfo {
    uint32_t Value1;
    uint32_t Value2;
    KVBUS_API _EventDataInfo& operator=(const _EventDataInfo& other);
};
static_assert(sizeof(_EventDataInfo) == 8);

// Tags 17 and 18, and every text field terminated inside its field.
KVBUS_API bool IsValidPortInfo(const PrinterPortInfo* entry);

// The empty record: no current event.
KVBUS_API void InitEventRecord(EventRecord* record);
// Tags 'a' and 'b', EventType 0..140 and Priority 0..200.
KVBUS_API bool IsValidEventRecord(const EventRecord* record);
KVBUS_API void SetEventInfo(EventRecord& record, const EventInfo& info);
KVBUS_API EventInfo GetEventInfoOf(const EventRecord& record);
// The event table's row for a type: the first of count rows with that type,
// else the default row (a persistent event of priority 0); types outside
// 0..139 count as 0. 0 for a null table or out, else 1.
KVBUS_API int GetEventInfo(const EventInfo* table, uint16_t count, uint32_t eventType, EventInfo* out);

KVBUS_API void WriteRecord(kv::platform::ByteWriter& out, const PrinterPortInfo& record);
KVBUS_API void WriteRecord(kv::platform::ByteWriter& out, const DiscoverInfo& record);
KVBUS_API void WriteRecord(kv::platform::ByteWriter& out, const EventInfo& record);
KVBUS_API void WriteRecord(kv::platform::ByteWriter& out, const EventRecord& record);
KVBUS_API void WriteRecord(kv::platform::ByteWriter& out, const JobTime& record);
KVBUS_API void WriteRecord(kv::platform::ByteWriter& out, const MachineData& record);

// Each reader fails on a short input, on a text field without terminator and
// on wrong head or tail tags, and then leaves the record unchanged.
[[nodiscard]] KVBUS_API bool ReadRecord(kv::platform::ByteReader& in, PrinterPortInfo& record);
[[nodiscard]] KVBUS_API bool ReadRecord(kv::platform::ByteReader& in, DiscoverInfo& record);
[[nodiscard]] KVBUS_API bool ReadRecord(kv::platform::ByteReader& in, EventInfo& record);
[[nodiscard]] KVBUS_API bool ReadRecord(kv::platform::ByteReader& in, EventRecord& record);
[[nodiscard]] KVBUS_API bool ReadRecord(kv::platform::ByteReader& in, JobTime& record);
[[nodiscard]] KVBUS_API bool ReadRecord(kv::platform::ByteReader& in, MachineData& record);

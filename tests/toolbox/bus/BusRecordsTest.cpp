/*
 * Checks the byte form of the bus records: their sizes, the offset of their fields, their validity
 * rules and what happens to damaged input. Sample records are written with WriteRecord, then
 * compared with bytes worked out by hand and with the record's own memory, or read back with
 * ReadRecord. A record thus has one layout, whether it is handed over as a structure or as a byte
 * stream. Reading is all or nothing: a refused record leaves its target as it was.
 */
#include "toolbox/bus/BusRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Collects what WriteRecord emits, so a test can compare contents and length at once.
template <typename T>
std::vector<uint8_t> bytesOf(const T& record)
{
    std::vector<uint8_t> out;
    kv::platform::ByteWriter writer(out);
    WriteRecord(writer, record);
    return out;
}

// Takes the raw image of the record, padding included. Equality with bytesOf therefore means that
// the written form has the same gaps as the structure, and it holds on little-endian hosts alone,
// because the written numbers are little-endian.
template <typename T>
std::vector<uint8_t> memoryOf(const T& record)
{
    auto* p = reinterpret_cast<const uint8_t*>(&record);
    return {p, p + sizeof(T)};
}

// Starts from zeros so that the bytes behind each text are known. The texts differ from one
// another, so two swapped fields would show in the offset tests.
PrinterPortInfo samplePort()
{
    PrinterPortInfo p {};
    p.HeadTag = kPortInfoHeadTag;
    std::strcpy(p.FriendlyName, "Quillmark");
    std::strcpy(p.RealName, "KV Quillmark Q30/Q80");
    std::strcpy(p.ShareName, "quill");
    std::strcpy(p.PortName, "LPT1:");
    std::strcpy(p.RemoteSharedName, "share");
    std::strcpy(p.RemoteHostName, "host");
    p.Shared = 8;
    p.TailTag = kPortInfoTailTag;
    return p;
}

EventRecord sampleEvent()
{
    EventRecord e {};
    // Has to come first: it resets the whole record, and would wipe the event information and the
    // reserved values set below.
    InitEventRecord(&e);
    SetEventInfo(e, {2, 160, 3, 0x20000038, 1});
    e.ReservedWords[1] = 0xA1B2C3D4;
    // The last reserved byte, directly before the tail tag; a field one byte too long or too short
    // would move it.
    e.ReservedBytes[253] = 0x5A;
    return e;
}

// The five numbers at the end take the values 2, 4, 1, 4 and 4, which DiscoverInfoBytes expects as
// its tail.
DiscoverInfo sampleDiscover()
{
    DiscoverInfo d {};
    std::strcpy(d.FriendlyName, "Quillmark");
    std::strcpy(d.PortName, "IP_10.0.0.5");
    std::strcpy(d.DetectedModel, "KV QUILLMARK Q80");
    std::strcpy(d.DetectedProtocol, "ncacn_ip_tcp");
    std::strcpy(d.SNMPCommunityName, "public");
    d.SNMPAddressType = eSnmpAddr_TcpIp;
    d.PortType = ePort_SNMP;
    d.PrintServer = ePServer_KVLinkwarde;
    d.IO_Bidi_Level = eBidi_Level_Full;
    d.StatusMechanism = eStatus_NetworkPML;
    return d;
}

}  // namespace

TEST(BusRecordsTest, RecordsHaveTheirInterfaceSizes)
{
    // One head tag byte, texts of 64, 64, 128, 256, 128 and 129 bytes, two bytes for Shared, the
    // tail tag and one pad byte add up to 774.
    EXPECT_EQ(bytesOf(samplePort()).size(), 774u);
    EXPECT_EQ(bytesOf(sampleDiscover()).size(), 1140u);
    EXPECT_EQ(bytesOf(EventInfo {}).size(), 20u);
    EXPECT_EQ(bytesOf(sampleEvent()).size(), 296u);
    EXPECT_EQ(bytesOf(JobTime {}).size(), 12u);
    EXPECT_EQ(bytesOf(MachineData {}).size(), 250u);
    EXPECT_EQ(sizeof(_EventDataInfo), 8u);
}

TEST(BusRecordsTest, EmptyEventRecordBytes)
{
    EventRecord e;
    // Filling with 0xEE first exposes each byte that InitEventRecord fails to set, pad bytes
    // included.
    std::memset(&e, 0xEE, sizeof e);
    InitEventRecord(&e);
    std::vector<uint8_t> expected(296, 0);
    expected[0] = 'a';
    expected[20] = 1;  // Flags: persistent
    expected[294] = 'b';
    EXPECT_EQ(bytesOf(e), expected);
    // An empty record is valid: event type 0 and priority 0 are both inside the accepted ranges.
    EXPECT_TRUE(IsValidEventRecord(&e));
}

TEST(BusRecordsTest, EventRecordFieldsSitAtTheirOffsets)
{
    std::vector<uint8_t> bytes = bytesOf(sampleEvent());
    // Offset 4 shows that the one-byte head tag is followed by three pad bytes, which keep the
    // 32-bit fields aligned. The final row covers offsets 293 to 295 and so ends exactly at the
    // record's 296 bytes.
    const struct {
        size_t offset;
        std::vector<uint8_t> value;
    } fields[] = {
        {0, {0x61, 0, 0, 0}}, {4, {0x02, 0, 0, 0}},          // EventType
        {8, {0xA0, 0, 0, 0}},                                // Priority 160
        {12, {0x03, 0, 0, 0}},                               // Disposition
        {16, {0x38, 0, 0, 0x20}},                            // ErrorCode, little-endian
        {20, {0x01, 0, 0, 0}},                               // Flags
        {24, {0, 0, 0, 0}}, {32, {0xD4, 0xC3, 0xB2, 0xA1}},  // second reserved word
        {293, {0x5A, 0x62, 0x00}},                           // last reserved byte, tail tag, pad
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.offset);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + f.offset, bytes.begin() + f.offset + f.value.size()), f.value);
    }
    EXPECT_EQ(bytes, memoryOf(sampleEvent()));
}

TEST(BusRecordsTest, PrinterPortInfoBytes)
{
    std::vector<uint8_t> bytes = bytesOf(samplePort());
    EXPECT_EQ(bytes[0], 17);
    // Each text is read up to its first zero, so this checks where a field starts and that it is
    // terminated. The one-byte head tag puts the texts at odd offsets: 1, then 1 + 64 = 65, then
    // 65 + 64 = 129.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[1])), "Quillmark");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[65])), "KV Quillmark Q30/Q80");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[129])), "quill");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[257])), "LPT1:");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[513])), "share");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[641])), "host");
    EXPECT_EQ(bytes[770], 8);
    EXPECT_EQ(bytes[771], 0);
    EXPECT_EQ(bytes[772], 18);
    EXPECT_EQ(bytes[773], 0);
    EXPECT_EQ(bytes, memoryOf(samplePort()));
}

TEST(BusRecordsTest, DiscoverInfoBytes)
{
    std::vector<uint8_t> bytes = bytesOf(sampleDiscover());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[64])), "IP_10.0.0.5");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[640])), "KV QUILLMARK Q80");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[768])), "ncacn_ip_tcp");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[800])), "public");
    // Five 32-bit numbers fill the last 20 bytes, from 1120 to 1139: address type, port type,
    // print server, bidi level and status mechanism.
    const std::vector<uint8_t> tail = {2, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 1120, bytes.end()), tail);
    EXPECT_EQ(bytes, memoryOf(sampleDiscover()));
}

TEST(BusRecordsTest, SmallRecordGoldenBytes)
{
    // 2026 is 0x07EA, so the year is written as EA 07, low byte first; the other members also take
    // two bytes each.
    EXPECT_EQ(bytesOf(JobTime {12, 31, 2026, 23, 59, 58}),
        (std::vector<uint8_t> {12, 0, 31, 0, 0xEA, 0x07, 23, 0, 59, 0, 58, 0}));
    EXPECT_EQ(bytesOf(EventInfo {139, 60, 1, 0x242387DB, 1}),
        (std::vector<uint8_t> {139, 0, 0, 0, 60, 0, 0, 0, 1, 0, 0, 0, 0xDB, 0x87, 0x23, 0x24, 1, 0, 0, 0}));
    MachineData m {};
    std::strcpy(m.ComputerName, "HOST");
    std::strcpy(m.UserName, "alice");
    std::strcpy(m.JobID, "0123");
    std::vector<uint8_t> bytes = bytesOf(m);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[1])), "HOST");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[129])), "alice");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[209])), "0123");
}

// Proves both directions for one record type: the full bytes restore an equal record, and a
// shorter input of any length is refused without touching the target.
template <typename T>
void expectRoundTripAndTruncationFailure(const T& original)
{
    std::vector<uint8_t> bytes = bytesOf(original);
    T restored {};
    kv::platform::ByteReader in(bytes);
    ASSERT_TRUE(ReadRecord(in, restored));
    EXPECT_EQ(in.remaining(), 0u);
    // The records are compared through their bytes, which also covers reserved and pad bytes.
    EXPECT_EQ(bytesOf(restored), bytes);
    // Cuts at each possible length, from nothing to one byte short; a JobTime of 12 bytes is tried
    // with 0 to 11.
    for (size_t length = 0; length < bytes.size(); ++length) {
        T untouched {};
        kv::platform::ByteReader shortIn(std::span<const uint8_t>(bytes.data(), length));
        EXPECT_FALSE(ReadRecord(shortIn, untouched)) << "length " << length;
        // The target must still be written out like a fresh record, so a reader may not fill in
        // fields before the whole input has been accepted.
        EXPECT_EQ(bytesOf(untouched), bytesOf(T {})) << "length " << length;
    }
}

TEST(BusRecordsTest, RecordsRoundTripAndEveryTruncationFails)
{
    expectRoundTripAndTruncationFailure(samplePort());
    expectRoundTripAndTruncationFailure(sampleDiscover());
    expectRoundTripAndTruncationFailure(sampleEvent());
    expectRoundTripAndTruncationFailure(EventInfo {1, 2, 3, 4, 5});
    expectRoundTripAndTruncationFailure(JobTime {1, 2, 2000, 4, 5, 6});
    expectRoundTripAndTruncationFailure(MachineData {});
}

TEST(BusRecordsTest, DamagedTagsAndUnterminatedTextAreRefused)
{
    // The two text cases overwrite their whole field, 64 bytes from 1 and 129 bytes from 641, so
    // that no terminator is left while both tags stay intact.
    const struct {
        const char* what;
        size_t offset;
        size_t count;
        uint8_t value;
    } portDamage[] = {
        {"head tag", 0, 1, 0},
        {"tail tag", 772, 1, 0},
        {"friendly name without terminator", 1, 64, 'x'},
        {"remote host without terminator", 641, 129, 'x'},
    };
    for (const auto& d : portDamage) {
        SCOPED_TRACE(d.what);
        std::vector<uint8_t> bytes = bytesOf(samplePort());
        std::memset(&bytes[d.offset], d.value, d.count);
        PrinterPortInfo record {};
        kv::platform::ByteReader in(bytes);
        EXPECT_FALSE(ReadRecord(in, record));
        // In the cases with an intact head tag, a 17 here would mean that the refused record had
        // been copied in part.
        EXPECT_EQ(record.HeadTag, 0);
    }
    for (size_t offset : {size_t {0}, size_t {294}}) {
        std::vector<uint8_t> bytes = bytesOf(sampleEvent());
        // Inverting the byte guarantees a different tag: 'a' is 0x61 and becomes 0x9E.
        bytes[offset] ^= 0xFF;
        EventRecord record {};
        kv::platform::ByteReader in(bytes);
        EXPECT_FALSE(ReadRecord(in, record)) << offset;
    }
}

TEST(BusRecordsTest, EventRecordValidity)
{
    // The limits are tested from both sides: type 140 and priority 200 pass, 141 and 201 do not.
    // Tags must match exactly, so 'A' does not count as 'a'.
    const struct {
        const char* what;
        uint32_t type;
        uint32_t priority;
        uint8_t head;
        uint8_t tail;
        bool valid;
    } cases[] = {
        {"empty", 0, 0, 'a', 'b', true},
        {"highest type and priority", 140, 200, 'a', 'b', true},
        {"type 141", 141, 0, 'a', 'b', false},
        {"priority 201", 1, 201, 'a', 'b', false},
        {"head tag", 1, 0, 'A', 'b', false},
        {"tail tag", 1, 0, 'a', 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EventRecord e {};
        // Gives the record a valid state first, so that the four values set below alone decide the
        // outcome.
        InitEventRecord(&e);
        e.EventType = c.type;
        e.Priority = c.priority;
        e.HeadTag = c.head;
        e.TailTag = c.tail;
        EXPECT_EQ(IsValidEventRecord(&e), c.valid);
    }
    EXPECT_FALSE(IsValidEventRecord(nullptr));
}

// The target starts with other values than the source, so an assignment that skips either word is
// noticed.
TEST(BusRecordsTest, EventDataInfoAssignmentCopiesBothWords)
{
    _EventDataInfo a {1, 2};
    _EventDataInfo b {0, 0};
    b = a;
    EXPECT_EQ(b.Value1, 1u);
    EXPECT_EQ(b.Value2, 2u);
}

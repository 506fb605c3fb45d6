/*
 * Pins the byte layout of the remote bus records by writing them and comparing chosen offsets with
 * literal bytes. Integers are four bytes wide with the lowest byte first, and the text and data
 * areas have fixed sizes, so each record type has one constant length. Every layout test then
 * hands its bytes to CheckRoundTripAndTruncation, which reads them back, writes them again and
 * tries shortened input. A separate test covers a data size that is larger than the data area.
 */
#include "toolbox/bus/pml/RemoteBusRecord.h"

#include "platform/bytes/ByteReader.h"
#include "platform/bytes/ByteWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The writer appends to the local vector, so its size afterwards is the number of bytes that put
// produced. A wrong size is reported but the bytes are still returned, so callers that index far
// into them assert the size again.
template <typename Record>
Bytes Write(const Record& record, size_t size, void (*put)(const Record&, kv::platform::ByteWriter&))
{
    Bytes bytes;
    kv::platform::ByteWriter writer(bytes);
    put(record, writer);
    EXPECT_EQ(bytes.size(), size);
    return bytes;
}

// The range is not checked: offset plus size must not exceed the number of bytes.
Bytes Slice(const Bytes& bytes, size_t offset, size_t size)
{
    return Bytes(bytes.begin() + static_cast<ptrdiff_t>(offset), bytes.begin() + static_cast<ptrdiff_t>(offset + size));
}

// Reads the bytes back, writes again and compares; every truncation must fail
// and leave the reader where it was.
template <typename Record>
void CheckRoundTripAndTruncation(const Bytes& bytes, bool (*get)(kv::platform::ByteReader&, Record&),
    void (*put)(const Record&, kv::platform::ByteWriter&))
{
    // Records are compared through their written bytes, which needs no comparison operator on the
    // record types. A field that get forgets shows up when its written value differs from the
    // default.
    Record read;
    kv::platform::ByteReader reader(bytes);
    ASSERT_TRUE(get(reader, read));
    EXPECT_EQ(reader.remaining(), 0u);
    EXPECT_EQ(Write(read, bytes.size(), put), bytes);
    // Covers no input, a single byte, half a record and one byte too few; for 136 bytes these are
    // 0, 1, 68 and 135. The input must not be empty, because size() - 1 would wrap around.
    for (size_t size : {size_t {0}, size_t {1}, bytes.size() / 2, bytes.size() - 1}) {
        kv::platform::ByteReader truncated(std::span(bytes.data(), size));
        EXPECT_FALSE(get(truncated, read)) << size;
        EXPECT_EQ(truncated.remaining(), size);
    }
}

}  // namespace

TEST(RemoteBusRecordTest, RecordLayout)
{
    RemoteBusRecord record;
    record.kind = eRemoteBus_Event;
    record.value = 4;
    record.result = 1;
    record.data[0] = 0xAB;
    // Fills the last data byte, so that the slice at 6011 shows where the data ends and the size
    // field begins.
    record.data[5999] = 0xCD;
    record.dataSize = 560;
    const Bytes bytes = Write(record, kRemoteBusRecordSize, PutRemoteBusRecord);
    // Three integers, 6000 data bytes and the size field make 12 + 6000 + 4 = 6016. Data byte 5999
    // lands at 12 + 5999 = 6011, and the size 560, or 0x230, follows as 30 02 00 00.
    ASSERT_EQ(bytes.size(), 6016u);
    EXPECT_EQ(Slice(bytes, 0, 13), (Bytes {1, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 0xAB}));
    EXPECT_EQ(Slice(bytes, 6011, 5), (Bytes {0xCD, 0x30, 0x02, 0x00, 0x00}));
    CheckRoundTripAndTruncation(bytes, GetRemoteBusRecord, PutRemoteBusRecord);
}

TEST(RemoteBusRecordTest, DataSizeAboveTheCapacityIsRefused)
{
    RemoteBusRecord record;
    // One more than the 6000 bytes that the data area holds. Writing does not refuse it, so the
    // bad size reaches the reader.
    record.dataSize = 6001;
    const Bytes bytes = Write(record, kRemoteBusRecordSize, PutRemoteBusRecord);
    RemoteBusRecord read;
    // A marker value: it must survive, which shows that a refused read leaves the caller's record
    // as it was.
    read.result = 7;
    kv::platform::ByteReader reader(bytes);
    EXPECT_FALSE(GetRemoteBusRecord(reader, read));
    EXPECT_EQ(reader.remaining(), bytes.size());
    EXPECT_EQ(read.result, 7u);
}

TEST(RemoteBusRecordTest, QueryDataLayout)
{
    RemoteQueryData data;
    data.queryId = 204;
    data.resultSize = 296;
    // Copies the five letters without a terminator. The zero expected after them comes from the
    // name array, which starts out zeroed.
    std::memcpy(data.shareName.data(), "LASER", 5);
    const Bytes bytes = Write(data, kRemoteQueryDataSize, PutRemoteQueryData);
    // Two integers and a 128-byte name make 136. The result size 296 is 0x128 and is written as 28
    // 01 00 00.
    ASSERT_EQ(bytes.size(), 136u);
    EXPECT_EQ(Slice(bytes, 0, 14), (Bytes {204, 0, 0, 0, 0x28, 0x01, 0, 0, 'L', 'A', 'S', 'E', 'R', 0}));
    CheckRoundTripAndTruncation(bytes, GetRemoteQueryData, PutRemoteQueryData);
}

TEST(RemoteBusRecordTest, EventDataLayout)
{
    RemoteEventData data;
    data.operation = 0x10004;
    data.trapClass = 1024;
    data.shareName[0] = 'S';
    data.computerName[0] = 'C';
    data.eventRecord[0] = 0x11;
    // The first and last byte of the event record mark both of its ends.
    data.eventRecord[295] = 0x22;
    const Bytes bytes = Write(data, kRemoteEventDataSize, PutRemoteEventData);
    // The areas start at 8 for the share name, 8 + 128 = 136 for the computer name and 264 for the
    // event record, whose 296 bytes end the structure at 560.
    ASSERT_EQ(bytes.size(), 560u);
    EXPECT_EQ(Slice(bytes, 0, 9), (Bytes {0x04, 0x00, 0x01, 0x00, 0x00, 0x04, 0x00, 0x00, 'S'}));
    EXPECT_EQ(bytes[136], 'C');
    EXPECT_EQ(bytes[264], 0x11);
    EXPECT_EQ(bytes[559], 0x22);
    CheckRoundTripAndTruncation(bytes, GetRemoteEventData, PutRemoteEventData);
}

TEST(RemoteBusRecordTest, TrapDataLayout)
{
    RemoteTrapData data;
    data.flag = 1;
    data.shareName[0] = 'S';
    data.computerName[0] = 'C';
    std::memcpy(data.protocolSequence.data(), "ncacn_ip_tcp", 12);
    const Bytes bytes = Write(data, kRemoteTrapDataSize, PutRemoteTrapData);
    ASSERT_EQ(bytes.size(), 296u);
    // The test sets only the flag, yet both leading integers are 1: the other one is filled in
    // without the caller's help.
    EXPECT_EQ(Slice(bytes, 0, 9), (Bytes {1, 0, 0, 0, 1, 0, 0, 0, 'S'}));
    EXPECT_EQ(bytes[136], 'C');
    EXPECT_EQ(Slice(bytes, 264, 4), (Bytes {'n', 'c', 'a', 'c'}));
    CheckRoundTripAndTruncation(bytes, GetRemoteTrapData, PutRemoteTrapData);
}

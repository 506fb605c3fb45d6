/*
 * Pins down the byte form of the record that carries inter-bus calls: a 4-byte kind, a 4-byte
 * length and a payload area of fixed size. Records are filled by BuildItbRecord, written by
 * PutItbRecord and read back by GetItbRecord, and the tests compare bytes or check that a refusal
 * changes nothing.
 */
#include "toolbox/bus/remote/ItbRecord.h"

#include "platform/bytes/ByteReader.h"
#include "platform/bytes/ByteWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const ItbRecord& record)
{
    Bytes bytes;
    kv::platform::ByteWriter writer(bytes);
    PutItbRecord(record, writer);
    return bytes;
}

TEST(ItbRecordTest, KindAndLengthLeadThePayload)
{
    auto record = std::make_unique<ItbRecord>();
    const uint8_t payload[] = {0xA1, 0xB2, 0xC3};
    ASSERT_TRUE(BuildItbRecord(*record, eItb_BusRequest, payload, sizeof payload));
    const Bytes bytes = bytesOf(*record);
    // The size does not depend on the payload used: 4 + 4 + 10000 = 10008.
    ASSERT_EQ(bytes.size(), 10008u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 11), (Bytes {2, 0, 0, 0, 3, 0, 0, 0, 0xA1, 0xB2, 0xC3}));
    // After 8 header bytes and 3 payload bytes, the other 10008 - 11 = 9997 are zero.
    EXPECT_EQ(Bytes(bytes.begin() + 11, bytes.end()), Bytes(9997, 0));

    auto read = std::make_unique<ItbRecord>();
    kv::platform::ByteReader reader(bytes);
    ASSERT_TRUE(GetItbRecord(reader, *read));
    EXPECT_TRUE(reader.atEnd());
    EXPECT_EQ(bytesOf(*read), bytes);
}

TEST(ItbRecordTest, BuildingRefusesWhatDoesNotFit)
{
    auto record = std::make_unique<ItbRecord>();
    const Bytes large(ItbRecord::kPayloadCapacity + 1, 7);
    EXPECT_FALSE(BuildItbRecord(*record, eItb_BusRequest, large.data(), static_cast<uint32_t>(large.size())));
    EXPECT_FALSE(BuildItbRecord(*record, eItb_BusRequest, nullptr, 4));
    // The kind is still 0, so a refused build does not leave a half-filled header.
    EXPECT_EQ(record->kind, 0u);
    EXPECT_TRUE(BuildItbRecord(*record, eItb_BusRequest, large.data(), ItbRecord::kPayloadCapacity));
    // A shorter record built later leaves no bytes of the longer one behind.
    ASSERT_TRUE(BuildItbRecord(*record, 9, large.data(), 1));
    // The record was full of sevens before, so a zero here shows that building clears the rest.
    EXPECT_EQ(record->payload[1], 0);
}

TEST(ItbRecordTest, ReadingRefusesDamage)
{
    auto record = std::make_unique<ItbRecord>();
    ASSERT_TRUE(BuildItbRecord(*record, eItb_BusRequest, nullptr, 0));
    const Bytes whole = bytesOf(*record);
    Bytes tooLong = whole;
    // The length is little-endian from byte 4: 0x2711 is one more than the capacity.
    tooLong[4] = 0x11;  // 10001
    tooLong[5] = 0x27;
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"one byte short", Bytes(whole.begin(), whole.end() - 1)},
        {"a length above the payload", tooLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto read = std::make_unique<ItbRecord>();
        // The marker 99 shows that a failed read leaves the record alone; the reader also stays at
        // offset 0.
        read->kind = 99;
        kv::platform::ByteReader reader(c.bytes);
        EXPECT_FALSE(GetItbRecord(reader, *read));
        EXPECT_EQ(read->kind, 99u);
        EXPECT_EQ(reader.offset(), 0u);
    }
}

}  // namespace

#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace kv::platform {
class ByteReader;
class ByteWriter;
}  // namespace kv::platform

// The record that crosses between the buses of two machines, both ways: a
// kind, the number of meaningful payload bytes, and the payload, whose bytes
// after the meaningful ones carry nothing. Stored little-endian, fields in
// this order, 10008 bytes.

enum ItbKind : uint32_t {
    eItb_BusRequest = 2,  // a RemoteBusRecord; the only kind a bus serves
};

struct ItbRecord {
    static constexpr size_t kPayloadCapacity = 10000;

    uint32_t kind = 0;
    uint32_t length = 0;
    std::array<uint8_t, kPayloadCapacity> payload {};
};
inline constexpr size_t kItbRecordSize = 4 + 4 + ItbRecord::kPayloadCapacity;

// Fills the record with the kind, the length and the payload's first length
// bytes, the rest zero; false (and the record left alone) for a length above
// the capacity or a missing payload.
[[nodiscard]] bool BuildItbRecord(ItbRecord& record, uint32_t kind, const uint8_t* payload, uint32_t length);

void PutItbRecord(const ItbRecord& record, kv::platform::ByteWriter& writer);
// Needs the record's whole size to remain; refuses a length above the
// capacity. Changes neither the reader nor the record on failure.
[[nodiscard]] bool GetItbRecord(kv::platform::ByteReader& reader, ItbRecord& record);

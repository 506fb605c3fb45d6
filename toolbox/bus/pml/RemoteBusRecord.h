#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace kv::platform {
class ByteReader;
class ByteWriter;
}  // namespace kv::platform

// The payload of the remote mechanism: one request to the bus of the machine
// that shares a printer, and that bus's answer, in the same record. Stored
// little-endian, fields in this order, 6016 bytes.

enum RemoteBusKind : uint32_t {
    eRemoteBus_Query = 0,
    eRemoteBus_Event = 1,
    eRemoteBus_TrapRegistration = 7,
};

struct RemoteBusRecord {
    static constexpr size_t kDataCapacity = 6000;

    uint32_t kind = 0;    // RemoteBusKind
    uint32_t value = 0;   // the event operation for eRemoteBus_Event, else 0
    uint32_t result = 0;  // set by the answering bus; non-zero for success
    std::array<uint8_t, kDataCapacity> data {};
    uint32_t dataSize = 0;
};
inline constexpr size_t kRemoteBusRecordSize = 4 + 4 + 4 + RemoteBusRecord::kDataCapacity + 4;

// Data of a status query; the answer's data is the query's result record.
struct RemoteQueryData {
    uint32_t queryId = 0;
    uint32_t resultSize = 0;
    std::array<char, 128> shareName {};  // as the answering machine shares the printer
};
inline constexpr size_t kRemoteQueryDataSize = 4 + 4 + 128;

// Data of an event operation (1 add, 2 delete, 3 clear, 4 respond).
struct RemoteEventData {
    uint32_t operation = 0;  // low 16 bits used
    uint32_t trapClass = 0;
    std::array<char, 128> shareName {};     // as the answering machine watches the printer
    std::array<char, 128> computerName {};  // the sending machine
    std::array<uint8_t, 296> eventRecord {};
};
inline constexpr size_t kRemoteEventDataSize = 4 + 4 + 128 + 128 + 296;

// Data of a trap registration.
struct RemoteTrapData {
    uint32_t flag = 0;  // 1 enable, 0 disable
    uint32_t constant = 1;
    std::array<char, 128> shareName {};
    std::array<char, 128> computerName {};     // the sending machine
    std::array<char, 32> protocolSequence {};  // how the answering machine reaches the sender
};
inline constexpr size_t kRemoteTrapDataSize = 4 + 4 + 128 + 128 + 32;

// Each reader needs the record's whole size to remain and changes neither the
// reader nor the record otherwise. The record reader also refuses a data size
// above the data capacity.
void PutRemoteBusRecord(const RemoteBusRecord& record, kv::platform::ByteWriter& writer);
[[nodiscard]] bool GetRemoteBusRecord(kv::platform::ByteReader& reader, RemoteBusRecord& record);
void PutRemoteQueryData(const RemoteQueryData& data, kv::platform::ByteWriter& writer);
[[nodiscard]] bool GetRemoteQueryData(kv::platform::ByteReader& reader, RemoteQueryData& data);
void PutRemoteEventData(const RemoteEventData& data, kv::platform::ByteWriter& writer);
[[nodiscard]] bool GetRemoteEventData(kv::platform::ByteReader& reader, RemoteEventData& data);
void PutRemoteTrapData(const RemoteTrapData& data, kv::platform::ByteWriter& writer);
[[nodiscard]] bool GetRemoteTrapData(kv::platform::ByteReader& reader, RemoteTrapData& data);

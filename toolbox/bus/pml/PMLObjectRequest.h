#pragma once
#include "toolbox/bus/BusApi.h"
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

class CBusRequest;
namespace kv::platform {
class ByteReader;
class ByteWriter;
}  // namespace kv::platform

// The payload of one PML object request, as it travels in a CBusRequest
// between the caller and the worker: fields in this order, integers
// little-endian, no padding. The worker answers in the same record, with the
// value and its length, or a negative status in place of the length.
struct PMLObjectRequest {
    uint8_t command = 0;
    std::array<uint8_t, 64> identifier {};
    uint32_t identifierLength = 0;
    std::array<uint8_t, 256> value {};
    int32_t valueLength = 0;  // or a negative status
    uint8_t valueType = 0;
    uint8_t commandCopy = 0;  // must equal command
};

inline constexpr size_t kPMLObjectRequestSize = 1 + 64 + 4 + 256 + 4 + 1 + 1;

// The payload of a request that drains printer traps.
inline constexpr uint8_t kTrapDrainPayload[2] = {8, 8};

void PutPMLObjectRequest(const PMLObjectRequest& record, kv::platform::ByteWriter& writer);

// False, with the reader and record unchanged, when fewer than
// kPMLObjectRequestSize bytes remain.
[[nodiscard]] KVBUS_API bool GetPMLObjectRequest(kv::platform::ByteReader& reader, PMLObjectRequest& record);

// Makes the request's payload an object request; false when the identifier
// exceeds 64 bytes, the value 256 bytes, or the payload does not fit.
[[nodiscard]] KVBUS_API bool BuildObjectRequest(CBusRequest& request, uint8_t command,
    std::span<const uint8_t> identifier, std::span<const uint8_t> value, uint8_t valueType);

// Reads the worker's answer: the payload must be a whole record of the
// command, with a value length from 0 up to the output size. Copies the value
// and reports its length and type.
[[nodiscard]] KVBUS_API bool ReadObjectAnswer(
    const CBusRequest& request, uint8_t command, std::span<uint8_t> output, uint32_t& length, uint8_t& type);

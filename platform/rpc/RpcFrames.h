#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kv::rpc {

// The frames one call of an interface's procedure travels in over a stream
// connection: the caller's request, the server's reply, then the connection
// closes. Little-endian, fields in this order:
//   request  tag "KVRQ", version u16, procedure u16, interface UUID (16 bytes
//            in the order of its text), interface version major u16 and
//            minor u16, input length u32, output capacity u32, the input
//   reply    tag "KVRP", version u16, status u16, output length u32, the output
// Neither array may be longer than kMaxArrayBytes. Readers check the tag, the
// version and every length before anything is allocated for the arrays.

inline constexpr size_t kMaxArrayBytes = 20000;
inline constexpr uint16_t kFrameVersion = 1;
inline constexpr size_t kRequestHeaderSize = 36;
inline constexpr size_t kReplyHeaderSize = 12;

using InterfaceId = std::array<uint8_t, 16>;

struct RequestHeader {
    uint16_t procedure = 0;
    InterfaceId interfaceId {};
    uint16_t majorVersion = 0;
    uint16_t minorVersion = 0;
    uint32_t inputLength = 0;
    uint32_t outputCapacity = 0;
};

enum ReplyStatus : uint16_t {
    eReply_Served = 0,   // the procedure ran; the output is its answer
    eReply_Refused = 1,  // the request was unreadable or named no registered procedure; no output
};

struct ReplyHeader {
    uint16_t status = eReply_Served;
    uint32_t outputLength = 0;
};

// The frame of a request; the header's input length is the input's. Empty
// when the input or the capacity exceeds kMaxArrayBytes.
std::vector<uint8_t> writeRequestFrame(const RequestHeader& header, std::span<const uint8_t> input);
// The frame of a reply; empty when the output exceeds kMaxArrayBytes.
std::vector<uint8_t> writeReplyFrame(ReplyStatus status, std::span<const uint8_t> output);

// A request header from its kRequestHeaderSize bytes; empty for another
// size, tag or version, or an array length above kMaxArrayBytes.
std::optional<RequestHeader> readRequestHeader(std::span<const uint8_t> bytes);
// A reply header from its kReplyHeaderSize bytes; empty for another size,
// tag, version or status, an output longer than the capacity asked for, or a
// refusal that carries output.
std::optional<ReplyHeader> readReplyHeader(std::span<const uint8_t> bytes, uint32_t capacity);

// A whole request: its header and input; empty unless the bytes are exactly
// one well-formed request frame.
struct RequestFrame {
    RequestHeader header;
    std::vector<uint8_t> input;
};
std::optional<RequestFrame> readRequestFrame(std::span<const uint8_t> bytes);

}  // namespace kv::rpc

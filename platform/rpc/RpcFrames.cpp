/*
 * Builds and checks the byte frames of a call, with no input or output of its own. The write
 * functions put a fixed header before the array, and the read functions take the same fields in
 * the same order, so a change to one side must be made to the other and to the header sizes. Bad
 * input is answered with an empty result rather than an exception.
 */
#include "platform/rpc/RpcFrames.h"

#include "platform/bytes/ByteReader.h"
#include "platform/bytes/ByteWriter.h"

#include <cstring>

namespace kv::rpc {

namespace {

constexpr std::array<uint8_t, 4> kRequestTag {'K', 'V', 'R', 'Q'};
constexpr std::array<uint8_t, 4> kReplyTag {'K', 'V', 'R', 'P'};

bool readTag(kv::platform::ByteReader& reader, const std::array<uint8_t, 4>& tag)
{
    std::array<uint8_t, 4> read {};
    return reader.readBytes(read.data(), read.size()) && read == tag;
}

}  // namespace

// Takes the length from input and ignores header.inputLength. The fields add up to 4 + 2 + 2 + 16
// + 2 + 2 + 4 + 4 = 36 bytes, so an input of 5 bytes makes a frame of 41.
std::vector<uint8_t> writeRequestFrame(const RequestHeader& header, std::span<const uint8_t> input)
{
    if (input.size() > kMaxArrayBytes || header.outputCapacity > kMaxArrayBytes) return {};
    std::vector<uint8_t> frame;
    frame.reserve(kRequestHeaderSize + input.size());
    kv::platform::ByteWriter writer(frame);
    writer.writeBytes(kRequestTag.data(), kRequestTag.size());
    writer.writeU16(kFrameVersion);
    writer.writeU16(header.procedure);
    writer.writeBytes(header.interfaceId.data(), header.interfaceId.size());
    writer.writeU16(header.majorVersion);
    writer.writeU16(header.minorVersion);
    writer.writeU32(static_cast<uint32_t>(input.size()));
    writer.writeU32(header.outputCapacity);
    writer.writeBytes(input.data(), input.size());
    return frame;
}

std::vector<uint8_t> writeReplyFrame(ReplyStatus status, std::span<const uint8_t> output)
{
    // An empty result cannot be mistaken for a frame, since even a refusal has its 12 header
    // bytes.
    if (output.size() > kMaxArrayBytes) return {};
    std::vector<uint8_t> frame;
    frame.reserve(kReplyHeaderSize + output.size());
    kv::platform::ByteWriter writer(frame);
    writer.writeBytes(kReplyTag.data(), kReplyTag.size());
    writer.writeU16(kFrameVersion);
    writer.writeU16(status);
    writer.writeU32(static_cast<uint32_t>(output.size()));
    writer.writeBytes(output.data(), output.size());
    return frame;
}

std::optional<RequestHeader> readRequestHeader(std::span<const uint8_t> bytes)
{
    if (bytes.size() != kRequestHeaderSize) return std::nullopt;
    kv::platform::ByteReader reader(bytes);
    RequestHeader header;
    uint16_t version = 0;
    if (!readTag(reader, kRequestTag) || !reader.readU16(version) || version != kFrameVersion ||
        !reader.readU16(header.procedure) || !reader.readBytes(header.interfaceId.data(), header.interfaceId.size()) ||
        !reader.readU16(header.majorVersion) || !reader.readU16(header.minorVersion) ||
        !reader.readU32(header.inputLength) || !reader.readU32(header.outputCapacity))
        return std::nullopt;
    // Holds for both lengths, because the server allocates its input and output buffers from them.
    if (header.inputLength > kMaxArrayBytes || header.outputCapacity > kMaxArrayBytes) return std::nullopt;
    return header;
}

std::optional<ReplyHeader> readReplyHeader(std::span<const uint8_t> bytes, uint32_t capacity)
{
    if (bytes.size() != kReplyHeaderSize) return std::nullopt;
    kv::platform::ByteReader reader(bytes);
    ReplyHeader header;
    uint16_t version = 0;
    if (!readTag(reader, kReplyTag) || !reader.readU16(version) || version != kFrameVersion ||
        !reader.readU16(header.status) || !reader.readU32(header.outputLength))
        return std::nullopt;
    if (header.status != eReply_Served && header.status != eReply_Refused) return std::nullopt;
    // The capacity is what the caller has room for; a longer answer would run past its buffer.
    if (header.outputLength > capacity || header.outputLength > kMaxArrayBytes) return std::nullopt;
    if (header.status == eReply_Refused && header.outputLength != 0) return std::nullopt;
    return header;
}

std::optional<RequestFrame> readRequestFrame(std::span<const uint8_t> bytes)
{
    // Must come first: taking the header from fewer bytes is undefined, and the subtraction below
    // would wrap around.
    if (bytes.size() < kRequestHeaderSize) return std::nullopt;
    std::optional<RequestHeader> header = readRequestHeader(bytes.first(kRequestHeaderSize));
    // Trailing bytes are refused as well as missing ones: with an input length of 5, only 41 bytes
    // pass.
    if (!header || bytes.size() - kRequestHeaderSize != header->inputLength) return std::nullopt;
    RequestFrame frame {*header, std::vector<uint8_t>(bytes.begin() + kRequestHeaderSize, bytes.end())};
    return frame;
}

}  // namespace kv::rpc

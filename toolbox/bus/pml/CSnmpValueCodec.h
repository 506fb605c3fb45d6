/*
 * Fills the codec interface for engines whose values come over SNMP: only value decoding does real
 * work, and the message functions are neutral answers that leave their output arguments untouched.
 */
#pragma once
#include "toolbox/bus/pml/CValueCodec.h"

// Value conversion for PML objects read over SNMP. The SNMP library carries
// the messages, so everything but DecodeValue answers 0 or nothing.
class CSnmpValueCodec final : public CValueCodec {
public:
    int IsPML() const override { return 0; }
    [[nodiscard]] int32_t DecodeValue(
        std::span<const uint8_t> bytes, uint8_t type, std::span<uint8_t> output, uint32_t& outputLength) const override;
    // The 0 reads as an encoded length of zero, not as an error, and output is not written.
    [[nodiscard]] int32_t EncodeValue(std::span<const uint8_t>, uint8_t, std::span<uint8_t>) const override
    {
        return 0;
    }
    [[nodiscard]] int ParseTrap(std::span<const uint8_t>, CTrapNotifier*) const override { return 0; }
    std::vector<uint8_t> BuildRequest(
        uint8_t, std::span<const uint8_t>, std::span<const uint8_t>, uint8_t) const override
    {
        return {};
    }
    [[nodiscard]] int32_t ParseReply(std::span<const uint8_t>, std::span<uint8_t>, uint8_t&) const override
    {
        return 0;
    }
    int IsTrapMessage(std::span<const uint8_t>) const override { return 0; }
    int IsReplyTo(std::span<const uint8_t>, std::span<const uint8_t>) const override { return 0; }
    // Answers the full size, so the bytes are never split into several messages.
    size_t MessageLength(std::span<const uint8_t> bytes) const override { return bytes.size(); }
};

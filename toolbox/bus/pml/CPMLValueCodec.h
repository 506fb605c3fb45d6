#pragma once
#include "toolbox/bus/pml/CValueCodec.h"

// Builds PML request messages and parses the printer's replies and traps.
class CPMLValueCodec final : public CValueCodec {
public:
    int IsPML() const override { return 1; }
    [[nodiscard]] int32_t DecodeValue(
        std::span<const uint8_t> bytes, uint8_t type, std::span<uint8_t> output, uint32_t& outputLength) const override;
    [[nodiscard]] int32_t EncodeValue(
        std::span<const uint8_t> value, uint8_t type, std::span<uint8_t> output) const override;
    [[nodiscard]] int ParseTrap(std::span<const uint8_t> message, CTrapNotifier* notifier) const override;
    std::vector<uint8_t> BuildRequest(uint8_t command, std::span<const uint8_t> identifier,
        std::span<const uint8_t> value, uint8_t valueType) const override;
    [[nodiscard]] int32_t ParseReply(
        std::span<const uint8_t> message, std::span<uint8_t> output, uint8_t& valueType) const override;
    int IsTrapMessage(std::span<const uint8_t> message) const override;
    int IsReplyTo(std::span<const uint8_t> request, std::span<const uint8_t> message) const override;
    size_t MessageLength(std::span<const uint8_t> bytes) const override;
};

// Error code for the outcome byte of a PML reply; 0 for a success outcome
// (below 0x80).
int32_t PMLOutcomeError(uint8_t outcome);

// The value decoder shared by both codecs.
[[nodiscard]] int32_t DecodePMLValue(
    std::span<const uint8_t> bytes, uint8_t type, std::span<uint8_t> output, uint32_t& outputLength);

#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class CTrapNotifier;

// Converts values between their wire form and the bus's in-memory form, and for
// PML transports builds and parses whole messages. Results are lengths (0 or
// more) or the negative codes of PMLResult.
class CValueCodec {
public:
    virtual ~CValueCodec() = default;

    virtual int IsPML() const = 0;

    // Converts wire bytes of the given type into output: integers become
    // little-endian, padded with their sign to the output size (at most 4);
    // texts and binary values are copied. Sets outputLength.
    [[nodiscard]] virtual int32_t DecodeValue(
        std::span<const uint8_t> bytes, uint8_t type, std::span<uint8_t> output, uint32_t& outputLength) const = 0;

    // Converts a value (integers as up to 4 little-endian bytes) into wire
    // bytes of the given type; answers the encoded length.
    [[nodiscard]] virtual int32_t EncodeValue(
        std::span<const uint8_t> value, uint8_t type, std::span<uint8_t> output) const = 0;

    // Parses one trap message and hands each of its objects to the notifier
    // (which may be null). 1 when the whole message parsed, else 0.
    [[nodiscard]] virtual int ParseTrap(std::span<const uint8_t> message, CTrapNotifier* notifier) const = 0;

    // Builds the message for one command; empty when the command or its
    // arguments cannot be encoded.
    virtual std::vector<uint8_t> BuildRequest(uint8_t command, std::span<const uint8_t> identifier,
        std::span<const uint8_t> value, uint8_t valueType) const = 0;

    // Parses a reply: copies the value into output and reports its type;
    // answers the value length.
    [[nodiscard]] virtual int32_t ParseReply(
        std::span<const uint8_t> message, std::span<uint8_t> output, uint8_t& valueType) const = 0;

    virtual int IsTrapMessage(std::span<const uint8_t> message) const = 0;

    // 1 when message is the reply to request (a message this codec built):
    // it carries the request's command and names the request's object, or
    // names none at all, so that parsing it fails the request. 0 for a trap or
    // a reply to another request, which a request waiting for its own reply
    // passes over.
    virtual int IsReplyTo(std::span<const uint8_t> request, std::span<const uint8_t> message) const = 0;

    // How many of the bytes belong to the first message they hold, when one
    // transport read brought several: a reply ends with its value element, a
    // trap with its last group. Bytes that do not parse belong to the first
    // message whole. 0 only for no bytes.
    virtual size_t MessageLength(std::span<const uint8_t> bytes) const = 0;
};

// The PML codec for the local and DOT4 mechanisms (3 and 7), the SNMP codec
// for the network mechanisms (4 and 5), null for any other mechanism type.
std::unique_ptr<CValueCodec> CreateValueCodec(uint32_t mechanismType);

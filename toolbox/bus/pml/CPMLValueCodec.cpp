/*
 * Converts between object values and PML messages, in which integers are big-endian while callers
 * hold them little-endian. A request is a command byte followed by an identifier element and, for
 * a set, a value element; a reply has an outcome byte after its command, and a trap carries one or
 * more identifier and value groups. ParseReply hands out the value bytes as they arrived, and
 * DecodeValue turns them into the caller's form. MessageLength finds where the first message in a
 * run of bytes ends. The codec keeps no state between calls.
 */
#include "toolbox/bus/pml/CPMLValueCodec.h"

#include "toolbox/bus/pml/CTrapNotifier.h"
#include "toolbox/bus/pml/PMLElement.h"
#include "toolbox/bus/pml/PMLTypes.h"

#include <algorithm>
#include <cstring>

namespace {

// Replies shorter than this cannot hold a command, an outcome, an identifier
// and a value.
constexpr size_t kMinReplyLength = 7;

// Types whose value is decoded into a padded little-endian integer. ePMLType_NoValue is among them
// for decoding, but EncodeValue does not accept it.
bool IsIntegerType(uint8_t type)
{
    return type == ePMLType_Enumeration || type == ePMLType_SignedInteger || type == ePMLType_NoValue ||
        type == ePMLType_BitSet;
}

// Reads an identifier element, preceded by an optional prefix element.
bool GetIdentifier(const uint8_t*& in, const uint8_t* end, PMLElement& identifier)
{
    if (!GetPMLElement(in, end, identifier)) return false;
    if (identifier.type == ePMLType_Prefix && !GetPMLElement(in, end, identifier)) return false;
    return identifier.type == ePMLType_ObjectId && identifier.length != 0;
}

// Passes one trap group (an optional prefix element, the identifier and the
// value); false, in unchanged, when it runs past end.
bool SkipTrapGroup(const uint8_t*& in, const uint8_t* end)
{
    const uint8_t* at = in;
    PMLElement identifier;
    PMLElement value;
    if (!GetIdentifier(at, end, identifier) || !GetPMLElement(at, end, value)) return false;
    in = at;
    return true;
}

// Whether a byte can begin a trap group: the header of a prefix or an
// identifier element.
bool BeginsTrapGroup(uint8_t byte)
{
    const uint8_t type = byte >> 2;
    return type == ePMLType_Prefix || type == ePMLType_ObjectId;
}

// One parsed group, held back until the whole trap message has proved well formed.
struct TrapGroup {
    PMLElement identifier;
    PMLElement value;
};

}  // namespace

// Outcomes from 0x80 up index the table: 0x83 gives entry 3, which is -6. One past its end, such
// as 0x89, gives ePMLResult_Failed.
int32_t PMLOutcomeError(uint8_t outcome)
{
    static constexpr int32_t kErrors[] = {-14, -15, -16, -6, -13, -17, -18, -12, -19};
    if (outcome < 0x80) return 0;
    const size_t index = outcome - 0x80u;
    return index < std::size(kErrors) ? kErrors[index] : ePMLResult_Failed;
}

// Integers are reversed to little-endian and widened to 4 bytes, texts and binary values are
// copied unchanged. The signed bytes FF FE become FE FF FF FF, which is -2.
int32_t DecodePMLValue(std::span<const uint8_t> bytes, uint8_t type, std::span<uint8_t> output, uint32_t& outputLength)
{
    if (bytes.data() == nullptr && !bytes.empty()) return ePMLResult_InvalidArgument;
    // Checked before any type is handled, so the copies below cannot run past the output.
    if (output.size() < bytes.size()) return ePMLResult_BufferTooSmall;
    if (IsIntegerType(type)) {
        if (bytes.size() > 4) return ePMLResult_TooLong;
        // The first byte is the most significant one, so its top bit is the sign; an empty value
        // counts as zero.
        const bool negative = type == ePMLType_SignedInteger && !bytes.empty() && (bytes[0] & 0x80) != 0;
        // An output shorter than 4 bytes is filled only as far as it reaches, and the length
        // answered is then below 4.
        const size_t padded = std::min<size_t>(output.size(), 4);
        // The fill has to come first: the reversed bytes then overwrite the low end and leave the
        // sign or zero padding above them.
        std::fill_n(output.begin(), padded, negative ? 0xFF : 0x00);
        std::reverse_copy(bytes.begin(), bytes.end(), output.begin());
        outputLength = static_cast<uint32_t>(padded);
        return static_cast<int32_t>(padded);
    }
    if (type == ePMLType_Text || type == ePMLType_Binary) {
        std::copy(bytes.begin(), bytes.end(), output.begin());
        outputLength = static_cast<uint32_t>(bytes.size());
        return static_cast<int32_t>(bytes.size());
    }
    return ePMLResult_InvalidArgument;
}

int32_t CPMLValueCodec::DecodeValue(
    std::span<const uint8_t> bytes, uint8_t type, std::span<uint8_t> output, uint32_t& outputLength) const
{
    return DecodePMLValue(bytes, type, output, outputLength);
}

int32_t CPMLValueCodec::EncodeValue(std::span<const uint8_t> value, uint8_t type, std::span<uint8_t> output) const
{
    if (type == ePMLType_Enumeration || type == ePMLType_SignedInteger || type == ePMLType_BitSet) {
        if (value.size() > 4) return ePMLResult_TooLong;
        // The value is little-endian; a signed value takes its sign from its
        // top byte.
        uint64_t bits = 0;
        // Starting from all ones extends the sign: the signed value FE FF shifts in as FF, then
        // FE, and ends as -2 in 64 bits.
        if (type == ePMLType_SignedInteger && !value.empty() && (value.back() & 0x80) != 0) bits = ~uint64_t {0};
        for (auto it = value.rbegin(); it != value.rend(); ++it)
            bits = bits << 8 | *it;
        const int64_t integer = static_cast<int64_t>(bits);
        const bool isSigned = type == ePMLType_SignedInteger;
        uint8_t* out = output.data();
        if (!PutPMLInteger(integer, isSigned, out, output.data() + output.size())) return ePMLResult_TooLong;
        // The size is that of the encoded integer and can differ from value.size(), so callers
        // must use the result as the length.
        return static_cast<int32_t>(PMLIntegerSize(integer, isSigned));
    }
    if (type == ePMLType_Text || type == ePMLType_Binary) {
        if (value.size() > output.size()) return ePMLResult_TooLong;
        std::copy(value.begin(), value.end(), output.begin());
        return static_cast<int32_t>(value.size());
    }
    return ePMLResult_InvalidArgument;
}

// Answers 1 only when every group up to the end of the message parses; one bad group rejects the
// message before the notifier has seen anything. A null notifier makes this a pure check.
int CPMLValueCodec::ParseTrap(std::span<const uint8_t> message, CTrapNotifier* notifier) const
{
    if (!IsTrapMessage(message)) return 0;
    // The whole message is checked before any object reaches the notifier.
    std::vector<TrapGroup> groups;
    const uint8_t* in = message.data() + 1;
    const uint8_t* end = message.data() + message.size();
    while (in != end) {
        TrapGroup group;
        if (!GetIdentifier(in, end, group.identifier) || group.identifier.length > kPMLMaxRequestIdLength ||
            !GetPMLElement(in, end, group.value))
            return 0;
        groups.push_back(group);
    }
    // A trap command byte with no group after it is not accepted as a trap.
    if (groups.empty()) return 0;
    if (notifier != nullptr) {
        for (const TrapGroup& group : groups) {
            // Bytes are taken big-endian, so 01 2C gives 300. Of a value longer than 4 bytes only
            // the last four remain in the 32 bits, while the length passed on is the full one.
            uint32_t value = 0;
            for (uint16_t i = 0; i < group.value.length; ++i)
                value = value << 8 | group.value.data[i];
            notifier->OnTrap(group.identifier.data, group.identifier.length, value, group.value.length);
        }
    }
    return 1;
}

// An empty result means the request could not be built, because of an unknown command, an
// identifier of unsuitable length or a value that does not encode.
std::vector<uint8_t> CPMLValueCodec::BuildRequest(
    uint8_t command, std::span<const uint8_t> identifier, std::span<const uint8_t> value, uint8_t valueType) const
{
    // The acknowledgement is a fixed two-byte message; identifier and value are ignored.
    if (command == ePMLCommand_TrapAck) return {ePMLCommand_TrapAck, 0x00};
    if (command != ePMLCommand_Get && command != ePMLCommand_Set && command != ePMLCommand_EnableTrap &&
        command != ePMLCommand_DisableTrap)
        return {};
    if (identifier.empty() || identifier.size() > kPMLMaxElementData) return {};

    // Sized by the input value, which limits what EncodeValue may write; encodedLength then says
    // how much of it is used.
    std::vector<uint8_t> encoded(value.size());
    size_t encodedLength = 0;
    if (command == ePMLCommand_Set) {
        const int32_t result = EncodeValue(value, valueType, encoded);
        if (result < 0) return {};
        encodedLength = static_cast<size_t>(result);
    }

    // The exact size is reserved up front, so the element writers fill the message to its end and
    // a get or trap command carries no value element.
    std::vector<uint8_t> message(
        1 + PMLElementSize(identifier.size()) + (command == ePMLCommand_Set ? PMLElementSize(encodedLength) : 0));
    message[0] = command;
    uint8_t* out = message.data() + 1;
    const uint8_t* end = message.data() + message.size();
    if (!PutPMLElement(ePMLType_ObjectId, identifier.data(), identifier.size(), out, end)) return {};
    if (command == ePMLCommand_Set && !PutPMLElement(valueType, encoded.data(), encodedLength, out, end)) return {};
    return message;
}

int32_t CPMLValueCodec::ParseReply(
    std::span<const uint8_t> message, std::span<uint8_t> output, uint8_t& valueType) const
{
    // A reply has the top bit of its command byte set; anything lower is a request or a trap.
    if (message.size() < kMinReplyLength || message[0] < 0x80) return ePMLResult_Failed;
    // A failure outcome is returned before the elements are looked at.
    if (const int32_t error = PMLOutcomeError(message[1])) return error;
    const uint8_t* in = message.data() + 2;
    const uint8_t* end = message.data() + message.size();
    PMLElement identifier;
    PMLElement value;
    // The value must end exactly at the end of the message, so trailing bytes make the reply
    // invalid.
    if (!GetIdentifier(in, end, identifier) || !GetPMLElement(in, end, value) || in != end) return ePMLResult_Failed;
    if (value.length > output.size()) return ePMLResult_BufferTooSmall;
    std::copy_n(value.data, value.length, output.begin());
    valueType = value.type;
    return value.length;
}

int CPMLValueCodec::IsTrapMessage(std::span<const uint8_t> message) const
{
    return !message.empty() && message[0] == ePMLCommand_Trap ? 1 : 0;
}

int CPMLValueCodec::IsReplyTo(std::span<const uint8_t> request, std::span<const uint8_t> message) const
{
    // A reply repeats the request's command with the top bit set, so command 0x01 would be
    // answered by 0x81.
    if (request.empty() || message.size() < 2 || message[0] != (request[0] | 0x80)) return 0;
    // The identifier starts at byte 1 in a request but at byte 2 in a reply, after the outcome.
    const uint8_t* askedIn = request.data() + 1;
    PMLElement asked;
    if (!GetPMLElement(askedIn, request.data() + request.size(), asked)) return 0;
    const uint8_t* in = message.data() + 2;
    PMLElement named;
    // A reply with no readable identifier is matched by its command alone.
    if (!GetIdentifier(in, message.data() + message.size(), named)) return 1;
    return std::equal(named.data, named.data + named.length, asked.data, asked.data + asked.length) ? 1 : 0;
}

// Bytes that do not parse as a complete trap or reply are taken as one message, so the result is 0
// only for empty input.
size_t CPMLValueCodec::MessageLength(std::span<const uint8_t> bytes) const
{
    const uint8_t* begin = bytes.data();
    const uint8_t* end = begin + bytes.size();
    if (bytes.empty()) return 0;
    if (bytes[0] == ePMLCommand_Trap) {
        const uint8_t* in = begin + 1;
        if (!SkipTrapGroup(in, end)) return bytes.size();
        // Further groups belong to the same trap as long as the next byte can begin one. A group
        // that runs past the end leaves the position unchanged, and the message ends before it.
        while (in != end && BeginsTrapGroup(*in) && SkipTrapGroup(in, end)) { }
        return static_cast<size_t>(in - begin);
    }
    if (bytes[0] >= 0x80 && bytes.size() >= 2) {
        const uint8_t* in = begin + 2;
        PMLElement identifier;
        PMLElement value;
        if (!GetIdentifier(in, end, identifier) || !GetPMLElement(in, end, value)) return bytes.size();
        return static_cast<size_t>(in - begin);
    }
    return bytes.size();
}

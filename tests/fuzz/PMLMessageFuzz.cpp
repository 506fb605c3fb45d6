/*
 * Gives one message to the trap parser, the length finder and the reply parser, and decodes each
 * value the reply parser accepts. The parsers may refuse anything, but what they accept must fit
 * both the message and the buffers supplied.
 */
#include "tests/fuzz/PMLMessageFuzz.h"

#include "toolbox/bus/pml/CPMLValueCodec.h"
#include "toolbox/bus/pml/CTrapNotifier.h"
#include "toolbox/bus/pml/PMLTypes.h"

#include <cstdlib>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition) std::abort();
}

// Checks every object a trap hands over and counts them.
class CCheckingNotifier final : public CTrapNotifier {
public:
    explicit CCheckingNotifier(size_t messageSize) : m_messageSize(messageSize) { }
    int IsPML() const override { return 1; }
    int OnTrap(const uint8_t* identifier, uint32_t identifierLength, uint32_t, uint32_t valueLength) override
    {
        Check(identifier != nullptr && identifierLength >= 1 && identifierLength <= kPMLMaxRequestIdLength);
        // The comparison is strict because identifier and value cannot fill the message: at least
        // one byte belongs to neither.
        Check(identifierLength + valueLength < m_messageSize);
        ++calls;
        return 1;
    }
    size_t calls = 0;

private:
    size_t m_messageSize;
};

}  // namespace

void FuzzPMLMessage(const uint8_t* data, size_t size)
{
    // A private copy, so that the sanitizer sees any read past the message.
    const std::vector<uint8_t> message(data, data + size);
    const CPMLValueCodec codec;

    CCheckingNotifier notifier(size);
    const int parsed = codec.ParseTrap(message, &notifier);
    Check(parsed == 0 || parsed == 1);
    // A refused trap must not have reported any object, so parsing may not fail halfway through
    // its calls.
    Check(parsed == 1 || notifier.calls == 0);
    // This holds in one direction only: a message may be recognised as a trap and still be refused
    // by the parser.
    Check(parsed == 0 || codec.IsTrapMessage(message) == 1);
    // The first of several messages ends inside the bytes, and only no bytes hold none.
    const size_t first = codec.MessageLength(message);
    // A nonzero length for nonempty input means that a loop over joined messages always advances.
    Check(first <= size && (first == 0) == (size == 0));

    // Capacities of 0 and 4 make the parser meet values larger than its output; it must then
    // refuse or stay within the capacity.
    for (size_t capacity : {size_t {0}, size_t {4}, size_t {256}}) {
        std::vector<uint8_t> output(capacity);
        uint8_t type = 0xFF;
        const int32_t length = codec.ParseReply(message, output, type);
        // A value is smaller than its message by more than 6 bytes, so a length of 4 needs a
        // message of at least 11.
        Check(length < 0 || (static_cast<size_t>(length) <= capacity && static_cast<size_t>(length) + 6 < size));
        if (length >= 0) {
            std::vector<uint8_t> decoded(256);
            uint32_t decodedLength = 0;
            const std::span<const uint8_t> value(output.data(), static_cast<size_t>(length));
            const int32_t result = codec.DecodeValue(value, type, decoded, decodedLength);
            Check(result < 0 || decodedLength <= decoded.size());
        }
    }
}

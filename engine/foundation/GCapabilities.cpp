/*
 * Keeps a set of numbered bits in a vector that grows when a bit past its end is set. Asking for
 * or clearing such a bit does not grow it; the bit simply counts as not set. Streams carry the
 * length in bits and then the packed bytes.
 */
#include "engine/foundation/GCapabilities.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <algorithm>
#include <vector>

KV_REGISTER_CLASS(GCapabilities);

GCapabilities::GCapabilities(const int32_t& key, uint32_t length) : MPersistentClass(key), m_bits(length) { }

// The bit may lie beyond length, since set grows the vector.
GCapabilities::GCapabilities(const int32_t& key, uint32_t length, uint32_t bit) : GCapabilities(key, length)
{
    set(bit);
}

GCapabilities::GCapabilities(const int32_t& key, uint32_t length, const uint32_t* bits, uint16_t count)
    : GCapabilities(key, length)
{
    set(bits, count);
}

bool GCapabilities::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    if (other == nullptr || other->isA() != isA() || !MPersistentObject::isEquivalent(other)) return false;
    return static_cast<const GCapabilities*>(other)->m_bits.isEqual(m_bits);
}

void GCapabilities::set(uint32_t bit)
{
    // Setting bit 40 in a vector of 32 makes it 41 long. Widening before adding 1 keeps the
    // largest bit number from wrapping to 0 where size_t has 64 bits.
    if (bit >= m_bits.length()) m_bits.resize(size_t {bit} + 1);
    m_bits.setBit(bit);
}

void GCapabilities::set(const uint32_t* bits, uint16_t count)
{
    // With no elements, max_element would return the end pointer, which must not be read.
    if (count == 0) return;
    // Finding the largest bit first means at most one resize.
    const uint32_t largest = *std::max_element(bits, bits + count);
    if (largest >= m_bits.length()) m_bits.resize(size_t {largest} + 1);
    for (uint16_t i = 0; i < count; ++i)
        m_bits.setBit(bits[i]);
}

void GCapabilities::clear(uint32_t bit)
{
    if (bit < m_bits.length()) m_bits.clearBit(bit);
}

void GCapabilities::clear(const uint32_t* bits, uint16_t count)
{
    for (uint16_t i = 0; i < count; ++i)
        clear(bits[i]);
}

bool GCapabilities::isSet(uint32_t bit) const { return bit < m_bits.length() && m_bits.testBit(bit); }

// True for an empty list, whereas isAnySet is false for one.
bool GCapabilities::areAllSet(const uint32_t* bits, uint16_t count) const
{
    return std::all_of(bits, bits + count, [this](uint32_t bit) { return isSet(bit); });
}

bool GCapabilities::isAnySet(const uint32_t* bits, uint16_t count) const
{
    return std::any_of(bits, bits + count, [this](uint32_t bit) { return isSet(bit); });
}

// The bit bytes go out one character at a time (escaped characters in the
// portable stream, without line ends).
template <class Sink>
void GCapabilities::saveFields(Sink& sink) const
{
    // The length is in bits, not bytes, so the reader can restore it exactly.
    sink << version() << length();
    for (size_t i = 0; i < m_bits.nbytes(); ++i)
        sink << static_cast<char>(m_bits.data()[i]);
}

// A stored length of 0 keeps the current bits.
template <class Source>
void GCapabilities::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    uint32_t length = 0;
    source >> length;
    // Rounds up to whole bytes: 41 bits take 48 / 8 = 6. In 64 bits the added 7 cannot overflow.
    const uint64_t nbytes = (uint64_t {length} + 7) / 8;
    if (length == 0 || !source.checkCount(nbytes)) return;
    std::vector<uint8_t> bytes(nbytes);
    for (uint8_t& byte : bytes) {
        char c = 0;
        source >> c;
        byte = static_cast<uint8_t>(c);
    }
    // The bits are replaced only after every byte has been read, so a failed read leaves the old
    // set whole.
    if (source.good()) m_bits = RWBitVec(bytes.data(), length);
}

template class MPersistentClass<GCapabilities, MPersistentObject, ClassID::GCapabilities>;

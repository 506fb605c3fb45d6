/*
 * Implements a stored version stamp and the packing of its words, with the major number in the
 * high 16 bits and the minor in the low 16. The increments go through the packing functions, and
 * storage writes and reads the fields in one fixed order. A restore changes the object only when
 * everything was read.
 */
#include "engine/foundation/GPMDVersionInfo.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GPMDVersionInfo);

// Setting major 3 in 0x00010005 gives 0x00030005. The value is widened to 32 unsigned bits first,
// because a 16-bit one would be promoted to int and large majors would shift into its sign bit.
void SetMajorVersion(uint32_t* word, uint16_t major) { *word = uint32_t {major} << 16 | (*word & 0xFFFF); }

void SetMinorVersion(uint32_t* word, uint16_t minor) { *word = (*word & 0xFFFF0000u) | minor; }

uint16_t MajorVersion(uint32_t word) { return static_cast<uint16_t>(word >> 16); }

// The cast keeps just the low 16 bits, so no mask is needed.
uint16_t MinorVersion(uint32_t word) { return static_cast<uint16_t>(word); }

// The two numbers and the string list are not parameters; they keep their defaults of 0 and empty.
GPMDVersionInfo::GPMDVersionInfo(uint32_t firstWord, uint32_t secondWord, uint16_t value, const int32_t& key)
    : MPersistentClass(key), m_firstWord(firstWord), m_secondWord(secondWord), m_value(value)
{ }

GPMDVersionInfo& GPMDVersionInfo::operator=(const GPMDVersionInfo& other)
{
    if (this == &other) return *this;
    // The base part is assigned first, then each member by name. A new field must be added here by
    // hand, and in isEquivalent, saveFields and restoreFields, while the defaulted copy
    // constructor picks it up by itself.
    MPersistentObject::operator=(other);
    m_firstWord = other.m_firstWord;
    m_secondWord = other.m_secondWord;
    m_value = other.m_value;
    m_firstNumber = other.m_firstNumber;
    m_secondNumber = other.m_secondNumber;
    m_strings = other.m_strings;
    return *this;
}

bool GPMDVersionInfo::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    // The class is compared before the cast below, which relies on it.
    if (other == nullptr || other->isA() != isA() || other->key() != key()) return false;
    const auto* that = static_cast<const GPMDVersionInfo*>(other);
    return that->m_firstWord == m_firstWord && that->m_secondWord == m_secondWord && that->m_value == m_value &&
        that->m_firstNumber == m_firstNumber && that->m_secondNumber == m_secondNumber && that->m_strings == m_strings;
}

uint16_t GPMDVersionInfo::incrementMinor(uint32_t& word)
{
    const uint16_t minor = MinorVersion(word);
    // Stopping at 0xFFFF keeps the minor from wrapping to 0. The answer is then 0xFFFF and the
    // word is unchanged.
    if (minor != 0xFFFF) SetMinorVersion(&word, static_cast<uint16_t>(minor + 1));
    return minor;
}

uint16_t GPMDVersionInfo::incrementMajor(uint32_t& word)
{
    const uint16_t major = MajorVersion(word);
    // The shift leaves the low half empty, which is what resets the minor: 0x00020005 becomes
    // 0x00030000 and the answer is 2.
    if (major != 0xFFFF) word = uint32_t {static_cast<uint16_t>(major + 1)} << 16;
    return major;
}

// The second version word is stored before the first.
template <class Sink>
void GPMDVersionInfo::saveFields(Sink& sink) const
{
    // The string count goes out just before the strings, so that the reader knows how many to
    // expect.
    sink << version() << m_secondWord << m_firstWord << m_value << m_firstNumber << m_secondNumber
         << static_cast<uint32_t>(m_strings.size());
    for (const RWCString& s : m_strings)
        s.saveOn(sink);
}

template <class Source>
void GPMDVersionInfo::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    uint32_t firstWord = 0, secondWord = 0, count = 0;
    uint16_t value = 0;
    int32_t firstNumber = 0, secondNumber = 0;
    // Mirrors the order in saveFields, second word first; swapping the two would exchange the
    // versions without any error.
    source >> secondWord >> firstWord >> value >> firstNumber >> secondNumber >> count;
    // The count comes from the stored data, so it is checked before it sizes the vector.
    if (!source.checkCount(count)) return;
    std::vector<RWCString> strings(count);
    for (RWCString& s : strings)
        s.restoreFrom(source);
    // Nothing has been assigned to the members up to here, so a failed read leaves the old stamp
    // whole.
    if (!source.good()) return;
    m_firstWord = firstWord;
    m_secondWord = secondWord;
    m_value = value;
    m_firstNumber = firstNumber;
    m_secondNumber = secondNumber;
    m_strings = std::move(strings);
}

// Placed after the save and restore templates, whose bodies the base needs to see.
template class MPersistentClass<GPMDVersionInfo, MPersistentObject, ClassID::GPMDVersionInfo>;

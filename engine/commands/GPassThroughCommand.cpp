/*
 * Carries a run of raw bytes for one generator, either borrowed from the caller or held in a
 * shared array. The bytes are read through m_data in both cases, while m_ownedBytes keeps the
 * array alive and marks ownership, so the two must change together. Restoring a non-empty run
 * builds an owned array, and ownData turns a borrowed run into an owned one.
 */
#include "engine/commands/GPassThroughCommand.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/StreamBytes.h"

#include <cstring>

KV_REGISTER_CLASS(GPassThroughCommand);

GPassThroughCommand::GPassThroughCommand(
    const uint8_t* data, uint16_t length, RWClassID generatorClassID, const int32_t& key)
    : MPersistentClass(key), m_data(data), m_length(data != nullptr ? length : 0), m_generatorClassID(generatorClassID)
{ }

GPassThroughCommand& GPassThroughCommand::operator=(const GPassThroughCommand& other)
{
    if (this == &other) return *this;
    MPersistentClass::operator=(other);
    // Copying the shared pointer along with the raw one keeps an owned array alive for both
    // commands; a borrowed run stays borrowed.
    m_ownedBytes = other.m_ownedBytes;
    m_data = other.m_data;
    m_length = other.m_length;
    m_generatorClassID = other.m_generatorClassID;
    return *this;
}

bool GPassThroughCommand::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    if (other == nullptr || other->isA() != isA() || !GCommand::isEquivalent(other)) return false;
    const auto* command = static_cast<const GPassThroughCommand*>(other);
    if (command->m_length != m_length || command->m_generatorClassID != m_generatorClassID ||
        command->ownsData() != ownsData())
        return false;
    // Settles a shared array or two null pointers at once; with the next test it keeps null
    // pointers away from memcmp.
    if (command->m_data == m_data) return true;
    if (command->m_data == nullptr || m_data == nullptr) return false;
    return std::memcmp(command->m_data, m_data, m_length) == 0;
}

uint16_t GPassThroughCommand::accept(GVisitor* visitor) { return visitor->visitPassThroughCommand(this); }

void GPassThroughCommand::ownData()
{
    if (m_ownedBytes != nullptr || m_length == 0) return;
    std::shared_ptr<uint8_t[]> bytes(new uint8_t[m_length]);
    // The copy must come before m_data is redirected, since m_data still points at the caller's
    // bytes.
    std::memcpy(bytes.get(), m_data, m_length);
    m_ownedBytes = bytes;
    m_data = bytes.get();
}

template <class Sink>
void GPassThroughCommand::saveFields(Sink& sink) const
{
    sink << version() << m_length << m_generatorClassID;
    for (uint16_t i = 0; i < m_length; ++i)
        putByte(sink, m_data[i]);
}

template <class Source>
void GPassThroughCommand::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    uint16_t length = 0;
    RWClassID generatorClassID = 0;
    source >> length >> generatorClassID;
    // The count is checked before it sizes an allocation.
    if (!source.good() || !source.checkCount(length)) return;
    std::shared_ptr<uint8_t[]> bytes;
    if (length != 0) {
        bytes.reset(new uint8_t[length]);
        for (uint16_t i = 0; i < length; ++i)
            bytes[i] = getByte(source);
        if (!source.good()) return;
    }
    // Assigned only after the last byte was read well, so a failed read leaves these four fields
    // as they were.
    m_ownedBytes = bytes;
    m_data = bytes.get();
    m_length = length;
    m_generatorClassID = generatorClassID;
}

template class MPersistentClass<GPassThroughCommand, GCommand, ClassID::GPassThroughCommand>;

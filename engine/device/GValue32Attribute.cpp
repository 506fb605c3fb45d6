/*
 * Gives a keyed attribute with a 32-bit value its class identity, copying, comparison and storage.
 * The stream and file methods forward to one pair of templates, so both kinds of store hold the
 * same record: the base part, the version, then the value.
 */
#include "engine/device/GValue32Attribute.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

const MClassRegistration kRegistration(GValue32Attribute::create, ClassID::GValue32Attribute, "GValue32Attribute");

}  // namespace

GValue32Attribute* GValue32Attribute::newSpecies() const { return new GValue32Attribute; }

GValue32Attribute* GValue32Attribute::copy() const { return new GValue32Attribute(*this); }

RWClassID GValue32Attribute::isA() const { return ClassID::GValue32Attribute; }

// Eight bytes over the base part: four for the version and four for the value. It has to change
// together with saveFields.
RWspace GValue32Attribute::binaryStoreSize() const { return GAttribute::binaryStoreSize() + 8; }

void GValue32Attribute::restoreGuts(RWvistream& stream) { restoreFields(stream); }

void GValue32Attribute::restoreGuts(RWFile& file) { restoreFields(file); }

void GValue32Attribute::saveGuts(RWvostream& stream) const { saveFields(stream); }

void GValue32Attribute::saveGuts(RWFile& file) const { saveFields(file); }

bool GValue32Attribute::isKindOf(RWClassID id) const
{
    return id == ClassID::GValue32Attribute || GAttribute::isKindOf(id);
}

bool GValue32Attribute::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    // The cast answers null for a null or foreign object. The class id is compared as well, so an
    // object of a derived class with its own id is not equal.
    const auto* value = dynamic_cast<const GValue32Attribute*>(other);
    return value != nullptr && other->isA() == isA() && other->key() == key() && value->m_value == m_value;
}

RWClassID GValue32Attribute::classID() const { return ClassID::GValue32Attribute; }

// No visit is made and the peripheral is not touched, so null is accepted.
uint16_t GValue32Attribute::sendTo(GPeripheral*) { return 0; }

RWCollectable* GValue32Attribute::create() { return new GValue32Attribute; }

template <class Sink>
void GValue32Attribute::saveFields(Sink& sink) const
{
    GAttribute::saveGuts(sink);
    sink << version() << m_value;
}

template <class Source>
void GValue32Attribute::restoreFields(Source& source)
{
    GAttribute::restoreGuts(source);
    uint32_t stored = 0;
    source >> stored;
    // Only the current version is read; with another one the value stays as it was.
    if (!source.good() || stored != version()) return;
    uint32_t value = 0;
    source >> value;
    // The local keeps a failed read from changing the member.
    if (source.good()) m_value = value;
}

/*
 * Gives a keyed attribute with a 16-bit value its class identity, copying, comparison and storage,
 * and hands it to a peripheral as a visitor. Reading mirrors writing: the base part comes first,
 * then the version, then the value, whether the source is a stream or a file.
 */
#include "engine/device/GValueAttribute.h"

#include "engine/device/GPeripheral.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

const MClassRegistration kRegistration(GValueAttribute::create, ClassID::GValueAttribute, "GValueAttribute");

}  // namespace

GValueAttribute* GValueAttribute::newSpecies() const { return new GValueAttribute; }

GValueAttribute* GValueAttribute::copy() const { return new GValueAttribute(*this); }

RWClassID GValueAttribute::isA() const { return ClassID::GValueAttribute; }

// Four bytes for the version and two for the 16-bit value, on top of the base part. A change to
// the fields in saveFields has to be matched here.
RWspace GValueAttribute::binaryStoreSize() const { return GAttribute::binaryStoreSize() + 6; }

void GValueAttribute::restoreGuts(RWvistream& stream) { restoreFields(stream); }

void GValueAttribute::restoreGuts(RWFile& file) { restoreFields(file); }

void GValueAttribute::saveGuts(RWvostream& stream) const { saveFields(stream); }

void GValueAttribute::saveGuts(RWFile& file) const { saveFields(file); }

bool GValueAttribute::isKindOf(RWClassID id) const
{
    return id == ClassID::GValueAttribute || GAttribute::isKindOf(id);
}

bool GValueAttribute::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    const auto* value = dynamic_cast<const GValueAttribute*>(other);
    // Comparing the class ids too keeps the test symmetric: a derived object with its own id would
    // pass the cast in one direction only.
    return value != nullptr && other->isA() == isA() && other->key() == key() && value->m_value == m_value;
}

RWClassID GValueAttribute::classID() const { return ClassID::GValueAttribute; }

// The peripheral is used without a check, so it must not be null; its status is passed back
// unchanged.
uint16_t GValueAttribute::sendTo(GPeripheral* peripheral) { return peripheral->visitValueAttribute(this); }

RWCollectable* GValueAttribute::create() { return new GValueAttribute; }

template <class Sink>
void GValueAttribute::saveFields(Sink& sink) const
{
    GAttribute::saveGuts(sink);
    sink << version() << m_value;
}

template <class Source>
void GValueAttribute::restoreFields(Source& source)
{
    GAttribute::restoreGuts(source);
    uint32_t stored = 0;
    source >> stored;
    // A record of another version ends the restore here, after the base part has already been
    // taken over.
    if (!source.good() || stored != version()) return;
    int16_t value = 0;
    source >> value;
    // Stored only after a good read, so a truncated record keeps the old value.
    if (source.good()) m_value = value;
}

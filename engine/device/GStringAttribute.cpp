/*
 * Holds a text under an attribute key and stores it behind a version word. The constructor and
 * setValue share one path, so a null pointer is handled alike in both. Streams and files go
 * through the same two templates, so their field order cannot drift apart.
 */
#include "engine/device/GStringAttribute.h"

#include "engine/device/GPeripheral.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

// Ties the class id to create, which supplies an empty attribute to be filled by a restore.
const MClassRegistration kRegistration(GStringAttribute::create, ClassID::GStringAttribute, "GStringAttribute");

}  // namespace

GStringAttribute::GStringAttribute(const char* text, const int32_t& key) : GAttribute(key) { setValue(text); }

GStringAttribute* GStringAttribute::newSpecies() const { return new GStringAttribute; }

GStringAttribute* GStringAttribute::copy() const { return new GStringAttribute(*this); }

RWClassID GStringAttribute::isA() const { return ClassID::GStringAttribute; }

RWspace GStringAttribute::binaryStoreSize() const
{
    // Eight fixed bytes, four of them the version word, plus one for each character: "abc" adds 11
    // to the base size.
    return GAttribute::binaryStoreSize() + 8 + static_cast<RWspace>(m_value.length());
}

void GStringAttribute::restoreGuts(RWvistream& stream) { restoreFields(stream); }

void GStringAttribute::restoreGuts(RWFile& file) { restoreFields(file); }

void GStringAttribute::saveGuts(RWvostream& stream) const { saveFields(stream); }

void GStringAttribute::saveGuts(RWFile& file) const { saveFields(file); }

bool GStringAttribute::isKindOf(RWClassID id) const
{
    return id == ClassID::GStringAttribute || GAttribute::isKindOf(id);
}

bool GStringAttribute::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    const auto* text = dynamic_cast<const GStringAttribute*>(other);
    // Compares class, key and text, so the same text under another key is not equivalent.
    return text != nullptr && other->isA() == isA() && other->key() == key() && text->m_value == m_value;
}

// Dispatches on the attribute's class and hands back the peripheral's status; the peripheral must
// not be null.
uint16_t GStringAttribute::sendTo(GPeripheral* peripheral) { return peripheral->visitStringAttribute(this); }

// Null becomes the empty string, so the two cannot be told apart later.
void GStringAttribute::setValue(const char* text) { m_value = text != nullptr ? RWCString(text) : RWCString(); }

RWCollectable* GStringAttribute::create() { return new GStringAttribute; }

template <class Sink>
void GStringAttribute::saveFields(Sink& sink) const
{
    // The base part goes first, and restoreFields relies on that order.
    GAttribute::saveGuts(sink);
    sink << version();
    m_value.saveOn(sink);
}

template <class Source>
void GStringAttribute::restoreFields(Source& source)
{
    GAttribute::restoreGuts(source);
    uint32_t stored = 0;
    source >> stored;
    // A failed read or a different version returns before m_value is touched, so the former text
    // stays.
    if (!source.good() || stored != version()) return;
    m_value.restoreFrom(source);
}

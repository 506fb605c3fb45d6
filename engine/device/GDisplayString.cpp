/*
 * Implements a numbered display string with two texts, spelling out by hand the creation, copying,
 * class test and storage that a persistent object needs. The stream and file overloads all forward
 * to one pair of templates, saveFields and restoreFields, so both media share one layout. That
 * layout starts with the base class part, and binaryStoreSize has to agree with it.
 */
#include "engine/device/GDisplayString.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

// Constructed during static initialisation, it hands over the create function together with the
// class ID and name.
const MClassRegistration kRegistration(GDisplayString::create, ClassID::GDisplayString, "GDisplayString");

}  // namespace

GDisplayString::GDisplayString(uint16_t id, const char* text, const char* secondText)
    : m_id(id), m_text(text), m_secondText(secondText)
{ }

GDisplayString* GDisplayString::newSpecies() const { return new GDisplayString; }

GDisplayString* GDisplayString::copy() const { return new GDisplayString(*this); }

RWClassID GDisplayString::isA() const { return ClassID::GDisplayString; }

RWspace GDisplayString::binaryStoreSize() const
{
    // The fixed part and the text lengths must match what saveFields writes; a field added there
    // has to be counted here as well.
    return MPersistentObject::binaryStoreSize() + 14 + static_cast<RWspace>(m_text.length() + m_secondText.length());
}

void GDisplayString::restoreGuts(RWvistream& stream) { restoreFields(stream); }

void GDisplayString::restoreGuts(RWFile& file) { restoreFields(file); }

void GDisplayString::saveGuts(RWvostream& stream) const { saveFields(stream); }

void GDisplayString::saveGuts(RWFile& file) const { saveFields(file); }

bool GDisplayString::isKindOf(RWClassID id) const
{
    return id == ClassID::GDisplayString || MPersistentObject::isKindOf(id);
}

bool GDisplayString::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    const auto* name = dynamic_cast<const GDisplayString*>(other);
    // The cast yields null for a null `other` as well as for a foreign class, so the null test
    // must stay in front of the calls on `other`.
    return name != nullptr && other->isA() == isA() && other->key() == key() && name->m_id == m_id &&
        name->m_text == m_text && name->m_secondText == m_secondText;
}

RWCollectable* GDisplayString::create() { return new GDisplayString; }

// The library name is stored before the default text.
template <class Sink>
void GDisplayString::saveFields(Sink& sink) const
{
    MPersistentObject::saveGuts(sink);
    sink << version();
    m_secondText.saveOn(sink);
    m_text.saveOn(sink);
    sink << m_id;
}

template <class Source>
void GDisplayString::restoreFields(Source& source)
{
    MPersistentObject::restoreGuts(source);
    uint32_t stored = 0;
    source >> stored;
    // Only the current version is read. By this point the base part has already been restored,
    // while the texts and the ID keep their old values.
    if (!source.good() || stored != version()) return;
    RWCString secondText;
    RWCString text;
    uint16_t id = 0;
    secondText.restoreFrom(source);
    text.restoreFrom(source);
    source >> id;
    // The three fields change together or not at all.
    if (!source.good()) return;
    m_secondText = secondText;
    m_text = text;
    m_id = id;
}

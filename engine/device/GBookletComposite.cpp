/*
 * Implements comparison, list access and storage for a paper size with its list of entry codes.
 * Codes are added in pairs but stored, counted and read back one by one. Saving and restoring must
 * keep the same field order, as the stored form carries no field names.
 */
#include "engine/device/GBookletComposite.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GBookletComposite);

bool GBookletComposite::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    const auto* entry = dynamic_cast<const GBookletComposite*>(other);
    return entry != nullptr && other->isA() == isA() && other->key() == key() && entry->m_paperSize == m_paperSize &&
        entry->m_entries == m_entries;
}

uint16_t GBookletComposite::sendTo(GVisitor*) { return 1; }

int16_t GBookletComposite::entryAt(int16_t index) const
{
    // The negative test comes first, since -1 cast to unsigned would become a huge index.
    if (index < 0 || static_cast<uint32_t>(index) >= entryCount()) return -1;
    return m_entries[static_cast<size_t>(index)];
}

void GBookletComposite::appendEntries(int16_t first, int16_t second)
{
    m_entries.push_back(first);
    m_entries.push_back(second);
}

template <class Sink>
void GBookletComposite::saveFields(Sink& sink) const
{
    // The count goes ahead of the codes so that restoring knows how many to read.
    sink << version() << m_paperSize << m_secondValue << entryCount();
    for (int16_t code : m_entries)
        sink << code;
}

// The two values are read whatever the version; a version above 2 keeps the
// list. A short list fails the stream and keeps the old one.
template <class Source>
void GBookletComposite::restoreFields(Source& source)
{
    uint32_t stored = 0;
    int16_t paperSize = 0;
    int16_t secondValue = 0;
    source >> stored >> paperSize >> secondValue;
    if (!source.good()) return;
    m_paperSize = paperSize;
    m_secondValue = secondValue;
    if (stored > version()) return;
    uint32_t count = 0;
    source >> count;
    // Checked before the vector is sized, so that a count the source rejects causes no allocation.
    if (!source.checkCount(count)) return;
    std::vector<int16_t> entries(count);
    for (int16_t& code : entries)
        source >> code;
    if (source.good()) m_entries = std::move(entries);
}

// saveFields and restoreFields have their bodies only here, so the instantiation the header
// promises must be here too.
template class MPersistentClass<GBookletComposite, GAttribute, ClassID::GBookletComposite>;

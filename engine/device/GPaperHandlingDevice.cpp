/*
 * Edits, queries, saves and restores a unit's table of entries, together with the id of the
 * selected one. A lookup goes straight to one bucket, while the size queries, the id list, the
 * reselection after a removal and the save walk the table through forEachEntry. The entry count is
 * kept by hand beside the table, so code that adds or drops a link must adjust it too. A restore
 * reads into local variables and replaces the device's fields only after the last read has
 * succeeded.
 */
#include "engine/device/GPaperHandlingDevice.h"

#include "engine/attributes/EmbeddedDisplayString.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/MNullIterator.h"
#include "engine/foundation/StringConversion.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace {

KV_REGISTER_CLASS(GPaperHandlingDevice);

// restoreFields casts each restored entry statically to MPersistentObject; passing this test to
// the restore is what makes that cast valid.
bool isPersistentChild(const RWCollectable& object)
{
    return dynamic_cast<const MPersistentObject*>(&object) != nullptr;
}

}  // namespace

GPaperHandlingDevice::GPaperHandlingDevice(const char* name, int32_t kind, int32_t optional, int32_t installed,
    int32_t detectionRule, int32_t entryRule, const int32_t& key)
    : MPersistentClass(key),
      m_name(TextOf(name)),
      m_kind(kind),
      m_optional(optional),
      m_installed(optional == 0 ? 1 : installed),
      m_detectionRule(detectionRule),
      m_entryRule(entryRule)
{ }

GPaperHandlingDevice::GPaperHandlingDevice(uint16_t displayId, const char* name, int32_t kind, int32_t optional,
    int32_t installed, int32_t detectionRule, int32_t entryRule, const char* displayText, const char* displaySecondText,
    const int32_t& key)
    : GPaperHandlingDevice(name, kind, optional, installed, detectionRule, entryRule, key)
{
    // Assigned in the body because a constructor that delegates cannot initialise members itself.
    m_displayString = GDisplayString(displayId, displayText, displaySecondText);
}

bool GPaperHandlingDevice::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    // The equal class ids are what make the static_cast below valid.
    if (other == nullptr || other->isA() != isA() || other->key() != key()) return false;
    const auto* device = static_cast<const GPaperHandlingDevice*>(other);
    return device->m_name == m_name && device->m_kind == m_kind && device->m_optional == m_optional &&
        device->m_installed == m_installed && device->m_selected == m_selected &&
        device->m_detectionRule == m_detectionRule && device->m_entryRule == m_entryRule &&
        !m_displayString.isDifferent(&device->m_displayString) && device->m_entryCount == m_entryCount;
}

MIterator* GPaperHandlingDevice::newIterator() const
{
    // The selected id can be 0, or after a restore one without an entry, so this lookup may answer
    // null. The caller gets an iterator to own either way.
    const MPersistentObject* selected = entry(m_selected);
    return selected != nullptr ? selected->newIterator() : new MNullIterator;
}

uint16_t GPaperHandlingDevice::sendTo(GVisitor*) { return 1; }

int32_t GPaperHandlingDevice::setOptional(int32_t optional)
{
    m_optional = optional;
    // Turning the flag back to 1 does not undo this: after setOptional(0) and setOptional(1) the
    // device stays installed until setInstalled(0).
    if (optional == 0) m_installed = 1;
    return optional;
}

int32_t GPaperHandlingDevice::setInstalled(int32_t installed)
{
    if (m_optional != 1) return 0;
    m_installed = installed;
    return 1;
}

int32_t GPaperHandlingDevice::selectEntry(uint16_t id)
{
    // Checked before the assignment, so an unknown id leaves the former selection in place.
    if (entry(id) == nullptr) return 0;
    m_selected = id;
    return 1;
}

int32_t GPaperHandlingDevice::setDetectionRule(int32_t rule) { return std::exchange(m_detectionRule, rule); }

int32_t GPaperHandlingDevice::setEntryRule(int32_t rule) { return std::exchange(m_entryRule, rule); }

// A replaced entry moves to the end of its bucket.
int32_t GPaperHandlingDevice::addEntry(uint16_t id, MPersistentObject* object)
{
    if (object == nullptr) return 0;
    // Takes its reference before the old link is erased, so adding again the object already stored
    // under this id cannot destroy it in between.
    GCountedPtr held(object);
    std::vector<Link>& bucket = bucketOf(m_table, id);
    const auto found = std::find_if(bucket.begin(), bucket.end(), [id](const Link& link) { return link.id == id; });
    if (found != bucket.end()) {
        bucket.erase(found);
        // Offsets the increment below: a replacement leaves the count as it was.
        --m_entryCount;
    }
    bucket.push_back({id, std::move(held)});
    ++m_entryCount;
    // 0 counts as no selection. Replacing the selected entry needs nothing here, since its id
    // stays the same.
    if (m_selected == 0) m_selected = id;
    return 1;
}

MPersistentObject* GPaperHandlingDevice::removeEntry(uint16_t id)
{
    std::vector<Link>& bucket = bucketOf(m_table, id);
    const auto found = std::find_if(bucket.begin(), bucket.end(), [id](const Link& link) { return link.id == id; });
    if (found == bucket.end()) return nullptr;
    // Moved out before the erase, which would otherwise drop the device's reference along with the
    // link.
    GCountedPtr held = std::move(found->object);
    bucket.erase(found);
    --m_entryCount;
    if (id == m_selected) {
        m_selected = 0;
        // The link is already gone, so the walk meets only remaining entries, and the zero test
        // keeps the first of them. If 2 was selected and 17 and 1 remain, added in that order,
        // both sit in bucket 1 and 17 is selected. With nothing left the selection stays 0.
        forEachEntry([this](uint16_t each, const MPersistentObject*) {
            if (m_selected == 0) m_selected = each;
        });
    }
    return held.release();
}

MPersistentObject* GPaperHandlingDevice::entry(uint16_t id) const
{
    // Ids 5 and 21 share bucket 5, so the id itself must be compared as well.
    for (const Link& link : m_table[id % 16])
        if (link.id == id) return link.object.get();
    return nullptr;
}

void GPaperHandlingDevice::entryIDs(std::vector<uint16_t>& ids) const
{
    ids.clear();
    forEachEntry([&ids](uint16_t id, const MPersistentObject*) { ids.push_back(id); });
}

uint32_t GPaperHandlingDevice::smallestEntrySize() const
{
    uint32_t smallest = 0;
    forEachEntry([&smallest](uint16_t, const MPersistentObject* object) {
        const uint32_t size = object->entries();
        // A `smallest` of 0 means that no size was found yet: sizes 0, 4 and 2 take it from 0 to 4
        // and then to 2.
        if (size != 0 && (smallest == 0 || size < smallest)) smallest = size;
    });
    return smallest;
}

uint32_t GPaperHandlingDevice::largestEntrySize() const
{
    uint32_t largest = 0;
    forEachEntry(
        [&largest](uint16_t, const MPersistentObject* object) { largest = std::max(largest, object->entries()); });
    return largest;
}

uint32_t GPaperHandlingDevice::selectedEntrySize() const
{
    const MPersistentObject* selected = entry(m_selected);
    return selected != nullptr ? selected->entries() : 0;
}

// Leaves the entry count to the caller. Entries are restored in the order they were saved, so
// adding each new id at the end of its bucket rebuilds the same table order.
bool GPaperHandlingDevice::holdIn(Table& table, uint16_t id, MPersistentObject* object)
{
    std::vector<Link>& bucket = bucketOf(table, id);
    for (Link& link : bucket) {
        if (link.id == id) {
            link.object = object;
            return false;
        }
    }
    bucket.push_back({id, GCountedPtr(object)});
    return true;
}

// The visitor must not add or remove entries, as that would invalidate the iterators of the bucket
// being walked.
template <class Visit>
void GPaperHandlingDevice::forEachEntry(Visit visit) const
{
    for (const std::vector<Link>& bucket : m_table)
        for (const Link& link : bucket)
            if (link.object.get() != nullptr) visit(link.id, link.object.get());
}

// The order of the fields must match restoreFields. The count goes ahead of the entries because
// the reader loops by it, so it has to equal the number of links the walk visits.
template <class Sink>
void GPaperHandlingDevice::saveFields(Sink& sink) const
{
    sink << version();
    m_name.saveOn(sink);
    sink << m_kind << m_optional << m_installed << m_selected << m_entryCount;
    forEachEntry([&sink](uint16_t id, const MPersistentObject* object) {
        sink << id << static_cast<const RWCollectable*>(object);
    });
    sink << m_detectionRule << m_entryRule << static_cast<const RWCollectable&>(m_displayString);
}

// A newer version keeps every field. Versions 0 and 1 end after the entries
// and imply the rules: detection by name, and the entry from the printer's
// answer when there is more than one entry.
template <class Source>
void GPaperHandlingDevice::restoreFields(Source& source)
{
    uint32_t stored = 0;
    source >> stored;
    if (!source.good() || stored > version()) return;
    RWCString name;
    int32_t kind = 0, optional = 0, installed = 0;
    uint16_t selected = 0;
    uint32_t count = 0;
    name.restoreFrom(source);
    source >> kind >> optional >> installed >> selected >> count;
    // The count drives the loop below, so it is checked before the first entry is read.
    if (!source.good() || !source.checkCount(count)) return;
    Table table;
    uint32_t entryCount = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t id = 0;
        source >> id;
        // Held at once: a nested restore that failed still hands its object over.
        const GCountedPtr object(static_cast<MPersistentObject*>(tryRecursiveRestore(source, isPersistentChild)));
        if (!source.good()) return;
        if (object.get() == nullptr) {
            source.setFail("a paper-handling device entry without its object");
            return;
        }
        // Counts distinct ids, not records: ids 5, 21 and 5 give 2, and the third record's object
        // takes the place of the first one's.
        if (holdIn(table, id, object.get())) ++entryCount;
    }
    int32_t detectionRule = 1;
    int32_t entryRule = entryCount > 1 ? 1 : 0;
    std::unique_ptr<GDisplayString> display;
    if (stored == version()) {
        source >> detectionRule >> entryRule;
        if (!source.good()) return;
        display = restoreEmbeddedDisplayString(source, "a paper-handling device");
        if (display == nullptr) return;
    }
    m_name = name;
    m_kind = kind;
    m_optional = optional;
    m_installed = installed;
    m_selected = selected;
    m_table = std::move(table);
    m_entryCount = entryCount;
    m_detectionRule = detectionRule;
    m_entryRule = entryRule;
    // A stream of version 0 or 1 carries no display string, so the device keeps the one it has.
    if (display != nullptr) m_displayString = *display;
}

// saveFields and restoreFields are templates defined only in this file, so the base class is
// instantiated here, after them.
template class MPersistentClass<GPaperHandlingDevice, GAttribute, ClassID::GPaperHandlingDevice>;

/*
 * Keeps device font lists in an MPersistentComposite member, finds them by key, and can lay one
 * collection over another. Lookups scan from index 0 and stop at the first list with the key, so
 * position decides between duplicates. The stream and file forms of saving and restoring forward
 * to one template each, which handle the base part, a version word and then the composite, in that
 * order.
 */
#include "engine/graphics/GDeviceFontListComposite.h"

#include "engine/device/AttributeKeys.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/graphics/GDeviceFontList.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <memory>

namespace {

const MClassRegistration kRegistration(
    GDeviceFontListComposite::create, ClassID::GDeviceFontListComposite, "GDeviceFontListComposite");

GDeviceFontList* deepCopyOf(const GDeviceFontList& list) { return static_cast<GDeviceFontList*>(list.deepCopy()); }

}  // namespace

GDeviceFontListComposite::GDeviceFontListComposite() : MPersistentObject(eAttr_DeviceFontLists) { }

GDeviceFontListComposite* GDeviceFontListComposite::newSpecies() const { return new GDeviceFontListComposite; }

GDeviceFontListComposite* GDeviceFontListComposite::copy() const { return new GDeviceFontListComposite(*this); }

RWClassID GDeviceFontListComposite::isA() const { return ClassID::GDeviceFontListComposite; }

RWspace GDeviceFontListComposite::binaryStoreSize() const
{
    // The 4 bytes are the version word that saveFields writes between the base part and the
    // composite.
    return MPersistentObject::binaryStoreSize() + 4 + recursiveStoreSize(&m_lists);
}

void GDeviceFontListComposite::restoreGuts(RWvistream& stream) { restoreFields(stream); }

void GDeviceFontListComposite::restoreGuts(RWFile& file) { restoreFields(file); }

void GDeviceFontListComposite::saveGuts(RWvostream& stream) const { saveFields(stream); }

void GDeviceFontListComposite::saveGuts(RWFile& file) const { saveFields(file); }

bool GDeviceFontListComposite::isKindOf(RWClassID id) const
{
    return id == ClassID::GDeviceFontListComposite || MPersistentObject::isKindOf(id);
}

bool GDeviceFontListComposite::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    if (other == nullptr || other->isA() != isA() || !MPersistentObject::isEquivalent(other)) return false;
    return m_lists.isEquivalent(&static_cast<const GDeviceFontListComposite*>(other)->m_lists);
}

// Does not look for the key first, so a second list with the same key is accepted.
void GDeviceFontListComposite::insert(GDeviceFontList* list) { m_lists.insert(list); }

void GDeviceFontListComposite::prepend(GDeviceFontList* list) { m_lists.prepend(list); }

int GDeviceFontListComposite::remove(int32_t key)
{
    for (uint32_t i = 0; i < m_lists.children().length(); ++i) {
        if (listAt(i)->key() == key) {
            // Only the first match goes; a further list with the same key stays and can then be
            // found.
            m_lists.children().removeAt(i);
            return 1;
        }
    }
    return 0;
}

GDeviceFontList* GDeviceFontListComposite::find(int32_t key) const
{
    for (uint32_t i = 0; i < m_lists.children().length(); ++i)
        if (GDeviceFontList* list = listAt(i); list->key() == key) return list;
    return nullptr;
}

uint32_t GDeviceFontListComposite::entries() const { return m_lists.children().length(); }

int GDeviceFontListComposite::replaceByKey(int32_t key, const GDeviceFontList& list)
{
    for (uint32_t i = 0; i < m_lists.children().length(); ++i) {
        if (listAt(i)->key() == key) {
            // Puts a deep copy at the same index, so the caller's list stays its own and the order
            // does not change.
            m_lists.children().at(i) = deepCopyOf(list);
            return 1;
        }
    }
    return 0;
}

// Adds deep copies without comparing keys: a key present in both collections is held twice
// afterwards. Use mergeFrom to replace instead.
void GDeviceFontListComposite::insertAll(const GDeviceFontListComposite& other)
{
    for (uint32_t i = 0; i < other.entries(); ++i)
        insert(deepCopyOf(*other.listAt(i)));
}

// Lists from `other` win: a key already here is replaced in place, a new one goes to the front.
// With keys 1, 2 here and 2, 3 in `other`, the result is 3, 1, 2, where 2 is a copy of the one in
// `other`. Several new lists end up in reverse order, since each is put before the last.
void GDeviceFontListComposite::mergeFrom(const GDeviceFontListComposite& other)
{
    for (uint32_t i = 0; i < other.entries(); ++i) {
        const GDeviceFontList& list = *other.listAt(i);
        if (replaceByKey(list.key(), list) == 0) prepend(deepCopyOf(list));
    }
}

RWCollectable* GDeviceFontListComposite::create() { return new GDeviceFontListComposite; }

GDeviceFontList* GDeviceFontListComposite::listAt(uint32_t index) const
{
    // The cast is unchecked. It holds because insert and prepend take only device font lists and
    // restoreFields tests the class of each child before taking it.
    return static_cast<GDeviceFontList*>(m_lists.children().at(index).get());
}

template <class Sink>
void GDeviceFontListComposite::saveFields(Sink& sink) const
{
    MPersistentObject::saveGuts(sink);
    // The composite is written through its address, as an object of its own, which is why
    // restoreFields gets back a separate composite and moves its children across.
    sink << version() << &m_lists;
}

template <class Source>
void GDeviceFontListComposite::restoreFields(Source& source)
{
    MPersistentObject::restoreGuts(source);
    uint32_t stored = 0;
    source >> stored;
    // The base part is already restored here, but m_lists is still as it was when a failed stream
    // or another version ends the restore.
    if (!source.good() || stored != version()) return;
    // Only a plain composite of device font lists is taken.
    std::unique_ptr<RWCollectable> restored(tryRecursiveRestore(
        source, [](const RWCollectable& c) { return c.isA() == ClassID::MPersistentComposite; }, eRestoreUse_Owned));
    // `restored` owns the composite, so the early returns from here on delete it. The exact class
    // is required for the cast that follows.
    if (!source.good() || restored == nullptr || restored->isA() != ClassID::MPersistentComposite) return;
    auto* lists = static_cast<MPersistentComposite*>(restored.get());
    for (uint32_t i = 0; i < lists->children().length(); ++i) {
        // All children are tested before one is taken: a single null or foreign child rejects the
        // whole composite.
        const MPersistentObject* child = lists->children().at(i).get();
        if (child == nullptr || child->isA() != ClassID::GDeviceFontList) return;
    }
    // The old lists are dropped only now, when nothing read from the stream can be rejected any
    // more.
    m_lists.children().clear(64);
    for (uint32_t i = 0; i < lists->children().length(); ++i)
        m_lists.children().append(lists->children().at(i));
}

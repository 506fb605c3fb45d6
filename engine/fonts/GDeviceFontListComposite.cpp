/*
 * Manages a printer's font lists as children of an embedded composite, addressed by position or by
 * list key. insert, prepend, replaceByKey and restoreFields each check the class of what they take
 * in, because listAt casts a child without checking. Keys need not be unique: the lookups walk
 * from the front, so the first list with a key is the one found, replaced or removed.
 */
#include "engine/fonts/GDeviceFontListComposite.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/fonts/GDeviceFontList.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <memory>

namespace {

KV_REGISTER_CLASS(GDeviceFontListComposite);

// The class ID is compared for equality, so an object of a derived class with its own ID is not
// accepted.
bool isList(const MPersistentObject* object) { return object != nullptr && object->isA() == ClassID::GDeviceFontList; }

GDeviceFontList* deepCopyOf(const GDeviceFontList& list) { return static_cast<GDeviceFontList*>(list.deepCopy()); }

}  // namespace

GDeviceFontListComposite::GDeviceFontListComposite() : MPersistentClass(eAttr_DeviceFontLists) { }

bool GDeviceFontListComposite::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    if (other == nullptr || other->isA() != isA() || !MPersistentObject::isEquivalent(other)) return false;
    return m_lists.isEquivalent(&static_cast<const GDeviceFontListComposite*>(other)->m_lists);
}

void GDeviceFontListComposite::insert(MPersistentObject* list)
{
    if (isList(list)) m_lists.insert(list);
}

void GDeviceFontListComposite::prepend(MPersistentObject* list)
{
    if (isList(list)) m_lists.prepend(list);
}

int GDeviceFontListComposite::remove(int32_t key)
{
    for (uint32_t i = 0; i < m_lists.children().length(); ++i) {
        if (listAt(i)->key() == key) {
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

int GDeviceFontListComposite::replaceByKey(const int32_t& key, const MPersistentObject* list)
{
    if (!isList(list)) return 0;
    for (uint32_t i = 0; i < m_lists.children().length(); ++i) {
        if (listAt(i)->key() == key) {
            // The list's position is kept, and the composite holds its own copy, so later changes
            // to the argument do not reach it.
            m_lists.children().at(i) = list->deepCopy();
            return 1;
        }
    }
    return 0;
}

void GDeviceFontListComposite::insertAll(const GDeviceFontListComposite& other)
{
    for (uint32_t i = 0; i < other.entries(); ++i)
        insert(deepCopyOf(*other.listAt(i)));
}

void GDeviceFontListComposite::mergeFrom(const GDeviceFontListComposite& other)
{
    for (uint32_t i = 0; i < other.entries(); ++i) {
        const GDeviceFontList& list = *other.listAt(i);
        // Prepending reverses the order of new lists: merging A and B into X gives B, A, X. When
        // two lists of the other composite share a key that is new here, the second replaces the
        // first.
        if (replaceByKey(list.key(), &list) == 0) prepend(deepCopyOf(list));
    }
}

GDeviceFontList* GDeviceFontListComposite::listAt(uint32_t index) const
{
    return static_cast<GDeviceFontList*>(m_lists.children().at(index).get());
}

template <class Sink>
void GDeviceFontListComposite::saveFields(Sink& sink) const
{
    // The address is passed so that the composite is stored as an object of its own, which
    // restoreFields reads back as a separate heap object.
    sink << version() << &m_lists;
}

template <class Source>
void GDeviceFontListComposite::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    // Only a plain composite of device font lists is taken.
    std::unique_ptr<RWCollectable> restored(tryRecursiveRestore(
        source, [](const RWCollectable& c) { return c.isA() == ClassID::MPersistentComposite; }, eRestoreUse_Owned));
    if (!source.good() || restored == nullptr || restored->isA() != ClassID::MPersistentComposite) return;
    auto* lists = static_cast<MPersistentComposite*>(restored.get());
    // All children are checked before m_lists is changed; one null or foreign child refuses the
    // whole data and keeps the present lists.
    for (uint32_t i = 0; i < lists->children().length(); ++i) {
        const MPersistentObject* child = lists->children().at(i).get();
        if (child == nullptr || child->isA() != ClassID::GDeviceFontList) return;
    }
    m_lists.setKey(lists->key());
    m_lists.setSerialNumber(lists->serialNumber());
    m_lists.children().clear(64);
    // Handles are appended, not deep copies, so the lists live on when the restored composite is
    // deleted on return.
    for (uint32_t i = 0; i < lists->children().length(); ++i)
        m_lists.children().append(lists->children().at(i));
}

template class MPersistentClass<GDeviceFontListComposite, MPersistentObject, ClassID::GDeviceFontListComposite>;

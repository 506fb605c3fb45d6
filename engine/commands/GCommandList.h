#pragma once
#include "engine/commands/GCommand.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MCompositeIterator.h"
#include "engine/foundation/MIterator.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/foundation/MPersistentComposite.h"
#include "platform/rw/RWPersistence.h"

#include <cstdint>

// What the four in-memory command lists share: an embedded MPersistentComposite
// (class 752, key 0) holding the children in order, each through a counted
// reference, with the tree operations forwarded to it. A list is never
// dispatched through accept (which answers 0): the device base walks its
// children one by one.
//
// Derived says what differs between the lists:
//   static bool admits(const MPersistentObject& object);   // insert's rule
//   static constexpr bool kPrepends;       // prepend puts an admitted command first
//   static constexpr bool kClears;         // clear releases the children
//   static constexpr bool kSearchesKinds;  // findKindOf, collect, select search the children
// and may define childrenChanged (after an admitted insert or prepend, or a
// removal or replacement that changed something) and childrenRead (after the
// children were read back).
//
// Stored form after the base class's part: version word 1, then the children
// list as an embedded object (its class ID, root part, version word 1, the
// child count and each child as an object reference). Children read back are
// not tested against the admission rule.
template <class Derived, class Base, RWClassID ID>
class GCommandList : public MPersistentClass<Derived, Base, ID> {
    using Layer = MPersistentClass<Derived, Base, ID>;

public:
    using Layer::Layer;

    // The base rule, and equivalent children at the same positions.
    bool isEquivalent(const MPersistentObject* other) const override
    {
        if (other == this) return true;
        if (other == nullptr || other->isA() != this->isA() || !Base::isEquivalent(other)) return false;
        const auto* list = dynamic_cast<const GCommandList*>(other);
        return list != nullptr && m_children.isEquivalent(&list->m_children);
    }

    // Appends an object the caller gives up when the list admits it;
    // otherwise deletes it at once (unless someone else still holds it).
    void insert(MPersistentObject* object) override
    {
        if (!admit(object)) return;
        m_children.insert(object);
        self().childrenChanged();
    }
    // As insert, putting the command first, on the lists that prepend; the
    // others neither insert nor delete the object.
    void prepend(MPersistentObject* object) override
    {
        if constexpr (Derived::kPrepends) {
            if (!admit(object)) return;
            m_children.prepend(object);
            self().childrenChanged();
        }
    }
    [[nodiscard]] MPersistentObject* remove(const MPersistentObject* object) override
    {
        return changed(m_children.remove(object));
    }
    [[nodiscard]] MPersistentObject* removeByKey(const int32_t& key) override
    {
        return changed(m_children.removeByKey(key));
    }
    [[nodiscard]] MPersistentObject* removeByClassID(RWClassID id) override
    {
        return changed(m_children.removeByClassID(id));
    }
    [[nodiscard]] int replaceByKey(const int32_t& key, const MPersistentObject* object) override
    {
        return changed(m_children.replaceByKey(key, object));
    }
    [[nodiscard]] int replaceByClassID(RWClassID id, const MPersistentObject* object) override
    {
        return changed(m_children.replaceByClassID(id, object));
    }
    [[nodiscard]] int replace(const MPersistentObject* old, const MPersistentObject* object) override
    {
        return changed(m_children.replace(old, object));
    }
    [[nodiscard]] int replaceKindOf(RWClassID id, const MPersistentObject* object) override
    {
        return changed(m_children.replaceKindOf(id, object));
    }

    void clear() override
    {
        if constexpr (Derived::kClears) m_children.clear();
    }
    MPersistentObject* findByKey(const int32_t& key) const override { return m_children.findByKey(key); }
    MPersistentObject* findByClassID(RWClassID id) const override { return m_children.findByClassID(id); }
    MPersistentObject* findEquivalent(const MPersistentObject* example) const override
    {
        return m_children.findEquivalent(example);
    }
    MPersistentObject* findKindOf(RWClassID id) const override
    {
        if constexpr (Derived::kSearchesKinds)
            return m_children.findKindOf(id);
        else
            return Base::findKindOf(id);
    }
    MPersistentComposite* collectByClassID(RWClassID id, MPersistentComposite* target) const override
    {
        if constexpr (Derived::kSearchesKinds)
            return m_children.collectByClassID(id, target);
        else
            return Base::collectByClassID(id, target);
    }
    MPersistentComposite* collectByKey(const int32_t& key, MPersistentComposite* target) const override
    {
        if constexpr (Derived::kSearchesKinds)
            return m_children.collectByKey(key, target);
        else
            return Base::collectByKey(key, target);
    }
    [[nodiscard]] MPersistentComposite* selectByKey(const int32_t& key) const override
    {
        if constexpr (Derived::kSearchesKinds)
            return m_children.selectByKey(key);
        else
            return Base::selectByKey(key);
    }
    [[nodiscard]] MPersistentComposite* selectByClassID(RWClassID id) const override
    {
        if constexpr (Derived::kSearchesKinds)
            return m_children.selectByClassID(id);
        else
            return Base::selectByClassID(id);
    }
    MPersistentComposite* collectKindOf(RWClassID id, MPersistentComposite* target) const override
    {
        if constexpr (Derived::kSearchesKinds)
            return m_children.collectKindOf(id, target);
        else
            return Base::collectKindOf(id, target);
    }
    [[nodiscard]] MPersistentComposite* selectKindOf(RWClassID id) const override
    {
        if constexpr (Derived::kSearchesKinds)
            return m_children.selectKindOf(id);
        else
            return Base::selectKindOf(id);
    }

    bool isComposite() const override { return true; }
    uint32_t entries() const override { return m_children.entries(); }
    uint32_t nodeCount() const override { return m_children.nodeCount(); }
    // Walks the children in order; owned by the caller.
    [[nodiscard]] MIterator* newIterator() const override { return m_children.newIterator(); }

    // Reaches every child, and through child lists every command below.
    void ownData() override
    {
        for (uint32_t i = 0; i < m_children.entries(); ++i)
            if (MPersistentObject* child = m_children.children().at(i).get();
                child != nullptr && child->isKindOf(ClassID::GCommand))
                static_cast<GCommand*>(child)->ownData();
    }
    [[nodiscard]] uint16_t accept(GVisitor*) override { return 0; }

    // The embedded children list.
    const MPersistentComposite& children() const { return m_children; }
    MPersistentComposite& children() { return m_children; }

    static uint32_t version() { return 1; }

protected:
    GCommandList() = default;
    // The command part as the base copies it; the children are shared.
    GCommandList(const GCommandList& other) = default;
    GCommandList& operator=(const GCommandList& other)
    {
        if (this == &other) return *this;
        Base::operator=(other);
        m_children.children() = other.m_children.children();
        return *this;
    }

    void childrenChanged() { }
    void childrenRead() { }

private:
    friend Layer;

    Derived& self() { return static_cast<Derived&>(*this); }

    bool admit(MPersistentObject* object)
    {
        if (object == nullptr) return false;
        if (object->isKindOf(ClassID::GCommand) && Derived::admits(*object)) return true;
        GCommand::discard(object);
        return false;
    }
    template <class T>
    T changed(T result)
    {
        if (result) self().childrenChanged();
        return result;
    }

    template <class Sink>
    void saveFields(Sink& sink) const
    {
        sink << version() << static_cast<const RWCollectable&>(m_children);
    }
    // Another version keeps the children; a failed read keeps them too.
    template <class Source>
    void restoreFields(Source& source)
    {
        if (!Layer::readVersion(source)) return;
        MPersistentComposite read;
        if (!recursiveRestoreInto(read, source)) return;
        m_children.setKey(read.key());
        m_children.setSerialNumber(read.serialNumber());
        m_children.children() = read.children();
        self().childrenRead();
    }

    MPersistentComposite m_children;
};

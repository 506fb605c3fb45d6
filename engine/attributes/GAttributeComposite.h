#pragma once
#include "engine/attributes/GAttribute.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GCountedPtrVector.h"
#include "engine/foundation/MCompositeChildren.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>

class MPersistentComposite;

// An attribute holding an ordered list of child attributes: settings groups,
// lists and states. Searches are pre-order, as in MPersistentComposite. Only
// attributes become children: insert deletes anything else, the replaces
// refuse it and a restore that meets it fails.
class GAttributeComposite : public MPersistentClass<GAttributeComposite, GAttribute, ClassID::GAttributeComposite> {
public:
    using ApplyFunction = MCompositeChildren::ApplyFunction;
    using TestFunction = MCompositeChildren::TestFunction;

    GAttributeComposite();
    explicit GAttributeComposite(const int32_t& key);
    // Same key, serial number and changed flag; shares the children.
    GAttributeComposite(const GAttributeComposite& other);
    GAttributeComposite& operator=(const GAttributeComposite& other);
    ~GAttributeComposite() override;

    // Same class, key and child count, and no child isDifferent from the
    // child at the same position.
    bool isEquivalent(const MPersistentObject* other) const override;

    // Takes ownership: a null object is ignored, a non-attribute deleted.
    // A child gains a reference.
    void insert(MPersistentObject* object) override;
    [[nodiscard]] MPersistentObject* remove(const MPersistentObject* object) override;
    [[nodiscard]] MPersistentObject* removeByKey(const int32_t& key) override;
    [[nodiscard]] MPersistentObject* removeByClassID(RWClassID id) override;
    // A non-attribute `object` is refused (0).
    [[nodiscard]] int replaceByKey(const int32_t& key, const MPersistentObject* object) override;
    [[nodiscard]] int replaceByClassID(RWClassID id, const MPersistentObject* object) override;
    [[nodiscard]] int replace(const MPersistentObject* old, const MPersistentObject* object) override;
    [[nodiscard]] int replaceKindOf(RWClassID id, const MPersistentObject* object) override;

    void clear() override;
    MPersistentObject* findByKey(const int32_t& key) const override;
    MPersistentObject* findByClassID(RWClassID id) const override;
    // The example object itself when it is a child, else the first leaf
    // equivalent to it, in pre-order.
    MPersistentObject* findEquivalent(const MPersistentObject* example) const override;
    MPersistentObject* findKindOf(RWClassID id) const override;
    MPersistentComposite* collectByClassID(RWClassID id, MPersistentComposite* target) const override;
    MPersistentComposite* collectByKey(const int32_t& key, MPersistentComposite* target) const override;
    // The selects gather the matches into a new MPersistentComposite, the
    // container type of the tree protocol; null when nothing matches.
    [[nodiscard]] MPersistentComposite* selectByKey(const int32_t& key) const override;
    [[nodiscard]] MPersistentComposite* selectByClassID(RWClassID id) const override;
    MPersistentComposite* collectKindOf(RWClassID id, MPersistentComposite* target) const override;
    [[nodiscard]] MPersistentComposite* selectKindOf(RWClassID id) const override;

    bool isComposite() const override;
    uint32_t entries() const override;
    uint32_t nodeCount() const override;
    [[nodiscard]] MIterator* newIterator() const override;
    // As MPersistentObject's, walking the children themselves.
    [[nodiscard]] MPersistentObject* deepCopy() const override;

    // Same class and key: appends a copy of each of the other's children;
    // otherwise appends a copy of the other itself. The other is unchanged.
    void merge(GAttribute* other) override;
    // Sends each changed child in order, skipping unchanged subtrees; answers
    // the last non-zero status and clears this composite's own flag.
    [[nodiscard]] uint16_t sendTo(GVisitor* visitor) override;

    // Flags of this composite and its direct children; grandchildren keep
    // theirs.
    virtual void markAllChanged();
    virtual void markAllUnchanged();
    virtual void apply(ApplyFunction function, void* user);
    // The first child for which `function` answers non-zero, or null.
    virtual MPersistentObject* detect(TestFunction function, void* user) const;

    const GCountedPtrVector& children() const { return m_children; }
    // The child at `index` as an attribute; raises RWBoundsErr past the end.
    GAttribute* childAt(uint32_t index) const;

    static uint32_t version() { return 1; }

protected:
    GCountedPtrVector& mutableChildren() { return m_children; }
    // Called after a remove, replace or clear changed the children.
    virtual void childrenChanged() { }
    // Deletes a refused object, unless a holder still shares it: a caller
    // that breaks the rule of handing over fresh objects loses nothing.
    static void discard(MPersistentObject* object);

    friend class GAttributeCompositeIterator;

private:
    // Answers `result` after telling childrenChanged.
    template <class T>
    T changing(T result);
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    GCountedPtrVector m_children;
};

extern template class MPersistentClass<GAttributeComposite, GAttribute, ClassID::GAttributeComposite>;

#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GCountedPtrVector.h"
#include "engine/foundation/MCompositeChildren.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/foundation/MPersistentObject.h"

#include <cstdint>

// The in-memory tree node: an ordered list of children, each shared through a
// GCountedPtr. Searches walk the children in order, testing each child and
// then descending into it before the next (pre-order); the composite never
// tests itself.
class MPersistentComposite
    : public MPersistentClass<MPersistentComposite, MPersistentObject, ClassID::MPersistentComposite> {
public:
    // Called with each child's holder and the caller's value.
    using ApplyFunction = MCompositeChildren::ApplyFunction;
    using TestFunction = MCompositeChildren::TestFunction;

    MPersistentComposite();
    explicit MPersistentComposite(const int32_t& key);
    // Same key and serial number; shares the source's children.
    MPersistentComposite(const MPersistentComposite& other);
    // Takes key, serial number and (shared) children from a composite that
    // isDifferent from this one; an equivalent one changes nothing.
    MPersistentComposite& operator=(const MPersistentComposite& other);
    ~MPersistentComposite() override;

    bool isEquivalent(const MPersistentObject* other) const override;

    // Null objects are ignored; a child gains a reference.
    void insert(MPersistentObject* object) override;
    void prepend(MPersistentObject* object) override;
    [[nodiscard]] MPersistentObject* remove(const MPersistentObject* object) override;
    [[nodiscard]] MPersistentObject* removeByKey(const int32_t& key) override;
    [[nodiscard]] MPersistentObject* removeByClassID(RWClassID id) override;
    [[nodiscard]] int replaceByKey(const int32_t& key, const MPersistentObject* object) override;
    [[nodiscard]] int replaceByClassID(RWClassID id, const MPersistentObject* object) override;
    [[nodiscard]] int replace(const MPersistentObject* old, const MPersistentObject* object) override;
    [[nodiscard]] int replaceKindOf(RWClassID id, const MPersistentObject* object) override;

    void clear() override;
    MPersistentObject* findByKey(const int32_t& key) const override;
    MPersistentObject* findByClassID(RWClassID id) const override;
    MPersistentObject* findEquivalent(const MPersistentObject* example) const override;
    MPersistentObject* findKindOf(RWClassID id) const override;
    MPersistentComposite* collectByClassID(RWClassID id, MPersistentComposite* target) const override;
    MPersistentComposite* collectByKey(const int32_t& key, MPersistentComposite* target) const override;
    [[nodiscard]] MPersistentComposite* selectByKey(const int32_t& key) const override;
    [[nodiscard]] MPersistentComposite* selectByClassID(RWClassID id) const override;
    MPersistentComposite* collectKindOf(RWClassID id, MPersistentComposite* target) const override;
    [[nodiscard]] MPersistentComposite* selectKindOf(RWClassID id) const override;

    bool isComposite() const override;
    uint32_t entries() const override;
    uint32_t nodeCount() const override;
    [[nodiscard]] MIterator* newIterator() const override;

    virtual void apply(ApplyFunction function, void* user);
    // The first child for which `function` answers non-zero, or null.
    virtual MPersistentObject* findIf(TestFunction function, void* user) const;

    const GCountedPtrVector& children() const { return m_children; }
    GCountedPtrVector& children() { return m_children; }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    // The child count, then each child through the recursive save.
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    GCountedPtrVector m_children;
};

extern template class MPersistentClass<MPersistentComposite, MPersistentObject, ClassID::MPersistentComposite>;

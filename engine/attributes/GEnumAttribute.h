#pragma once
#include "engine/attributes/GAttributeComposite.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>

// A choice among attributes of one class: the choices are the children, one
// of them is current. The current choice is always one of the children (or
// null) and holds no reference of its own.
class GEnumAttribute : public MPersistentClass<GEnumAttribute, GAttributeComposite, ClassID::GEnumAttribute> {
public:
    GEnumAttribute() = default;
    explicit GEnumAttribute(const int32_t& key) : MPersistentClass(key) { }
    // Shares the choices; the same current choice and choice class.
    GEnumAttribute(const GEnumAttribute& other) = default;
    GEnumAttribute& operator=(const GEnumAttribute& other);

    // The composite's equivalence, equal choice classes, and current choices
    // both absent or equivalent.
    bool isEquivalent(const MPersistentObject* other) const override;
    RWClassID classID() const override;

    // Takes ownership. Deletes an object of another class than the first
    // choice, and one equivalent to a choice already held. The first choice
    // becomes current.
    void insert(MPersistentObject* object) override;
    // The removes, replaces and clear keep the current choice among the
    // choices: when it goes, the first remaining one becomes current.
    [[nodiscard]] MPersistentObject* removeByKey(const int32_t& key) override;
    [[nodiscard]] MPersistentObject* removeByClassID(RWClassID id) override;
    // Choices are never merged.
    void merge(GAttribute* other) override;
    // visitEnumAttribute, then clears its own changed flag.
    [[nodiscard]] uint16_t sendTo(GVisitor* visitor) override;

    GAttribute* current() const { return m_current; }
    // The choice equivalent to `example` becomes current and is returned;
    // null, with the current choice kept, when there is none.
    GAttribute* setCurrent(const MPersistentObject* example);
    // Nothing changes at the last (next) or first (previous) choice.
    void next();
    void previous();
    RWClassID choiceClassID() const { return m_choiceClassID; }

    static uint32_t version() { return 1; }

protected:
    void childrenChanged() override { settleCurrent(); }

private:
    // Position of the current choice among the children, or -1.
    int32_t currentIndex() const;
    // Keeps the current choice among the children after a removal.
    void settleCurrent();
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    GAttribute* m_current = nullptr;
    RWClassID m_choiceClassID = 0;
};

extern template class MPersistentClass<GEnumAttribute, GAttributeComposite, ClassID::GEnumAttribute>;

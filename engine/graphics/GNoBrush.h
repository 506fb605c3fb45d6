/*
 * Stands in for a brush where nothing is to be filled, with its own visitor call and its own
 * stream fields.
 */
#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/graphics/GBrush.h"

// No filling. Its paint is null; it shares the brush family.
class GNoBrush : public MPersistentClass<GNoBrush, GBrush, ClassID::GNoBrush> {
public:
    GNoBrush() = default;
    // The null goes to the brush constructor as the paint.
    explicit GNoBrush(const int32_t& key) : MPersistentClass(nullptr, key) { }
    GNoBrush(const GNoBrush& other) = default;
    GNoBrush& operator=(const GNoBrush& other) = default;

    // Answering the brush ID lets a state keep either this or a painted brush under one key, not
    // both.
    RWClassID classID() const override { return ClassID::GBrush; }
    [[nodiscard]] uint16_t sendTo(GVisitor* visitor) override;
    // Equal keys.
    bool isEquivalent(const MPersistentObject* other) const override;

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);
};

extern template class MPersistentClass<GNoBrush, GBrush, ClassID::GNoBrush>;

#pragma once
#include "engine/attributes/GAttribute.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>

// A bounded number with a step. The constructors and setValue keep
// minimum <= value <= maximum; values outside are clamped, never reported.
class GRangeAttribute : public MPersistentClass<GRangeAttribute, GAttribute, ClassID::GRangeAttribute> {
public:
    GRangeAttribute() = default;
    // Raises the maximum to the minimum, clamps the value, makes a step of 0
    // into 1.
    GRangeAttribute(int16_t minimum, int16_t maximum, int16_t step, int16_t value, const int32_t& key);
    GRangeAttribute(const GRangeAttribute& other) = default;
    GRangeAttribute& operator=(const GRangeAttribute& other) = default;

    // Same class and key, and all four numbers equal.
    bool isEquivalent(const MPersistentObject* other) const override;
    RWClassID classID() const override;
    // visitRangeAttribute.
    [[nodiscard]] uint16_t sendTo(GVisitor* visitor) override;

    int16_t minimum() const { return m_minimum; }
    int16_t maximum() const { return m_maximum; }
    int16_t step() const { return m_step; }
    int16_t value() const { return m_value; }
    void setValue(int16_t value);
    // The maximum when `minimum` is above it; the value is not re-clamped.
    void setMinimum(int16_t minimum);
    // The minimum when `maximum` is below it; the value is not re-clamped.
    void setMaximum(int16_t maximum);
    // Taken as given: a step of 0 stays 0.
    void setStep(int16_t step) { m_step = step; }
    void increment();
    void decrement();
    bool contains(int16_t value) const { return m_minimum <= value && value <= m_maximum; }

    static uint32_t version() { return 1; }

private:
    // Raised to the minimum, then lowered to the maximum.
    int16_t clamped(int32_t value) const;
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    int16_t m_minimum = 0;
    int16_t m_maximum = 0;
    int16_t m_step = 1;
    int16_t m_value = 0;
};

extern template class MPersistentClass<GRangeAttribute, GAttribute, ClassID::GRangeAttribute>;

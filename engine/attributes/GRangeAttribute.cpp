/*
 * Holds a 16-bit value between two limits and moves it by a step. Changes to the value pass
 * through clamped, while the limit setters only keep the limits in order with each other.
 * Restoring bypasses both and takes the stored numbers directly.
 */
#include "engine/attributes/GRangeAttribute.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GRangeAttribute);

GRangeAttribute::GRangeAttribute(int16_t minimum, int16_t maximum, int16_t step, int16_t value, const int32_t& key)
    : MPersistentClass(key),
      m_minimum(minimum),
      m_maximum(maximum < minimum ? minimum : maximum),
      m_step(step == 0 ? 1 : step)
{
    // Set last, since clamped reads both limits. Minimum 10, maximum 5 and value 7 give a maximum
    // of 10 and a value of 10.
    m_value = clamped(value);
}

bool GRangeAttribute::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    const auto* range = dynamic_cast<const GRangeAttribute*>(other);
    return range != nullptr && other->isA() == isA() && other->key() == key() && range->m_minimum == m_minimum &&
        range->m_maximum == m_maximum && range->m_step == m_step && range->m_value == m_value;
}

RWClassID GRangeAttribute::classID() const { return ClassID::GRangeAttribute; }

uint16_t GRangeAttribute::sendTo(GVisitor* visitor) { return visitor->visitRangeAttribute(this); }

void GRangeAttribute::setValue(int16_t value) { m_value = clamped(value); }

// The order of calls matters when moving the whole range: from 0..10 to 20..30, set the maximum
// first, or the new minimum stops at 10. Moving down, set the minimum first.
void GRangeAttribute::setMinimum(int16_t minimum) { m_minimum = minimum > m_maximum ? m_maximum : minimum; }

void GRangeAttribute::setMaximum(int16_t maximum) { m_maximum = maximum < m_minimum ? m_minimum : maximum; }

// With value 32760, step 10 and maximum 32767, the sum 32770 is held at 32767. A negative step
// moves the value down.
void GRangeAttribute::increment() { m_value = clamped(int32_t {m_value} + m_step); }

void GRangeAttribute::decrement() { m_value = clamped(int32_t {m_value} - m_step); }

// Computed in 32 bits so a step past the 16-bit range clamps instead of
// wrapping.
int16_t GRangeAttribute::clamped(int32_t value) const
{
    if (value < m_minimum) value = m_minimum;
    if (value > m_maximum) value = m_maximum;
    return static_cast<int16_t>(value);
}

template <class Sink>
void GRangeAttribute::saveFields(Sink& sink) const
{
    sink << version() << m_minimum << m_maximum << m_step << m_value;
}

// Stored numbers are taken as they are; a failed read keeps all four.
template <class Source>
void GRangeAttribute::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    int16_t minimum = 0, maximum = 0, step = 0, value = 0;
    source >> minimum >> maximum >> step >> value;
    // The members are assigned only after all four reads succeeded, so limits and value stay from
    // the same source.
    if (!source.good()) return;
    m_minimum = minimum;
    m_maximum = maximum;
    m_step = step;
    m_value = value;
}

template class MPersistentClass<GRangeAttribute, GAttribute, ClassID::GRangeAttribute>;

/*
 * Holds a 16-bit number with a minimum, a maximum and a step, and keeps new values within the
 * range. The constructor, setValue, increment and decrement all store through clamped, so the
 * limit rule sits in one place. Saving and restoring use one template each for streams and files,
 * which keeps both stored forms the same.
 */
#include "engine/device/GRangeAttribute.h"

#include "engine/device/GPeripheral.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

const MClassRegistration kRegistration(GRangeAttribute::create, ClassID::GRangeAttribute, "GRangeAttribute");

}  // namespace

// Bad arguments are corrected, not refused: minimum 10, maximum 5, step 0 and value 7 give the
// range 10 to 10, step 1 and value 10.
GRangeAttribute::GRangeAttribute(int16_t minimum, int16_t maximum, int16_t step, int16_t value, const int32_t& key)
    : GAttribute(key),
      m_minimum(minimum),
      m_maximum(maximum < minimum ? minimum : maximum),
      m_step(step == 0 ? 1 : step)
{
    // Set in the body because clamped reads both limits, which must be initialised first.
    m_value = clamped(value);
}

GRangeAttribute* GRangeAttribute::newSpecies() const { return new GRangeAttribute; }

GRangeAttribute* GRangeAttribute::copy() const { return new GRangeAttribute(*this); }

RWClassID GRangeAttribute::isA() const { return ClassID::GRangeAttribute; }

// The 12 bytes are the 32-bit version word and four 16-bit numbers, 4 + 4 * 2; a new stored field
// must be added here too.
RWspace GRangeAttribute::binaryStoreSize() const { return GAttribute::binaryStoreSize() + 12; }

void GRangeAttribute::restoreGuts(RWvistream& stream) { restoreFields(stream); }

void GRangeAttribute::restoreGuts(RWFile& file) { restoreFields(file); }

void GRangeAttribute::saveGuts(RWvostream& stream) const { saveFields(stream); }

void GRangeAttribute::saveGuts(RWFile& file) const { saveFields(file); }

bool GRangeAttribute::isKindOf(RWClassID id) const
{
    return id == ClassID::GRangeAttribute || GAttribute::isKindOf(id);
}

bool GRangeAttribute::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    const auto* range = dynamic_cast<const GRangeAttribute*>(other);
    // The key counts as well, so equal ranges under different keys are not equivalent.
    return range != nullptr && other->isA() == isA() && other->key() == key() && range->m_minimum == m_minimum &&
        range->m_maximum == m_maximum && range->m_step == m_step && range->m_value == m_value;
}

RWClassID GRangeAttribute::classID() const { return ClassID::GRangeAttribute; }

// The attribute's class selects the visit method, and the peripheral's status is handed back. The
// peripheral must not be null.
uint16_t GRangeAttribute::sendTo(GPeripheral* peripheral) { return peripheral->visitRangeAttribute(this); }

void GRangeAttribute::setValue(int16_t value) { m_value = clamped(value); }

// The limits cannot cross: with a maximum of 100, a minimum of 200 is stored as 100.
void GRangeAttribute::setMinimum(int16_t minimum) { m_minimum = minimum > m_maximum ? m_maximum : minimum; }

void GRangeAttribute::setMaximum(int16_t maximum) { m_maximum = maximum < m_minimum ? m_minimum : maximum; }

// At 32760 with step 10 and maximum 32767, the sum 32770 is cut to 32767.
void GRangeAttribute::increment() { m_value = clamped(int32_t {m_value} + m_step); }

void GRangeAttribute::decrement() { m_value = clamped(int32_t {m_value} - m_step); }

RWCollectable* GRangeAttribute::create() { return new GRangeAttribute; }

// Computed in 32 bits so a step past the 16-bit range clamps instead of
// wrapping.
int16_t GRangeAttribute::clamped(int32_t value) const
{
    if (value < m_minimum) value = m_minimum;
    if (value > m_maximum) value = m_maximum;
    // The narrowing loses nothing, because both limits are 16-bit numbers themselves.
    return static_cast<int16_t>(value);
}

template <class Sink>
void GRangeAttribute::saveFields(Sink& sink) const
{
    GAttribute::saveGuts(sink);
    sink << version() << m_minimum << m_maximum << m_step << m_value;
}

// Stored numbers are taken as they are; a failed read keeps all four.
template <class Source>
void GRangeAttribute::restoreFields(Source& source)
{
    GAttribute::restoreGuts(source);
    uint32_t stored = 0;
    source >> stored;
    // Another version ends the read here, before any of the four numbers is taken from the source.
    if (!source.good() || stored != version()) return;
    int16_t minimum = 0, maximum = 0, step = 0, value = 0;
    source >> minimum >> maximum >> step >> value;
    if (!source.good()) return;
    m_minimum = minimum;
    m_maximum = maximum;
    m_step = step;
    m_value = value;
}

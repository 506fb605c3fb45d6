/*
 * Keeps a user's paper size in one unit and converts it with integer arithmetic. Conversions go
 * through convert, which looks up both units as fractions per inch, forms their ratio and leaves
 * the rounding to scaled. Sizes from a device arrive in dots, become hundredths of an inch and are
 * then converted like any other. Rounding happens at each conversion, so changing the stored unit
 * back and forth can change the size, while sizeIn leaves the object as it is.
 */
#include "engine/device/GCustomMediaSize.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <limits>

namespace {

KV_REGISTER_CLASS(GCustomMediaSize);

// Units per inch of each unit code as a fraction: 100, 127/5 (25.4), 10000,
// 25400.
struct PerInch {
    uint64_t numerator;
    uint64_t denominator;
};
// Indexed by unit code, so the order must follow the Unit enum and isUnit must cover the same
// range. Storing 25.4 as 127/5 keeps the ratios exact.
constexpr PerInch kPerInch[] = {{100, 1}, {127, 5}, {10000, 1}, {25400, 1}};

bool isUnit(int32_t unit) { return unit >= 0 && unit <= 3; }

// value × numerator / denominator, halves rounded up, held to 32 bits.
uint32_t scaled(uint32_t value, uint64_t numerator, uint64_t denominator)
{
    // Doubling both parts and adding the denominator rounds to nearest without fractions. For 850
    // hundredths of an inch in millimetres the ratio is 127/500: (2 * 850 * 127 + 500) / 1000
    // gives 216, from an exact 215.9.
    const uint64_t result = (2 * uint64_t {value} * numerator + denominator) / (2 * denominator);
    return result > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                         : static_cast<uint32_t>(result);
}

uint32_t hundredths(uint32_t dots, uint32_t dpi)
{
    // The product is formed in 64 bits so that it cannot overflow before the division. 2550 dots
    // at 300 dpi give 850.
    return dpi == 0 ? 0 : static_cast<uint32_t>(uint64_t {dots} * 100 / dpi);
}

}  // namespace

GCustomMediaSize::GCustomMediaSize(
    int16_t id, const RWCString& name, int32_t unit, uint32_t width, uint32_t height, const int32_t& key)
    : MPersistentClass(key), m_id(id), m_name(name), m_unit(unit), m_size {width, height}
{ }

GCustomMediaSize::GCustomMediaSize(int16_t id, const RWCString& name, uint32_t xDpi, uint32_t yDpi, int32_t unit,
    uint32_t widthDots, uint32_t heightDots, const int32_t& key)
    : MPersistentClass(key), m_id(id), m_name(name), m_size {hundredths(widthDots, xDpi), hundredths(heightDots, yDpi)}
{
    // m_unit still holds its default, hundredths of an inch, which is what m_size was just filled
    // with. Initialising m_unit with `unit` instead would make this call skip the conversion.
    setUnit(unit);
}

bool GCustomMediaSize::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    const auto* size = dynamic_cast<const GCustomMediaSize*>(other);
    if (size == nullptr || other->isA() != isA() || other->key() != key() || size->m_id != m_id ||
        size->m_name != m_name)
        return false;
    // Across units the finest one decides: 850 hundredths of an inch are 215900 micrometres and
    // 216 millimetres are 216000, so the two differ although the first rounds to 216 millimetres.
    if (size->m_unit == m_unit) return size->m_size == m_size;
    return sizeIn(eUnit_Micrometre) == size->sizeIn(eUnit_Micrometre);
}

uint16_t GCustomMediaSize::sendTo(GVisitor*) { return 0; }

void GCustomMediaSize::setUnitAndSize(int32_t unit, uint32_t width, uint32_t height)
{
    m_unit = unit;
    m_size = {width, height};
}

void GCustomMediaSize::setUnit(int32_t unit)
{
    // The conversion needs the old unit, so m_unit changes only afterwards.
    m_size = convert(m_unit, unit, m_size);
    m_unit = unit;
}

GCustomMediaSize::Size GCustomMediaSize::sizeIn(int32_t unit) const
{
    return unit == m_unit ? m_size : convert(m_unit, unit, m_size);
}

GCustomMediaSize::Size GCustomMediaSize::sizeInDots(uint32_t xDpi, uint32_t yDpi) const
{
    // 850 hundredths of an inch become 85000 here, and at 600 dpi 5100 dots.
    const Size size = sizeIn(eUnit_TenThousandthInch);
    return {static_cast<uint32_t>(uint64_t {size.width} * xDpi / 10000),
        static_cast<uint32_t>(uint64_t {size.height} * yDpi / 10000)};
}

GCustomMediaSize::Size GCustomMediaSize::convert(int32_t from, int32_t to, Size size)
{
    if (!isUnit(from) || !isUnit(to) || from == to) return size;
    const PerInch source = kPerInch[from];
    const PerInch target = kPerInch[to];
    const uint64_t numerator = target.numerator * source.denominator;
    const uint64_t denominator = target.denominator * source.numerator;
    return {scaled(size.width, numerator, denominator), scaled(size.height, numerator, denominator)};
}

template <class Sink>
void GCustomMediaSize::saveFields(Sink& sink) const
{
    sink << version() << m_id;
    m_name.saveOn(sink);
    sink << m_unit << m_size.width << m_size.height;
}

template <class Source>
void GCustomMediaSize::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    int16_t id = 0;
    RWCString name;
    int32_t unit = 0;
    Size size;
    source >> id;
    name.restoreFrom(source);
    source >> unit >> size.width >> size.height;
    // The values are read into locals first, so a failed read leaves the object unchanged.
    if (!source.good()) return;
    m_id = id;
    m_name = name;
    m_unit = unit;
    m_size = size;
}

template class MPersistentClass<GCustomMediaSize, GAttribute, ClassID::GCustomMediaSize>;

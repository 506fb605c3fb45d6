/*
 * Supplies the regional settings' defaults, comparison and storage. Saving writes the version, the
 * numbers and then the strings, and restoring reads them in the same order, so the two templates
 * must change together.
 */
#include "engine/foundation/GLocaleInfo.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

KV_REGISTER_CLASS(GLocaleInfo);

// United States defaults, in stored order.
constexpr std::array<int32_t, 11> kDefaultNumbers = {1, 2, 0, 0, 2, 1, 1, 1, 0, 0, 409};
// Matched to the String enum by position: entry 7 is the list separator and entry 10 the thousand
// separator, both a comma here.
constexpr std::array<const char*, 12> kDefaultStrings = {
    "AM", "PM", "United States", "$", "/", ".", "ENU", ",", "dddd, MMMM dd, yyyy", "M/d/yy", ",", ":"};

}  // namespace

GLocaleInfo::GLocaleInfo() : GLocaleInfo(0) { }

GLocaleInfo::GLocaleInfo(const int32_t& key) : MPersistentClass(key), m_numbers(kDefaultNumbers)
{
    for (size_t i = 0; i < m_strings.size(); ++i)
        m_strings[i] = kDefaultStrings[i];
}

bool GLocaleInfo::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    // The class test comes before the cast below, which is valid only for an object of this class.
    if (other == nullptr || other->isA() != isA() || other->key() != key()) return false;
    const auto* that = static_cast<const GLocaleInfo*>(other);
    return that->m_numbers == m_numbers && that->m_strings == m_strings;
}

template <class Sink>
void GLocaleInfo::saveFields(Sink& sink) const
{
    sink << version();
    for (int32_t n : m_numbers)
        sink << n;
    for (const RWCString& s : m_strings)
        s.saveOn(sink);
}

template <class Source>
void GLocaleInfo::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    // Reading goes into temporaries, so a stream that fails halfway leaves the present settings
    // untouched.
    std::array<int32_t, eNumber_Count> numbers {};
    std::array<RWCString, eString_Count> strings;
    for (int32_t& n : numbers)
        source >> n;
    for (RWCString& s : strings)
        s.restoreFrom(source);
    if (!source.good()) return;
    m_numbers = numbers;
    m_strings = std::move(strings);
}

// Instantiated after the template bodies above, which are defined only in this file.
template class MPersistentClass<GLocaleInfo, MPersistentObject, ClassID::GLocaleInfo>;

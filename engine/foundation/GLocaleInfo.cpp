#include "engine/foundation/GLocaleInfo.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

const MClassRegistration kRegistration(GLocaleInfo::create, ClassID::GLocaleInfo, "GLocaleInfo");

// United States defaults, in stored order.
constexpr std::array<int32_t, 11> kDefaultNumbers = {1, 2, 0, 0, 2, 1, 1, 1, 0, 0, 409};
constexpr std::array<const char*, 12> kDefaultStrings = {
    "AM", "PM", "United States", "$", "/", ".", "ENU", ",", "dddd, MMMM dd, yyyy", "M/d/yy", ",", ":"};

}  // namespace

GLocaleInfo::GLocaleInfo() : GLocaleInfo(0) { }

GLocaleInfo::GLocaleInfo(const int32_t& key) : MPersistentObject(key), m_numbers(kDefaultNumbers)
{
    for (size_t i = 0; i < m_strings.size(); ++i)
        m_strings[i] = kDefaultStrings[i];
}

GLocaleInfo* GLocaleInfo::newSpecies() const { return new GLocaleInfo; }

GLocaleInfo* GLocaleInfo::copy() const { return new GLocaleInfo(*this); }

RWClassID GLocaleInfo::isA() const { return ClassID::GLocaleInfo; }

RWspace GLocaleInfo::binaryStoreSize() const
{
    RWspace size = MPersistentObject::binaryStoreSize() + 4 + 4 * eNumber_Count;
    for (const RWCString& s : m_strings)
        size += 4 + static_cast<RWspace>(s.length());
    return size;
}

void GLocaleInfo::restoreGuts(RWvistream& stream) { restoreFields(stream); }

void GLocaleInfo::restoreGuts(RWFile& file) { restoreFields(file); }

void GLocaleInfo::saveGuts(RWvostream& stream) const { saveFields(stream); }

void GLocaleInfo::saveGuts(RWFile& file) const { saveFields(file); }

bool GLocaleInfo::isKindOf(RWClassID id) const { return id == ClassID::GLocaleInfo || MPersistentObject::isKindOf(id); }

bool GLocaleInfo::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    if (other == nullptr || other->isA() != isA() || other->key() != key()) return false;
    const auto* that = static_cast<const GLocaleInfo*>(other);
    return that->m_numbers == m_numbers && that->m_strings == m_strings;
}

RWCollectable* GLocaleInfo::create() { return new GLocaleInfo; }

template <class Sink>
void GLocaleInfo::saveFields(Sink& sink) const
{
    MPersistentObject::saveGuts(sink);
    sink << version();
    for (int32_t n : m_numbers)
        sink << n;
    for (const RWCString& s : m_strings)
        s.saveOn(sink);
}

template <class Source>
void GLocaleInfo::restoreFields(Source& source)
{
    MPersistentObject::restoreGuts(source);
    uint32_t stored = 0;
    source >> stored;
    if (!source.good() || stored != version()) return;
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

/*
 * Compares, saves and restores the description of one printer font. saveFields writes the current
 * layout, and restoreFields reads the same order back, also accepting the shorter version 1
 * layout. A restore gathers everything in locals and assigns the members after the last check, so
 * a failed read leaves them as they were.
 */
#include "engine/fonts/GDeviceFontDescription.h"

#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

KV_REGISTER_CLASS(GDeviceFontDescription);

// Room for the codes of a typical font without growing.
constexpr size_t kCodeCapacity = 64;

}  // namespace

GDeviceFontDescription::GDeviceFontDescription() { m_characterSets.reserve(kCodeCapacity); }

GDeviceFontDescription::GDeviceFontDescription(const RWCString& faceName, const RWCString& selectionString,
    int32_t characterSet, const std::vector<int32_t>& characterSets, uint16_t weight, int32_t isItalic, int32_t family,
    int32_t pitchFlag, int32_t isScalable, int16_t height, uint16_t mappingId, int32_t selectionKind)
    : m_faceName(faceName),
      m_selectionString(selectionString),
      m_characterSet(characterSet),
      m_characterSets(characterSets),
      m_weight(weight),
      m_isItalic(isItalic),
      m_family(family),
      m_pitchFlag(pitchFlag),
      m_isScalable(isScalable),
      m_height(height),
      m_mappingId(mappingId),
      m_selectionKind(selectionKind)
{ }

bool GDeviceFontDescription::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    // The class IDs must match before the cast below; the base comparison covers the key.
    if (other == nullptr || other->isA() != isA() || !MPersistentObject::isEquivalent(other)) return false;
    const auto* that = static_cast<const GDeviceFontDescription*>(other);
    return m_faceName == that->m_faceName && m_selectionString == that->m_selectionString &&
        m_characterSet == that->m_characterSet && m_weight == that->m_weight && m_isItalic == that->m_isItalic &&
        m_family == that->m_family && m_pitchFlag == that->m_pitchFlag && m_isScalable == that->m_isScalable &&
        m_height == that->m_height && m_mappingId == that->m_mappingId && m_selectionKind == that->m_selectionKind &&
        m_characterSets == that->m_characterSets;
}

template <class Sink>
void GDeviceFontDescription::saveFields(Sink& sink) const
{
    sink << version();
    m_faceName.saveOn(sink);
    m_selectionString.saveOn(sink);
    // The count goes ahead of the codes so that restoreFields can size its vector; an empty vector
    // is stored as a count of 0 and no codes.
    sink << m_characterSet << static_cast<uint32_t>(m_characterSets.size());
    for (int32_t code : m_characterSets)
        sink << code;
    sink << m_weight << m_isItalic << m_family << m_pitchFlag << m_isScalable << m_height << m_mappingId
         << m_selectionKind;
}

template <class Source>
void GDeviceFontDescription::restoreFields(Source& source)
{
    uint32_t stored = 0;
    source >> stored;
    // Version 0 is refused, as is a source that failed on the version word itself.
    if (!source.good() || stored == 0) return;
    RWCString faceName, selectionString;
    faceName.restoreFrom(source);
    selectionString.restoreFrom(source);
    int32_t characterSet = 0;
    uint32_t count = 0;
    source >> characterSet >> count;
    // The count comes from the stream and sizes the vector below, so it has to pass checkCount
    // before memory is allocated for it.
    if (!source.good() || !source.checkCount(count)) return;
    std::vector<int32_t> characterSets(count);
    for (int32_t& code : characterSets)
        source >> code;
    uint16_t weight = 0, mappingId = 0;
    int32_t isItalic = 0, family = 0, pitchFlag = 0, isScalable = 0, selectionKind = 0;
    int16_t height = 0;
    source >> weight >> isItalic >> family >> pitchFlag >> isScalable >> height;
    // Version 1 data ends at height: reading further would consume whatever follows the object, so
    // mappingId and selectionKind stay 0 for it.
    if (stored >= 2) source >> mappingId >> selectionKind;
    // The reads since the count check are judged together here, before any member changes.
    if (!source.good()) return;
    m_faceName = faceName;
    m_selectionString = selectionString;
    m_characterSet = characterSet;
    m_characterSets = std::move(characterSets);
    m_weight = weight;
    m_isItalic = isItalic;
    m_family = family;
    m_pitchFlag = pitchFlag;
    m_isScalable = isScalable;
    m_height = height;
    m_mappingId = mappingId;
    m_selectionKind = selectionKind;
}

template class MPersistentClass<GDeviceFontDescription, MPersistentObject, ClassID::GDeviceFontDescription>;

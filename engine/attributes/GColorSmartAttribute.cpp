/*
 * Keeps a table of byte settings, one row per setting index and one column per object kind, and
 * carries it through comparison, copying and streaming. The constructors fill the table, and
 * getSetting and setSetting reach single cells through one shared range check. Saving writes bare
 * values without labels, so restoring has to walk the table in the same order.
 */
#include "engine/attributes/GColorSmartAttribute.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <algorithm>
#include <cstring>

namespace {

KV_REGISTER_CLASS(GColorSmartAttribute);

bool inRange(int kind, int index)
{
    return kind >= 0 && kind < GColorSmartAttribute::kKinds && index >= 0 && index < GColorSmartAttribute::kSettings;
}

}  // namespace

GColorSmartAttribute::GColorSmartAttribute(const int32_t& key)
    : MPersistentClass(key), m_settings {{15, 21, 31}, {40, 50, 62}}
{
    // Only the first row changes for this key: kind 1 gets 22 instead of 21, while the second row
    // stays 40, 50, 62.
    if (key == eAttr_ColorSmartExtraSettings) {
        m_settings[0][0] = 16;
        m_settings[0][1] = 22;
        m_settings[0][2] = 32;
    }
}

// The arguments come in pairs by kind but are stored by setting: 1, 2, 3, 4, 5, 6 become the rows
// {1, 3, 5} and {2, 4, 6}.
GColorSmartAttribute::GColorSmartAttribute(const int32_t& key, uint8_t kind0First, uint8_t kind0Second,
    uint8_t kind1First, uint8_t kind1Second, uint8_t kind2First, uint8_t kind2Second)
    : MPersistentClass(key), m_settings {{kind0First, kind1First, kind2First}, {kind0Second, kind1Second, kind2Second}}
{ }

bool GColorSmartAttribute::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    const auto* settings = dynamic_cast<const GColorSmartAttribute*>(other);
    return settings != nullptr && other->key() == key() && *this == *settings;
}

uint16_t GColorSmartAttribute::sendTo(GVisitor*) { return 0; }

bool GColorSmartAttribute::operator==(const GColorSmartAttribute& other) const
{
    return other.isA() == isA() && std::memcmp(m_settings, other.m_settings, sizeof m_settings) == 0;
}

void GColorSmartAttribute::copySettings(const GColorSmartAttribute& other)
{
    std::memcpy(m_settings, other.m_settings, sizeof m_settings);
}

int GColorSmartAttribute::getSetting(int kind, int index, uint8_t& setting) const
{
    if (!inRange(kind, index)) return 0;
    setting = m_settings[index][kind];
    return 1;
}

int GColorSmartAttribute::setSetting(int kind, int index, uint8_t setting)
{
    if (!inRange(kind, index)) return 0;
    m_settings[index][kind] = setting;
    return 1;
}

// Kind by kind, first then second setting, each as a 16-bit value.
template <class Sink>
void GColorSmartAttribute::saveFields(Sink& sink) const
{
    sink << version();
    // With the kind as the outer loop, the default table goes out as 15, 40, 21, 50, 31, 62.
    for (int kind = 0; kind < kKinds; ++kind) {
        for (int index = 0; index < kSettings; ++index)
            sink << static_cast<int16_t>(m_settings[index][kind]);
    }
}

// Each stored value gives its low byte.
template <class Source>
void GColorSmartAttribute::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    uint8_t settings[kSettings][kKinds] = {};
    for (int kind = 0; kind < kKinds; ++kind) {
        for (int index = 0; index < kSettings; ++index) {
            int16_t value = 0;
            source >> value;
            // A stored 300 becomes 44 and a stored -1 becomes 255.
            settings[index][kind] = static_cast<uint8_t>(value & 0xFF);
        }
    }
    // The values were gathered in a local table, so a stream that fails midway leaves the old
    // settings whole.
    if (source.good()) std::memcpy(m_settings, settings, sizeof m_settings);
}

template class MPersistentClass<GColorSmartAttribute, GAttribute, ClassID::GColorSmartAttribute>;

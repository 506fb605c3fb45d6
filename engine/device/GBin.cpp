/*
 * Describes one bin of a device by name, number, capacity, level, mode, three auxiliary values and
 * a display string, and compares, stores and restores it. The longest constructor builds on the
 * middle one and adds the display string. saveFields and restoreFields must keep the same field
 * order, and restoring changes the bin only after the whole record was read.
 */
#include "engine/device/GBin.h"

#include "engine/attributes/EmbeddedDisplayString.h"
#include "engine/device/GTray.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/StringConversion.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <memory>

KV_REGISTER_CLASS(GBin);

GBin::GBin(const char* name, int16_t binNumber, const int32_t& key)
    : MPersistentClass(key), m_name(TextOf(name)), m_binNumber(binNumber)
{ }

GBin::GBin(const char* name, int16_t binNumber, int32_t auxiliary1, int32_t auxiliary2, int32_t capacity, int32_t level,
    int32_t mode, int32_t auxiliary3, const int32_t& key)
    : MPersistentClass(key),
      m_name(TextOf(name)),
      m_binNumber(binNumber),
      m_auxiliary1(auxiliary1),
      m_auxiliary2(auxiliary2),
      m_capacity(capacity),
      m_level(level),
      m_mode(mode),
      m_auxiliary3(auxiliary3)
{ }

GBin::GBin(uint16_t displayId, const char* name, int16_t binNumber, int32_t auxiliary1, int32_t auxiliary2,
    int32_t capacity, int32_t level, int32_t mode, int32_t auxiliary3, const char* displayText,
    const char* displayLibrary, const int32_t& key)
    : GBin(name, binNumber, auxiliary1, auxiliary2, capacity, level, mode, auxiliary3, key)
{
    // A delegating constructor can have no member initializers of its own, so the display string
    // is assigned afterwards.
    m_displayString = GDisplayString(displayId, displayText, displayLibrary);
}

bool GBin::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    if (other == nullptr || other->isA() != isA() || other->key() != key()) return false;
    // The class IDs were found equal above, which is what the cast relies on.
    const auto* bin = static_cast<const GBin*>(other);
    return bin->m_name == m_name && bin->m_binNumber == m_binNumber && bin->m_auxiliary1 == m_auxiliary1 &&
        bin->m_auxiliary2 == m_auxiliary2 && bin->m_capacity == m_capacity && bin->m_level == m_level &&
        bin->m_mode == m_mode && bin->m_auxiliary3 == m_auxiliary3 &&
        !m_displayString.isDifferent(&bin->m_displayString);
}

// Ignores the visitor and answers 1 in every case.
uint16_t GBin::sendTo(GVisitor*) { return 1; }

// LevelFor works from the bin's capacity and level, and its yes or no is answered as 1 or 0.
int32_t GBin::setLevel(int32_t value, int32_t percent) { return LevelFor(m_capacity, value, percent, m_level) ? 1 : 0; }

template <class Sink>
void GBin::saveFields(Sink& sink) const
{
    sink << version();
    m_name.saveOn(sink);
    // The cast selects the operator for RWCollectable objects, so the string is written as an
    // object and not as plain fields.
    sink << m_binNumber << m_auxiliary1 << m_auxiliary2 << m_capacity << m_level << m_mode << m_auxiliary3
         << static_cast<const RWCollectable&>(m_displayString);
}

// Versions 1 and 2 are read; a version 1 record ends before the display
// string, which keeps its value. A newer one keeps every field.
template <class Source>
void GBin::restoreFields(Source& source)
{
    uint32_t stored = 0;
    source >> stored;
    if (!source.good() || stored > version()) return;
    // Everything is read into locals first, so a record that breaks off leaves the bin as it was.
    RWCString name;
    int16_t binNumber = 0;
    int32_t auxiliary1 = 0, auxiliary2 = 0, capacity = 0, level = 0, mode = 0, auxiliary3 = 0;
    name.restoreFrom(source);
    source >> binNumber >> auxiliary1 >> auxiliary2 >> capacity >> level >> mode >> auxiliary3;
    if (!source.good()) return;
    std::unique_ptr<GDisplayString> display;
    // The comparison is for equality: if version() were raised to 3, version 2 records would be
    // taken as having no display string. This line has to change together with the version.
    if (stored == version()) {
        display = restoreEmbeddedDisplayString(source, "a bin");
        // Nothing has been assigned yet, so a display string that cannot be restored rejects the
        // whole record, name and numbers included.
        if (display == nullptr) return;
    }
    m_name = name;
    m_binNumber = binNumber;
    m_auxiliary1 = auxiliary1;
    m_auxiliary2 = auxiliary2;
    m_capacity = capacity;
    m_level = level;
    m_mode = mode;
    m_auxiliary3 = auxiliary3;
    // Null here means an older record. Otherwise the bin copies the restored string, and the
    // temporary object is freed on return.
    if (display != nullptr) m_displayString = *display;
}

template class MPersistentClass<GBin, GAttribute, ClassID::GBin>;

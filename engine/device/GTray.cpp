/*
 * Keeps the data of one paper source, copies and compares it, and writes and reads it as a
 * versioned record. The tray owns its medium through a raw pointer, so the copy constructor,
 * assignment, setMedia, takeMedia and the destructor work together to keep one owner for each
 * medium. saveFields and restoreFields must agree on the order of the fields, because the record
 * names none of them. A restore reads into locals and changes the members after the last read has
 * succeeded, so a failed read leaves these fields as they were.
 */
#include "engine/device/GTray.h"

#include "engine/attributes/EmbeddedDisplayString.h"
#include "engine/device/GMedia.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/StringConversion.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <memory>
#include <utility>

namespace {

KV_REGISTER_CLASS(GTray);

// Passed to the restore as the test for the object it reads; a class derived from GMedia passes
// too.
bool isMedia(const RWCollectable& object) { return dynamic_cast<const GMedia*>(&object) != nullptr; }

}  // namespace

GTray::GTray() = default;

GTray::GTray(const char* name, int16_t trayCode, const int32_t& key)
    : MPersistentClass(key), m_name(TextOf(name)), m_trayCode(trayCode)
{ }

GTray::GTray(const char* name, int16_t trayCode, int32_t auxiliary1, int32_t auxiliary2, int32_t capacity,
    int32_t level, GMedia* media, const int32_t& key)
    : MPersistentClass(key),
      m_name(TextOf(name)),
      m_trayCode(trayCode),
      m_auxiliary1(auxiliary1),
      m_auxiliary2(auxiliary2),
      m_capacity(capacity),
      m_level(level),
      m_media(media)
{ }

GTray::GTray(uint16_t displayId, const char* name, int16_t trayCode, int32_t auxiliary1, int32_t auxiliary2,
    int32_t capacity, int32_t level, GMedia* media, const char* displayText, const char* displayLibrary,
    const int32_t& key)
    : GTray(name, trayCode, auxiliary1, auxiliary2, capacity, level, media, key)
{
    // Assigned in the body because a constructor that delegates can have no other initializers.
    m_displayString = GDisplayString(displayId, displayText, displayLibrary);
}

GTray::GTray(const GTray& other)
    : MPersistentClass(other),
      m_name(other.m_name),
      m_trayCode(other.m_trayCode),
      m_auxiliary1(other.m_auxiliary1),
      m_auxiliary2(other.m_auxiliary2),
      m_capacity(other.m_capacity),
      m_level(other.m_level),
      m_media(other.m_media != nullptr ? new GMedia(*other.m_media) : nullptr),
      m_displayString(other.m_displayString)
{ }

GTray& GTray::operator=(const GTray& other)
{
    if (this == &other) return *this;
    GAttribute::operator=(other);
    m_name = other.m_name;
    m_trayCode = other.m_trayCode;
    m_auxiliary1 = other.m_auxiliary1;
    m_auxiliary2 = other.m_auxiliary2;
    m_capacity = other.m_capacity;
    m_level = other.m_level;
    setMedia(other.m_media != nullptr ? new GMedia(*other.m_media) : nullptr);
    m_displayString = other.m_displayString;
    return *this;
}

GTray::~GTray() { delete m_media; }

bool GTray::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    // The class is compared before the cast below, which has no check of its own.
    if (other == nullptr || other->isA() != isA() || other->key() != key()) return false;
    const auto* tray = static_cast<const GTray*>(other);
    // The media are compared by content when both trays hold one; otherwise the pointers match
    // only when both are null.
    const bool sameMedia = (m_media == nullptr || tray->m_media == nullptr) ? m_media == tray->m_media
                                                                            : m_media->isEquivalent(tray->m_media);
    return tray->m_name == m_name && tray->m_trayCode == m_trayCode && tray->m_auxiliary1 == m_auxiliary1 &&
        tray->m_auxiliary2 == m_auxiliary2 && tray->m_capacity == m_capacity && tray->m_level == m_level &&
        m_displayString.isEquivalent(&tray->m_displayString) && sameMedia;
}

uint16_t GTray::sendTo(GVisitor* visitor) { return visitor->visitTray(this); }

void GTray::setMedia(GMedia* media)
{
    // Setting the medium already held must do nothing, or the delete below would leave m_media
    // pointing at freed memory.
    if (media == m_media) return;
    delete m_media;
    m_media = media;
}

// Clearing the member keeps the destructor from deleting what the caller now owns.
GMedia* GTray::takeMedia() { return std::exchange(m_media, nullptr); }

int32_t GTray::setLevel(int32_t value, int32_t percent)
{
    // m_level goes in by reference and LevelFor writes it only on success, so a rejected value
    // leaves the old level.
    return LevelFor(m_capacity, value, percent, m_level) ? 1 : 0;
}

template <class Sink>
void GTray::saveFields(Sink& sink) const
{
    sink << version();
    m_name.saveOn(sink);
    // The last number tells the reader whether a medium follows, since a null one is not written.
    sink << m_trayCode << m_auxiliary1 << m_auxiliary2 << m_capacity << m_level
         << static_cast<int32_t>(m_media != nullptr ? 1 : 0);
    if (m_media != nullptr) sink << static_cast<const RWCollectable*>(m_media);
    sink << static_cast<const RWCollectable&>(m_displayString);
}

// Versions 1 and 2 are read; a version 1 record ends before the display
// string, which keeps its value. A newer one keeps every field.
template <class Source>
void GTray::restoreFields(Source& source)
{
    uint32_t stored = 0;
    source >> stored;
    if (!source.good() || stored > version()) return;
    RWCString name;
    int16_t trayCode = 0;
    int32_t auxiliary1 = 0, auxiliary2 = 0, capacity = 0, level = 0, hasMedia = 0;
    name.restoreFrom(source);
    source >> trayCode >> auxiliary1 >> auxiliary2 >> capacity >> level >> hasMedia;
    if (!source.good()) return;
    // Owned here until the commit below, so the early returns free a medium that was already read.
    std::unique_ptr<RWCollectable> media;
    if (hasMedia == 1) {
        media.reset(tryRecursiveRestore(source, isMedia, eRestoreUse_Owned));
        if (!source.good()) return;
    }
    std::unique_ptr<GDisplayString> display;
    // Stays null for a version 1 record, and the last line then skips the display string.
    if (stored == version()) {
        display = restoreEmbeddedDisplayString(source, "a tray");
        if (display == nullptr) return;
    }
    m_name = name;
    m_trayCode = trayCode;
    m_auxiliary1 = auxiliary1;
    m_auxiliary2 = auxiliary2;
    m_capacity = capacity;
    m_level = level;
    // The cast relies on isMedia, which the restore above was given. A record without a medium
    // passes null and so deletes the held one.
    setMedia(static_cast<GMedia*>(media.release()));
    if (display != nullptr) m_displayString = *display;
}

// A negative share is refused like one above 100.
bool LevelFor(int32_t capacity, int32_t value, int32_t percent, int32_t& level)
{
    if (percent) {
        if (capacity <= 0 || value < 0 || value > 100) return false;
        // A capacity of 250 with a value of 33 gives 8250 / 100 = 82, truncated. The product is
        // taken in 64 bits, as a large capacity times 100 would overflow 32.
        level = static_cast<int32_t>(int64_t {capacity} * value / 100);
        return true;
    }
    // With a capacity of 500, a count of 499 is stored and 500 is refused. An unknown capacity of
    // -1 refuses each count from 0 up, so the capacity has to be set first.
    if (value >= capacity) return false;
    level = value;
    return true;
}

// The header declares this instantiation extern, so it is made here, where the bodies of the field
// templates are visible.
template class MPersistentClass<GTray, GAttribute, ClassID::GTray>;

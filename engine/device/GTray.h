#pragma once
#include "engine/attributes/GAttribute.h"
#include "engine/attributes/GDisplayString.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"
#include "platform/rw/RWCString.h"

#include <cstdint>

class GMedia;

// A paper source of a paper-handling device: its tray code (the paper source
// number the spooler and the settings use), a capacity and fill level in
// sheets (-1: unknown), the medium it holds (owned) and a display string.
class GTray : public MPersistentClass<GTray, GAttribute, ClassID::GTray> {
public:
    GTray();
    GTray(const char* name, int16_t trayCode, const int32_t& key);
    // Takes ownership of `media`.
    GTray(const char* name, int16_t trayCode, int32_t auxiliary1, int32_t auxiliary2, int32_t capacity, int32_t level,
        GMedia* media, const int32_t& key);
    GTray(uint16_t displayId, const char* name, int16_t trayCode, int32_t auxiliary1, int32_t auxiliary2,
        int32_t capacity, int32_t level, GMedia* media, const char* displayText, const char* displayLibrary,
        const int32_t& key);
    // The copy owns a copy of the medium.
    GTray(const GTray& other);
    GTray& operator=(const GTray& other);
    ~GTray() override;

    bool isEquivalent(const MPersistentObject* other) const override;
    // visitTray; the changed flag stays.
    [[nodiscard]] uint16_t sendTo(GVisitor* visitor) override;

    const RWCString& name() const { return m_name; }
    int16_t trayCode() const { return m_trayCode; }
    int32_t auxiliary1() const { return m_auxiliary1; }
    int32_t auxiliary2() const { return m_auxiliary2; }
    int32_t capacity() const { return m_capacity; }
    int32_t level() const { return m_level; }
    GMedia* media() const { return m_media; }
    const GDisplayString& displayString() const { return m_displayString; }

    // Deletes the held medium and takes ownership of `media` (or none).
    void setMedia(GMedia* media);
    // The held medium, now the caller's; the tray then has none.
    [[nodiscard]] GMedia* takeMedia();
    void setAuxiliary1(int32_t value) { m_auxiliary1 = value; }
    void setAuxiliary2(int32_t value) { m_auxiliary2 = value; }
    void setCapacity(int32_t value) { m_capacity = value; }
    void setDisplayString(const GDisplayString& value) { m_displayString = value; }
    // With `percent` set, `value` is a share of the capacity (0 to 100; the
    // capacity must be known and above 0); otherwise a sheet count below the
    // capacity. Answers 1 when stored, 0 when rejected.
    int32_t setLevel(int32_t value, int32_t percent);

    static uint32_t version() { return 2; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    RWCString m_name;
    int16_t m_trayCode = 0;
    int32_t m_auxiliary1 = 0;
    int32_t m_auxiliary2 = 0;
    int32_t m_capacity = -1;
    int32_t m_level = -1;
    GMedia* m_media = nullptr;
    GDisplayString m_displayString;
};

// The level rule that trays and bins share: the new level for `value`, or
// false when it is rejected.
[[nodiscard]] bool LevelFor(int32_t capacity, int32_t value, int32_t percent, int32_t& level);

extern template class MPersistentClass<GTray, GAttribute, ClassID::GTray>;

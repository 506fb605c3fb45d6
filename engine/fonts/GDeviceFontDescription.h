#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/foundation/MPersistentObject.h"
#include "platform/rw/RWCString.h"

#include <cstdint>
#include <vector>

// A printer-resident font: its names, the character sets it offers and how
// the generators select it.
//
// Stored form after the root part: version word 2, the face name, the
// selection string, characterSet (32 bits), the number of codes n (32 bits)
// and n 32-bit codes, weight (16 bits), isItalic, family, pitchFlag and
// isScalable (32 bits each), height (16 bits), mappingId (16 bits) and
// selectionKind (32 bits). Version 1, without the last two, is read too.
class GDeviceFontDescription
    : public MPersistentClass<GDeviceFontDescription, MPersistentObject, ClassID::GDeviceFontDescription> {
public:
    GDeviceFontDescription();
    GDeviceFontDescription(const RWCString& faceName, const RWCString& selectionString, int32_t characterSet,
        const std::vector<int32_t>& characterSets, uint16_t weight, int32_t isItalic, int32_t family, int32_t pitchFlag,
        int32_t isScalable, int16_t height, uint16_t mappingId, int32_t selectionKind);
    GDeviceFontDescription(const GDeviceFontDescription& other) = default;
    GDeviceFontDescription& operator=(const GDeviceFontDescription& other) = default;

    // Same class and key, the same names and scalar fields, and the same
    // character-set codes in the same order.
    bool isEquivalent(const MPersistentObject* other) const override;

    const RWCString& faceName() const { return m_faceName; }
    // The printer command text that selects the font.
    const RWCString& selectionString() const { return m_selectionString; }
    // The main character-set code (unicode.h).
    int32_t characterSet() const { return m_characterSet; }
    const std::vector<int32_t>& characterSets() const { return m_characterSets; }
    uint16_t weight() const { return m_weight; }
    int32_t isItalic() const { return m_isItalic; }
    // 0, 16, 32, 48, 64 or 80, as in GFontInfo.
    int32_t family() const { return m_family; }
    int32_t pitchFlag() const { return m_pitchFlag; }
    // 0 for a fixed-size font; otherwise names the scalable technology.
    int32_t isScalable() const { return m_isScalable; }
    // The size of a fixed-size font.
    int16_t height() const { return m_height; }
    // Looked up in the list's mapping tables.
    uint16_t mappingId() const { return m_mappingId; }
    // How the generators build the select command; fonts of mass storages
    // hold their storage kind.
    int32_t selectionKind() const { return m_selectionKind; }

    static uint32_t version() { return 2; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    RWCString m_faceName;
    RWCString m_selectionString;
    int32_t m_characterSet = 0;
    std::vector<int32_t> m_characterSets;
    uint16_t m_weight = 0;
    int32_t m_isItalic = 0;
    int32_t m_family = 0;
    int32_t m_pitchFlag = 0;
    int32_t m_isScalable = 0;
    int16_t m_height = 0;
    uint16_t m_mappingId = 0;
    int32_t m_selectionKind = 0;
};

extern template class MPersistentClass<GDeviceFontDescription, MPersistentObject, ClassID::GDeviceFontDescription>;

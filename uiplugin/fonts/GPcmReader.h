#pragma once
#include "uiplugin/fonts/GFontFile.h"

class GFontDimmDescription;
class GFontFileSet;
class GUIDriver;

// Converts a cartridge metrics file: each printer font metrics record it
// packs is split into a temporary file, converted and added to the
// description; failures go to the set's result lists.
//
// The file, little-endian: at 4 the end of the metrics area, at 8 the offset
// of the cartridge's name (zero-ended, read within 512 bytes), at 12 the
// offset of the first record. Each record's 32-bit size sits at its offset 2
// (only the low 16 bits count).
class GPcmReader : public GFontFile {
public:
    // Everything is borrowed.
    GPcmReader(const RWWString& path, GFontDimmDescription& description, GFontFileSet& set, const GUIDriver* driver);

    // 1 when at least one record was converted and added; the description
    // then takes the cartridge's name.
    int convert() override;
    const RWWString& cartridgeName() const { return m_cartridgeName; }

private:
    // Converts one record through a temporary file, deleted afterwards.
    bool split(const std::string& record);

    RWWString m_cartridgeName;
    GFontDimmDescription& m_description;
    GFontFileSet& m_set;
    const GUIDriver* m_driver;
};

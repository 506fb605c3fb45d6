#pragma once
#include "engine/fonts/GMassStorageFontList.h"
#include "platform/rw/RWWString.h"

#include <cstdint>
#include <list>
#include <memory>
#include <span>

class GHostContext;
class GSettingsStore;

// The font description file of one font storage, open for editing: fonts
// added, removed, enabled and disabled, the description's name and vendor
// text, and the whole file written back, which the engine's list then reads.
//
// The file, little-endian: at 0 a value kept from the loaded file, at 4 the
// length L of everything before the closing "KVD" (what the engine's reader
// loads and checks every font against), at 8 the save count, at 12 and 14
// the length (with its zero) and offset of the name, at 18 and 20 those of
// the vendor text, at 24 a value kept from the loaded file (0x00010000 in a
// new one), at 28 the number N of fonts and at 32 their N offsets (one slot
// when N is 0). The header is 36 bytes for up to one font, else 32 + 4N.
// Each font is its fixed record (26 + 2K bytes, K character-set codes), its
// name and its selection string, both zero-ended.
class GFontDimmDescription : public GMassStorageFontList {
public:
    // The size of a fixed font record before its K character-set codes.
    static constexpr size_t kRecordHead = 26;
    // Bit of a record's flags byte (offset 21): the font is disabled.
    static constexpr uint8_t kDisabled = 0x80;

    // Uses the printer data of the driver object, which must outlive it.
    GFontDimmDescription(int storageIndex, GHostContext* driver);
    ~GFontDimmDescription() override;

    // The header block of the storage's file, or a new one when the file
    // holds none; a disabled storage, or one without a path, gets a new path
    // first.
    const uint8_t* load(int32_t& key) override;
    // Writes and closes when something changed; answers 0.
    int saveIfChanged();
    // 1 when a font of exactly that name is in the list.
    int contains(const RWWString& name);
    // `on` 1 enables the font, any other value disables it; 0 when the font
    // is not there.
    int setEnabled(const RWWString& name, int on);
    // Puts a copy of the record's fixed part (kRecordHead + 2K bytes, K at
    // its offset 24) at the front of the list; 0 when the name is there or
    // the record is shorter than it says.
    int add(const RWWString& name, const RWWString& selection, std::span<const uint8_t> record);
    int remove(const RWWString& name);
    // Writes the whole file in place of the old one and names it as the
    // storage's path; 0 when it cannot be written.
    int write();
    // A new unique file in the driver directory from the storage's template;
    // no file is read from it.
    void resolvePath();

    void setName(const RWWString& name);
    void setVendor(const RWWString& vendor);
    const RWWString& name() const { return m_name; }
    const RWWString& vendor() const { return m_vendor; }
    // The file the description is written to.
    const RWWString& filePath() const { return m_filePath; }
    int fontCount() const { return static_cast<int>(m_fonts.size()); }

private:
    struct Font {
        RWWString name;
        RWWString selection;
        GMassStorageFontEntry fields;
    };

    GFontDimmDescription(int storageIndex, std::unique_ptr<GSettingsStore> settings);
    // Reads the file's fonts into the list once, before any change, so that
    // writing never drops a font the file held.
    void readFonts();
    // A disabled storage is given a new path once.
    void leaveDisabledFile();
    std::list<Font>::iterator find(const RWWString& name);
    int addFont(const RWWString& name, const RWWString& selection, const GMassStorageFontEntry& fields);
    static int32_t takeFont(
        const RWCString& faceName, const RWCString& selection, const GMassStorageFontEntry& entry, void* self);

    std::unique_ptr<GSettingsStore> m_settings;
    RWWString m_vendor;
    RWWString m_name;
    RWWString m_filePath;
    // Kept from the loaded file: its values at 0 and 24 and its save count.
    uint32_t m_leading = 0;
    uint32_t m_format = 0;
    uint32_t m_saveCount = 0;
    bool m_headerKnown = false;  // load has run
    bool m_newPath = false;      // resolvePath gave a path no file holds yet
    bool m_loaded = false;       // the file's fonts are in the list
    bool m_reading = false;      // the list is being filled from the file
    bool m_changed = false;
    std::list<Font> m_fonts;  // first entry first
};

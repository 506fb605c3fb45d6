#pragma once
#include "platform/rw/RWCString.h"
#include "platform/rw/RWWString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class GSettingsStore;
class RWFile;

// The fixed fields of one font of a list file.
struct GMassStorageFontEntry {
    // Bit of technology: the font is not offered in device font lists.
    static constexpr uint8_t kNotForDeviceLists = 0x80;

    int16_t weight = 0;
    uint16_t italic = 0;
    uint8_t pitchAndFamily = 0;
    uint8_t technology = 0;               // low 7 bits: the font technology
    int16_t height = 0;                   // size of a fixed-size font
    std::vector<uint16_t> characterSets;  // the file's character-set values, 1 to 16 of them
};

// The font list file of one mass storage, named by the printer's settings.
//
// The file, little-endian, offsets in bytes from its start: at 4 the length L
// of the file (the bytes loaded), at 8 the storage value, at 28 the number N
// of fonts, at 32 N absolute offsets of the fonts. A font at O: at O + 4 the
// face name's length (16 bits) and offset from O (32 bits), at O + 10 the
// same for the selection string, at O + 16 the weight, O + 18 the italic flag,
// O + 20 the pitch-and-family byte, O + 21 the technology byte, O + 22 the
// height, O + 24 the number n of character-set values and at O + 26 the n
// 16-bit values. Every count, offset and length is checked against L.
class GMassStorageFontFile {
public:
    // Called for each font with its face name, selection string (each up to
    // its first zero byte) and fixed fields; false stops the walk.
    using EntryVisitor =
        std::function<bool(const RWCString& faceName, const RWCString& selection, const GMassStorageFontEntry& entry)>;

    // The smallest file that is loaded: the header and one font offset.
    static constexpr uint64_t kMinimumFileSize = 36;

    // The settings are borrowed and must outlive the object.
    GMassStorageFontFile(int storageIndex, GSettingsStore* settings);
    virtual ~GMassStorageFontFile();
    GMassStorageFontFile(const GMassStorageFontFile&) = delete;
    GMassStorageFontFile& operator=(const GMassStorageFontFile&) = delete;

    // Sets `key` to the storage's attribute key and opens the list file
    // afresh; null when the path is empty or the file cannot be opened.
    virtual RWFile* open(int32_t& key);
    // Reads the open file's L bytes; null (and `key` 0) without an open file,
    // for a file of kMinimumFileSize - 1 bytes or less, an L that the file
    // does not hold or a read error. On success `key` is the storage's key.
    virtual const uint8_t* load(int32_t& key);
    virtual void close();
    // The storage value of the loaded file, 0 when nothing is loaded.
    virtual uint32_t headerValue();

    int storageIndex() const { return m_storageIndex; }
    const RWWString& path() const { return m_path; }

    // Walks the fonts of a file's bytes in order, skipping fonts without
    // character-set values or with more than 16, and with `deviceFontsOnly`
    // the fonts not for device font lists. A file whose font table does not
    // fit walks nothing; a font that does not fit ends the walk. Answers
    // false when the walk ended at damage.
    static bool forEachEntry(std::span<const uint8_t> data, bool deviceFontsOnly, const EntryVisitor& visit);
    // The storage value of a file's bytes; 0 when they are too short.
    static uint32_t headerValueOf(std::span<const uint8_t> data);

protected:
    bool isOpen() const { return m_file != nullptr; }
    bool isLoaded() const { return m_loaded; }
    std::span<const uint8_t> data() const { return m_data; }

private:
    void freeData();

    GSettingsStore* m_settings;
    RWWString m_path;
    std::unique_ptr<RWFile> m_file;
    std::vector<uint8_t> m_data;
    bool m_loaded = false;
    int m_storageIndex;
};

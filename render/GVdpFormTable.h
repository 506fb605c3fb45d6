#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The variable-data forms one PDEV defined: forms are kept as files on the
// printer's disk and placed on later pages by name. The table remembers
// each form's name, the open form and the counter of generated names; it
// also spells the PostScript text of each form escape. The device sends the
// texts and decides availability.
//
// Form names end up in PostScript strings and printer-disk paths, so only
// names of 1 to 32 letters, digits, '_', '-' and '.' without ".." are taken
// as given; any other name, or one the table already holds, is replaced by
// "KVVDPFORM" and the counter. A generated name is never one the table holds,
// so two forms never share a file.
class GVdpFormTable {
public:
    // The escape record (little-endian): its size, the name field, the
    // stored-name marker of an end's answer, the intent, the bounding box
    // and the transformation matrix (six 32-bit floats).
    static constexpr size_t kRecordSize = 76;
    static constexpr size_t kSizeAt = 0;
    static constexpr size_t kNameAt = 4;
    static constexpr size_t kNameField = 32;
    static constexpr size_t kMarkerAt = 36;
    static constexpr uint16_t kMarker = 0x0600;
    static constexpr size_t kIntentAt = 38;
    static constexpr size_t kBoxAt = 40;
    static constexpr size_t kMatrixAt = 52;
    static constexpr size_t kLongestName = 32;
    static constexpr char kGeneratedPrefix[] = "KVVDPFORM";

    // Empty, with no form open and the counter at 1 (at PDEV enable and
    // disable).
    void clear();

    // The name the record's name field (at least kNameAt + kLongestName + 1
    // bytes of it readable) stands for: the given one when acceptable, else
    // a new generated one, which is written into the field with its NUL.
    // Remembers the given name for the end escape. None when every
    // generated name is taken.
    std::optional<std::string> acceptName(uint8_t* record);
    // The name as given: the field's bytes up to its NUL (at most 33).
    static std::string givenName(const uint8_t* record);
    // Letters, digits, '_', '-' and '.', 1 to 32 of them, without "..".
    static bool isPlainName(const std::string& name);

    bool contains(const std::string& name) const;
    void enter(const std::string& name);
    // False when the table has no such form.
    bool remove(const std::string& name);
    size_t size() const { return m_entries.size(); }

    bool isOpen() const { return m_open; }
    const std::string& openName() const { return m_openName; }
    const std::string& lastGivenName() const { return m_lastGiven; }
    void open(const std::string& name);
    void close() { m_open = false; }

    // The texts the escapes send.
    static std::string definitionText(const std::string& name, uint16_t intent, const std::array<int16_t, 4>& box);
    static std::string endText();
    // None when a matrix value cannot be spelled.
    static std::optional<std::string> placeText(const std::string& name, const std::array<uint32_t, 6>& matrixBits);
    static std::string deleteText(const std::string& name);
    // The number of a 32-bit float's bit pattern: sign (space or '-'), the
    // integer part and four decimals of the fraction when it has one, and a
    // space. None for infinities, NaNs and values of 2^31 or more.
    static std::optional<std::string> numberText(uint32_t floatBits);

private:
    struct Entry {
        uint32_t hash;
        std::string name;
    };
    static uint32_t hashOf(const std::string& name);

    std::vector<Entry> m_entries;
    bool m_open = false;
    std::string m_openName;
    std::string m_lastGiven;
    uint16_t m_counter = 1;
};

#pragma once
#include "uiplugin/fonts/GFontFile.h"

#include <cstdint>
#include <span>
#include <string>

class GUIDriver;

// Converts one printer font metrics file: its face name, the selection
// string the printer's generator accepts, and a record with two
// character-set codes; then lets the font conversion library of the driver
// directory make the font usable on screen.
//
// Fields read, little-endian, at their offsets of the file's 117-byte header:
// italic (80, 8 bits), weight (83, 16), character set (85, 8), pixel height
// (88, 16), pitch and family (90, 8; bit 0 variable pitch), first and last
// character (95, 96), the offsets of the device name (101, 32) and of the
// face name (105, 32). The extension follows the header, or for a variable
// pitch font that is not PostScript the width table of 2 x (last - first + 2)
// bytes after it; its 32-bit field at 22 is the offset of the driver
// information, whose field at 8 is the offset of the selection string.
class GPfmReader : public GFontFile {
public:
    static constexpr size_t kHeaderSize = 117;
    // Files of this size or more are refused.
    static constexpr size_t kTooLarge = 64535;

    // The driver object is borrowed; without it no selection string is
    // accepted.
    GPfmReader(const RWWString& path, const GUIDriver* driver);

    int convert() override;
    // The font's name for the user: the path until the face name is read;
    // after a failed parse or library conversion it carries the reason.
    const RWWString& displayName() const { return m_displayName; }
    int nameRead() const { return m_nameRead; }
    // 1 when an installed outline font family has the font's name (any
    // case).
    int hasScreenFont() const { return m_screenFont; }
    // 0 for an escape sequence, 1 for the "!" form, 3 before parsing.
    int selectionForm() const { return m_form; }

    // The character-set code of a file's character set, and of a PCL symbol
    // set's value (number x 32 + letter - 64); 0 for an unknown symbol set.
    static uint16_t characterSetCode(uint8_t characterSet);
    static uint16_t symbolSetCode(int32_t value);

private:
    // The selection string, parsed; false when the file's text is refused.
    bool parseSelection(std::span<const uint8_t> file, uint32_t offset, std::string& selection, std::string& symbols);
    void convertForScreen();

    int m_form = 3;
    const GUIDriver* m_driver;
    RWWString m_displayName;
    int m_nameRead = 0;
    int m_screenFont = 0;
    RWWString m_symbolSet;
};

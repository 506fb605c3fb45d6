#pragma once
#include "platform/rw/RWCString.h"

#include <cstdint>

// What a downloaded font's record asks of the generator that sent the font:
// room in the printer's font memory and the font's removal from the printer.
// The page description generators answer it.
class GFontDownloader {
public:
    virtual ~GFontDownloader() = default;

    // Printer font memory in bytes, given back or taken.
    virtual void releaseFontMemory(uint32_t bytes) = 0;
    virtual void reserveFontMemory(uint32_t bytes) = 0;
    // Emits the language's removal of a downloaded font.
    virtual void removeFont(const RWCString& printerName) = 0;
};

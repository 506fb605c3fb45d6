#pragma once
#include "platform/rw/RWWString.h"
#include "platform/win/WinTypes.h"

#include <cstdint>

class GDisplayString;

// Turns a display string into the text a page or a capability answer shows:
// the string resource it names, from the resource library it names or else
// from the loader's module, falling back to its default text. A resource
// library is loaded as data (none of its code runs), only from the driver
// directory, and only for the one text.
class GDisplayStringLoader {
public:
    // Neither the module nor the display string becomes the loader's.
    GDisplayStringLoader(HMODULE module, const GDisplayString* displayString);
    virtual ~GDisplayStringLoader() = default;

    // The text of the held display string; empty without one.
    RWWString text();
    // Holds the display string, then answers its text.
    RWWString textOf(const GDisplayString* displayString);
    // The string `id` of the module, at most 255 characters: the count
    // loaded, 0 when there is none (`text` is then not to be used).
    int loadFromModule(HMODULE module, uint16_t id, RWWString& text);
    // As loadFromModule, from the library of that file name in the driver
    // directory; 0 when it does not load.
    int loadFromLibrary(const char* libraryName, uint16_t id, RWWString& text);

private:
    HMODULE m_module;
    const GDisplayString* m_displayString;
};

/*
 * Each conversion builds a new string and assigns it over the output argument, so whatever the
 * output held before is replaced rather than extended.
 */
#include "engine/foundation/StringConversion.h"

int NarrowToWide(const RWCString& narrow, RWWString& wide)
{
    wide = RWWString(narrow.data(), narrow.length(), RWWString::multiByte);
    return 1;
}

int NarrowToWide(const char* narrow, RWWString& wide)
{
    wide = RWWString(narrow, RWWString::multiByte);
    return 1;
}

int WideToNarrow(const RWWString& wide, RWCString& narrow)
{
    narrow = wide.isAscii() ? wide.toAscii() : wide.toMultiByte();
    return 1;
}

int WideToWide(const RWWString& wide, RWWString& copy)
{
    copy = wide;
    return 1;
}

// Null is swapped for an empty literal before a string is built.
RWCString TextOf(const char* text) { return RWCString(text != nullptr ? text : ""); }

#pragma once
#include "platform/rw/RWCString.h"
#include "platform/rw/RWWString.h"

// Conversions between the class library's narrow (ANSI code page) and wide
// (UTF-16) strings. Each answers 1.
int NarrowToWide(const RWCString& narrow, RWWString& wide);
int NarrowToWide(const char* narrow, RWWString& wide);
// ASCII text is taken character by character; anything else goes through the
// ANSI code page.
int WideToNarrow(const RWWString& wide, RWCString& narrow);
int WideToWide(const RWWString& wide, RWWString& copy);
// The text of a C string, empty for null.
RWCString TextOf(const char* text);

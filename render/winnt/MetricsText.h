#pragma once
#include "platform/gdi/Winddi.h"

#include <cstdint>
#include <cstring>
#include <string>

// The wide string of a font's metrics record at a record offset (a face or
// family name), read only inside the record; empty when the offset lies
// outside it.
inline std::u16string metricsString(const IFIMETRICS& metrics, PTRDIFF offset)
{
    std::u16string text;
    if (offset <= 0 || static_cast<ULONG>(offset) >= metrics.cjThis) return text;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&metrics);
    for (ULONG at = static_cast<ULONG>(offset); at + 1 < metrics.cjThis; at += 2) {
        char16_t c = 0;
        std::memcpy(&c, bytes + at, sizeof c);
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

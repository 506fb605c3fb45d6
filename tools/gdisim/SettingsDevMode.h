#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kv::gdi {

// A whole DEVMODE of the rendering driver for an installed printer: the
// public part given (220 bytes), then the driver's private header and the
// printer's default settings (the DefaultSettings of its driver data file)
// with each named value set, packed as the driver packs them. A value the
// defaults lack is added to the document settings. Names are attribute key names
// (RenderMode, PrintOnBackSide). The problem, in `problem`, or the bytes.
std::optional<std::vector<uint8_t>> settingsDevMode(const std::u16string& printer,
    const std::vector<uint8_t>& publicPart, const std::vector<std::pair<std::string, int16_t>>& values,
    std::string& problem);

}  // namespace kv::gdi

#pragma once
#include <string>
#include <string_view>

namespace kv::platform::spooler {

// Conversions between the spooler's UTF-16 strings and the ANSI code page of
// the host configuration (the A calls) or UTF-8 (files and paths). A character
// that has no equivalent becomes '?'.
std::string toAnsi(std::u16string_view text);
std::u16string fromAnsi(std::string_view text);
std::string toUtf8(std::u16string_view text);
std::u16string fromUtf8(std::string_view text);

// Names compare without regard to case, as the spooler does (ASCII and Latin-1).
bool sameName(std::u16string_view a, std::u16string_view b);

}  // namespace kv::platform::spooler

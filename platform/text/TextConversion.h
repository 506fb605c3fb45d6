#pragma once
#include <string>
#include <string_view>

namespace kv::platform {

// Conversions between narrow text in a named character set (an iconv name,
// such as "WINDOWS-1252" or "UTF-8") and UTF-16. Embedded NULs are converted
// like any other character. A sequence that the source set does not define
// becomes U+FFFD; a character that the target set cannot hold becomes
// `replacement`. Both answer false when anything was replaced or the set is
// unknown (which converts nothing).
[[nodiscard]] bool toUtf16(std::string_view text, const char* charset, std::u16string& out);
[[nodiscard]] bool fromUtf16(
    std::u16string_view text, const char* charset, std::string& out, std::string_view replacement = "?");

// Narrow text in the host's ANSI code page (HostConfig::ansiCodePage).
std::u16string ansiToUtf16(std::string_view text);
std::string utf16ToAnsi(std::u16string_view text);

// UTF-8, the encoding of host file names.
std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);

// Windows' case-insensitive comparison of names (registry keys and values,
// INI sections and keys, printer names): characters compare by their
// upper-case forms.
char16_t foldCase(char16_t c);
std::u16string foldCase(std::u16string_view text);
bool equalsIgnoreCase(std::u16string_view a, std::u16string_view b);
int compareIgnoreCase(std::u16string_view a, std::u16string_view b);  // <0, 0, >0

}  // namespace kv::platform

#pragma once
#include "platform/ui/WinUser.h"

#include <cstdint>
#include <optional>
#include <string_view>

// Whole numbers typed into the edit fields of the pages. They are read into
// a wide signed type that saturates far beyond any 16-bit setting, so a
// caller clamps to its own range before storing and nothing wraps.
namespace GTypedNumber {

// Spaces round an optional sign and at least one digit; anything else does
// not parse.
std::optional<int64_t> parse(std::u16string_view text);
// The text of the dialog's item, parsed.
std::optional<int64_t> read(HWND dialog, uint32_t item);
// Sets the item's text to the number unless the text already reads as it.
void show(HWND dialog, uint32_t item, int64_t value);

}  // namespace GTypedNumber

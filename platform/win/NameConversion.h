#pragma once
// UTF-16 names (object names, module names, paths) to the UTF-8 the host uses
// for file names, and back. Unpaired surrogates become U+FFFD.
#include "platform/win/WinTypes.h"

#include <string>
#include <string_view>

namespace kv::platform {

std::string utf8FromWide(std::u16string_view text);
std::u16string wideFromUtf8(std::string_view text);

}  // namespace kv::platform

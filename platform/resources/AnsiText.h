#pragma once
#include <string>
#include <string_view>

namespace kv::platform {

// UTF-16 text in the host's ANSI code page; characters it lacks become '?'.
std::string ansiFromWide(std::u16string_view text);

}  // namespace kv::platform

#pragma once
#include <string_view>

// A printer font's face name list: names each followed by a comma
// ("Gothic,Roman,"). A face is listed when its name followed by a comma
// stands at the list's start or right after a comma; only the first place
// the name and comma occur counts, so "Rom" or "oman" never match "Roman,".
// A list whose last name has no comma ("Roman", as a printer's font list file
// names a font) lists that name as if it had one.
bool faceNameListed(std::string_view list, std::string_view face);

#pragma once
#include <cstdint>
#include <string>

// The encoding vectors the procset's `mappings` array holds for printer-
// resident fonts: 0 Windows Latin 1, 1 Latin 2, 2 Latin 5, 3 Baltic (each by
// its code page's glyph names, codes 0 to 31, 127 and unassigned codes
// /.notdef), 4 the Symbol font's names, 5 empty (the font keeps its own).
namespace PSEncodings {

constexpr int32_t kVectorCount = 6;

// The vector for a character set of symbol-set number `symbolSet`.
int32_t vectorFor(int32_t symbolSet, int32_t characterSet);
// "mappings n [ ... ] put" and CR LF; empty for a vector out of range.
std::string definition(int32_t vector);

}  // namespace PSEncodings

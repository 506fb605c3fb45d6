#pragma once
#include <cstddef>
#include <cstdint>

namespace kv::fuzz {

// Body of the fuzz target over the form page writer: the bytes are a pair
// list ("name=value;..."). The split keeps to its four slots of 259
// characters, and the page's text holds no quote, angle bracket or
// ampersand of a name or value unescaped.
void fuzzFormPage(const uint8_t* data, size_t size);

// Body of the fuzz target over a PostScript printer description's file
// version line: the version never exceeds its limit and never holds a
// double quote or a line break.
void fuzzPpdVersion(const uint8_t* data, size_t size);

}  // namespace kv::fuzz

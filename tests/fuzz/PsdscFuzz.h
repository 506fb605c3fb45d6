#pragma once
#include <cstddef>
#include <cstdint>

namespace kv::fuzz {

// Body of the fuzz target over PostScript jobs as psdsc reads them: the
// framing taken off, then the DSC structure listed and checked. The reader
// must never read outside the input; a fault names a line inside it, and a
// job the check passes lists without the check too.
void fuzzPsdsc(const uint8_t* data, size_t size);

}  // namespace kv::fuzz

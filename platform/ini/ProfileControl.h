#pragma once
// The control surface of the profile files for tests: a file size limit small
// enough to reach without writing megabytes.
#include <cstddef>

namespace kv::platform {

// From now on a profile write may leave a file of at most `bytes` (16 MiB
// until set), and a file of up to twice that still reads; answers the limit
// it replaces.
size_t setProfileFileLimit(size_t bytes);

}  // namespace kv::platform

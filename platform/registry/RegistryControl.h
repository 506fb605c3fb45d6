#pragma once
// The control surface of the registry for tests: a hive size limit small
// enough to reach without writing tens of megabytes.
#include <cstddef>

namespace kv::platform {

// From now on every hive of this process is limited to `bytes`
// (HiveFile::kMaxFileBytes until set); answers the limit it replaces.
size_t setRegistryHiveLimit(size_t bytes);

}  // namespace kv::platform

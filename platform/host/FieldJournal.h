#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace kv::platform {

// The journals that stand-in components keep under the state root for tests
// to read: records of fields, every field ended by a zero byte, so that no
// field can be read as two.

// The fields as one record.
std::string joinFields(const std::vector<std::string>& fields);

// Appends one record to the journal `relative` under the state root (made
// 0600 in a private folder when new), in one write. False when it cannot be
// written whole.
bool appendFields(const std::string& relative, const std::vector<std::string>& fields);

// Every zero-ended field of the journal `relative`, in order; a last field
// without its zero is left out. None when the journal is missing or larger
// than `largest` bytes.
std::vector<std::string> journalFields(const std::string& relative, size_t largest = size_t {1} << 20);

}  // namespace kv::platform

#pragma once
#include "platform/win/WinTypes.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv::platform {

struct RegistryValue {
    std::u16string name;  // empty for a key's default value
    DWORD type = 0;
    std::vector<uint8_t> data;
};

// One key of a stored tree. Values keep the order in which they were first
// set; subkeys are kept sorted by name without regard to case, which is the
// order in which they are enumerated. Names compare as Windows compares them.
struct RegistryNode {
    std::u16string name;
    std::vector<RegistryValue> values;
    std::vector<std::unique_ptr<RegistryNode>> subkeys;

    const RegistryValue* findValue(std::u16string_view valueName) const;
    RegistryValue& setValue(std::u16string_view valueName, DWORD type, std::vector<uint8_t> data);
    bool removeValue(std::u16string_view valueName);

    const RegistryNode* findSubkey(std::u16string_view keyName) const;
    RegistryNode* findSubkey(std::u16string_view keyName);
    RegistryNode& addSubkey(std::u16string keyName);  // the existing one when present
    bool removeSubkey(std::u16string_view keyName);

    // The node at `path` below this one, or null.
    const RegistryNode* find(const std::vector<std::u16string>& path) const;
    RegistryNode* find(const std::vector<std::u16string>& path);
};

// A tree of keys and values kept in one file under the state root and shared
// by every process of the user. Every call reads the file afresh, so a change
// made by another process is seen at once. `modify` holds an exclusive lock
// (a lock file beside the tree) from its read to the atomic replacement of
// the file, so concurrent writers never lose each other's changes. A missing
// file is the tree that `initial` fills in (an empty one without it); a
// damaged one answers ERROR_BADDB and is left as it is. A change that would
// make the file larger than its limit (64 MiB), the most a reader accepts, is
// refused with ERROR_NOT_ENOUGH_QUOTA, unless the file is larger already and
// the change does not grow it (a delete always works). Loading the file first
// removes the temporary files that killed writers left beside it.
class HiveFile {
public:
    static constexpr size_t kMaxFileBytes = 64u << 20;  // the largest file a change may leave

    // `maxFileBytes` is the limit above; a file up to twice as large, which
    // only an earlier version could have left, still loads.
    explicit HiveFile(std::filesystem::path file, std::function<void(RegistryNode&)> initial = {},
        size_t maxFileBytes = kMaxFileBytes)
        : m_file(std::move(file)), m_initial(std::move(initial)), m_maxFileBytes(maxFileBytes)
    { }

    // Calls `use` with the current tree and answers its result.
    [[nodiscard]] LONG read(const std::function<LONG(const RegistryNode&)>& use) const;

    // Calls `change` with the current tree; when it answers ERROR_SUCCESS the
    // changed tree replaces the file. `change` checks everything before it
    // changes anything, so a refused change leaves nothing half done.
    [[nodiscard]] LONG modify(const std::function<LONG(RegistryNode&)>& change);

    // The stored form of a tree, and back (ERROR_BADDB for damaged bytes). The
    // stored form is empty when a name is longer than 65535 UTF-16 units.
    static std::vector<uint8_t> encode(const RegistryNode& root);
    [[nodiscard]] static LONG decode(std::span<const uint8_t> bytes, RegistryNode& root);

private:
    [[nodiscard]] LONG load(RegistryNode& root, size_t& fileBytes) const;
    [[nodiscard]] LONG save(const RegistryNode& root, size_t previousBytes) const;

    std::filesystem::path m_file;
    std::function<void(RegistryNode&)> m_initial;
    size_t m_maxFileBytes;
};

}  // namespace kv::platform

#include "platform/host/StateRoot.h"

#include "platform/files/ExclusiveFile.h"
#include "platform/files/ReadScope.h"

#include <cstdlib>
#include <system_error>

namespace kv::platform {

namespace {

const char* nonEmptyEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

}  // namespace

std::filesystem::path stateRoot()
{
    if (const char* root = nonEmptyEnv("KV_ROOT")) return root;
    if (const char* state = nonEmptyEnv("XDG_STATE_HOME")) return std::filesystem::path(state) / "kv";
    if (const char* home = nonEmptyEnv("HOME")) return std::filesystem::path(home) / ".local" / "state" / "kv";
    return std::filesystem::temp_directory_path() / "kv-state";
}

std::filesystem::path statePath(const std::filesystem::path& relative)
{
    std::filesystem::path full = stateRoot() / relative;
    const std::filesystem::path parent = full.parent_path();
    // Asked for on every read of a state file: once an operation is enough.
    if (ReadScope::directoryKnown(parent)) return full;
    if (!createPrivateDirectory(parent))
        throw std::filesystem::filesystem_error(
            "cannot make the state directory", parent, std::make_error_code(std::errc::not_a_directory));
    ReadScope::directoryMade(parent);
    return full;
}

}  // namespace kv::platform

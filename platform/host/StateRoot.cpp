#include "platform/host/StateRoot.h"

#include <cstdlib>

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
    std::filesystem::create_directories(full.parent_path());
    std::filesystem::permissions(
        full.parent_path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    return full;
}

}  // namespace kv::platform

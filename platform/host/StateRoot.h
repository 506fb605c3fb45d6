#pragma once
#include <filesystem>

namespace kv::platform {

// The directory under which everything the system keeps between runs lives:
// $KV_ROOT, else $XDG_STATE_HOME/kv, else ~/.local/state/kv. Read on every
// call, so a test can point each case at its own root.
std::filesystem::path stateRoot();

// stateRoot() joined with a relative path, with the directories leading to it
// created; the one holding the file is private (0700) when this call made
// it, and an existing one keeps its mode. Throws
// std::filesystem::filesystem_error when they cannot be made.
std::filesystem::path statePath(const std::filesystem::path& relative);

}  // namespace kv::platform

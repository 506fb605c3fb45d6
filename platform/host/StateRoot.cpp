#include "platform/host/StateRoot.h"

#include "platform/files/ExclusiveFile.h"
#include "platform/files/ReadScope.h"

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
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
    // Asked for by every call that names a kept file: the path is made anew
    // only when a variable it comes from has changed since this thread last
    // made it.
    struct Made {
        std::string root, stateHome, home;
        std::filesystem::path path;
    };
    thread_local std::optional<Made> made;
    const char* root = nonEmptyEnv("KV_ROOT");
    const char* stateHome = root ? nullptr : nonEmptyEnv("XDG_STATE_HOME");
    const char* home = root || stateHome ? nullptr : nonEmptyEnv("HOME");
    if (!root && !stateHome && !home) return std::filesystem::temp_directory_path() / "kv-state";
    auto same = [](const std::string& kept, const char* now) { return now ? kept == now : kept.empty(); };
    if (made && same(made->root, root) && same(made->stateHome, stateHome) && same(made->home, home)) return made->path;
    Made now {root ? root : "", stateHome ? stateHome : "", home ? home : "", {}};
    now.path = root ? std::filesystem::path(root)
        : stateHome ? std::filesystem::path(stateHome) / "kv"
                    : std::filesystem::path(home) / ".local" / "state" / "kv";
    made = std::move(now);
    return made->path;
}

std::filesystem::path statePath(const std::filesystem::path& relative)
{
    // The few names asked for over and over (the spooler's lock and state,
    // the printers' data) are joined once per root.
    struct Joined {
        std::string root, relative;
        std::filesystem::path full, parent;
    };
    constexpr size_t kKept = 8;
    thread_local std::array<Joined, kKept> joined;
    thread_local size_t nextSlot = 0;
    const std::filesystem::path root = stateRoot();
    const Joined* found = nullptr;
    for (const Joined& entry : joined)
        if (entry.relative == relative.native() && entry.root == root.native() && !entry.full.empty()) found = &entry;
    if (!found) {
        Joined& entry = joined[nextSlot];
        nextSlot = (nextSlot + 1) % kKept;
        entry.root = root.native();
        entry.relative = relative.native();
        entry.full = root / relative;
        entry.parent = entry.full.parent_path();
        found = &entry;
    }
    // Asked for on every read of a state file: once an operation is enough.
    if (ReadScope::directoryKnown(found->parent)) return found->full;
    if (!createPrivateDirectory(found->parent))
        throw std::filesystem::filesystem_error(
            "cannot make the state directory", found->parent, std::make_error_code(std::errc::not_a_directory));
    ReadScope::directoryMade(found->parent);
    return found->full;
}

}  // namespace kv::platform

#include "platform/files/ReadScope.h"

#include <string>
#include <utility>
#include <vector>

namespace kv::platform {

namespace {

// A scope reads a handful of files and directories: a list is enough. Names
// compare as they are spelt, which is how the stores make them: another
// spelling of a name only costs a second read or look.
struct ScopeState {
    int depth = 0;
    // Counts the forgets of the thread's scopes, never 0: a number once
    // answered is not answered again after a forget.
    uint64_t generation = 1;
    std::vector<std::pair<std::filesystem::path, InputBytes>> files;
    std::vector<std::filesystem::path> directories;
    std::vector<std::filesystem::path> made;
};

thread_local ScopeState t_scope;

}  // namespace

ReadScope::ReadScope() { ++t_scope.depth; }

ReadScope::~ReadScope()
{
    if (--t_scope.depth == 0) {
        forget();
        t_scope.made.clear();
    }
}

bool ReadScope::active() { return t_scope.depth > 0; }

bool ReadScope::find(const std::filesystem::path& file, InputBytes& bytes)
{
    if (!active()) return false;
    for (const auto& [name, kept] : t_scope.files)
        if (name.native() == file.native()) {
            bytes = kept;
            return true;
        }
    return false;
}

void ReadScope::keep(const std::filesystem::path& file, const InputBytes& bytes)
{
    if (!active()) return;
    for (auto& [name, kept] : t_scope.files)
        if (name.native() == file.native()) {
            kept = bytes;
            return;
        }
    t_scope.files.emplace_back(file, bytes);
}

InputBytes ReadScope::readScoped(const std::filesystem::path& file, size_t maxBytes)
{
    InputBytes bytes;
    // A kept read of a smaller limit that refused the file as too large
    // says nothing of a larger limit.
    if (find(file, bytes) && (bytes.fault != InputFault::eTooLarge || bytes.limit >= maxBytes) &&
        bytes.bytes.size() <= maxBytes)
        return bytes;
    bytes = readInputFile(file, maxBytes);
    keep(file, bytes);
    return bytes;
}

bool ReadScope::firstLookAt(const std::filesystem::path& directory)
{
    if (!active()) return true;
    for (const auto& name : t_scope.directories)
        if (name.native() == directory.native()) return false;
    t_scope.directories.push_back(directory);
    return true;
}

void ReadScope::forget()
{
    ++t_scope.generation;
    t_scope.files.clear();
    t_scope.directories.clear();
}

uint64_t ReadScope::generation() { return active() ? t_scope.generation : 0; }

bool ReadScope::directoryKnown(const std::filesystem::path& directory)
{
    if (!active()) return false;
    for (const auto& name : t_scope.made)
        if (name.native() == directory.native()) return true;
    return false;
}

void ReadScope::directoryMade(const std::filesystem::path& directory)
{
    if (active() && !directoryKnown(directory)) t_scope.made.push_back(directory);
}

}  // namespace kv::platform

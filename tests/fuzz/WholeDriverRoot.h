#pragma once
// Where a target that runs the whole driver makes its private state root: in
// memory where the system has a memory-backed folder. Every input makes the
// driver and the spooler write printer data and job records, each synced to
// its disk before it is renamed into place; on a disk busy with other work
// that waiting costs a sixth of an input's time.
#include <filesystem>
#include <system_error>

namespace kv::fuzz {

inline std::filesystem::path wholeDriverStateParent()
{
    const std::filesystem::path memory = "/dev/shm";
    std::error_code error;
    if (std::filesystem::is_directory(memory, error)) return memory;
    return std::filesystem::temp_directory_path();
}

}  // namespace kv::fuzz

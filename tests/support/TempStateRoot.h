#pragma once
#include <filesystem>
#include <string>

namespace kv::test {

// Points KV_ROOT at a fresh private directory for the lifetime of the object
// and removes the directory afterwards; the previous KV_ROOT is restored.
// The directory is made in the system's temporary folder, or in `parent`.
class TempStateRoot {
public:
    TempStateRoot();
    explicit TempStateRoot(const std::filesystem::path& parent);
    ~TempStateRoot();
    TempStateRoot(const TempStateRoot&) = delete;
    TempStateRoot& operator=(const TempStateRoot&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
    bool m_hadPrevious = false;
    std::string m_previous;
};

}  // namespace kv::test

/*
 * Redirects the process-wide KV_ROOT and has HostConfig reload after each change, so its settings
 * follow the variable. Nested objects must go in reverse order of their making, or an older value
 * comes back too early.
 */
#include "tests/support/TempStateRoot.h"

#include "platform/host/HostConfig.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace kv::test {

TempStateRoot::TempStateRoot() : TempStateRoot(std::filesystem::temp_directory_path()) { }

TempStateRoot::TempStateRoot(const std::filesystem::path& parent)
{
    std::string pattern = (parent / "kv-test-XXXXXX").string();
    // mkdtemp() replaces the X's in place, so pattern then holds the real name.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
    m_path = pattern;
    if (const char* previous = std::getenv("KV_ROOT")) {
        m_hadPrevious = true;
        m_previous = previous;
    }
    setenv("KV_ROOT", m_path.c_str(), 1);
    kv::platform::HostConfig::reload();
}

TempStateRoot::~TempStateRoot()
{
    if (m_hadPrevious)
        setenv("KV_ROOT", m_previous.c_str(), 1);
    else
        unsetenv("KV_ROOT");
    kv::platform::HostConfig::reload();
    // Taking an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

}  // namespace kv::test

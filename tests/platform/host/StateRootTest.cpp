/*
 * Checks how the state root is chosen from the environment: KV_ROOT wins, then XDG_STATE_HOME with
 * kv appended, then HOME with .local/state/kv appended. Asking for a state file's path also makes
 * its folder. The variables belong to the whole process, so what a test changes can reach the
 * tests that run after it.
 */
#include "platform/host/StateRoot.h"

#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(StateRootTest, FollowsKvRootAndCreatesParents)
{
    kv::test::TempStateRoot root;
    EXPECT_EQ(kv::platform::stateRoot(), root.path());
    auto file = kv::platform::statePath("registry/machine/keys.db");
    EXPECT_EQ(file, root.path() / "registry/machine/keys.db");
    EXPECT_TRUE(std::filesystem::is_directory(root.path() / "registry/machine"));
}

TEST(StateRootTest, FallsBackToXdgStateHome)
{
    kv::test::TempStateRoot root;
    // KV_ROOT would win over XDG_STATE_HOME, so it has to be gone before the fallback can be seen.
    unsetenv("KV_ROOT");
    setenv("XDG_STATE_HOME", root.path().c_str(), 1);
    EXPECT_EQ(kv::platform::stateRoot(), root.path() / "kv");
    unsetenv("XDG_STATE_HOME");
}

// The paths are kept between calls; each call still answers for the
// variables as they are when it is made, and a state file's folder is made
// under the root of the moment.
TEST(StateRootTest, EachCallFollowsTheVariablesAsTheyAreNow)
{
    kv::test::TempStateRoot first;
    kv::test::TempStateRoot second(first.path());
    const char* home = std::getenv("HOME");
    // A copy, because the setenv calls below may invalidate the pointer that getenv returned.
    const std::string savedHome = home ? home : "";
    struct Step {
        const char* name;
        const char* kvRoot;
        const char* stateHome;
        const char* home;
        std::filesystem::path root;
    };
    // The steps keep only pointers into these strings, so both must outlive the loop.
    const std::string a = first.path(), b = second.path();
    const Step steps[] = {
        {"KV_ROOT", a.c_str(), nullptr, nullptr, first.path()},
        {"another KV_ROOT", b.c_str(), nullptr, nullptr, second.path()},
        {"KV_ROOT as before", a.c_str(), nullptr, nullptr, first.path()},
        {"XDG_STATE_HOME", nullptr, b.c_str(), nullptr, second.path() / "kv"},
        {"HOME", nullptr, nullptr, a.c_str(), first.path() / ".local/state/kv"},
        {"HOME changed", nullptr, nullptr, b.c_str(), second.path() / ".local/state/kv"},
        {"KV_ROOT over the others", a.c_str(), b.c_str(), b.c_str(), first.path()},
    };
    // A null value removes the variable rather than setting it to an empty string.
    auto put = [](const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        put("KV_ROOT", step.kvRoot);
        put("XDG_STATE_HOME", step.stateHome);
        put("HOME", step.home);
        EXPECT_EQ(kv::platform::stateRoot(), step.root);
        EXPECT_EQ(kv::platform::statePath("spooler/lock"), step.root / "spooler/lock");
        // The third step finds the folder already made by the first, so an existing one must not
        // count as an error.
        EXPECT_TRUE(std::filesystem::is_directory(step.root / "spooler"));
    }
    setenv("HOME", savedHome.c_str(), 1);
    unsetenv("XDG_STATE_HOME");
    setenv("KV_ROOT", a.c_str(), 1);
}

}  // namespace

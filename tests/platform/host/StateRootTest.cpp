#include "platform/host/StateRoot.h"

#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
    unsetenv("KV_ROOT");
    setenv("XDG_STATE_HOME", root.path().c_str(), 1);
    EXPECT_EQ(kv::platform::stateRoot(), root.path() / "kv");
    unsetenv("XDG_STATE_HOME");
}

}  // namespace

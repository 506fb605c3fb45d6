// The process's command line as Windows reports it, and what a program sets.
#include "platform/host/CommandLine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(CommandLineTest, StartsAsTheProgramsArgumentsAndFollowsWhatIsSet)
{
    std::string started = GetCommandLineA();
    EXPECT_NE(started.find("platform_tests"), std::string::npos) << started;
    const char* kept = GetCommandLineA();

    kv::platform::setCommandLine("/opt/kv/kvtbox \"-J\" \"-D LPT1:,Quill\"");
    EXPECT_STREQ(GetCommandLineA(), "/opt/kv/kvtbox \"-J\" \"-D LPT1:,Quill\"");
    EXPECT_EQ(std::string(kept), started) << "a text answered before stays valid";
    kv::platform::setCommandLine(started);
}

}  // namespace

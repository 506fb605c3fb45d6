// kvprint's channel into its output file: every byte goes into the file in
// order and is counted, and a write fails when the channel is not open or
// the file cannot take it.
#include "tools/kvprint/FileJobChannel.h"

#include "platform/files/OutputFile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using kv::platform::OutputFile;
using kvprint::FileJobChannel;

// `length` bytes that differ from those around them, numbered from `first`.
std::string bytesFrom(size_t first, size_t length)
{
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((first + i) * 7 + (first + i) / 251);
    return bytes;
}

std::unique_ptr<OutputFile> openFile(const std::filesystem::path& name)
{
    std::string problem;
    auto file = OutputFile::open(name, problem);
    EXPECT_NE(file, nullptr) << problem;
    return file;
}

TEST(FileJobChannelTest, EveryByteArrivesInOrderAndIsCounted)
{
    const kv::test::TempStateRoot root;
    // Nothing, one small write, one large one, and the sizes a generator
    // hands over page after page.
    const std::vector<size_t> pages(150, 7001);
    const struct {
        const char* name;
        std::vector<size_t> writes;
    } cases[] = {
        {"none", {}},
        {"one small", {10}},
        {"one large", {256 * 1024 + 5}},
        {"pages", pages},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path name = root.path() / "job.pxl";
        const auto file = openFile(name);
        ASSERT_NE(file, nullptr);
        std::string given;
        {
            FileJobChannel channel(RWWString(u"job"), *file);
            ASSERT_EQ(channel.open(RWWString(u"job"), 0), 0);
            for (const size_t length : c.writes) {
                const std::string bytes = bytesFrom(given.size(), length);
                uint32_t written = 0;
                ASSERT_EQ(channel.write(bytes.data(), static_cast<uint32_t>(length), written), 0);
                EXPECT_EQ(written, length);
                given += bytes;
            }
            EXPECT_EQ(channel.bytesWritten(), given.size());
            EXPECT_EQ(channel.close(), 0);
            EXPECT_TRUE(channel.isGood());
        }
        EXPECT_EQ(file->bytesWritten(), given.size());
        ASSERT_TRUE(file->commit()) << file->problem();
        EXPECT_TRUE(kv::test::fileBytes(name) == given);
    }
}

TEST(FileJobChannelTest, AWriteFailsWhenTheChannelIsNotOpenOrTheDiskIsFull)
{
    const kv::test::TempStateRoot root;
    const struct {
        const char* name;
        std::filesystem::path file;
        bool open;
        bool good;
    } cases[] = {
        {"not open", root.path() / "job.pxl", false, true},
        {"a full disk", "/dev/full", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = openFile(c.file);
        ASSERT_NE(file, nullptr);
        FileJobChannel channel(RWWString(u"job"), *file);
        if (c.open) {
            ASSERT_EQ(channel.open(RWWString(u"job"), 0), 0);
        }
        const std::string bytes = bytesFrom(0, 100);
        uint32_t written = 7;
        EXPECT_EQ(channel.write(bytes.data(), 100, written), 1);
        EXPECT_EQ(written, 0u);
        EXPECT_EQ(channel.bytesWritten(), 0u);
        EXPECT_EQ(channel.isGood(), c.good);
    }
}

}  // namespace

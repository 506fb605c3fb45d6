// kvprint's channel into its output file: the bytes go into the file a batch
// at a time on a thread of their own, all of them in order once the channel
// is closed or gone, and a failed write fails the writes after it.
#include "tools/kvprint/FileJobChannel.h"

#include "platform/files/OutputFile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempStateRoot.h"
#include "tools/kvprint/BackgroundWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using kv::platform::OutputFile;
using kvprint::BackgroundWriter;
using kvprint::FileJobChannel;

constexpr size_t kBatch = BackgroundWriter::kBatchBytes;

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

TEST(FileJobChannelTest, EveryByteArrivesInOrderOnceTheChannelIsClosedOrGone)
{
    const kv::test::TempStateRoot root;
    // Writes within a batch, at its edges, across several batches, and the
    // sizes a generator hands over page after page.
    const std::vector<size_t> pages(150, 7001);
    const struct {
        const char* name;
        std::vector<size_t> writes;
    } cases[] = {
        {"one small", {10}},
        {"none", {}},
        {"a batch", {kBatch}},
        {"one byte past a batch", {kBatch - 1, 2}},
        {"several batches at once", {3 * kBatch + 5}},
        {"pages", pages},
    };
    for (const bool close : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (close ? ", closed" : ", gone"));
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
                if (close) {
                    EXPECT_EQ(channel.close(), 0);
                    EXPECT_EQ(file->bytesWritten(), given.size());
                }
            }
            EXPECT_EQ(file->bytesWritten(), given.size());
            ASSERT_TRUE(file->commit()) << file->problem();
            EXPECT_TRUE(kv::test::fileBytes(name) == given);
        }
    }
}

TEST(FileJobChannelTest, AFullDiskFailsTheWritesAfterItAndTheClose)
{
    // Less than a batch fails at the close; more fails a later write.
    for (const size_t length : {size_t {100}, 2 * kBatch}) {
        SCOPED_TRACE(length);
        const auto file = openFile("/dev/full");
        ASSERT_NE(file, nullptr);
        FileJobChannel channel(RWWString(u"job"), *file);
        ASSERT_EQ(channel.open(RWWString(u"job"), 0), 0);
        const std::string bytes = bytesFrom(0, length);
        uint32_t written = 0;
        int accepted = 0;
        while (accepted < 20 && channel.write(bytes.data(), static_cast<uint32_t>(length), written) == 0)
            ++accepted;
        EXPECT_EQ(accepted<20, length> kBatch);
        EXPECT_EQ(channel.close(), 1);
        EXPECT_FALSE(channel.isGood());
        EXPECT_EQ(channel.write(bytes.data(), 1, written), 1);
        EXPECT_EQ(written, 0u);
        EXPECT_TRUE(file->failed());
        EXPECT_EQ(file->problem(), "the disk is full");
    }
}

}  // namespace

/*
 * Checks the life of an output channel, from closed to open and back or to aborted, and the PJL
 * lines it puts around a job. MemoryChannel collects the bytes in a string and can accept fewer
 * than offered, which tests the base class's framing and state rules without a file. The file
 * channel is then tested on real paths, where buffering and failures to open or flush matter.
 * Status results are 0 for success, so the tests compare codes and not truth values.
 */
#include "engine/foundation/GOutputChannel.h"

#include "engine/foundation/GFileOutputChannel.h"
#include "platform/text/TextConversion.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A channel into memory that can be told to take fewer bytes than offered.
class MemoryChannel final : public GOutputChannel {
public:
    MemoryChannel() : GOutputChannel(RWWString(u"memory")) { }
    uint16_t write(const void* bytes, uint32_t length, uint32_t& written) override
    {
        // A short write still returns 0, so the caller can notice it only by comparing written
        // with the length it offered.
        written = length > limit ? limit : length;
        data.append(static_cast<const char*>(bytes), written);
        // The base class learns of the bytes only through this call; without it bytesWritten()
        // would not match the data.
        countWritten(written);
        return 0;
    }
    bool isGood() const override { return true; }

    std::string data;
    uint32_t limit = 0xFFFFFFFF;
};

const std::string kJobStart = "\x1b%-12345X@PJL JOB NAME=\"Doc\"\r\n";
// The end carries the escape sequence twice: once to return to PJL after the job data, and once
// after the EOJ line to leave it again.
const std::string kJobEnd = "\x1b%-12345X@PJL EOJ NAME=\"Doc\"\r\n\x1b%-12345X";

TEST(GOutputChannelTest, PjlFramesTheJobByteForByte)
{
    MemoryChannel channel;
    ASSERT_EQ(channel.open(RWWString(u"Doc"), 1), 0);
    EXPECT_TRUE(channel.isOpen());
    uint32_t written = 0;
    ASSERT_EQ(channel.writeString(RWCString("body"), written), 0);
    ASSERT_EQ(channel.close(), 0);
    EXPECT_EQ(channel.data, kJobStart + "body" + kJobEnd);
    // The count covers the framing as well as the body.
    EXPECT_EQ(channel.bytesWritten(), channel.data.size());
    EXPECT_TRUE(channel.isClosed());
}

TEST(GOutputChannelTest, WithoutPjlNothingIsAdded)
{
    MemoryChannel channel;
    ASSERT_EQ(channel.open(RWWString(u"Doc"), 0), 0);
    ASSERT_EQ(channel.close(), 0);
    EXPECT_EQ(channel.data, "");
}

TEST(GOutputChannelTest, StatesRefuseOutOfOrderCalls)
{
    MemoryChannel channel;
    EXPECT_EQ(channel.close(), 1);  // not open
    ASSERT_EQ(channel.open(RWWString(u"Doc"), 1), 0);
    EXPECT_EQ(channel.open(RWWString(u"Doc"), 1), 1);  // already open
    // Aborting an open channel ends the job properly, then stays aborted.
    EXPECT_EQ(channel.abort(), 0);
    EXPECT_EQ(channel.data, kJobStart + kJobEnd);
    EXPECT_EQ(channel.state(), GOutputChannel::eState_Aborted);
    EXPECT_EQ(channel.open(RWWString(u"Doc"), 1), 1);

    MemoryChannel idle;
    // Aborting a channel that was never opened writes nothing, but it is final all the same: the
    // open that follows is refused.
    EXPECT_EQ(idle.abort(), 0);
    EXPECT_EQ(idle.data, "");
    EXPECT_EQ(idle.open(RWWString(u"Doc"), 0), 1);
}

TEST(GOutputChannelTest, AShortFramingWriteFails)
{
    MemoryChannel channel;
    // Five bytes are fewer than either framing text, so both the open and the close fall short.
    // Each changes the state anyway, so a caller whose open failed this way still has a channel to
    // close.
    channel.limit = 5;
    EXPECT_EQ(channel.open(RWWString(u"Doc"), 1), 1);
    EXPECT_TRUE(channel.isOpen());  // the state has changed already
    EXPECT_EQ(channel.close(), 1);
    EXPECT_TRUE(channel.isClosed());
}

TEST(GOutputChannelTest, JobNamesCannotCarryPjlCommands)
{
    const struct {
        std::u16string given;
        std::string written;
    } cases[] = {
        {u"Report \"Q3\"", "Report Q3"},
        {u"a\"\r\n@PJL SET COPIES=99\r\n", "a@PJL SET COPIES=99"},
        {u"tab\there\x7f", "tabhere"},
        {std::u16string(200, u'x'), std::string(GOutputChannel::kMaxJobNameBytes, 'x')},
        {u"", ""},
    };
    // Quotes, line breaks and control characters are dropped, so the name can end neither its
    // quoted string nor its line. The text @PJL may stay, since it only counts as a command at the
    // start of a line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(GOutputChannel::pjlJobName(RWWString(c.given)).str(), c.written);
    }
    MemoryChannel channel;
    ASSERT_EQ(channel.open(RWWString(u"x\"\r\n@PJL"), 1), 0);
    EXPECT_EQ(channel.data, "\x1b%-12345X@PJL JOB NAME=\"x@PJL\"\r\n");
}

class GFileOutputChannelTest : public ::testing::Test {
protected:
    RWWString pathName(const char* file) const
    {
        return RWWString(kv::platform::utf8ToUtf16((m_root.path() / file).string()));
    }
    std::string contents(const char* file) const { return kv::test::fileBytes(m_root.path() / file); }
    kv::test::TempStateRoot m_root;
};

TEST_F(GFileOutputChannelTest, WritesExactlyTheBytesGiven)
{
    GFileOutputChannel channel(pathName("job.prn"));
    ASSERT_EQ(channel.open(RWWString(u"Doc"), 0), 0);
    const std::string ten(10, 'a'), twenty(20, 'b');
    uint32_t written = 0;
    ASSERT_EQ(channel.write(ten.data(), 10, written), 0);
    EXPECT_EQ(written, 10u);
    ASSERT_EQ(channel.write(twenty.data(), 20, written), 0);
    ASSERT_EQ(channel.close(), 0);
    EXPECT_EQ(channel.bytesWritten(), 30u);
    // The file is read only after the close, since earlier the bytes may still be in the buffer.
    EXPECT_EQ(contents("job.prn"), ten + twenty);
}

TEST_F(GFileOutputChannelTest, PjlFramingAndAbort)
{
    {
        GFileOutputChannel channel(pathName("framed.prn"));
        ASSERT_EQ(channel.open(RWWString(u"Doc"), 1), 0);
        uint32_t written = 0;
        ASSERT_EQ(channel.write("x", 1, written), 0);
        // Destroying an open channel closes it with the end framing.
    }
    EXPECT_EQ(contents("framed.prn"), kJobStart + "x" + kJobEnd);

    GFileOutputChannel aborted(pathName("aborted.prn"));
    ASSERT_EQ(aborted.open(RWWString(u"Doc"), 1), 0);
    uint32_t written = 0;
    ASSERT_EQ(aborted.write("x", 1, written), 0);
    ASSERT_EQ(aborted.abort(), 0);
    // Aborting a file channel keeps what was written but leaves out the end framing, unlike the
    // memory channel above, which ends the job.
    EXPECT_EQ(contents("aborted.prn"), kJobStart + "x");
    EXPECT_EQ(aborted.write("y", 1, written), 1);
    // The variable still held 1 from the earlier write, so the refused call itself must have set
    // it to 0.
    EXPECT_EQ(written, 0u);
}

// The bytes written stay buffered until the close; a full device used to
// fail them there unnoticed, and the job was reported written.
TEST_F(GFileOutputChannelTest, AFailedFinalFlushFailsTheClose)
{
    // On Linux this device opens normally and fails writes with a full-disk error. The one byte
    // fits the buffer, so write succeeds and the error first appears at the close.
    GFileOutputChannel channel(RWWString(u"/dev/full"));
    ASSERT_EQ(channel.open(RWWString(u"Doc"), 0), 0);
    uint32_t written = 0;
    ASSERT_EQ(channel.write("x", 1, written), 0);
    EXPECT_NE(channel.close(), 0);
}

TEST_F(GFileOutputChannelTest, AFileThatCannotBeMadeLeavesTheChannelClosed)
{
    GFileOutputChannel channel(pathName("no-such-dir/job.prn"));
    // The parent directory does not exist. Unlike a short framing write, a failed open of the file
    // leaves the state closed.
    EXPECT_EQ(channel.open(RWWString(u"Doc"), 1), 1);
    EXPECT_TRUE(channel.isClosed());
    EXPECT_FALSE(channel.isGood());
}

}  // namespace

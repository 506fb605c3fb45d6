// The broadcast records that carry a message and its text to the windows of
// the other processes of a state root, and the names of the windows' entries.
#include "platform/host/ProcessMailbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

TEST(ProcessMailboxTest, BroadcastRecordsByteForByte)
{
    const struct {
        uint32_t message;
        std::string text;
        Bytes bytes;
    } cases[] = {
        {0x1A, "devices", {'K', 'V', 'W', 'B', 0x1A, 0, 0, 0, 7, 0, 'd', 'e', 'v', 'i', 'c', 'e', 's'}},
        {0x1B, "", {'K', 'V', 'W', 'B', 0x1B, 0, 0, 0, 0, 0}},
        {0x12345678, "\xC3\xA9", {'K', 'V', 'W', 'B', 0x78, 0x56, 0x34, 0x12, 2, 0, 0xC3, 0xA9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The layout is four magic bytes, the message number in four bytes with the lowest first,
        // the text's length in two bytes in the same order, then the text without a terminator.
        // Message 0x12345678 thus gives 78 56 34 12, and the single character in the third case
        // has length 2, since bytes are counted and not characters.
        EXPECT_EQ(kv::platform::broadcastRecord(c.message, c.text), c.bytes);
        auto read = kv::platform::readBroadcastRecord(c.bytes.data(), c.bytes.size());
        // The result is dereferenced below, so a refused record has to end the test here.
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->message, c.message);
        EXPECT_EQ(read->text, c.text);
    }
    // A text longer than 255 bytes is cut.
    EXPECT_EQ(kv::platform::broadcastRecord(0x1A, std::string(300, 'x')).size(), 10u + 255u);
}

TEST(ProcessMailboxTest, DamagedBroadcastRecordsAreRefused)
{
    Bytes good = kv::platform::broadcastRecord(0x1A, "devices");
    // Stops before good.size(), so every proper prefix is tried, the empty one included; the full
    // 17 bytes are the valid record.
    for (size_t length = 0; length < good.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_FALSE(kv::platform::readBroadcastRecord(good.data(), length).has_value());
    }
    // One byte past the announced text is refused too: the size must be exactly 10 plus the count.
    Bytes longer = good;
    longer.push_back('!');
    Bytes magic = good;
    magic[3] = 'M';
    Bytes count = good;
    count[8] = 0xFF;  // 255 bytes announced, 7 there
    for (const Bytes& bad : {longer, magic, count})
        EXPECT_FALSE(kv::platform::readBroadcastRecord(bad.data(), bad.size()).has_value());
    EXPECT_FALSE(kv::platform::readBroadcastRecord(nullptr, 0).has_value());
}

TEST(ProcessMailboxTest, OnlyAWindowsEntryNamesAWindow)
{
    const struct {
        const char* name;
        pid_t pid;  // 0: not a window's entry
        uint32_t handle;
    } cases[] = {
        {"4711-65552", 4711, 65552},
        {"1-1", 1, 1},
        // The temporary of an entry being written.
        {"4711-65552.tmp.4711.0123abcd", 0, 0},
        {"4711-", 0, 0},
        {"-65552", 0, 0},
        {"4711", 0, 0},
        {"0-65552", 0, 0},
        {"4711-0", 0, 0},
        {"47a1-65552", 0, 0},
        {"4711-655x2", 0, 0},
        {"4711--65552", 0, 0},
        {"", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto window = kv::platform::publishedWindowOf(c.name);
        // A case with pid 0 expects a refusal. That value is free for the purpose because an entry
        // with process 0, such as 0-65552, is itself refused.
        ASSERT_EQ(window.has_value(), c.pid != 0);
        if (!window) continue;
        EXPECT_EQ(window->pid, c.pid);
        EXPECT_EQ(window->handle, c.handle);
    }
}

}  // namespace

/*
 * Tests RWFile's reads, writes, seeks and error state on a temporary file, and in one test on an
 * adopted memory stream. Written values are checked as raw bytes on disk, after a flush or once
 * the file object is gone. The tests also follow the current offset, with which bytesLeft,
 * checkCount and failOffset are expected to agree. An integer read that runs out of data must set
 * the error and leave zero in the value.
 */
#include "platform/rw/RWFile.h"

#include "tests/support/FileBytes.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

using kv::test::fileBytes;

class RWFileTest : public ::testing::Test {
protected:
    kv::test::TempStateRoot m_root;
    std::string m_name = (m_root.path() / "data.bin").string();
};

TEST_F(RWFileTest, WritesLittleEndianValuesAndReadsThemBack)
{
    {
        RWFile file(m_name.c_str());
        ASSERT_TRUE(file.isValid());
        ASSERT_TRUE(file.Write('A'));
        ASSERT_TRUE(file.Write(int16_t {-2}));
        ASSERT_TRUE(file.Write(uint16_t {0x1234}));
        ASSERT_TRUE(file.Write(int32_t {-3}));
        ASSERT_TRUE(file.Write(uint32_t {0x8888}));
        ASSERT_TRUE(file.Write(u"\u00e9", 1));
        ASSERT_TRUE(file.Write("xy", 2));
    }
    // The widths add up as 1 + 2 + 2 + 4 + 4 + 2 + 2 = 17. The explicit length is needed because
    // the literal holds zero bytes, at which a plain conversion to a string would stop.
    const std::string expected("A\xfe\xff\x34\x12\xfd\xff\xff\xff\x88\x88\x00\x00\xe9\x00xy", 17);
    EXPECT_EQ(fileBytes(m_name), expected);

    RWFile file(m_name.c_str());
    char c = 0;
    int16_t a = 0;
    uint16_t b = 0;
    int32_t d = 0;
    uint32_t e = 0;
    char16_t w = 0;
    char text[2] = {};
    EXPECT_EQ(file.bytesLeft(), 17u);
    ASSERT_TRUE(file.Read(c) && file.Read(a) && file.Read(b) && file.Read(d) && file.Read(e) && file.Read(&w, 1) &&
        file.Read(text, 2));
    EXPECT_EQ(c, 'A');
    EXPECT_EQ(a, -2);
    EXPECT_EQ(b, 0x1234);
    EXPECT_EQ(d, -3);
    EXPECT_EQ(e, 0x8888u);
    EXPECT_EQ(w, u'\u00e9');
    EXPECT_EQ(std::string(text, 2), "xy");
    EXPECT_EQ(file.bytesLeft(), 0u);
    EXPECT_FALSE(file.Read(c));
    EXPECT_TRUE(file.Error());
    EXPECT_EQ(file.failOffset(), 17);
}

TEST_F(RWFileTest, SeeksEraseAndCountChecks)
{
    RWFile file(m_name.c_str());
    ASSERT_TRUE(file.Write(uint32_t {1}) && file.Write(uint32_t {2}));
    ASSERT_TRUE(file.SeekTo(4));
    EXPECT_EQ(file.CurOffset(), 4);
    EXPECT_EQ(file.bytesLeft(), 4u);
    EXPECT_TRUE(file.checkCount(4));
    // Four bytes are left after offset 4, so a count of 4 passes and 5 does not. The failed check
    // sets the error and records offset 4, where the file stands.
    EXPECT_FALSE(file.checkCount(5));
    EXPECT_TRUE(file.Error());
    EXPECT_EQ(file.failOffset(), 4);
    file.ClearErr();
    EXPECT_FALSE(file.Error());
    ASSERT_TRUE(file.SeekToEnd());
    EXPECT_EQ(file.CurOffset(), 8);
    ASSERT_TRUE(file.Erase());
    EXPECT_EQ(file.CurOffset(), 0);
    ASSERT_TRUE(file.Flush());
    EXPECT_EQ(fileBytes(m_name), "");
}

// A seek to where the file already is does not reach stdio, which still
// needs one between reading and writing: without it a write after a read
// lands after the bytes stdio read ahead.
TEST_F(RWFileTest, ReadingAndWritingTakeTurnsAcrossSeeksThatDoNotMove)
{
    RWFile file(m_name.c_str());
    ASSERT_TRUE(file.Write("abcdefgh", 8));
    ASSERT_TRUE(file.SeekTo(0));
    char read[5] = {};
    ASSERT_TRUE(file.Read(read, 4));
    EXPECT_STREQ(read, "abcd");
    ASSERT_TRUE(file.SeekTo(4));
    ASSERT_TRUE(file.Write("XY", 2));
    ASSERT_TRUE(file.SeekTo(6));
    EXPECT_EQ(file.bytesLeft(), 2u);
    ASSERT_TRUE(file.Read(read, 2));
    EXPECT_EQ(std::string(read, 2), "gh");
    // Here the turn from reading to writing has no seek at all, so RWFile has to make the switch
    // itself; "ij" goes in at 8 and extends the file to 10 bytes.
    ASSERT_TRUE(file.Write("ij", 2));
    EXPECT_EQ(file.CurOffset(), 10);
    ASSERT_TRUE(file.SeekTo(0));
    EXPECT_EQ(file.bytesLeft(), 10u);
    ASSERT_TRUE(file.Flush());
    EXPECT_EQ(fileBytes(m_name), "abcdXYghij");
}

// Values read or written one after another keep the offset, turn between
// reading and writing, and fail cleanly on a value the data cuts short, in a
// named file and in an adopted stream whose offset is not followed.
TEST_F(RWFileTest, ValuesOneAfterAnotherKeepTheOffsetAndFailCleanly)
{
    {
        RWFile file(m_name.c_str());
        ASSERT_TRUE(file.Write(uint32_t {1}) && file.Write(uint16_t {2}) && file.Write(uint16_t {3}));
        EXPECT_EQ(file.CurOffset(), 8);
        EXPECT_EQ(file.bytesLeft(), 0u);
        ASSERT_TRUE(file.SeekTo(0));
        uint32_t value = 0;
        ASSERT_TRUE(file.Read(value));
        EXPECT_EQ(value, 1u);
        // Overwrites bytes 4 and 5, which leaves two bytes for the four-byte read that follows.
        // That read is reported as failing at 8, the end of the data, not at 6 where it began, and
        // it zeroes value.
        ASSERT_TRUE(file.Write(int16_t {-1}));
        EXPECT_EQ(file.CurOffset(), 6);
        EXPECT_FALSE(file.Read(value));
        EXPECT_EQ(value, 0u);
        EXPECT_EQ(file.failReason(), "unexpected end of data");
        EXPECT_EQ(file.failOffset(), 8);
        ASSERT_TRUE(file.Flush());
    }
    EXPECT_EQ(fileBytes(m_name), std::string("\x01\0\0\0\xff\xff\x03\0", 8));

    std::string bytes("\x01\0\0\0\x02\0", 6);
    // fmemopen works directly on the buffer of bytes, which must therefore outlive stream; being
    // declared first, it does.
    RWFile stream(fmemopen(bytes.data(), bytes.size(), "rb"), "memory");
    uint32_t value = 0;
    ASSERT_TRUE(stream.Read(value));
    EXPECT_EQ(value, 1u);
    // The 9 stored beforehand proves that the failed read itself puts the zero there.
    value = 9;
    EXPECT_FALSE(stream.Read(value));
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(stream.Error());
    EXPECT_FALSE(stream.Read(value));
}

// A truncation shows in the file's modification time even when it changes
// no byte; an empty file opened with "wb" keeps its time, a longer one is
// emptied, and a missing one is made.
TEST_F(RWFileTest, OpeningToWriteTruncatesOnlyWhatHoldsBytes)
{
    const struct {
        const char* what;
        std::optional<std::string> before;
        bool keepsTime;
    } cases[] = {
        {"empty", std::string(), true},
        {"holding bytes", std::string("abc"), false},
        {"missing", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(m_name);
        // A day back is far enough that a fresh modification time cannot be mistaken for it. In
        // the missing case no time is set, and the newly made file has a fresh one.
        const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
        if (c.before) {
            kv::test::writeFileBytes(m_name, *c.before);
            std::filesystem::last_write_time(m_name, old);
        }
        {
            RWFile file(m_name.c_str(), "wb");
            ASSERT_TRUE(file.isValid());
            EXPECT_EQ(file.CurOffset(), 0);
        }
        EXPECT_EQ(fileBytes(m_name), "");
        EXPECT_EQ(std::filesystem::last_write_time(m_name) == old, c.keepsTime);
    }
}

TEST_F(RWFileTest, MissingFileOpenedForReadingIsInvalid)
{
    RWFile file(m_name.c_str(), "rb");
    EXPECT_FALSE(file.isValid());
    // Asked after the open, this also shows that opening for reading did not create the file.
    EXPECT_FALSE(RWFile::Access(m_name.c_str(), F_OK));
    uint32_t value = 7;
    EXPECT_FALSE(file.Read(value));
    EXPECT_TRUE(file.Error());
}

}  // namespace

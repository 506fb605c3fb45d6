/*
 * Exercises the Windows profile functions against real INI files under a temporary state root. The
 * fixture plants one file with comments, odd spacing and mixed line endings; tests read it through
 * a Windows path and compare the outcome of writes with the raw bytes. Later tests replace that
 * file with bulky ones to reach the size limit, or let child processes write to it at once or be
 * killed while writing.
 */
#include "platform/ini/Profile.h"

#include "platform/host/HostConfig.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/ProfileControl.h"

#include "tests/support/ChildProcesses.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class ProfileTest : public ::testing::Test {
protected:
    // The names on disk differ in case from m_file, so each access through it also tests the
    // lookup without regard to case. C: stands for drives/c below the state root. One section ends
    // its lines in CRLF and the other in a bare LF, to show what a rewrite does to both.
    ProfileTest()
    {
        std::filesystem::create_directories(m_root.path() / "drives/c/kv");
        std::ofstream(m_root.path() / "drives/c/kv/Ink.ini", std::ios::binary) << "; retailers\r\n"
                                                                                  "[Retailers]\r\n"
                                                                                  "Count = 2\r\n"
                                                                                  "Name1=\"  Paper Shop  \"\r\n"
                                                                                  "; a note\r\n"
                                                                                  "Name2=Ink&Co\r\n"
                                                                                  "\r\n"
                                                                                  "[HELPIDS]\n"
                                                                                  "100=Paper jam\n"
                                                                                  "101=Out of ink\n";
    }

    std::string fileText(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // A double-NUL-terminated list as its strings.
    static std::vector<std::string> split(const char* list)
    {
        // An empty string marks the end, so a list that starts with a NUL gives no items. The list
        // must really end in two NULs, or the walk runs past the buffer.
        std::vector<std::string> items;
        for (const char* p = list; *p; p += std::strlen(p) + 1)
            items.emplace_back(p);
        return items;
    }

    kv::test::TempStateRoot m_root;
    const char* m_file = "C:\\KV\\ink.ini";
};

TEST_F(ProfileTest, ReadsValuesCaseInsensitivelyWithDefaults)
{
    char buffer[64];
    const struct {
        const char* section;
        const char* key;
        const char* defaultText;
        std::string expected;
    } cases[] = {
        {"retailers", "COUNT", "x", "2"},
        {"Retailers", "name1", "", "  Paper Shop  "},  // quotes removed, inner blanks kept
        {"Retailers", "Name2", nullptr, "Ink&Co"},
        {"Retailers", "Name3", "none  ", "none"},  // trailing blanks leave the default
        {"Absent", "Name1", nullptr, ""},
        {"helpids", "101", nullptr, "Out of ink"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // The returned length leaves out the terminating NUL: 14 for Paper Shop with its two
        // blanks on either side.
        EXPECT_EQ(GetPrivateProfileStringA(c.section, c.key, c.defaultText, buffer, sizeof buffer, m_file),
            c.expected.size());
        EXPECT_EQ(std::string(buffer), c.expected);
    }
    EXPECT_EQ(GetPrivateProfileIntA("Retailers", "Count", 9, m_file), 2u);
    EXPECT_EQ(GetPrivateProfileIntA("Retailers", "Name2", 9, m_file), 0u);  // not a number
    EXPECT_EQ(GetPrivateProfileIntA("Retailers", "Absent", 9, m_file), 9u);
    EXPECT_EQ(GetPrivateProfileIntW(u"RETAILERS", u"count", 9, u"c:/kv/INK.INI"), 2u);

    char16_t wide[16];
    EXPECT_EQ(GetPrivateProfileStringW(u"Retailers", u"Name2", nullptr, wide, 16, u"C:\\KV\\ink.ini"), 6u);
    EXPECT_EQ(std::u16string(wide), u"Ink&Co");
}

TEST_F(ProfileTest, ShortBuffersAreCutAsWindowsCutsThem)
{
    char buffer[16];
    // The filling makes a write beyond the given size visible: with size 5 the NUL lands at index
    // 4 and index 5 keeps its x.
    std::memset(buffer, 'x', sizeof buffer);
    // A value: nSize - 1 characters and a NUL.
    EXPECT_EQ(GetPrivateProfileStringA("HELPIDS", "100", nullptr, buffer, 5, m_file), 4u);
    EXPECT_STREQ(buffer, "Pape");
    EXPECT_EQ(buffer[5], 'x');

    // Lists: every name ends in a NUL and the list in another.
    char list[64];
    // Retailers and HELPIDS with a NUL each make 10 + 8 = 18; the NUL that closes the list is not
    // counted.
    EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, nullptr, list, sizeof list, m_file), 18u);
    EXPECT_EQ(split(list), (std::vector<std::string> {"Retailers", "HELPIDS"}));
    EXPECT_EQ(GetPrivateProfileStringA("Retailers", nullptr, nullptr, list, sizeof list, m_file), 18u);
    EXPECT_EQ(split(list), (std::vector<std::string> {"Count", "Name1", "Name2"}));
    // A list that does not fit: nSize - 2, ending in two NULs.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, nullptr, buffer, 8, m_file), 6u);
    EXPECT_EQ(std::string(buffer, 8), std::string("Retail\0\0", 8));
    EXPECT_EQ(buffer[8], 'x');

    EXPECT_EQ(GetPrivateProfileSectionA("helpids", list, sizeof list, m_file), 29u);
    EXPECT_EQ(split(list), (std::vector<std::string> {"100=Paper jam", "101=Out of ink"}));
    EXPECT_EQ(GetPrivateProfileSectionA("helpids", list, 10, m_file), 8u);  // the buffer is filled: grow it
    // Entries come without comment lines and without the blanks around the equals sign, but the
    // quotes that a single value loses stay here: 8 + 23 + 13 = 44.
    EXPECT_EQ(GetPrivateProfileSectionA("Retailers", list, sizeof list, m_file), 44u);
    EXPECT_EQ(split(list), (std::vector<std::string> {"Count=2", "Name1=\"  Paper Shop  \"", "Name2=Ink&Co"}));
    EXPECT_EQ(GetPrivateProfileStringA("HELPIDS", "100", nullptr, buffer, 0, m_file), 0u);
}

TEST_F(ProfileTest, WritesKeepTheRestOfTheFile)
{
    // Replacing a value keeps the line's place but takes over the caller's spelling, so Name2
    // becomes name2.
    ASSERT_TRUE(WritePrivateProfileStringA("retailers", "name2", "Toner Town", m_file));
    // A new key goes after the section's last key, ahead of the blank line that separates the next
    // section.
    ASSERT_TRUE(WritePrivateProfileStringA("Retailers", "Name3", "Office World", m_file));
    ASSERT_TRUE(WritePrivateProfileStringA("helpids", "100", nullptr, m_file));
    ASSERT_TRUE(WritePrivateProfileStringA("New", "Key", "v", m_file));
    // A change rewrites the line endings as CRLF throughout, also for the HELPIDS lines planted
    // with a bare LF.
    EXPECT_EQ(fileText(m_root.path() / "drives/c/kv/Ink.ini"),
        "; retailers\r\n"
        "[Retailers]\r\n"
        "Count = 2\r\n"
        "Name1=\"  Paper Shop  \"\r\n"
        "; a note\r\n"
        "name2=Toner Town\r\n"
        "Name3=Office World\r\n"
        "\r\n"
        "[HELPIDS]\r\n"
        "101=Out of ink\r\n"
        "[New]\r\n"
        "Key=v\r\n");

    EXPECT_TRUE(WritePrivateProfileStringA(nullptr, nullptr, nullptr, m_file));  // a flush changes nothing
    ASSERT_TRUE(WritePrivateProfileStringA("RETAILERS", nullptr, nullptr, m_file));
    char list[64];
    EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, nullptr, list, sizeof list, m_file), 12u);
    EXPECT_EQ(split(list), (std::vector<std::string> {"HELPIDS", "New"}));
}

TEST_F(ProfileTest, WinIniLivesInTheWindowsDirectory)
{
    ASSERT_TRUE(WriteProfileStringA("intl", "iMeasure", "1"));
    ASSERT_TRUE(WriteProfileStringW(u"intl", u"sDecimal", u","));
    ASSERT_TRUE(WritePrivateProfileStringA("KVFonts", "AddPtSizeToName", "0", "WIN.INI"));
    // The defaults differ from the stored values, so a failed lookup can't pass for a hit. KVFonts
    // was written under the bare name WIN.INI, which has to reach the same file.
    EXPECT_EQ(GetProfileIntA("Intl", "iMeasure", 2), 1u);
    EXPECT_EQ(GetProfileIntW(u"KVFONTS", u"AddPtSizeToName", 1), 0u);
    char16_t decimal[4];
    EXPECT_EQ(GetProfileStringW(u"intl", u"sDecimal", u".", decimal, 4), 1u);
    EXPECT_EQ(std::u16string(decimal), u",");
    EXPECT_TRUE(std::filesystem::exists(kv::platform::HostConfig::windowsDirectory() / "win.ini"));
}

TEST_F(ProfileTest, TextThatWouldBreakTheFileIsRefused)
{
    // A bracket would close the header early, an equals sign would end the key too soon, a leading
    // semicolon would make the line a comment and a line break would start another line. The last
    // two cases concern the file name: one climbs above the drive's root, the other is empty.
    const struct {
        const char* section;
        const char* key;
        const char* value;
        const char* file;
    } cases[] = {
        {"a]b", "k", "v", m_file},
        {"a\nb", "k", "v", m_file},
        {"", "k", "v", m_file},
        {nullptr, "k", "v", m_file},
        {"s", "k=x", "v", m_file},
        {"s", "[k", "v", m_file},
        {"s", ";k", "v", m_file},
        {"s", "k", "v\r\n[evil]", m_file},
        {"s", "k", "v", "C:\\..\\..\\escape.ini"},
        {"s", "k", "v", ""},
    };
    std::string before = fileText(m_root.path() / "drives/c/kv/Ink.ini");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.section ? c.section : "(null)") << " " << c.key << " " << c.value);
        EXPECT_FALSE(WritePrivateProfileStringA(c.section, c.key, c.value, c.file));
    }
    EXPECT_EQ(fileText(m_root.path() / "drives/c/kv/Ink.ini"), before);
}

TEST_F(ProfileTest, ConcurrentWritersKeepEachOthersKeys)
{
    constexpr int kWriters = 4;
    constexpr int kKeys = 25;
    // Four processes add 25 keys each to the same section, so a writer that stored the file from a
    // stale reading would drop keys of the others.
    EXPECT_TRUE(kv::test::runInChildren(kWriters, [this](int w) {
        int failures = 0;
        for (int i = 0; i < kKeys; ++i) {
            std::string key = "w" + std::to_string(w) + "k" + std::to_string(i);
            failures += !WritePrivateProfileStringA("Shared", key.c_str(), std::to_string(i).c_str(), m_file);
        }
        return failures == 0;
    }));
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kKeys; ++i) {
            std::string key = "w" + std::to_string(w) + "k" + std::to_string(i);
            // The default -1 becomes the largest UINT, which no stored number equals; a default of
            // 0 would hide the loss of key 0.
            EXPECT_EQ(GetPrivateProfileIntA("Shared", key.c_str(), -1, m_file), UINT(i)) << key;
        }
}

// The value stored under key number `number` by the tests below.
std::string numberedText(uint32_t number, size_t size)
{
    // For number 7 the prefix has 8 characters and the next one is p, since (7 + 8) % 26 = 15. The
    // text depends on the number, so a mix-up of keys shows. A size below the prefix's length does
    // not cut it.
    std::string text = "value " + std::to_string(number) + " ";
    while (text.size() < size)
        text += static_cast<char>('a' + (number + text.size()) % 26);
    return text;
}

// Writes an INI file of one section holding `count` keys k0, k1, ... whose
// values are numberedText of `size` characters.
void plantIni(const std::filesystem::path& file, uint32_t count, size_t size)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "[Bulk]\r\n";
    for (uint32_t i = 0; i < count; ++i)
        out << 'k' << i << '=' << numberedText(i, size) << "\r\n";
}

// Keys added one by one, each within its own limit, used to grow the file
// past what its reader accepts; from then on the whole file read as empty
// and even deletes failed. A file already past the limit (as an earlier
// version could leave it) reads, refuses to grow and can shrink.
TEST_F(ProfileTest, AWriteThatWouldOutgrowTheFileIsRefusedAndDeletesWork)
{
    constexpr size_t kLimit = 1u << 20;  // planted; the real one is 16 MiB
    constexpr size_t kSize = 60000;
    // The destructor puts the previous limit back even when an ASSERT leaves the test early;
    // otherwise later tests in the process would run with the planted one.
    struct PlantedLimit {
        size_t previous = kv::platform::setProfileFileLimit(kLimit);
        ~PlantedLimit() { (void)kv::platform::setProfileFileLimit(previous); }
    } limit;
    const std::filesystem::path file = m_root.path() / "drives/c/kv/Ink.ini";
    // 1048576 / 60010 gives 17 keys and a file of 1020100 bytes, which leaves 28476 bytes, too few
    // for another 60000.
    plantIni(file, kLimit / (kSize + 10), kSize);  // less than a value's room left
    EXPECT_FALSE(WritePrivateProfileStringA("Bulk", "more", numberedText(1, kSize).c_str(), m_file));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_QUOTA));
    std::vector<char> value(kSize + 1);
    EXPECT_EQ(GetPrivateProfileStringA("Bulk", "k7", "", value.data(), kSize + 1, m_file), DWORD(kSize));
    EXPECT_EQ(std::string(value.data()), numberedText(7, kSize));

    // 17 + 2 = 19 keys make 1140112 bytes, past the limit from the start.
    plantIni(file, kLimit / kSize + 2, kSize);
    const auto planted = std::filesystem::file_size(file);
    ASSERT_GT(planted, kLimit);
    EXPECT_FALSE(WritePrivateProfileStringA("Bulk", "more", "1", m_file));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_QUOTA));
    // The file is still too large after this, at 1080107 bytes, so a write that shrinks it has to
    // pass even when the result exceeds the limit.
    EXPECT_TRUE(WritePrivateProfileStringA("Bulk", "k0", nullptr, m_file));
    EXPECT_EQ(std::filesystem::file_size(file), planted - std::string("k0=\r\n").size() - kSize);
}

// Writers killed at random points: every key a writer saw stored stays, and
// what killed writers left goes when the file is next opened.
TEST_F(ProfileTest, WritersKilledAtRandomLoseNoStoredKey)
{
    constexpr size_t kSize = 2000;
    const std::filesystem::path dir = m_root.path() / "drives/c/kv";
    // The number in the name is that of a process that has ended, so the leftover can be told from
    // the temporary of a writer still at work.
    const std::string planted = "Ink.ini.tmp." + std::to_string(kv::test::endedProcessId()) + ".abcdef01";
    std::ofstream(dir / planted) << "left by a killed writer";
    const std::vector<uint32_t> stored = kv::test::killAtRandom(
        12,
        [&](uint32_t i, const kv::test::Reporter& report) {
            const std::string key = "k" + std::to_string(i);
            // Reported only after the write returned success. A kill between the two leaves a key
            // that is stored but not in the list, which the check tolerates; the list never names
            // a key whose write had not succeeded.
            if (WritePrivateProfileStringA("Kill", key.c_str(), numberedText(i, kSize).c_str(), m_file)) report(i);
        },
        [&](const std::vector<uint32_t>& stored) {
            char buffer[8];
            // Opening removes the leftovers, so this read must come before the folder is searched;
            // the value it returns does not matter.
            GetPrivateProfileStringA("Kill", "k0", "", buffer, sizeof buffer, m_file);  // opens the file
            EXPECT_EQ(kv::test::filesNamed(dir.string(), ".tmp."), std::vector<std::string>());
            const kv::platform::IniFile ini(fileText(dir / "Ink.ini"));
            for (uint32_t i : stored)
                EXPECT_EQ(ini.value("Kill", "k" + std::to_string(i)), numberedText(i, kSize)) << i;
        });
    // Without this, writers that never succeeded would pass, as there would be no key to check.
    EXPECT_FALSE(stored.empty());
}

}  // namespace

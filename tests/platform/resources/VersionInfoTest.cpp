/*
 * Checks the version information calls on the test module and on a file made for the purpose. The
 * fixture finds the module's path, then asks for the size of its version block and reads the block
 * into memory, in that order. The tests query that block by path for the fixed part, the
 * translations and the strings. The narrow calls read a block of their own, as their texts need
 * extra room. The last test starts from a file without version data and then gives it a damaged
 * block.
 */
#include "platform/resources/VersionInfo.h"

#include "platform/modules/Modules.h"
#include "platform/resources/ResourceFile.h"
#include "platform/resources/Resources.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

class VersionInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HMODULE module = LoadLibraryA("kvtestmodule");
        ASSERT_NE(module, nullptr);
        char16_t path[MAX_PATH];
        ASSERT_GT(GetModuleFileNameW(module, path, MAX_PATH), 0u);
        // The module was loaded only to learn its path. The version calls open the file by name.
        FreeLibrary(module);
        m_path = path;
        // Starts at 1 so that the check for 0 shows the call really wrote it.
        DWORD handle = 1;
        const DWORD size = GetFileVersionInfoSizeW(m_path.c_str(), &handle);
        ASSERT_GT(size, 0u);
        EXPECT_EQ(handle, 0u);
        m_block.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(m_path.c_str(), 0, size, m_block.data()));
    }

    kv::test::TempStateRoot m_root;  // the driver directory is searched first
    std::u16string m_path;
    std::vector<uint8_t> m_block;
};

TEST_F(VersionInfoTest, FixedInformationSitsAtByte40OfA32BitBlock)
{
    EXPECT_EQ(m_block[4] | m_block[5] << 8, 0);  // wType of the root: a 32-bit block
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(m_block.data(), u"\\", &value, &length));
    // The root block has three 16-bit fields (6 bytes) and the key "VS_VERSION_INFO" with its
    // terminator (32 bytes). That makes 38, padded to 40 for the value.
    EXPECT_EQ(value, m_block.data() + 40);
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    VS_FIXEDFILEINFO fixed;
    // Copied out, since a pointer into a byte vector is not a VS_FIXEDFILEINFO object.
    std::memcpy(&fixed, value, sizeof fixed);
    EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
    // Each half holds two 16-bit numbers, high one first: 0x00020000 and 0x00030004 are version
    // 2.0.3.4.
    EXPECT_EQ(fixed.dwFileVersionMS, 0x00020000u);
    EXPECT_EQ(fixed.dwFileVersionLS, 0x00030004u);
    EXPECT_EQ(fixed.dwProductVersionLS, 0x00000001u);
    EXPECT_EQ(fixed.dwFileType, 2u);
    EXPECT_EQ(fixed.dwFileOS, 0x40004u);
}

TEST_F(VersionInfoTest, TranslationsAndStringsByLanguageAndCodePage)
{
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(m_block.data(), u"\\VarFileInfo\\Translation", &value, &length));
    // Two translations of two 16-bit numbers each, language then code page. In hex they name the
    // string tables below: 0x409 and 1200 (0x4B0) give 040904B0, 0x40C and 1252 (0x4E4) give
    // 040C04E4.
    ASSERT_EQ(length, 8u);
    WORD pairs[4];
    std::memcpy(pairs, value, sizeof pairs);
    EXPECT_EQ(pairs[0], 0x409);
    EXPECT_EQ(pairs[1], 1200);
    EXPECT_EQ(pairs[2], 0x40C);
    EXPECT_EQ(pairs[3], 1252);

    // Paths match regardless of case. An empty string that exists is found, with a length of 1 for
    // its terminator.
    const struct {
        const char16_t* query;
        const char16_t* text;
    } found[] = {
        {u"\\StringFileInfo\\040904B0\\ProductVersion", u"2.0.0.1"},
        {u"\\stringfileinfo\\040904b0\\companyname", u"Korvane"},
        {u"\\StringFileInfo\\040C04E4\\ProductVersion", u"2.0.0.1 (fr)"},
        {u"\\StringFileInfo\\040904B0\\Comments", u""},
    };
    for (const auto& c : found) {
        SCOPED_TRACE(std::string(c.query, c.query + std::char_traits<char16_t>::length(c.query)));
        ASSERT_TRUE(VerQueryValueW(m_block.data(), c.query, &value, &length));
        const std::u16string text(c.text);
        EXPECT_EQ(length, text.size() + 1);
        EXPECT_EQ(std::u16string(static_cast<const char16_t*>(value), text.size()), text);
    }
    // A name that only the other translation has is not found.
    SetLastError(0);
    EXPECT_FALSE(VerQueryValueW(m_block.data(), u"\\StringFileInfo\\040904B0\\SpecialBuild", &value, &length));
    // The table must match in full: the right language with code page 0 does not fall back to
    // another table.
    EXPECT_FALSE(VerQueryValueW(m_block.data(), u"\\StringFileInfo\\04090000\\ProductVersion", &value, &length));
}

TEST_F(VersionInfoTest, NarrowQueriesAnswerAnsiText)
{
    std::string path(m_path.begin(), m_path.end());  // an ASCII build path
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), nullptr);
    std::vector<uint8_t> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040C04E4\\SpecialBuild", &value, &length));
    EXPECT_STREQ(static_cast<const char*>(value), "\xC9t\xE9");
    // Three ANSI characters and the terminator: the narrow length counts narrow characters.
    EXPECT_EQ(length, 4u);
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904B0\\ProductVersion", &value, &length));
    EXPECT_STREQ(static_cast<const char*>(value), "2.0.0.1");
    // Less than the full size leaves no room for the narrow texts: refused.
    std::vector<uint8_t> half(size / 2);
    SetLastError(0);
    EXPECT_FALSE(GetFileVersionInfoA(path.c_str(), 0, static_cast<DWORD>(half.size()), half.data()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(VersionInfoFileTest, FilesWithoutOrWithDamagedVersionAnswerZero)
{
    kv::test::TempStateRoot root;
    const fs::path plain = root.path() / "plain.dll";
    std::ofstream(plain) << "x";
    SetLastError(0);
    // No resource file lies beside this one yet, so there is no data to find. The same path is
    // asked again below once a file is there, and must then give the other error.
    EXPECT_EQ(GetFileVersionInfoSizeA(plain.c_str(), nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));

    // A version block whose child claims more bytes than its parent has.
    const fs::path module = fs::canonical("/proc/self/exe").parent_path() / "libkvtestmodule.so";
    std::ifstream in(kv::platform::resourceFileFor(module), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    const auto entries = kv::platform::readResourceFile(bytes.data(), bytes.size());
    ASSERT_TRUE(entries);
    auto damaged = *entries;
    for (auto& entry : damaged) {
        if (entry.type.id == RT_VERSION.id) {
            // Valid before the patch, so the refusal after it comes from the two changed bytes
            // alone.
            ASSERT_TRUE(kv::platform::isValidVersionBlock(entry.data.data(), entry.data.size()));
            // The fixed information starts at 40 and takes 52 bytes, so the first child starts at
            // 92. FF 7F makes its length 0x7FFF = 32767, far more than the root block holds.
            entry.data[92] = 0xFF;  // wLength of the StringFileInfo block
            entry.data[93] = 0x7F;
            EXPECT_FALSE(kv::platform::isValidVersionBlock(entry.data.data(), entry.data.size()));
        }
    }
    // The file around the block is written whole again. Only the version block inside it is
    // damaged, and that has to be noticed by itself.
    const auto file = kv::platform::writeResourceFile(damaged);
    std::ofstream(kv::platform::resourceFileFor(plain), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    SetLastError(0);
    EXPECT_EQ(GetFileVersionInfoSizeA(plain.c_str(), nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_FORMAT));
}

}  // namespace

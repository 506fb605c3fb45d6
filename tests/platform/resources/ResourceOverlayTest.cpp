// Resources of a module put first by a test: a resource of the overlay file
// stands in for the module's own of that type and name; the rest stay the
// module's.
#include "platform/resources/Resources.h"

#include "platform/modules/Modules.h"
#include "platform/resources/ResourceFile.h"
#include "tests/platform/modules/TestModuleIds.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// An empty vector stands for a resource that is not found. The length comes from SizeofResource,
// since the locked pointer carries none.
std::vector<uint8_t> dataOf(HMODULE module, WORD id)
{
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), RT_RCDATA);
    if (!found) return {};
    const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(module, found)));
    return std::vector<uint8_t>(data, data + SizeofResource(module, found));
}

// A missing string leaves the text empty. A text of 64 characters or more would come back cut to
// 63 and the terminator.
std::string stringOf(HMODULE module, UINT id)
{
    char text[64] = {};
    LoadStringA(module, id, text, sizeof text);
    return text;
}

// A string block of 16 counted strings with one string at its index.
std::vector<uint8_t> stringBlock(int index, const std::u16string& text)
{
    // Each string is its length in UTF-16 units as a 16-bit count, low byte first, then its units
    // with no terminator. The high count byte is fixed at 0, so the text must stay below 256
    // units. "Overlaid" gives 08 00 and 16 bytes, the 15 empty ones 00 00 each: 48 bytes in all.
    std::vector<uint8_t> block;
    for (int i = 0; i < 16; ++i) {
        std::u16string s = i == index ? text : u"";
        block.push_back(static_cast<uint8_t>(s.size()));
        block.push_back(0);
        for (char16_t c : s) {
            block.push_back(static_cast<uint8_t>(c));
            block.push_back(static_cast<uint8_t>(c >> 8));
        }
    }
    return block;
}

class ResourceOverlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_module = LoadLibraryA("kvtestmodule");
        ASSERT_NE(m_module, nullptr);
        m_moduleFile = kv::platform::moduleFilePath(m_module);
    }
    void TearDown() override
    {
        // An empty path takes the overlay away. It is bound to the module's file and not to one
        // handle, so it has to be cleared here for the next test to start from the module's own
        // resources.
        kv::platform::setResourceOverlay(m_moduleFile, {});
        FreeLibrary(m_module);
    }

    fs::path WriteOverlay(const std::vector<kv::platform::ResourceEntry>& entries)
    {
        fs::path file = m_root.path() / "overlay.kvres";
        auto bytes = kv::platform::writeResourceFile(entries);
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the path is handed out.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file;
    }

    kv::test::TempStateRoot m_root;
    HMODULE m_module = nullptr;
    fs::path m_moduleFile;
};

TEST_F(ResourceOverlayTest, TheOverlayStandsInForTheModulesOwnResources)
{
    // The module's own answers are taken before any overlay is set, to compare with once it is
    // removed.
    std::vector<uint8_t> table = dataOf(m_module, IDR_TABLE);
    ASSERT_FALSE(table.empty());
    const std::string one = stringOf(m_module, IDS_ONE);
    const std::string sixteen = stringOf(m_module, IDS_SIXTEEN);

    kv::platform::ResourceEntry data {{10, {}}, {IDR_TABLE, {}}, 0x0409, {9, 8, 7}};
    // String resources (type 6) are named by block: IDs 0 to 15 are block 1, so within it the ID
    // itself is the index.
    kv::platform::ResourceEntry strings {{6, {}}, {1, {}}, 0x0409, stringBlock(IDS_ONE, u"Overlaid")};
    ASSERT_TRUE(kv::platform::setResourceOverlay(m_moduleFile, WriteOverlay({data, strings})));
    EXPECT_EQ(dataOf(m_module, IDR_TABLE), (std::vector<uint8_t> {9, 8, 7}));
    EXPECT_EQ(stringOf(m_module, IDS_ONE), "Overlaid");
    EXPECT_EQ(stringOf(m_module, IDS_FIFTEEN), "") << "strings go by their block of 16";
    EXPECT_EQ(stringOf(m_module, IDS_SIXTEEN), sixteen) << "another block stays the module's";
    // The overlay holds no bitmap, so the search goes on to the module.
    EXPECT_NE(FindResourceA(m_module, MAKEINTRESOURCEA(IDB_PIXEL), RT_BITMAP), nullptr);

    // The same module loaded again, as resources only, sees the overlay too.
    HMODULE data2 = LoadLibraryExA(m_moduleFile.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(data2, nullptr);
    EXPECT_EQ(dataOf(data2, IDR_TABLE), (std::vector<uint8_t> {9, 8, 7}));
    FreeLibrary(data2);

    ASSERT_TRUE(kv::platform::setResourceOverlay(m_moduleFile, {}));
    EXPECT_EQ(dataOf(m_module, IDR_TABLE), table);
    EXPECT_EQ(stringOf(m_module, IDS_ONE), one);
}

TEST_F(ResourceOverlayTest, AnOverlayThatIsNotCompiledResourcesIsRefused)
{
    fs::path damaged = m_root.path() / "damaged.kvres";
    std::ofstream(damaged) << "not resources";
    EXPECT_FALSE(kv::platform::setResourceOverlay(m_moduleFile, damaged));
    EXPECT_FALSE(kv::platform::setResourceOverlay(m_moduleFile, m_root.path() / "missing.kvres"));
    // Here it is the module path that names no file.
    EXPECT_FALSE(kv::platform::setResourceOverlay(m_root.path() / "no-module.so", WriteOverlay({})));
    // After the refusals the module's own table must still be found.
    EXPECT_FALSE(dataOf(m_module, IDR_TABLE).empty());
}

}  // namespace

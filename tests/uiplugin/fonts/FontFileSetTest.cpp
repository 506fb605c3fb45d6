// The font installer's back end: the files of a folder that match a pattern,
// the selection, and description files copied in as the next free DIMM
// storage's file, never over an existing file.
#include "engine/fonts/MassStorageFonts.h"
#include "engine/foundation/GSettingsStore.h"
#include "engine/foundation/osfactry.h"
#include "platform/text/TextConversion.h"
#include "tests/support/FileBytes.h"
#include "tests/uiplugin/SheetHarness.h"
#include "uiplugin/fonts/GFontDimmDescription.h"
#include "uiplugin/fonts/GFontFileList.h"
#include "uiplugin/fonts/GFontFileSet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

RWWString wide(const fs::path& path) { return RWWString(kv::platform::utf8ToUtf16(path.string())); }

// Each test starts with an existing driver directory, a settings store for the harness's driver, a
// separate source folder, and the bytes of one valid description in m_description. Tests put
// source files into m_folder and look for the copies through storagePath.
class FontFileSetTest : public kv::test::SheetHarness {
protected:
    void SetUp() override
    {
        SheetHarness::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // asked for here before its members are used.
        if (HasFatalFailure()) return;
        RWWString directory;
        GOSFactory::instance()->driverDirectory(directory);
        m_driverDirectory = kv::platform::utf16ToUtf8(directory.str());
        fs::create_directories(m_driverDirectory);
        m_store.reset(GOSFactory::instance()->newSettingsStore(m_driver));
        ASSERT_NE(m_store, nullptr);
        m_folder = m_driverDirectory.parent_path() / "chosen";
        fs::create_directories(m_folder);
        // A description with one font, as the plug-in writes them.
        GFontDimmDescription made(0, m_driver);
        const std::vector<uint8_t> record = {
            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x90, 1, 0, 0, 0x31, 2, 0, 0, 1, 0, 106, 0};
        ASSERT_EQ(made.add(RWWString(u"Alder"), RWWString(u"\x1B(s0T"), record), 1);
        // The file is on disk only after the save, so its bytes are read next. It is made under
        // index 0, which leaves storage 6 the first free one for the tests.
        made.saveIfChanged();
        m_description = kv::test::fileBytes(kv::platform::utf16ToUtf8(made.filePath().str()));
        ASSERT_EQ(m_description.substr(m_description.size() - 3), "KVD");
    }

    void put(const std::string& name, const std::string& bytes) { kv::test::writeFileBytes(m_folder / name, bytes); }

    // The path is read from the settings on every call, so a test sees the storage as the last
    // install left it.
    fs::path storagePath(int index)
    {
        return fs::path(kv::platform::utf16ToUtf8(FontStoragePath(*m_store, index).str()));
    }

    fs::path m_driverDirectory, m_folder;
    std::unique_ptr<GSettingsStore> m_store;
    std::string m_description;
};

TEST_F(FontFileSetTest, AListHoldsTheNamesThatMatchWithoutRegardToCase)
{
    // The three files differ in length, so a size of 2 below can only come from TWO.KVD.
    put("one.kvd", "1");
    put("TWO.KVD", "22");
    put("three.pfm", "333");
    // A folder whose name matches is listed like a file, which makes the count 3.
    fs::create_directories(m_folder / "sub.kvd");
    GFontFileList list(wide(m_folder), RWWString(u"*.kvd"));
    ASSERT_EQ(list.count(), 3);
    // Matching ignores case but the order does not: capital T has a lower character code than
    // small o.
    EXPECT_EQ(list.nameAt(0).str(), u"TWO.KVD");
    EXPECT_EQ(list.nameAt(1).str(), u"one.kvd");
    EXPECT_EQ(list.nameAt(2).str(), u"sub.kvd");
    EXPECT_EQ(list.pathAt(1), wide(m_folder / "one.kvd"));
    EXPECT_TRUE(list.nameAt(3).isNull());
    // The last part of the path may itself be a pattern. A pattern that matches nothing gives 0,
    // the same as an empty file would.
    EXPECT_EQ(list.fileSize(wide(m_folder / "t*.KVD")), 2u);
    EXPECT_EQ(list.fileSize(wide(m_folder / "*.none")), 0u);
    list.setPattern(RWWString(u"?hree.*"));
    EXPECT_EQ(list.scan(), 1);
    list.setFolder(wide(m_folder / "missing"));
    EXPECT_EQ(list.scan(), 0);
}

TEST_F(FontFileSetTest, SelectedDescriptionsFillTheNextFreeDimmStorages)
{
    put("one.kvd", m_description);
    put("two.kvd", m_description);
    put("three.kvd", m_description);
    put("broken.kvd", "not a description");
    // The length is kTooLarge - 3 + 3, exactly the limit, and the ending is the right one, so the
    // size alone gets this file refused.
    put("large.kvd", std::string(GFontFileSet::kTooLarge - 3, 'x') + "KVD");
    GFontFileSet set(m_model.get());
    EXPECT_EQ(set.storageIndex(), 6);
    for (const char16_t* name : {u"ONE.kvd", u"two.KVD", u"broken.kvd", u"large.kvd"})
        set.select(RWWString(name));
    EXPECT_EQ(set.isSelected(RWWString(u"One.Kvd")), 1);
    EXPECT_EQ(set.isSelected(RWWString(u"three.kvd")), 0);
    // The pattern matches three.kvd too, but it is not selected and takes no storage. Two refused
    // files do not turn the result into 0.
    EXPECT_EQ(set.install(wide(m_folder), RWWString(u"*.KVD")), 1);
    EXPECT_EQ(kv::test::fileBytes(storagePath(6)), m_description);
    EXPECT_EQ(kv::test::fileBytes(storagePath(7)), m_description);
    EXPECT_EQ(set.storageIndex(), 8);
    ASSERT_EQ(set.unreadableCount(), 2);
    EXPECT_EQ(set.unreadableAt(0), wide(m_folder / "broken.kvd"));
    EXPECT_EQ(set.unreadableAt(1), wide(m_folder / "large.kvd"));
    // A file just under the limit is taken.
    put("edge.kvd", std::string(GFontFileSet::kTooLarge - 4, 'x') + "KVD");
    // Here the length is kTooLarge - 4 + 3, one below the limit. A body of plain x is accepted as
    // long as the ending is KVD.
    EXPECT_EQ(set.copyDescription(wide(m_folder / "edge.kvd"), RWWString(u"edge.kvd")), 1);
    EXPECT_EQ(set.storageIndex(), 9);
    set.clearLists();
    EXPECT_EQ(set.selectedCount(), 0);
    EXPECT_EQ(set.unreadableCount(), 0);
}

TEST_F(FontFileSetTest, ATakenNameInTheDriverDirectoryIsKept)
{
    kv::test::writeFileBytes(m_driverDirectory / "one.kvd", "kept");
    put("one.kvd", m_description);
    GFontFileSet set(m_model.get());
    EXPECT_EQ(set.copyDescription(wide(m_folder / "one.kvd"), RWWString(u"one.kvd")), 1);
    EXPECT_EQ(kv::test::fileBytes(m_driverDirectory / "one.kvd"), "kept");
    // The copy gets another name, and the storage's path must record that name and not the
    // source's.
    EXPECT_NE(storagePath(6).filename(), "one.kvd");
    EXPECT_EQ(kv::test::fileBytes(storagePath(6)), m_description);
    // A name with folders in it still lands in the driver directory.
    EXPECT_EQ(set.copyDescription(wide(m_folder / "one.kvd"), RWWString(u"../escape.kvd")), 1);
    // Joined as it stands, the name would lead to the parent of the driver directory; its folder
    // part is dropped first.
    EXPECT_EQ(storagePath(7), m_driverDirectory / "escape.kvd");
}

TEST_F(FontFileSetTest, WithEveryDimmStorageUsedNothingIsCopied)
{
    // A stored path is enough to make a storage count as used: none of these files exists.
    for (int index = 6; index <= 9; ++index)
        ASSERT_EQ(SetFontStoragePath(*m_store, index, wide(m_driverDirectory / ("used" + std::to_string(index)))), 1);
    put("one.kvd", m_description);
    GFontFileSet set(m_model.get());
    EXPECT_EQ(set.storageIndex(), kNoFontStorage);
    set.select(RWWString(u"one.kvd"));
    EXPECT_EQ(set.install(wide(m_folder), RWWString(u"*.kvd")), 0);
    // A lack of free storages is told by the result 0 alone; the selected file is not listed as
    // unreadable.
    EXPECT_EQ(set.unreadableCount(), 0);
    EXPECT_FALSE(fs::exists(m_driverDirectory / "one.kvd"));
    // Nor is a new description made for font metrics files.
    EXPECT_EQ(set.install(wide(m_folder), RWWString(u"*.pfm")), 0);
}

}  // namespace

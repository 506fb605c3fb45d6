// A font storage's description file written by the plug-in: its header as
// it grows, the order of its fonts, what an unchanged save leaves, renaming,
// disabled fonts and storages, all read back by the engine's list.
#include "engine/fonts/GDeviceFontDescription.h"
#include "engine/fonts/GDeviceFontList.h"
#include "engine/fonts/MassStorageFonts.h"
#include "engine/foundation/GSettingsStore.h"
#include "engine/foundation/osfactry.h"
#include "platform/bytes/ByteReader.h"
#include "platform/bytes/ByteWriter.h"
#include "platform/files/PathMapping.h"
#include "platform/text/TextConversion.h"
#include "tests/support/FileBytes.h"
#include "tests/uiplugin/SheetHarness.h"
#include "tests/uiplugin/fonts/FontStorageSupport.h"
#include "uiplugin/fonts/GFontDimmDescription.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using kv::test::fontRecord;

// Reads the four bytes at the offset. A file that is too short fails the expectation but does not
// stop the test; if the offset itself is out of reach, 0 comes back.
uint32_t wordAt(const std::string& bytes, size_t offset)
{
    uint32_t value = 0;
    kv::platform::ByteReader reader(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_TRUE(reader.skip(offset) && reader.readU32(value)) << offset;
    return value;
}

// The tests write a storage's file through one GFontDimmDescription and judge it from outside that
// object: by the raw bytes, by the list the engine builds from the store, or by a second
// description of the same storage. The store ties these together, as it holds the path for each
// storage index. A change reaches the file only with saveIfChanged, so that call has to come
// before any reading back.
class FontDimmDescriptionTest : public kv::test::SheetHarness {
protected:
    void SetUp() override
    {
        SheetHarness::SetUp();
        if (HasFatalFailure()) return;
        RWWString directory;
        GOSFactory::instance()->driverDirectory(directory);
        // The descriptions are saved below the driver's directory, so it must exist before the
        // first save. An existing directory is no error.
        std::filesystem::create_directories(kv::platform::utf16ToUtf8(directory.str()));
        m_store.reset(GOSFactory::instance()->newSettingsStore(m_driver));
        ASSERT_NE(m_store, nullptr);
    }

    // A path that cannot be mapped to the host gives an empty string, the same as a file without
    // bytes, so tests check the size or compare with known contents.
    std::string fileOf(const GFontDimmDescription& description)
    {
        const auto path = kv::platform::hostPathOf(std::u16string_view(description.filePath().str()));
        return path ? kv::test::fileBytes(*path) : std::string();
    }

    // A description of storage `index` holding the fonts, saved; the file
    // keeps them in the reverse order.
    void writeFonts(int index, const std::vector<std::u16string>& names)
    {
        GFontDimmDescription description(index, m_driver);
        // For a storage without a file there is nothing to load, so the result is not checked.
        int32_t key = 0;
        (void)description.load(key);
        for (const auto& name : names)
            ASSERT_EQ(description.add(RWWString(name), RWWString(u"\x1B(s0T"), fontRecord()), 1);
        // Fonts are collected in memory and written only here. A failed ASSERT above leaves just
        // this helper, so the file is then not written and the calling test goes on.
        description.saveIfChanged();
    }

    // The fonts the engine's list offers for the storage, in order.
    std::vector<std::string> engineFonts(int index) { return kv::test::engineFonts(index, m_store.get()); }

    // Every font of the file, disabled ones too, in order.
    static std::vector<std::string> fileFonts(const std::string& bytes)
    {
        std::vector<std::string> names;
        (void)GMassStorageFontFile::forEachEntry(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), false,
            [&](const RWCString& face, const RWCString&, const GMassStorageFontEntry&) {
                // The entry's own data is ignored and only the face name is kept, so a disabled
                // font is listed like any other. Returning true goes on to the next entry.
                names.push_back(face.str());
                return true;
            });
        return names;
    }

    std::unique_ptr<GSettingsStore> m_store;
};

TEST_F(FontDimmDescriptionTest, TheHeaderHoldsOneFontSlotAndGrowsPastOneFont)
{
    // The sizes fit 32 bytes, up to the end of the font count at offset 28, plus 4 bytes for each
    // font: 32 + 4 = 36 for one font and 32 + 12 = 44 for three.
    const struct {
        int storage;
        std::vector<std::u16string> fonts;
        uint32_t header;
    } cases[] = {
        {6, {u"Alder"}, 36},
        {7, {u"Alder", u"Birch", u"Cedar"}, 44},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        writeFonts(c.storage, c.fonts);
        GFontDimmDescription description(c.storage, m_driver);
        const std::string bytes = fileOf(description);
        // The words checked below all lie inside the header, so a file longer than the header
        // makes the reads valid.
        ASSERT_GT(bytes.size(), c.header);
        EXPECT_EQ(wordAt(bytes, 14) & 0xFFFF, c.header) << "the name follows the header";
        EXPECT_EQ(wordAt(bytes, 8), 1u) << "the save count";
        EXPECT_EQ(wordAt(bytes, 24), 0x00010000u);
        EXPECT_EQ(wordAt(bytes, 28), c.fonts.size());
        // The length stored at offset 4 leaves out the three closing bytes, which are checked on
        // the next line.
        EXPECT_EQ(wordAt(bytes, 4), bytes.size() - 3);
        EXPECT_EQ(bytes.substr(bytes.size() - 3), "KVD");
        EXPECT_EQ(engineFonts(c.storage).size(), c.fonts.size());
    }
}

TEST_F(FontDimmDescriptionTest, AnUnchangedSaveWritesNothingAndANewFontGoesFirst)
{
    writeFonts(6, {u"Alder", u"Birch"});
    EXPECT_EQ(engineFonts(6), (std::vector<std::string> {"Birch", "Alder"}));
    std::string before;
    {
        GFontDimmDescription description(6, m_driver);
        before = fileOf(description);
        int32_t key = 0;
        ASSERT_NE(description.load(key), nullptr);
        EXPECT_EQ(description.name().str(), u"New Font DIMM");
        EXPECT_EQ(description.vendor().str(), u"KV Ketterby Lab");
        EXPECT_EQ(description.contains(RWWString(u"Birch")), 1);
        // Loading and asking questions must not mark the description as changed. The comparison
        // covers the whole file, so even a raised save count would fail it.
        description.saveIfChanged();
        EXPECT_EQ(fileOf(description), before);
    }
    GFontDimmDescription description(6, m_driver);
    int32_t key = 0;
    (void)description.load(key);
    // The load gives the fonts in file order, Birch then Alder, and Cedar is added at the end.
    // Saving writes from the end backwards, which gives Cedar, Alder, Birch.
    ASSERT_EQ(description.add(RWWString(u"Cedar"), RWWString(u"\x1B(s1T"), fontRecord()), 1);
    description.saveIfChanged();
    // The file's fonts follow in the reverse of their order in the file.
    EXPECT_EQ(engineFonts(6), (std::vector<std::string> {"Cedar", "Alder", "Birch"}));
    // Two saves have written the file, the first one and this one; the unchanged save between them
    // was not counted.
    EXPECT_EQ(wordAt(fileOf(description), 8), 2u);
}

TEST_F(FontDimmDescriptionTest, ANameTheFileHoldsIsRefusedBeforeTheListIsRead)
{
    writeFonts(6, {u"Alder"});
    // load is left out on purpose here: add has to know the names in the file by itself, or Alder
    // would be accepted twice.
    GFontDimmDescription description(6, m_driver);
    EXPECT_EQ(description.add(RWWString(u"Alder"), RWWString(u"x"), fontRecord()), 0);
    EXPECT_EQ(description.add(RWWString(u"alder"), RWWString(u"x"), fontRecord()), 1) << "names compare exactly";
    // A record shorter than its count of codes says is refused.
    std::vector<uint8_t> cut = fontRecord();
    // Without its last byte the record no longer holds all the codes it announces.
    cut.pop_back();
    EXPECT_EQ(description.add(RWWString(u"Birch"), RWWString(u"x"), cut), 0);
    // Alder from the file and the added alder make two. The refused fonts are not counted, and the
    // file's font counts although load was never called.
    EXPECT_EQ(description.fontCount(), 2);
}

TEST_F(FontDimmDescriptionTest, ARenamedDescriptionKeepsItsFonts)
{
    writeFonts(8, {u"Alder", u"Birch"});
    GFontDimmDescription description(8, m_driver);
    // Only the name is set, without a load. Saving must still carry over the fonts and the vendor
    // from the existing file, or the rename would empty the storage.
    description.setName(RWWString(u"Office fonts"));
    description.saveIfChanged();
    EXPECT_EQ(engineFonts(8).size(), 2u);
    GFontDimmDescription again(8, m_driver);
    int32_t key = 0;
    ASSERT_NE(again.load(key), nullptr);
    EXPECT_EQ(again.name().str(), u"Office fonts");
    EXPECT_EQ(again.vendor().str(), u"KV Ketterby Lab");
}

TEST_F(FontDimmDescriptionTest, ADisabledFontStaysInTheFileButNotInTheEnginesList)
{
    writeFonts(6, {u"Alder", u"Birch"});
    GFontDimmDescription description(6, m_driver);
    EXPECT_EQ(description.setEnabled(RWWString(u"Alder"), 0), 1);
    // An unknown name is reported with 0 and adds nothing, as the count of two fonts in the file
    // shows below.
    EXPECT_EQ(description.setEnabled(RWWString(u"Rowan"), 0), 0);
    description.saveIfChanged();
    EXPECT_EQ(engineFonts(6), std::vector<std::string> {"Birch"});
    EXPECT_EQ(fileFonts(fileOf(description)).size(), 2u);

    // A fresh description has to find Alder although it is disabled, so the disabled state is kept
    // in the file and can be undone from there. A second remove of the same font returns 0.
    GFontDimmDescription again(6, m_driver);
    EXPECT_EQ(again.setEnabled(RWWString(u"Alder"), 1), 1);
    EXPECT_EQ(again.remove(RWWString(u"Birch")), 1);
    EXPECT_EQ(again.remove(RWWString(u"Birch")), 0);
    again.saveIfChanged();
    EXPECT_EQ(engineFonts(6), std::vector<std::string> {"Alder"});
}

TEST_F(FontDimmDescriptionTest, ADisabledStorageStartsANewFileAndLeavesTheOldOne)
{
    writeFonts(9, {u"Alder"});
    // The path and the bytes are taken while the storage is still enabled, since the store's path
    // for index 9 changes with the later save.
    const RWWString oldPath = FontStoragePath(*m_store, 9);
    const std::string oldBytes = kv::test::fileBytes(kv::platform::utf16ToUtf8(oldPath.str()));
    // The storage must be disabled before the description is built, because the test expects that
    // description to ignore the old file: load gives null, Alder is unknown and the path is a new
    // one.
    ASSERT_EQ(EnableFontStorage(*m_store, 9, 0), 1);
    GFontDimmDescription description(9, m_driver);
    int32_t key = 0;
    EXPECT_EQ(description.load(key), nullptr);
    EXPECT_EQ(description.contains(RWWString(u"Alder")), 0);
    EXPECT_NE(description.filePath(), oldPath);
    ASSERT_EQ(description.add(RWWString(u"Birch"), RWWString(u"x"), fontRecord()), 1);
    description.saveIfChanged();
    // The save has moved the store's entry to the new file. The old file stays byte for byte the
    // same but is no longer the one listed for the storage, so enabling it again brings up Birch
    // and not Alder.
    EXPECT_EQ(FontStoragePath(*m_store, 9), description.filePath());
    EXPECT_EQ(kv::test::fileBytes(kv::platform::utf16ToUtf8(oldPath.str())), oldBytes);
    ASSERT_EQ(EnableFontStorage(*m_store, 9, 1), 1);
    EXPECT_EQ(engineFonts(9), std::vector<std::string> {"Birch"});
}

}  // namespace

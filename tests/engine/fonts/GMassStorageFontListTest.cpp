/*
 * Checks the reading of font list files kept on a printer's mass storage and the printer settings
 * that name, disable and flag those storages. In the first fixture a list file is built in memory,
 * written under the fixture's root, named in an in-memory settings store, and read back through
 * open, load and deviceFontList. A storage index ties it together: it picks the setting name, the
 * attribute key and the bit in the disabled mask. The second fixture tests the free functions on
 * those settings, once against real printer data.
 */
#include "engine/fonts/GMassStorageFontList.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/fonts/FaceNameList.h"
#include "engine/fonts/GDeviceFontList.h"
#include "engine/fonts/MassStorageFonts.h"
#include "engine/foundation/GPrinterDataStore.h"
#include "engine/foundation/GSettingsStore.h"
#include "platform/rw/RWFile.h"
#include "tests/engine/fonts/FontListFiles.h"
#include "tests/engine/foundation/HostFactoryFixture.h"
#include "tests/support/FileBytes.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

using namespace kv::test;

// Printer values in memory.
class MemorySettings : public GSettingsStore {
public:
    // Setters answer 1 for success, the value the tests expect back from the functions that write
    // through this store.
    int setDWordValue(const RWWString& name, uint32_t value) override
    {
        numbers[name.str()] = value;
        return 1;
    }
    int setStringValue(const RWWString& name, const RWWString& value) override
    {
        strings[name.str()] = value.str();
        return 1;
    }
    // Binary values and objects are refused with 0 or null, so code under test can rely on nothing
    // but the two maps here.
    int setBinaryValue(const RWWString&, const void*, uint32_t) override { return 0; }
    int storeObject(const RWWString&, const MPersistentObject*) override { return 0; }
    int storeObjectByNumber(int32_t, const MPersistentObject*) override { return 0; }
    // A missing name gives the caller's fallback and adds no entry, so a test can still tell a
    // missing value from a stored 0.
    uint32_t dWordValue(const RWWString& name, uint32_t fallback) override
    {
        const auto it = numbers.find(name.str());
        return it == numbers.end() ? fallback : it->second;
    }
    RWWString stringValue(const RWWString& name, const RWWString& fallback) override
    {
        const auto it = strings.find(name.str());
        return it == strings.end() ? fallback : RWWString(it->second);
    }
    int binaryValue(const RWWString&, void*, uint32_t, uint32_t&) override { return 0; }
    MPersistentObject* loadObject(const RWWString&) override { return nullptr; }
    MPersistentObject* loadObjectByNumber(int32_t) override { return nullptr; }

    // Public on purpose: tests plant values here and read back the raw stored form without passing
    // through the functions under test.
    std::map<std::u16string, uint32_t> numbers;
    std::map<std::u16string, std::u16string> strings;
};

// Setting names in storage index order: 0 and 1 are ROM, 2 and 3 disk, 4 and 5 flash, 6 to 9 DIMM.
// The order must match kFontStorageKeys, since both are indexed by the same number.
const char16_t* const kPathNames[] = {u"ROMAddOnFonts1", u"ROMAddOnFonts2", u"DiskFonts1", u"DiskFonts2",
    u"FlashFonts1", u"FlashFonts2", u"DIMMFonts1", u"DIMMFonts2", u"DIMMFonts3", u"DIMMFonts4"};

class GMassStorageFontListTest : public HostFactoryFixture {
protected:
    // Writes the file and names it as storage `index`'s list.
    void installFile(int index, const std::vector<uint8_t>& bytes)
    {
        // The index is part of the file name so that lists for several storages can exist side by
        // side.
        const auto path = m_root.path() / ("fonts" + std::to_string(index) + ".lst");
        writeFileBytes(path.string(), std::string(bytes.begin(), bytes.end()));
        // Stores the path straight into the map, bypassing SetFontStoragePath, so these tests do
        // not depend on how that function shortens paths.
        m_settings.strings[kPathNames[index]] = path.u16string();
    }

    // Gives null when the file cannot be opened. The returned list belongs to the caller and
    // outlives the local file object, so it must not point back into it.
    std::unique_ptr<GDeviceFontList> deviceListOf(int index)
    {
        GMassStorageFontList file(index, &m_settings);
        int32_t key = 0;
        if (file.open(key) == nullptr) return nullptr;
        return std::unique_ptr<GDeviceFontList>(file.deviceFontList());
    }

    // Sends fonts through a list file on storage 2 and returns what the device list says of them.
    // A list that fails to load gives an empty vector, which is why callers assert the size before
    // indexing.
    std::vector<GDeviceFontDescription> descriptionsOf(const std::vector<ListFont>& fonts)
    {
        installFile(2, listFileBytes(0, fonts));
        const auto list = deviceListOf(2);
        std::vector<GDeviceFontDescription> out;
        if (list == nullptr) return out;
        for (uint32_t i = 0; i < list->entries(); ++i) {
            // The element is added first and then filled in place by at(), which answers 1 when it
            // has a font for that index.
            out.emplace_back();
            EXPECT_EQ(list->at(i, out.back()), 1);
        }
        return out;
    }

    MemorySettings m_settings;
};

TEST_F(GMassStorageFontListTest, EachStorageGivesAListOfItsKind)
{
    // Expected selection kind for each storage index: ROM 1, disk 2, flash 3, DIMM 4.
    const int32_t kinds[] = {1, 1, 2, 2, 3, 3, 4, 4, 4, 4};
    for (int index = 0; index < kFontStorageCount; ++index) {
        SCOPED_TRACE(index);
        // The header value differs per storage, 0x108 for index 8 for example, so a list read from
        // the wrong file would show.
        installFile(index, listFileBytes(0x100 + index, {{"Arial", "\x1B(s4148T", {106}}}));
        GMassStorageFontList file(index, &m_settings);
        int32_t key = 0;
        ASSERT_NE(file.open(key), nullptr);
        EXPECT_EQ(key, kFontStorageKeys[index]);
        const std::unique_ptr<GDeviceFontList> list(file.deviceFontList());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->key(), kFontStorageKeys[index]);
        // The header value must come through twice: from the device list, and from the file object
        // that made it.
        EXPECT_EQ(list->storageValue(), 0x100u + index);
        EXPECT_EQ(file.headerValue(), 0x100u + index);
        GDeviceFontDescription font;
        ASSERT_EQ(list->at(0, font), 1);
        EXPECT_EQ(std::string(font.faceName().data()), "Arial");
        // The generators that look a face up in a face name list find it.
        EXPECT_TRUE(faceNameListed(font.faceName().data(), "Arial"));
        EXPECT_EQ(std::string(font.selectionString().data()), "\x1B(s4148T");
        EXPECT_EQ(font.selectionKind(), kinds[index]);
        EXPECT_EQ(font.mappingId(), 0);
    }
    // Anchors the key table to a named attribute. The loop compares keys with the same table and
    // would not notice if its order changed.
    EXPECT_EQ(kFontStorageKeys[8], eAttr_DimmFonts3);
}

// Each value in the file becomes one code, in file order and with duplicates kept: 58 and 214 both
// give 9. An unknown value such as 999 gives 0 instead of being dropped. In some cases 16 is the
// main code and is added after the others, so 106 and 55 give 4, 7, 16; where 207 already gave 16,
// it is not added again. The sixteen-value case therefore yields seventeen codes.
TEST_F(GMassStorageFontListTest, CharacterSetValuesBecomeCodes)
{
    const struct {
        std::vector<uint16_t> values;
        int32_t main;
        std::vector<int32_t> codes;
    } cases[] = {
        {{106, 5}, 4, {4, 3}},
        {{106, 55}, 16, {4, 7, 16}},
        {{207, 106}, 16, {16, 4}},
        {{8}, 54, {54}},
        {{999}, 0, {0}},
        {{5, 6, 7, 51, 153, 215, 213, 210, 208, 212, 151, 201, 202, 203, 204, 205}, 16,
            {3, 53, 55, 9, 7, 12, 8, 4, 5, 6, 14, 15, 17, 18, 19, 21, 16}},
        {{206, 216, 217, 58, 214}, 16, {23, 22, 20, 9, 9, 16}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.values));
        const auto fonts = descriptionsOf({{"F", "S", c.values}});
        ASSERT_EQ(fonts.size(), 1u);
        EXPECT_EQ(fonts[0].characterSet(), c.main);
        EXPECT_EQ(fonts[0].characterSets(), c.codes);
    }
}

// The family is the high half of the byte, up to 0x50; 0x60 falls back to 0. The pitch flag is set
// when the low bit is set or the font is not scalable. So 0x31 with technology 2 gives family 48
// and flag 1, while 0x52 with technology 0 has a clear low bit but still gets the flag.
// Technologies 2, 3 and 4 give isScalable 1, 2 and 5; the others tried here, 0, 1 and 5, give 0.
TEST_F(GMassStorageFontListTest, PitchFamilyAndTechnologyBecomeDescriptionFields)
{
    const struct {
        uint8_t pitchAndFamily, technology;
        int32_t family, pitchFlag, isScalable;
    } cases[] = {
        {0x31, 2, 48, 1, 1},
        {0x30, 3, 48, 0, 2},
        {0x20, 4, 32, 0, 5},
        {0x40, 1, 64, 1, 0},  // a fixed-size font always gets the pitch flag
        {0x52, 0, 80, 1, 0},
        {0x10, 2, 16, 0, 1},
        {0x0F, 2, 0, 1, 1},
        {0x60, 2, 0, 0, 1},
        {0x21, 5, 32, 1, 0},
    };
    for (const auto& c : cases) {
        // The braces widen the bytes to int; streamed as uint8_t they would print as characters.
        SCOPED_TRACE(testing::Message() << int {c.pitchAndFamily} << " " << int {c.technology});
        // The last three values are weight, italic and height, which must come through unchanged
        // whatever the technology.
        ListFont font {"F", "S", {106}, c.technology, c.pitchAndFamily, 700, 1, 24};
        const auto fonts = descriptionsOf({font});
        ASSERT_EQ(fonts.size(), 1u);
        EXPECT_EQ(fonts[0].family(), c.family);
        EXPECT_EQ(fonts[0].pitchFlag(), c.pitchFlag);
        EXPECT_EQ(fonts[0].isScalable(), c.isScalable);
        EXPECT_EQ(fonts[0].weight(), 700);
        EXPECT_EQ(fonts[0].isItalic(), 1);
        EXPECT_EQ(fonts[0].height(), 24);
    }
}

// Five fonts take three different paths. "One" and "Two" reach both the device list and the
// enumeration. "Hidden", with technology 0x82, is enumerated but left out of the device list.
// "None", without character sets, and "Many", with seventeen, appear in neither.
TEST_F(GMassStorageFontListTest, FontsNotForDeviceListsAreOnlyEnumerated)
{
    // One value more than the sixteen that the character set test shows being accepted.
    std::vector<uint16_t> tooMany(17, 106);
    installFile(6,
        listFileBytes(7,
            {{"One", "a", {106}}, {"Hidden", "b", {106}, 0x82}, {"None", "c", {}}, {"Many", "d", tooMany},
                {std::string("Two\0junk", 8), "e", {106}}}));
    GMassStorageFontList file(6, &m_settings);
    int32_t key = 0;
    // Nothing is listed before the file is open.
    EXPECT_EQ(file.deviceFontList(), nullptr);
    // The callback would return 1 per font, so a total of 0 shows that it was not called.
    EXPECT_EQ(file.enumerate(
                  [](const RWCString&, const RWCString&, const GMassStorageFontEntry&, void*) { return 1; }, nullptr),
        0);
    ASSERT_NE(file.open(key), nullptr);
    const std::unique_ptr<GDeviceFontList> list(file.deviceFontList());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->entries(), 2u);
    GDeviceFontDescription font;
    // Index 1 is "Two" because device list indexes count just the fonts that were kept, not
    // positions in the file.
    ASSERT_EQ(list->at(1, font), 1);
    // Names end at their first zero byte.
    EXPECT_EQ(font.faceName().length(), 3u);
    EXPECT_EQ(std::string(font.faceName().data()), "Two");

    std::vector<std::string> seen;
    // The total is the sum of the callback's results. Returning the technology gives 2 + 130 + 2 =
    // 134 and so also proves that each entry reached the callback with its own data. The callback
    // captures nothing, so the vector travels through the user pointer.
    const int32_t total = file.enumerate(
        [](const RWCString& face, const RWCString&, const GMassStorageFontEntry& entry, void* user) {
            static_cast<std::vector<std::string>*>(user)->push_back(face.data());
            return int32_t {entry.technology};
        },
        &seen);
    EXPECT_EQ(seen, (std::vector<std::string> {"One", "Hidden", "Two"}));
    EXPECT_EQ(total, 2 + 0x82 + 2);
}

// The smallest file that loads has 36 bytes. It names no fonts, yet still gives a device list, so
// an empty list and a refused file remain distinguishable.
TEST_F(GMassStorageFontListTest, FilesOfThirtyFiveBytesOrLessAreNotLoaded)
{
    for (const size_t size : {size_t {35}, size_t {36}}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> bytes(size, 0);
        // The length field at offset 4 is set to the true size, so the 35-byte file is refused for
        // being too small and not for a wrong length.
        bytes[4] = static_cast<uint8_t>(size);
        bytes[8] = 0x55;
        installFile(0, bytes);
        GMassStorageFontList file(0, &m_settings);
        int32_t key = 1;
        // Opening succeeds for both sizes; the size is judged when the file is loaded.
        ASSERT_NE(file.open(key), nullptr);
        const bool loads = size == 36;
        // On success load sets the key to the storage's attribute; on failure it clears it to 0.
        EXPECT_EQ(file.load(key) != nullptr, loads);
        EXPECT_EQ(key, loads ? eAttr_RomAddOnFonts1 : 0);
        EXPECT_EQ(file.headerValue(), loads ? 0x55u : 0u);
        const std::unique_ptr<GDeviceFontList> list(file.deviceFontList());
        EXPECT_EQ(list != nullptr, loads);
    }
}

// Damage falls into two classes. A length field that disagrees with the file or is smaller than
// the header refuses the whole file. A bad font table or font entry still loads, but the list
// stops at the damage: when the second font is broken, the intact third one is dropped too and one
// font remains.
TEST_F(GMassStorageFontListTest, DamagedFilesAreRefusedOrCutWithoutACrash)
{
    const std::vector<uint8_t> good =
        listFileBytes(3, {{"First", "a", {106}}, {"Second", "b", {106, 5}}, {"Third", "c", {108}}});
    // Takes the bytes by value, so each case damages its own copy and the good file stays intact.
    // Values are written low byte first.
    const auto put32 = [](std::vector<uint8_t> bytes, size_t at, uint32_t value) {
        for (int b = 0; b < 4; ++b)
            bytes[at + b] = static_cast<uint8_t>(value >> (8 * b));
        return bytes;
    };
    // Offset 36 holds the position of the second font's entry. The cases below add 6 or 10 to it
    // to damage fields inside that entry.
    const uint32_t second = good[36] | good[37] << 8 | good[38] << 16 | good[39] << 24;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool loads;
        size_t fonts;
    } cases[] = {
        {"intact", good, true, 3},
        {"a length past the end of the file", put32(good, 4, static_cast<uint32_t>(good.size() + 1)), false, 0},
        {"a length below the header", put32(good, 4, 20), false, 0},
        {"a font table longer than the file", put32(good, 28, 0x40000000), true, 0},
        {"a font offset past the end", put32(good, 36, 0xFFFFFFF0), true, 1},
        {"a font head cut by the end", put32(good, 36, static_cast<uint32_t>(good.size() - 10)), true, 1},
        {"a face name offset past the end", put32(good, second + 6, 0x7FFFFFFF), true, 1},
        {"a selection string longer than the file", put32(good, second + 10, 0xFFFF), true, 1},
        {"a file cut short of its length", std::vector<uint8_t>(good.begin(), good.end() - 4), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        installFile(4, c.bytes);
        GMassStorageFontList file(4, &m_settings);
        int32_t key = 0;
        // Damaged files still open; the refusal shows up as a missing device list.
        ASSERT_NE(file.open(key), nullptr);
        const std::unique_ptr<GDeviceFontList> list(file.deviceFontList());
        ASSERT_EQ(list != nullptr, c.loads);
        if (list != nullptr) {
            EXPECT_EQ(list->entries(), c.fonts);
        }
    }
}

// Three ways to have no file: a storage without a path, a path to a file that does not exist, and
// an index that is no storage.
TEST_F(GMassStorageFontListTest, MissingFilesGiveNothing)
{
    GMassStorageFontList unnamed(3, &m_settings);
    int32_t key = 0;
    EXPECT_EQ(unnamed.open(key), nullptr);
    // A failed open on a valid storage still reports which attribute the storage belongs to.
    EXPECT_EQ(key, eAttr_DiskFonts2);
    m_settings.strings[kPathNames[3]] = (m_root.path() / "absent.lst").u16string();
    GMassStorageFontList absent(3, &m_settings);
    EXPECT_EQ(absent.open(key), nullptr);
    // A failed load clears the key, unlike the failed open of the unnamed storage above.
    EXPECT_EQ(absent.load(key), nullptr);
    EXPECT_EQ(key, 0);
    GMassStorageFontList outside(kNoFontStorage, &m_settings);
    EXPECT_EQ(outside.open(key), nullptr);
    EXPECT_EQ(key, 0);
}

class MassStorageFontsTest : public HostFactoryFixture {
protected:
    RWWString driverDirectory()
    {
        RWWString directory;
        return factory().driverDirectory(directory);
    }

    MemorySettings m_settings;
};

// A path inside the driver directory is stored without the directory and its separator, and the
// directory is put back on reading. Both directions have to agree or the file would no longer be
// found.
TEST_F(MassStorageFontsTest, RelativePathsLiveInTheDriverDirectory)
{
    const RWWString full = driverDirectory() + RWWString(u"/fonts.lst");
    ASSERT_EQ(SetFontStoragePath(m_settings, 4, full), 1);
    EXPECT_EQ(m_settings.strings[u"FlashFonts1"], u"fonts.lst");
    EXPECT_EQ(FontStoragePath(m_settings, 4), full);

    // A path elsewhere is kept whole; so is one in a directory whose name
    // merely begins like the driver directory.
    const RWWString elsewhere(u"/var/fonts/a.lst");
    ASSERT_EQ(SetFontStoragePath(m_settings, 5, elsewhere), 1);
    EXPECT_EQ(FontStoragePath(m_settings, 5), elsewhere);
    // With a driver directory /d this is /d2/b.lst. A plain prefix comparison would take it for a
    // path inside the directory, so the separator has to be part of the test.
    const RWWString sibling = driverDirectory() + RWWString(u"2/b.lst");
    ASSERT_EQ(SetFontStoragePath(m_settings, 6, sibling), 1);
    EXPECT_EQ(FontStoragePath(m_settings, 6), sibling);

    // A storage without a path reads as an empty string, and writing to an index that is no
    // storage answers 0.
    EXPECT_EQ(FontStoragePath(m_settings, 7), RWWString());
    EXPECT_EQ(SetFontStoragePath(m_settings, kNoFontStorage, full), 0);
}

// Runs the whole chain on real printer data instead of the maps: store the path, derive the flag,
// disable the storage, derive the flag again, then read the list.
TEST_F(MassStorageFontsTest, ListFilesAndFlagsLiveInThePrintersData)
{
    GPrinterDataStore store(&m_printer);
    const RWWString directory = driverDirectory();
    std::filesystem::create_directories(std::filesystem::path(directory.str()));
    const auto bytes = listFileBytes(9, {{"Quillbook", "\x1B(s4197T", {106}}});
    writeFileBytes(std::filesystem::path(directory.str()) / "dimm3.lst", std::string(bytes.begin(), bytes.end()));
    ASSERT_EQ(SetFontStoragePath(store, 8, directory + RWWString(u"/dimm3.lst")), 1);
    RWWString stored;
    EXPECT_EQ(factory().stringData(stored, &m_printer, RWWString(u"DIMMFonts3"), RWWString()).str(), u"dimm3.lst");

    EXPECT_EQ(UpdateMassStorageFontsFlag(store), 1);
    // The fallback 7 is neither of the flag's values, so a flag that was never written cannot pass
    // for 0 or 1.
    EXPECT_EQ(factory().dWordData(&m_printer, RWWString(u"MassStorageFonts"), 7), 1u);
    EXPECT_EQ(EnableFontStorage(store, 8, 0), 1);
    // Storage 8 is bit 8 of the mask, 1 << 8 = 0x100.
    EXPECT_EQ(factory().dWordData(&m_printer, RWWString(u"DisabledMSDs"), 0), 0x100u);
    EXPECT_EQ(UpdateMassStorageFontsFlag(store), 1);
    EXPECT_EQ(factory().dWordData(&m_printer, RWWString(u"MassStorageFonts"), 7), 0u);

    // Disabling the storage changed the flag but does not stop its list from being read.
    GMassStorageFontList file(8, &store);
    int32_t key = 0;
    ASSERT_NE(file.open(key), nullptr);
    EXPECT_EQ(key, eAttr_DimmFonts3);
    const std::unique_ptr<GDeviceFontList> list(file.deviceFontList());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->entries(), 1u);
    EXPECT_EQ(list->storageValue(), 9u);
}

// Bit n of the mask disables storage n. Disabling 7 gives 0x80, adding 2 gives 0x84, and enabling
// 7 again leaves 0x04, so each change must keep the other bits.
TEST_F(MassStorageFontsTest, DisabledStoragesAreAMaskInPrinterData)
{
    EXPECT_EQ(DisabledFontStorages(m_settings), 0u);  // missing: every storage enabled
    EXPECT_EQ(EnableFontStorage(m_settings, 7, 0), 1);
    EXPECT_EQ(m_settings.numbers[u"DisabledMSDs"], 0x80u);
    EXPECT_TRUE(IsFontStorageDisabled(m_settings, 7));
    EXPECT_EQ(EnableFontStorage(m_settings, 2, 0), 1);
    EXPECT_EQ(EnableFontStorage(m_settings, 7, 2), 1);  // neither: kept
    EXPECT_EQ(DisabledFontStorages(m_settings), 0x84u);
    EXPECT_EQ(EnableFontStorage(m_settings, 7, 1), 1);
    EXPECT_EQ(DisabledFontStorages(m_settings), 0x04u);
    // Index 40 lies beyond the 32 bits of the mask and has to answer false without shifting by
    // that amount.
    EXPECT_FALSE(IsFontStorageDisabled(m_settings, 40));
    // A stored mask with every bit set is answered as it is, and kept.
    ASSERT_EQ(SetDisabledFontStorages(m_settings, 0xFFFFFFFF), 1);
    EXPECT_EQ(DisabledFontStorages(m_settings), 0xFFFFFFFFu);
    EXPECT_EQ(m_settings.numbers[u"DisabledMSDs"], 0xFFFFFFFFu);

    EXPECT_EQ(HasMassStorageFonts(m_settings), 0);
    ASSERT_EQ(SetHasMassStorageFonts(1, m_settings), 1);
    EXPECT_EQ(HasMassStorageFonts(m_settings), 1);
    // The value 5 is stored as 0, over the 1 written just before, and the call still reports
    // success.
    ASSERT_EQ(SetHasMassStorageFonts(5, m_settings), 1);
    EXPECT_EQ(m_settings.numbers[u"MassStorageFonts"], 0u);
}

// Both ends of the range count. With all four DIMM paths set and enabled nothing is free;
// disabling 7 offers 7; clearing the path of 9 then makes 9 win over the disabled 7. Among several
// empty storages the first is chosen.
TEST_F(MassStorageFontsTest, FreeStorageIsAnEmptyOneElseADisabledOne)
{
    for (int index = 6; index <= 9; ++index)
        m_settings.strings[kPathNames[index]] = u"dimm.lst";
    EXPECT_EQ(FindFreeFontStorage(m_settings, 6, 9), kNoFontStorage);
    (void)EnableFontStorage(m_settings, 7, 0);
    EXPECT_EQ(FindFreeFontStorage(m_settings, 6, 9), 7);
    m_settings.strings.erase(kPathNames[9]);
    EXPECT_EQ(FindFreeFontStorage(m_settings, 6, 9), 9);
    EXPECT_EQ(FindFreeFontStorage(m_settings, 0, 1), 0);
}

// A storage with a path sets the flag, except that a disabled DIMM does not count while a disabled
// flash store does. The result of the call says whether the stored flag had to change, not what
// the flag is.
TEST_F(MassStorageFontsTest, FontsFlagFollowsThePathsAndEnabledDimms)
{
    const struct {
        const char* name;
        std::vector<int> paths;
        uint32_t disabled;
        uint32_t storedFlag;
        int changed;
        uint32_t flag;
    } cases[] = {
        {"only a disabled DIMM, flag was set", {8}, 1u << 8, 1, 1, 0},
        {"only a disabled DIMM, flag was clear", {8}, 1u << 8, 0, 0, 0},
        {"an enabled DIMM", {8}, 0, 0, 1, 1},
        {"a disabled flash store still counts", {5}, 1u << 5, 0, 1, 1},
        {"nothing, flag was set", {}, 0, 1, 1, 0},
        {"a disk, flag already set", {2}, 0, 1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh settings for each case, so no paths are carried over from the one before.
        MemorySettings settings;
        for (int index : c.paths)
            settings.strings[kPathNames[index]] = u"x.lst";
        settings.numbers[u"DisabledMSDs"] = c.disabled;
        settings.numbers[u"MassStorageFonts"] = c.storedFlag;
        EXPECT_EQ(UpdateMassStorageFontsFlag(settings), c.changed);
        EXPECT_EQ(settings.numbers[u"MassStorageFonts"], c.flag);
    }
}

}  // namespace

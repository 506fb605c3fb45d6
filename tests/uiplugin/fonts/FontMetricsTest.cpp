// Printer font metrics and cartridge files converted for the font installer:
// the selection string and its character-set codes, the marker of a text for
// another language, bounds, cartridges split through temporary files, and an
// install into the next free DIMM storage that the engine's list reads.
#include "driverui/GNTPrinterInterface.h"
#include "engine/fonts/GDeviceFontDescription.h"
#include "engine/fonts/GDeviceFontList.h"
#include "engine/fonts/GMassStorageFontList.h"
#include "engine/fonts/MassStorageFonts.h"
#include "engine/foundation/GSettingsStore.h"
#include "engine/foundation/osfactry.h"
#include "platform/bytes/ByteReader.h"
#include "platform/bytes/ByteWriter.h"
#include "platform/files/PathMapping.h"
#include "platform/fontcnv/FontConverterControl.h"
#include "platform/host/HostConfig.h"
#include "platform/text/TextConversion.h"
#include "platform/ui/UiTest.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FontMetricsFiles.h"
#include "tests/uiplugin/ScriptedSheetHarness.h"
#include "tests/uiplugin/fonts/FontStorageSupport.h"
#include "uiplugin/fonts/GFontDimmDescription.h"
#include "uiplugin/fonts/GFontFileSet.h"
#include "uiplugin/fonts/GPcmReader.h"
#include "uiplugin/fonts/GPfmReader.h"
#include "uiplugin/sheet/GUIResources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kv::test::pcmBytes;
using kv::test::pfmBytes;
using kv::test::pfmRecord;

// Skips the record's first 24 bytes and reads a count, which must be 2, and then the two codes. It
// returns a value, so it can only use EXPECT; after a failed read the codes not reached stay 0 and
// the caller's comparison fails as well.
std::vector<uint16_t> codesOf(const std::vector<uint8_t>& record)
{
    kv::platform::ByteReader reader(record);
    uint16_t count = 0, first = 0, second = 0;
    EXPECT_TRUE(reader.skip(24) && reader.readU16(count) && reader.readU16(first) && reader.readU16(second));
    EXPECT_EQ(count, 2);
    return {first, second};
}

RWWString widePath(const fs::path& path) { return RWWString(kv::platform::utf8ToUtf16(path.string())); }

// Works with two drivers: the harness's m_driver, which takes selections in the bang form, and
// m_pclDriver, opened here through a second printer, which takes escape sequences. Which of them a
// reader is given decides whether a selection string is accepted.
class FontMetricsTest : public kv::test::ScriptedSheetHarness {
protected:
    void SetUp() override
    {
        ScriptedSheetHarness::SetUp();
        if (HasFatalFailure()) return;
        RWWString directory;
        GOSFactory::instance()->driverDirectory(directory);
        fs::create_directories(kv::platform::utf16ToUtf8(directory.str()));
        m_folder = m_root.path() / "fonts";
        fs::create_directories(m_folder);
        // A printer whose generator takes PCL escape sequences.
        ASSERT_TRUE(installDriver(u"KV Quillmark PCL Test", KV_TEST_PCL_MODEL_PATH));
        // The printer names its driver, so the driver has to be installed first. The printer is
        // then opened, and the interface is acquired from the open printer.
        ASSERT_TRUE(addPrinter(u"Quill Five", u"KV Quillmark PCL Test"));
        m_pclPrinter = open(u"Quill Five", PRINTER_ALL_ACCESS);
        m_pclDriver = acquire(m_pclPrinter, m_pclHandle);
        ASSERT_NE(m_pclDriver, nullptr);
    }

    // TearDown runs even when SetUp stopped half way, hence the two checks. The interface is
    // released before the printer it came from is closed, and both before the harness takes down
    // its own parts.
    void TearDown() override
    {
        if (m_pclDriver) (void)m_server->release(m_pclHandle);
        if (m_pclPrinter) ClosePrinter(m_pclPrinter);
        ScriptedSheetHarness::TearDown();
    }

    // Returns the path in the form the readers take. A second call with the same name replaces the
    // file, which the loops below use to run many cases through one name.
    RWWString put(const std::string& name, const std::string& bytes)
    {
        kv::test::writeFileBytes(m_folder / name, bytes);
        return widePath(m_folder / name);
    }

    // Counts over the whole journal, so a test sees every box shown since the journal was last
    // emptied, not those of a single reader.
    int messageBoxes()
    {
        int count = 0;
        for (const auto& entry : kv::ui::journalEntries())
            count += entry.kind == "messagebox";
        return count;
    }

    fs::path m_folder;
    HANDLE m_pclPrinter = nullptr;
    uint32_t m_pclHandle = 0;
    GNTPrinterInterface* m_pclDriver = nullptr;
};

// The first two cases expect equal codes, so an unknown symbol set is treated as the ANSI set. The
// two 9R cases with escape sequences differ in the character set alone, 204 against 0, and that
// changes both codes. The bang form with 9R and 0 gives the same codes as its escape form.
TEST_F(FontMetricsTest, TheSymbolSetAndCharacterSetGiveTheRecordsCodes)
{
    const struct {
        const char* name;
        std::string selection;
        uint8_t characterSet;
        bool pcl;
        std::vector<uint16_t> codes;
        // Left empty when the whole selection is kept, as with escape sequences. Of "!9R!Fixture
        // Roman!bold" just the text between the second and third bang is taken.
        std::string taken;
    } cases[] = {
        {"8U is no known set", "\x1B(8U\x1B(s0p10h12v0s3b4099T", 0, true, {210, 207}, ""},
        {"19U as the ANSI set", "\x1B(19U\x1B(s1p12v0s0b4148T", 0, true, {210, 207}, ""},
        {"9R with Russian", "\x1B(9R\x1B(s1p12v0s0b4148T", 204, true, {209, 207}, ""},
        {"9R with ANSI", "\x1B(9R\x1B(s1p12v0s0b4148T", 0, true, {209, 210}, ""},
        {"the bang form", "!9R!Fixture Roman!bold", 0, false, {209, 210}, "Fixture Roman"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RWWString file = put("one.pfm", pfmBytes(c.selection, c.characterSet));
        GPfmReader reader(file, c.pcl ? static_cast<const GUIDriver*>(m_pclDriver) : m_driver);
        ASSERT_EQ(reader.convert(), 1);
        EXPECT_EQ(reader.selectionForm(), c.pcl ? 0 : 1);
        EXPECT_EQ(codesOf(reader.record()), c.codes);
        EXPECT_EQ(reader.fontName().str(), u"Fixture Roman");
        const std::string taken = c.taken.empty() ? c.selection : c.taken;
        EXPECT_EQ(kv::platform::utf16ToUtf8(reader.selectionString().str()), taken);
        // The record carries both texts after its 30 fixed bytes.
        const std::vector<uint8_t>& bytes = reader.record();
        // "Fixture Roman" has 13 letters and a zero, hence 14. The 19U selection has 22
        // characters, so its record is 30 + 14 + 22 + 1 = 67 bytes; the bang form's is 30 + 14 +
        // 13 + 1 = 58.
        ASSERT_EQ(bytes.size(), 30 + 14 + taken.size() + 1);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 30), "Fixture Roman");
    }
    // Without the converter library the user is warned once.
    EXPECT_EQ(messageBoxes(), 1);
}

// An escape sequence is refused by m_driver, which wants the bang form. The reader then looks for
// a second selection behind the marker ~XL~ and takes the name and the symbol set from there.
TEST_F(FontMetricsTest, ARefusedSelectionIsTakenFromBehindTheMarker)
{
    // The text has 16 characters; the length 17 is given so that the closing zero goes into the
    // file with it.
    const RWWString marked = put("marked.pfm", pfmBytes("\x1B(19U", 0, std::string("~XL~!19U!Marked!", 17)));
    GPfmReader reader(marked, m_driver);
    ASSERT_EQ(reader.convert(), 1);
    EXPECT_EQ(reader.selectionString().str(), u"Marked");
    EXPECT_EQ(codesOf(reader.record()), (std::vector<uint16_t> {210, 207}));

    // One letter of the marker differs, so the text behind it is not used and the conversion
    // fails.
    const RWWString plain = put("plain.pfm", pfmBytes("\x1B(19U", 0, std::string("~XX~!19U!Marked!", 17)));
    GPfmReader refused(plain, m_driver);
    EXPECT_EQ(refused.convert(), 0);
    // The face name was read before the selection was refused, so the display name can show it
    // together with the path, which tells the user which font was turned down.
    EXPECT_EQ(refused.nameRead(), 1);
    EXPECT_EQ(refused.displayName().str(), u"Fixture Roman  (" + plain.str() + u")");
}

// Every broken variant is a copy of one good file with a single change, so a refusal can have no
// other cause. nameRead tells how far the reader came: faults in the size, the header or the face
// name leave it 0, while faults found later leave it 1.
TEST_F(FontMetricsTest, FilesOutsideTheirBoundsAreRefused)
{
    const std::string good = pfmBytes("!9R!Sized!", 0);
    std::string badFace = good;
    // The face name starts at 170 and its 14 bytes end at 184. Making the low byte of its offset
    // 0xFF moves it to 255 or beyond, past the end.
    badFace[105] = static_cast<char>(0xFF);
    std::string badSelection = good;
    badSelection[147 + 8] = static_cast<char>(0xF0);
    // A proportional font names a width table of 450 bytes after the header.
    std::string widthTableOutside = good;
    // The table would have to end at 117 + 450 = 567, far behind the end of this short file.
    widthTableOutside[90] = 0x31;
    std::string driverInfoOutside = good;
    // This is the second byte of the offset, so 0xF0 there makes the offset at least 0xF000, or
    // 61440.
    driverInfoOutside[117 + 22 + 1] = static_cast<char>(0xF0);
    const struct {
        const char* name;
        std::string bytes;
        // Padding with zeros behind the font is harmless: a length of kTooLarge - 1 is accepted,
        // and kTooLarge itself is the first length refused.
        int result, nameRead;
    } cases[] = {
        {"the largest size", good + std::string(GPfmReader::kTooLarge - 1 - good.size(), '\0'), 1, 1},
        {"one byte more", good + std::string(GPfmReader::kTooLarge - good.size(), '\0'), 0, 0},
        {"shorter than the header", good.substr(0, 116), 0, 0},
        {"the face name outside", badFace, 0, 0},
        {"the selection string outside", badSelection, 0, 1},
        {"the width table outside", widthTableOutside, 0, 1},
        {"the driver information outside", driverInfoOutside, 0, 1},
        {"the face name without its zero", good.substr(0, 170 + 3), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GPfmReader reader(put("bounds.pfm", c.bytes), m_driver);
        EXPECT_EQ(reader.convert(), c.result);
        EXPECT_EQ(reader.nameRead(), c.nameRead);
        // A refused file leaves no partly filled record that a caller could add to a description.
        EXPECT_EQ(reader.record().empty(), c.result == 0);
    }
}

// Each record is converted from a file of the private temporary directory
// that only its owner may read, and none is left.
TEST_F(FontMetricsTest, ACartridgeAddsEachRecordAndLeavesNoTemporaryFile)
{
    // The empty u"" in front turns the macro's plain literal into a UTF-16 one, since adjacent
    // literals are joined. The library stays loaded until it is freed at the end of the test.
    ASSERT_EQ(GUIResources::loadResourceLibrary(RWWString(u"" KV_TEST_PLUGIN_STRINGS_PATH)), 1);
    // The converter is placed in the driver directory under its own file name, and before the
    // first conversion, so that it is found there and its calls are recorded.
    fs::copy_file(KV_TEST_FONT_CONVERTER_PATH, m_driverDirectory / fs::path(KV_TEST_FONT_CONVERTER_PATH).filename());
    GFontFileSet set(m_model.get());
    GFontDimmDescription description(6, m_driver);
    int32_t key = 0;
    (void)description.load(key);
    const std::string first = pfmRecord(pfmBytes("!9R!Alpha!", 0, "", "Alpha"));
    const std::string second = pfmRecord(pfmBytes("!19U!Beta!", 0, "", "Beta"));
    const RWWString file = put("office.pcm", pcmBytes({first, second}));
    // The cartridge reader has two outputs: the fonts and the name go into the description, while
    // notes about fonts, such as a missing screen font, go into the set.
    GPcmReader cartridge(file, description, set, m_driver);
    EXPECT_EQ(cartridge.convert(), 1);
    EXPECT_EQ(cartridge.cartridgeName().str(), u"Office Cartridge");
    EXPECT_EQ(description.name().str(), u"Office Cartridge");
    EXPECT_EQ(description.contains(RWWString(u"Alpha")), 1);
    EXPECT_EQ(description.contains(RWWString(u"Beta")), 1);
    EXPECT_EQ(set.noScreenFontCount(), 2);
    // With an error code the iterator does not throw; a temporary directory that does not exist
    // simply gives no entries.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(kv::platform::HostConfig::tempDirectory(), ec))
        EXPECT_NE(entry.path().extension(), ".PFM") << entry.path();
    const std::vector<kv::fontcnv::Call> calls = kv::fontcnv::calls();
    ASSERT_EQ(calls.size(), 2u);
    for (const auto& call : calls) {
        SCOPED_TRACE(call.path);
        // The converter is given a path in the driver's form, which has to be mapped to the host's
        // before it can be compared with the temporary directory.
        const auto host = kv::platform::hostPathOf(std::string_view(call.path));
        ASSERT_TRUE(host);
        EXPECT_EQ(host->parent_path(), kv::platform::HostConfig::tempDirectory());
        EXPECT_EQ(call.mode, 0600u);
    }

    // A first record that reaches within a header's size of the end of the
    // metrics area converts nothing.
    GFontDimmDescription other(7, m_driver);
    GPcmReader cut(put("cut.pcm", pcmBytes({first}, static_cast<uint32_t>(first.size()) - 116)), other, set, m_driver);
    // The result is 0 because no font was added, and the description must not have been touched on
    // the way.
    EXPECT_EQ(cut.convert(), 0);
    EXPECT_EQ(other.fontCount(), 0);
    GUIResources::freeResourceLibrary();
}

// The cartridge's name is read within 512 bytes and the file's end; a
// metrics area past the file's end stops at it, and a record that reaches
// past the area ends the cartridge.
TEST_F(FontMetricsTest, ACartridgeIsReadWithinItsFileAndItsMetricsArea)
{
    const std::string first = pfmRecord(pfmBytes("!9R!Alpha!", 0, "", "Alpha"));
    const std::string second = pfmRecord(pfmBytes("!19U!Beta!", 0, "", "Beta"));
    // Takes the bytes by value and changes that copy, so plain can be reused. The value is written
    // lowest byte first: 0x0201 becomes 01 02 00 00.
    const auto patched = [](std::string bytes, size_t at, uint32_t value) {
        for (size_t b = 0; b < 4; ++b)
            bytes[at + b] = static_cast<char>(value >> (8 * b));
        return bytes;
    };
    const std::string plain = pcmBytes({first, second});
    // The tail follows directly on plain, so plain.size() is the offset of its first byte. No zero
    // is added, which leaves the file's end as the name's only limit unless the tail is longer
    // than 512.
    const auto namedAtEnd = [&](const std::string& tail) {
        return patched(plain + tail, 8, static_cast<uint32_t>(plain.size()));
    };
    // The last case patches the size field of the second record: 16 and 17 bytes, the latter
    // "Office Cartridge" with its zero, then the whole first record, then 2 bytes into the second.
    // One more than the true size makes the record end one byte past the area.
    const struct {
        const char* what;
        std::string bytes;
        std::u16string name;
        bool alpha, beta;
    } cases[] = {
        {"the name without its zero at the file's end", namedAtEnd("Tail"), u"Tail", true, true},
        {"a name of 600 bytes", namedAtEnd(std::string(600, 'N')), std::u16string(512, u'N'), true, true},
        {"the name past the file's end", patched(plain, 8, static_cast<uint32_t>(plain.size())), u"", true, true},
        {"the metrics area past the file's end", patched(plain, 4, 0xFFFFFFFFu), u"Office Cartridge", true, true},
        {"the second record reaching past the area",
            patched(plain, 16 + 17 + first.size() + 2, static_cast<uint32_t>(second.size() + 1)), u"Office Cartridge",
            true, false},
    };
    int index = 6;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GFontFileSet set(m_model.get());
        GFontDimmDescription description(index++, m_driver);
        int32_t key = 0;
        (void)description.load(key);
        GPcmReader cartridge(put("bounds.pcm", c.bytes), description, set, m_driver);
        // Every case gives 1: a missing name does not matter, and one converted record is enough.
        EXPECT_EQ(cartridge.convert(), 1);
        EXPECT_EQ(cartridge.cartridgeName().str(), c.name);
        EXPECT_EQ(description.contains(RWWString(u"Alpha")), c.alpha ? 1 : 0);
        EXPECT_EQ(description.contains(RWWString(u"Beta")), c.beta ? 1 : 0);
        // Five cases share the storages 6 to 9, so the last uses 6 again. It expects no Beta there
        // although the first case converted one, so a conversion must not store its fonts without
        // a save.
        if (index > 9) index = 6;
    }
}

// Two good files, one with a selection m_driver refuses and one too short to hold a header go
// through a single install. The good ones share one description, so just one storage is used and
// the next free one is 7.
TEST_F(FontMetricsTest, InstalledFontsFillTheNextFreeDimmStorage)
{
    put("alpha.pfm", pfmBytes("!9R!Alpha!", 0, "", "Alpha"));
    put("beta.pfm", pfmBytes("!19U!Beta!", 0, "", "Beta"));
    put("refused.pfm", pfmBytes("\x1B(8U", 0, "", "Refused"));
    put("short.pfm", "too short");
    GFontFileSet set(m_model.get());
    set.setName(RWWString(u"Office fonts"));
    for (const char16_t* name : {u"alpha.pfm", u"beta.pfm", u"refused.pfm", u"short.pfm"})
        set.select(RWWString(name));
    EXPECT_EQ(set.install(widePath(m_folder), RWWString(u"*.pfm")), 1);
    EXPECT_EQ(set.storageIndex(), 7);
    ASSERT_EQ(set.rejectedCount(), 1);
    // Searching backwards from position 0 can only match at the start. A rejected font is listed
    // by its name and path, an unreadable file by its path alone.
    EXPECT_EQ(set.rejectedAt(0).str().rfind(u"Refused  (", 0), 0u);
    ASSERT_EQ(set.unreadableCount(), 1);
    EXPECT_EQ(set.unreadableAt(0), widePath(m_folder / "short.pfm"));

    // A store and a font list of their own check what the install really wrote, independently of
    // the objects it used.
    std::unique_ptr<GSettingsStore> store(GOSFactory::instance()->newSettingsStore(m_driver));
    EXPECT_FALSE(IsFontStorageDisabled(*store, 6));
    GMassStorageFontList list(6, store.get());
    int32_t key = 0;
    ASSERT_NE(list.open(key), nullptr);
    const std::unique_ptr<GDeviceFontList> fonts(list.deviceFontList());
    ASSERT_NE(fonts, nullptr);
    ASSERT_EQ(fonts->entries(), 2u);
    GDeviceFontDescription font;
    ASSERT_EQ(fonts->at(0, font), 1);
    // alpha.pfm was converted before beta.pfm, and a new font goes to the front, so Beta is at 0.
    EXPECT_EQ(std::string(font.faceName().data()), "Beta");
    GFontDimmDescription written(6, m_driver);
    int32_t loadedKey = 0;
    ASSERT_NE(written.load(loadedKey), nullptr);
    EXPECT_EQ(written.name().str(), u"Office fonts");
}

// Files named by path are taken by their extensions: a description takes a
// storage of its own first, then the metrics and cartridge files share one
// new description; once every storage is used the fonts are unreadable.
TEST_F(FontMetricsTest, FilesNamedByPathShareOneDescriptionAfterTheCopiedOnes)
{
    GFontDimmDescription made(0, m_driver);
    ASSERT_EQ(made.add(RWWString(u"Copied"), RWWString(u"!9R!Copied!"), kv::test::fontRecord()), 1);
    made.saveIfChanged();
    const std::string description = kv::test::fileBytes(kv::platform::utf16ToUtf8(made.filePath().str()));
    // The order matters for the expected lists below. The extensions are in mixed case, and a file
    // without one is read as font metrics.
    const std::vector<RWWString> files = {
        put("alpha.PFM", pfmBytes("!9R!Alpha!", 0, "", "Alpha")),
        put("ready.KVD", description),
        put("office.pcm", pcmBytes({pfmRecord(pfmBytes("!19U!Beta!", 0, "", "Beta"))})),
        put("noext", pfmBytes("!19U!Gamma!", 0, "", "Gamma")),
    };
    GFontFileSet set(m_model.get());
    EXPECT_EQ(set.installFiles(files), 1);
    EXPECT_EQ(set.unreadableCount() + set.rejectedCount(), 0);
    std::unique_ptr<GSettingsStore> store(GOSFactory::instance()->newSettingsStore(m_driver));
    const auto faces = [&](int index) { return kv::test::engineFonts(index, store.get()); };
    // ready.KVD is second in the list but gets storage 6, ahead of the fonts of alpha.PFM.
    EXPECT_EQ(faces(6), (std::vector<std::string> {"Copied"}));
    // The reverse of the order given, as each font is put in front of those before it.
    EXPECT_EQ(faces(7), (std::vector<std::string> {"Gamma", "Beta", "Alpha"}));
    GFontDimmDescription written(7, m_driver);
    int32_t key = 0;
    ASSERT_NE(written.load(key), nullptr);
    // No name was set on the file set, so the description takes the cartridge's.
    EXPECT_EQ(written.name().str(), u"Office Cartridge");

    for (int index : {8, 9})
        ASSERT_EQ(SetFontStoragePath(*store, index, RWWString(u"taken.kvd")), 1);
    GFontFileSet full(m_model.get());
    // Storages 6 and 7 were filled by the install and 8 and 9 by hand, so none is free. The file
    // itself is good, yet it is listed so that the user learns it was not installed.
    EXPECT_EQ(full.installFiles({files[0]}), 0);
    ASSERT_EQ(full.unreadableCount(), 1);
    EXPECT_EQ(full.unreadableAt(0), files[0]);
}

// A converted font whose name an installed outline family has, in any
// case, has a screen font; the others are listed without one.
TEST_F(FontMetricsTest, AFontNamedAsAnInstalledFamilyHasAScreenFont)
{
    // The family is installed by putting its file into the fonts folder of the test's own Windows
    // directory, so fonts of the machine do not count.
    const fs::path fonts = kv::platform::HostConfig::windowsDirectory() / "fonts";
    fs::create_directories(fonts);
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", fonts / "DejaVuSansMono.ttf");
    const struct {
        const char* face;
        int screenFont;
    } cases[] = {
        {"DejaVu Sans Mono", 1}, {"dejavu sans mono", 1}, {"DejaVu Sans Mono Oblique", 0}, {"Fixture Roman", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.face);
        GPfmReader reader(put("screen.pfm", pfmBytes("!9R!Screen!", 0, "", c.face)), m_driver);
        ASSERT_EQ(reader.convert(), 1);
        EXPECT_EQ(reader.hasScreenFont(), c.screenFont);
    }
    put("mono.pfm", pfmBytes("!9R!Mono!", 0, "", "DejaVu Sans Mono"));
    put("roman.pfm", pfmBytes("!9R!Roman!", 0, "", "Fixture Roman"));
    GFontFileSet set(m_model.get());
    set.select(RWWString(u"mono.pfm"));
    set.select(RWWString(u"roman.pfm"));
    EXPECT_EQ(set.install(widePath(m_folder), RWWString(u"*.pfm")), 1);
    // The same test runs during an install: the DejaVu font is left out of the list, and both
    // fonts are installed all the same.
    ASSERT_EQ(set.noScreenFontCount(), 1);
    EXPECT_EQ(set.noScreenFontAt(0).str(), u"Fixture Roman");
}

// The converter is asked while a font is converted, so its answer is set before each reader runs.
// Its name replaces the face name only when it reports no error; after an error, 7 with 42 here,
// the face name stays and the display name carries both numbers and the path.
TEST_F(FontMetricsTest, TheConverterLibraryNamesTheFontOrReportsItsError)
{
    ASSERT_EQ(GUIResources::loadResourceLibrary(RWWString(u"" KV_TEST_PLUGIN_STRINGS_PATH)), 1);
    fs::copy_file(KV_TEST_FONT_CONVERTER_PATH, m_driverDirectory / fs::path(KV_TEST_FONT_CONVERTER_PATH).filename());
    const RWWString file = put("one.pfm", pfmBytes("!9R!Named!", 0));
    const struct {
        const char* name;
        kv::fontcnv::Answer answer;
        std::u16string fontName, displayName;
    } cases[] = {
        {"the name left to the plug-in", {}, u"Fixture Roman", u"Fixture Roman"},
        {"a name of its own", {0, "Fixture Screen Roman", 0}, u"Fixture Screen Roman", u"Fixture Screen Roman"},
        {"an error", {7, "Ignored", 42}, u"Fixture Roman", u"Fixture Roman ( 7 , 42 ) " + file.str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(kv::fontcnv::setAnswer(c.answer));
        GPfmReader reader(file, m_driver);
        // An error of the converter does not fail the conversion; the printer font can still be
        // installed.
        ASSERT_EQ(reader.convert(), 1);
        EXPECT_EQ(reader.fontName().str(), c.fontName);
        EXPECT_EQ(reader.displayName().str(), c.displayName);
    }
    const std::vector<kv::fontcnv::Call> calls = kv::fontcnv::calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].path, kv::platform::utf16ToUtf8(file.str()));
    EXPECT_EQ(calls[0].size, 128u);
    EXPECT_EQ(calls[0].addPointSize, 1);
    // With the library in place there is no warning, not even in the case where it reports an
    // error.
    EXPECT_EQ(messageBoxes(), 0);
    GUIResources::freeResourceLibrary();
}

}  // namespace

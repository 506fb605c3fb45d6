// The document sheets as applications show them: DrvDocumentProperties of
// the library loaded by name, its pages from a stand-in plug-in with one
// real page (a "Landscape" check box) in the driver directory under the name
// the Quillmark model lists, the user's actions played by a script.
#include "driverui/winnt40/nt40qddi.h"
#include "platform/host/HostConfig.h"
#include "platform/modules/Modules.h"
#include "platform/printerdata/PrinterData.h"
#include "platform/spooler/Winddiui.h"
#include "platform/spooler/Winspool.h"
#include "platform/ui/UiTest.h"
#include "tests/support/TempStateRoot.h"
#include "tools/kvdrvui/KvdrvuiCommand.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The public part of 220 bytes is followed by 952 private ones.
constexpr size_t kDevModeSize = 1172;
constexpr size_t kPublicSize = 220;
// The offsets follow DEVMODEW: the device name takes 64 bytes and two version words 4, so dmSize
// is at 68 and dmDriverExtra at 70; after the four bytes of dmFields comes dmOrientation at 76.
constexpr size_t kOrientationAt = 76;
constexpr size_t kSizeAt = 68;
constexpr size_t kExtraAt = 70;
constexpr int kLandscapeBox = 101;
// Puts a portrait copy of the settings in their place, as a reset to the
// printer's defaults puts a fresh tree there.
constexpr int kDefaultsBox = 102;
// dmOrientation.
constexpr uint16_t kPortrait = 1;
constexpr uint16_t kLandscape = 2;
// Shows the sheet and writes the result. Tests that pass a DEVMODE in must add DM_IN_BUFFER.
constexpr DWORD kPrompt = DM_PROMPT | DM_OUT_BUFFER;

// Reads a little-endian word: the bytes B8 03 give 0x03B8, which is 952. The caller must make sure
// that at + 1 is inside the vector.
uint16_t word(const std::vector<uint8_t>& bytes, size_t at)
{
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Each test queues its button presses first and then calls properties(), which returns only when
// the sheet has closed. The script and the journal are shared by the process, so SetUp empties
// both.
class SheetEntriesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        const fs::path here = kv::platform::moduleFilePath(nullptr).parent_path();
        ASSERT_TRUE(kvdrvui::installPrinter(u"Q", KV_TEST_MODEL_PATH, here, error)) << error;
        // The plug-in's resources lie beside it, under its name.
        const fs::path directory = kv::platform::HostConfig::driverDirectory();
        fs::copy_file(KV_TEST_PAGE_PLUGIN_PATH, directory / "libKVUIPLG.so", fs::copy_options::overwrite_existing);
        fs::copy_file(KV_TEST_PAGE_PLUGIN_PATH ".kvres", directory / "libKVUIPLG.so.kvres");
        m_library = LoadLibraryA("KVDRVUI");
        ASSERT_NE(m_library, nullptr) << GetLastError();
        // A handle that may change the printer, so that its groups are stored.
        std::u16string name = u"Q";
        PRINTER_DEFAULTSW all {nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterW(name.data(), &m_printer, &all));
        m_properties =
            reinterpret_cast<decltype(&DrvDocumentProperties)>(GetProcAddress(m_library, "DrvDocumentProperties"));
        m_convert = reinterpret_cast<decltype(&DrvConvertDevMode)>(GetProcAddress(m_library, "DrvConvertDevMode"));
        ASSERT_NE(m_properties, nullptr);
        ASSERT_NE(m_convert, nullptr);
        kv::ui::resetScript();
        kv::ui::clearJournal();
    }
    void TearDown() override
    {
        // Disarmed first, so that no press left over from a test is still waiting when the library
        // goes.
        kv::ui::disarmScript();
        if (m_printer) ClosePrinter(m_printer);
        if (m_library) FreeLibrary(m_library);
    }

    // The call carries no buffer size, so out must already hold kDevModeSize bytes when the mode
    // asks for output. A null in stands for a request without a DEVMODE.
    LONG properties(std::vector<uint8_t>& out, std::vector<uint8_t>* in, DWORD mode)
    {
        std::u16string name = u"Q";
        return m_properties(nullptr, m_printer, name.data(), reinterpret_cast<DEVMODEW*>(out.data()),
            in ? reinterpret_cast<DEVMODEW*>(in->data()) : nullptr, mode);
    }

    // The driver's default DEVMODE.
    std::vector<uint8_t> defaultDevMode()
    {
        std::vector<uint8_t> out(kDevModeSize);
        std::u16string name = u"Q";
        LONG size = static_cast<LONG>(out.size());
        EXPECT_TRUE(
            m_convert(name.data(), nullptr, reinterpret_cast<DEVMODEW*>(out.data()), &size, CDM_DRIVER_DEFAULT));
        return out;
    }

    // Whether the driver takes the DEVMODE as a whole one of its own.
    bool isOwnDevMode(std::vector<uint8_t> devmode)
    {
        std::vector<uint8_t> out = defaultDevMode();
        std::u16string name = u"Q";
        LONG size = static_cast<LONG>(out.size());
        return m_convert(name.data(), reinterpret_cast<DEVMODEW*>(devmode.data()),
                   reinterpret_cast<DEVMODEW*>(out.data()), &size, CDM_CONVERT) != FALSE;
    }

    std::vector<uint8_t> storedGroup(const char16_t* name)
    {
        DWORD type = 0, needed = 0;
        // The first call has no buffer and only learns the size. If needed stays 0 the result is
        // an empty vector, which the caller has to check for.
        GetPrinterDataW(m_printer, name, &type, nullptr, 0, &needed);
        std::vector<uint8_t> bytes(needed);
        if (needed > 0) {
            EXPECT_EQ(GetPrinterDataW(m_printer, name, &type, bytes.data(), needed, &needed), 0u);
        }
        return bytes;
    }

    // Counts the dialogs journalled since SetUp cleared the journal; resetting the script is a
    // separate call.
    static size_t sheetsShown()
    {
        size_t shown = 0;
        for (const auto& entry : kv::ui::journalEntries())
            shown += entry.kind == "dialog";
        return shown;
    }

    kv::test::TempStateRoot m_root;
    HMODULE m_library = nullptr;
    HANDLE m_printer = nullptr;
    decltype(&DrvDocumentProperties) m_properties = nullptr;
    decltype(&DrvConvertDevMode) m_convert = nullptr;
};

TEST_F(SheetEntriesTest, ModeZeroAnswersTheSizeAndShowsNothing)
{
    std::vector<uint8_t> out(kDevModeSize);
    EXPECT_EQ(properties(out, nullptr, 0), static_cast<LONG>(kDevModeSize));
    EXPECT_EQ(sheetsShown(), 0u);
}

TEST_F(SheetEntriesTest, CancelAnswersTwoAndLeavesTheOutputAlone)
{
    // Makes a change first, so that Cancel has something to throw away.
    kv::ui::scriptPress(kLandscapeBox);
    kv::ui::scriptPress(IDCANCEL);
    // A filled buffer shows up any write, which a zeroed one could hide.
    std::vector<uint8_t> out(kDevModeSize, 0xAB);
    EXPECT_EQ(properties(out, nullptr, kPrompt), IDCANCEL);
    EXPECT_EQ(out, std::vector<uint8_t>(kDevModeSize, 0xAB));
    EXPECT_EQ(sheetsShown(), 1u);
}

TEST_F(SheetEntriesTest, OkAnswersOneWithThePagesChangeInTheOutput)
{
    std::vector<uint8_t> in = defaultDevMode();
    // The input must start as portrait, or landscape in the output would not prove that the page's
    // change arrived.
    ASSERT_EQ(word(in, kOrientationAt), kPortrait);
    kv::ui::scriptPress(kLandscapeBox);
    kv::ui::scriptPress(IDOK);
    std::vector<uint8_t> out(kDevModeSize);
    EXPECT_EQ(properties(out, &in, kPrompt | DM_IN_BUFFER), IDOK);
    EXPECT_EQ(word(out, kSizeAt), kPublicSize);
    EXPECT_EQ(word(out, kExtraAt), kDevModeSize - kPublicSize);
    EXPECT_EQ(word(out, kOrientationAt), kLandscape);
    EXPECT_TRUE(isOwnDevMode(out));
}

TEST_F(SheetEntriesTest, OkAfterThePlugInReplacedTheSettingsStoresTheReplacement)
{
    // The host used to take a replaced tree only when the pages went, after
    // the result had stored the old one: a reset followed by OK was lost.
    std::vector<uint8_t> in = defaultDevMode();
    kv::ui::scriptPress(kLandscapeBox);
    kv::ui::scriptPress(IDOK);
    // Here in is the output: the first sheet fills it with a landscape DEVMODE for the second
    // sheet to start from.
    ASSERT_EQ(properties(in, nullptr, kPrompt), IDOK);
    ASSERT_EQ(word(in, kOrientationAt), kLandscape);

    kv::ui::resetScript();
    kv::ui::scriptPress(kDefaultsBox);
    kv::ui::scriptPress(IDOK);
    std::vector<uint8_t> out(kDevModeSize);
    EXPECT_EQ(properties(out, &in, kPrompt | DM_IN_BUFFER), IDOK);
    // The input was landscape, so portrait can come only from the tree the plug-in put in place.
    EXPECT_EQ(word(out, kOrientationAt), kPortrait);
    EXPECT_TRUE(isOwnDevMode(out));
}

// Confirms an untouched sheet over four kinds of bad input. Each must give a complete DEVMODE of
// the driver's own, and must leave the stored group as it was.
TEST_F(SheetEntriesTest, DamagedDevModesThroughAConfirmedSheetGiveAWholeDevMode)
{
    const std::vector<uint8_t> own = defaultDevMode();
    // A first request stores the printer's defaults with it.
    std::vector<uint8_t> first(kDevModeSize);
    ASSERT_EQ(properties(first, nullptr, DM_OUT_BUFFER), 1);
    const std::vector<uint8_t> group366 = storedGroup(u"366");
    ASSERT_FALSE(group366.empty());
    struct Damage {
        const char* what;
        std::vector<uint8_t> devmode;
    };
    std::vector<Damage> cases;
    {
        std::vector<uint8_t> garbled = own;
        // The public part and the first 40 private bytes stay intact; from offset 260 on, each
        // byte is i * 37 cut to eight bits, so the first becomes 0x94.
        for (size_t i = kPublicSize + 40; i < garbled.size(); ++i)
            garbled[i] = static_cast<uint8_t>(i * 37);
        cases.push_back({"private bytes garbled", garbled});
    }
    {
        std::vector<uint8_t> cut(own.begin(), own.begin() + kPublicSize + 100);
        // dmDriverExtra is set to the 100 bytes that remain, so the header agrees with the
        // shortened buffer of 320 bytes.
        cut[kExtraAt] = 100;
        cut[kExtraAt + 1] = 0;
        cases.push_back({"private part cut short", cut});
    }
    {
        std::vector<uint8_t> foreign(own.begin(), own.begin() + kPublicSize);
        // Copies 26 bytes, twelve characters and the terminator, which fits in the 64 bytes of the
        // device name.
        std::memcpy(foreign.data(), u"Other Driver", sizeof u"Other Driver");
        foreign[kExtraAt] = foreign[kExtraAt + 1] = 0;
        cases.push_back({"foreign public part", foreign});
    }
    {
        std::vector<uint8_t> noise(kDevModeSize, 0xFF);
        // The two size fields are put right, 220 and 952 (0x03B8, stored as B8 03), so they match
        // the buffer's real length and only the contents are nonsense.
        noise[kSizeAt] = static_cast<uint8_t>(kPublicSize);
        noise[kSizeAt + 1] = 0;
        noise[kExtraAt] = static_cast<uint8_t>((kDevModeSize - kPublicSize) & 0xFF);
        noise[kExtraAt + 1] = static_cast<uint8_t>((kDevModeSize - kPublicSize) >> 8);
        cases.push_back({"every byte 0xFF", noise});
    }
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        kv::ui::resetScript();
        kv::ui::scriptPress(IDOK);
        // The filler would show in the size words and fail the conversion if the driver left the
        // output unwritten.
        std::vector<uint8_t> out(kDevModeSize, 0xAB);
        EXPECT_EQ(properties(out, &c.devmode, kPrompt | DM_IN_BUFFER), IDOK);
        EXPECT_EQ(word(out, kSizeAt), kPublicSize);
        EXPECT_EQ(word(out, kExtraAt), kDevModeSize - kPublicSize);
        EXPECT_TRUE(isOwnDevMode(out));
        EXPECT_EQ(storedGroup(u"366"), group366);
    }
}

}  // namespace

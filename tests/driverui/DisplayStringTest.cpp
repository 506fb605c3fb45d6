// Display strings resolved through the resource library or a module, and the
// property-sheet functions bound by name.
#include "driverui/GDisplayStringLoader.h"
#include "driverui/GPropertySheetLibrary.h"
#include "engine/attributes/GDisplayString.h"
#include "platform/host/HostConfig.h"
#include "platform/modules/Modules.h"
#include "platform/ui/UiTest.h"
#include "tests/platform/ui/DialogBuilder.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

const char kLibrary[] = "KVDISPLAYSTRINGS.DLL";

// The strings module in the driver directory, and loaded as data.
class DisplayStringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // copy_file fails if the target exists, so the driver directory must not hold these files
        // yet when a test starts.
        const fs::path directory = kv::platform::HostConfig::driverDirectory();
        for (const char* file : {KV_TEST_STRINGS_PATH, KV_TEST_STRINGS_PATH ".kvres"})
            fs::copy_file(file, directory / fs::path(file).filename());
        // Loaded as a data file, the module gives its resources without any of its code being run.
        m_module = LoadLibraryExA(kLibrary, nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(m_module, nullptr);
    }
    // Members are destroyed after TearDown, so the module is released while the temporary state
    // root still exists.
    void TearDown() override { FreeLibrary(m_module); }

    kv::test::TempStateRoot m_root;
    HMODULE m_module = nullptr;
};

TEST_F(DisplayStringTest, TheLoadedTextOrElseTheDefault)
{
    // The string lives outside the table because the last case keeps only a pointer to its
    // characters.
    const std::string byPath = (kv::platform::HostConfig::driverDirectory() / kLibrary).string();
    const struct {
        const char* what;
        uint16_t id;
        const char* library;
        bool withModule;
        std::u16string expected;
    } cases[] = {
        {"from the library", 1, kLibrary, false, u"Tray 4 (Envelope Feeder)"},
        {"from the module", 1, "", true, u"Tray 4 (Envelope Feeder)"},
        {"id 0, though it names a library", 0, kLibrary, true, u"Default"},
        {"an id the library lacks", 3, kLibrary, true, u"Default"},
        {"no library and no module", 1, "", false, u"Default"},
        {"a library that is not there", 1, "KVNOWHERE.DLL", true, u"Default"},
        // Only the driver directory's libraries are loaded.
        {"a library in a folder", 1, "../KVDISPLAYSTRINGS.DLL", true, u"Default"},
        {"a library by its path", 1, byPath.c_str(), true, u"Default"},
    };
    // The module serves only a display string that names no library. Where a named library is
    // missing or lacks the id, the default is expected even with the module at hand:
    // "KVNOWHERE.DLL" with id 1 gives "Default", although the module has a string 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const GDisplayString text(c.id, "Default", c.library);
        GDisplayStringLoader loader(c.withModule ? m_module : nullptr, nullptr);
        EXPECT_EQ(loader.textOf(&text).str(), c.expected);
    }
    // A loader made without a display string has a null text, not a default one.
    EXPECT_TRUE(GDisplayStringLoader(m_module, nullptr).text().isNull());
}

TEST_F(DisplayStringTest, ALongStringIsCutTo255Characters)
{
    std::u16string digits;
    for (int i = 0; i < 30; ++i)
        digits += u"0123456789";
    const GDisplayString text(2, "Default", kLibrary);
    GDisplayStringLoader loader(nullptr, &text);
    // Of the digits 255 are kept, 25 full runs of ten and then "01234".
    EXPECT_EQ(loader.text().str(), digits.substr(0, 255));
    RWWString loaded;
    // The answer is the number of characters loaded, after the cut, and 0 when there is no module
    // to load from.
    EXPECT_EQ(loader.loadFromModule(m_module, 2, loaded), 255);
    EXPECT_EQ(loader.loadFromModule(nullptr, 2, loaded), 0);
}

// A sheet of one page, shown through the bound functions.
class PropertySheetLibraryTest : public ::testing::Test {
protected:
    void SetUp() override { kv::ui::resetScript(2000); }
    void TearDown() override { kv::ui::disarmScript(); }
};

TEST_F(PropertySheetLibraryTest, TheSheetsAnswersMapToOkCancelAndFailure)
{
    GPropertySheetLibrary library;
    // The calls below go through functions found by name, so nothing else is worth trying if the
    // binding failed.
    ASSERT_EQ(library.isBound(), 1);
    // With PSP_DLGINDIRECT a page points at this template in memory, so the bytes must outlive the
    // pages made from it.
    std::vector<uint8_t> pageTemplate = kv::test::DialogBuilder(u"Paper", 150, 80, WS_CHILD).bytes();
    const struct {
        const char* what;
        int press;  // 0: a header the sheet refuses
        int expected;
    } cases[] = {
        {"OK", IDOK, 1},
        {"Cancel", IDCANCEL, 2},
        {"a refused header", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PROPSHEETPAGEW page {};
        page.dwSize = sizeof page;
        page.dwFlags = PSP_DLGINDIRECT;
        page.pResource = pageTemplate.data();
        page.pfnDlgProc = [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; };
        HPROPSHEETPAGE handle = library.createPage(&page);
        ASSERT_NE(handle, nullptr);
        PROPSHEETHEADERW header {};
        // A header whose size field is 0 is refused before any sheet is shown, which gives the
        // failure case.
        header.dwSize = c.press ? sizeof header : 0;
        header.pszCaption = u"Printer";
        header.nPages = 1;
        header.phpage = &handle;
        // The press is scripted beforehand because propertySheet does not return until the sheet
        // is closed. The refused header shows no sheet, so a press would find nothing to act on.
        if (c.press) kv::ui::scriptPress(c.press);
        EXPECT_EQ(library.propertySheet(&header), c.expected);
        if (!c.press) {
            // A sheet that was shown destroys its own pages when it closes. A refused one never
            // took the page over, so it is still the caller's to destroy.
            EXPECT_EQ(library.destroyPage(handle), TRUE);
        }
    }
}

}  // namespace

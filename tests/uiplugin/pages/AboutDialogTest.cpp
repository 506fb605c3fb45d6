// The About dialog and button: the version line from the resource strings,
// the model texts and the components of the configuration, listed once each
// showing, and the pictures.
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GDisplayStringAttribute.h"
#include "platform/dc/DeviceContext.h"
#include "platform/resources/Resources.h"
#include "platform/text/TextConversion.h"
#include "platform/ui/UiTest.h"
#include "tests/platform/ui/DialogBuilder.h"
#include "tests/uiplugin/ScriptedSheetHarness.h"
#include "uiplugin/controls/GAboutButton.h"
#include "uiplugin/pages/GAboutDialog.h"
#include "uiplugin/pages/GPage.h"
#include "uiplugin/sheet/GUIResources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Each test loads a resource library, queues a script and then opens the dialog, which blocks
// until the script presses IDOK. The queued call runs while the dialog is up and copies its texts
// into local variables, since its windows are gone once the dialog returns. The checks on those
// variables therefore come after the call that opened it. The fixture shares one flag for the
// loaded library, so that teardown frees it only when a test has not done so itself.
constexpr int kAboutButton = 11525;

// The zeroed buffer makes an empty or missing item read as an empty string; longer texts are cut
// at 255 characters.
std::string aboutItemText(HWND dialog, int item)
{
    char16_t text[256] = {};
    GetDlgItemTextW(dialog, item, text, 256);
    return kv::platform::utf16ToUtf8(text);
}

// Reads the list box from top to bottom, so the result keeps the order shown and any duplicates. A
// count of zero or an error count below zero gives an empty vector.
std::vector<std::string> listedComponents(HWND dialog)
{
    std::vector<std::string> names;
    HWND list = GetDlgItem(dialog, 11522);
    const auto count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char16_t text[256] = {};
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        names.push_back(kv::platform::utf16ToUtf8(text));
    }
    return names;
}

class AboutDialogTest : public kv::test::ScriptedSheetHarness {
protected:
    void TearDown() override
    {
        // The library goes before the harness takes down the model it set up.
        if (m_loaded) GUIResources::freeResourceLibrary();
        ScriptedSheetHarness::TearDown();
    }

    void load(const std::string& path)
    {
        // A failed assertion returns from this helper only, leaving the flag false so that
        // teardown frees nothing.
        ASSERT_EQ(GUIResources::loadResourceLibrary(RWWString(kv::platform::utf8ToUtf16(path))), 1);
        m_loaded = true;
    }

    std::string driverResources() const { return ResourceLibraryPath(KV_TEST_RESOURCES_PATH); }

    // Model texts of the test's own in place of the model's; the components
    // are the model's own (key 450 of its configuration).
    void modelTexts()
    {
        // Removal hands the old attribute to the caller, which deletes it; this leaves a single
        // attribute under each key after the inserts below.
        for (const int32_t key : {eAttr_ProductFamilyText, eAttr_ProductModelText, eAttr_ProductDescriptionText})
            delete m_settings->removeByKey(key);
        // The trailing blank matters: "Quillmark " and "Q80" are shown joined as "Quillmark Q80".
        m_settings->insert(new GDisplayStringAttribute(eAttr_ProductFamilyText, 0, "Quillmark ", ""));
        m_settings->insert(new GDisplayStringAttribute(eAttr_ProductModelText, 0, "Q80", ""));
        m_settings->insert(new GDisplayStringAttribute(eAttr_ProductDescriptionText, 0, "Office printer", ""));
    }

    // True from a successful load until the library is freed. A test that frees it early must
    // clear this, or teardown would free it a second time.
    bool m_loaded = false;
};

TEST_F(AboutDialogTest, TheVersionLineShowsTheBuildWithBlanksOrNone)
{
    const struct {
        const char* what;
        std::string library;
        const char* line;
        const char* second;
    } cases[] = {
        {"a numbered build", KV_TEST_ABOUT_BUILD_PATH, "Test Driver 3.1 - Bld. 1 2 (inside)", ""},
        {"a release", driverResources(), "KV Quillmark Printer Driver, version 2.0.0.1 ",
            "Copyright Korvane. All rights reserved."},
    };
    // The comparison is exact, so the blank that ends the release line is part of the expected
    // text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        load(c.library);
        GAboutDialog about(m_model.get());
        std::string line, second;
        kv::ui::resetScript(2000);
        // Queued before the dialog runs, because run does not return until the press of IDOK below
        // has closed it.
        kv::ui::scriptCall([&](HWND modal) {
            line = aboutItemText(modal, 11521);
            second = aboutItemText(modal, 11526);
        });
        kv::ui::scriptPress(IDOK);
        EXPECT_EQ(about.run(nullptr, GAboutDialog::kTemplate), IDOK);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(second, c.second);
        // Freed in each round so that the next case reads its strings from its own library.
        GUIResources::freeResourceLibrary();
        m_loaded = false;
    }
}

TEST_F(AboutDialogTest, TheButtonOpensTheDialogListingEachComponentOnceEachTime)
{
    load(driverResources());
    modelTexts();
    GPage page(m_model.get(), 1000, 0);
    const GDialogControl::Item items[] = {{kAboutButton, 0}, {0, 0}};
    page.addControl(std::make_unique<GAboutButton>(m_model.get(), items));
    const auto bytes = kv::test::DialogBuilder(u"Page", 200, 100, WS_POPUP)
                           .add(kAboutButton, u"Button", u"About", BS_OWNERDRAW, 8, 8, 40, 14)
                           .bytes();
    HWND window = CreateDialogIndirectParamA(
        nullptr, bytes.data(), nullptr, &GPage::pageProcedure, reinterpret_cast<LPARAM>(&page));
    ASSERT_NE(window, nullptr);
    // The same page and button serve both showings. If the second one added to the first one's
    // components, the list would hold six names instead of three.
    for (int showing = 0; showing < 2; ++showing) {
        SCOPED_TRACE(showing);
        std::vector<std::string> names;
        std::string model, modelSecond;
        uint32_t centre = 0;
        kv::ui::resetScript(2000);
        kv::ui::scriptCall([&](HWND modal) {
            names = listedComponents(modal);
            model = aboutItemText(modal, 11523);
            modelSecond = aboutItemText(modal, 11524);
            HBITMAP shown = kv::ui::renderWindow(modal);
            // A failure here leaves only the lambda, so centre stays 0 and the colour check after
            // the dialog fails too.
            ASSERT_TRUE(kv::dc::savePng(shown, "uiplugin-about.png"));
            DeleteObject(shown);
            HWND picture = GetDlgItem(modal, 11527);
            HBITMAP drawn = kv::ui::windowImage(picture);
            const kv::dc::Image image = kv::dc::imageOf(drawn);
            DeleteObject(drawn);
            // Pixels lie row by row, so an image 4 wide and 2 high has its middle at 1 * 4 + 2 =
            // 6. The mask keeps the 24 colour bits and drops the top byte.
            centre = image.pixels.at(static_cast<size_t>(image.height / 2) * image.width + image.width / 2) & 0xFFFFFF;
        });
        kv::ui::scriptPress(IDOK);
        // The click is sent, not posted, so it returns after the modal dialog has closed and the
        // captured values are ready.
        SendMessageW(GetDlgItem(window, kAboutButton), BM_CLICK, 0, 0);
        EXPECT_EQ(names, (std::vector<std::string> {"Tray 1 (Multipurpose)", "Tray 2", "Duplex unit"}));
        EXPECT_EQ(model, "Quillmark Q80");
        EXPECT_EQ(modelSecond, "Office printer");
        // The printer's grey body, drawn through its mask.
        EXPECT_EQ(centre, 0x9696A0u);
    }
    bool aboutShown = false;
    for (const auto& entry : kv::ui::journalEntries())
        aboutShown = aboutShown || (entry.kind == "dialog" && entry.text.find("About") != std::string::npos);
    EXPECT_TRUE(aboutShown);
    // The window was given a pointer to the page, so it is destroyed while the page still exists.
    DestroyWindow(window);
}

TEST_F(AboutDialogTest, WithoutAnObjectTheComponentListIsDisabled)
{
    load(driverResources());
    // Starts as true so that the test fails if the scripted call never runs.
    bool enabled = true;
    std::string line;
    kv::ui::scriptCall([&](HWND modal) {
        enabled = IsWindowEnabled(GetDlgItem(modal, 11522));
        line = aboutItemText(modal, 11521);
    });
    kv::ui::scriptPress(IDOK);
    // The last argument is 0, so the procedure gets no dialog object. The version line is still
    // expected, while the component list must be disabled.
    EXPECT_EQ(DialogBoxParamW(GUIResources::resourceModule(), MAKEINTRESOURCEW(GAboutDialog::kTemplate), nullptr,
                  &GAboutDialog::dialogProc, 0),
        IDOK);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(line, "KV Quillmark Printer Driver, version 2.0.0.1 ");
}

}  // namespace

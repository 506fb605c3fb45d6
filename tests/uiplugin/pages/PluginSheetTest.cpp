// A template of the resource library as a plug-in page in a headless
// property sheet: items driven by id write the settings tree, and the page
// passes its messages to the host.
#include "tests/uiplugin/PluginSheet.h"
#include "uiplugin/controls/GCheckBoxControl.h"
#include "uiplugin/controls/GTabStripControl.h"
#include "uiplugin/features/GValueFeature.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kBothSidesItem = 6044, kSectionsItem = 919;
constexpr int32_t kBothSidesKey = 0x3F40, kSectionKey = 0x3F41;

// Three sections, always offered.
class SectionFeature : public GTabStripFeature {
public:
    using GTabStripFeature::GTabStripFeature;
    int16_t choiceCount() override { return 3; }
    bool isOn() override { return true; }
    void reset() override { setValue(0); }
};

class PluginSheetTest : public kv::test::PluginSheet {
protected:
    void SetUp() override
    {
        PluginSheet::SetUp();
        if (HasFatalFailure()) return;
        openLibrary(KV_TEST_PLUGIN_STRINGS_PATH);
        put(kBothSidesKey, 0);
        put(kSectionKey, 2);
    }

    // Template 9100 with a check box on 6044 and a tab strip on 919.
    Page templatePage()
    {
        return {9100, 0, [this](GPluginPage& page) {
                    const GDialogControl::Item box[] = {{kBothSidesItem, 6044}, {0, 0}};
                    const GDialogControl::Item strip[] = {{kSectionsItem, 0}, {0, 0}};
                    page.addControl(std::make_unique<GCheckBoxControl>(
                        std::make_unique<GValueFeature>(m_model.get(), kBothSidesKey), box));
                    auto control = std::make_unique<GTabStripControl>(
                        std::make_unique<SectionFeature>(m_model.get(), kSectionKey), strip);
                    m_strip = control.get();
                    page.addControl(std::move(control));
                }};
    }

    GTabStripControl* m_strip = nullptr;
};

TEST_F(PluginSheetTest, ItemsDrivenByIdWriteTheSettingsTree)
{
    kv::ui::scriptCall([&](HWND) {
        // The page opens on the first tab, labelled from the library.
        EXPECT_EQ(read(kSectionKey), 0);
        ASSERT_EQ(m_strip->strip().count(), 3);
        EXPECT_EQ(m_strip->strip().label(0).str(), u"Paper");
    });
    kv::ui::scriptPress(kBothSidesItem);
    kv::ui::scriptCall([&](HWND) {
        EXPECT_EQ(read(kBothSidesKey), 1);
        RECT second;
        m_strip->strip().tabRect(1, second);
        kv::ui::clickAt(item(0, kSectionsItem), {second.left + 4, second.top + 4});
        EXPECT_EQ(read(kSectionKey), 1);
    });
    kv::ui::scriptPress(IDOK);
    DWORD result = 99;
    EXPECT_EQ(show({templatePage()}, &result), CPSUI_OK);
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(read(kBothSidesKey), 1);
    EXPECT_EQ(read(kSectionKey), 1);
    ASSERT_FALSE(m_hookMessages.empty());
    EXPECT_EQ(m_hookMessages.front(), static_cast<UINT>(WM_INITDIALOG));
}

}  // namespace

// The option modules on the general page (1000), the paper page (2000) and
// the printing options it opens (9000), as the resource library lays them
// out: boxes over missing keys, the access lock, the render modes without
// device support and the two media pool boxes that exclude each other.
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/foundation/MPersistentComposite.h"
#include "platform/text/TextConversion.h"
#include "tests/uiplugin/PluginSheet.h"
#include "uiplugin/pages/GAboutDialog.h"
#include "uiplugin/controls/GCheckBoxControl.h"
#include "uiplugin/controls/GConflictIndicator.h"
#include "uiplugin/controls/GCustomSizeButton.h"
#include "uiplugin/controls/GInfoButton.h"
#include "uiplugin/controls/GKey277CheckBox.h"
#include "uiplugin/features/GKey277Feature.h"
#include "uiplugin/features/GKey293Feature.h"
#include "uiplugin/controls/GMarginAdjustedMediaControl.h"
#include "uiplugin/features/GMarginAdjustedMediaFeature.h"
#include "uiplugin/controls/GMediaPoolSelectControl.h"
#include "uiplugin/features/GMediaPoolSelectFeature.h"
#include "uiplugin/controls/GOption710Control.h"
#include "uiplugin/features/GOption710Feature.h"
#include "uiplugin/controls/GOptionCheckBox.h"
#include "uiplugin/features/GPlainFeature.h"
#include "uiplugin/controls/GRenderModeControl.h"
#include "uiplugin/features/GRenderOptionFeature.h"
#include "uiplugin/rules/GRule.h"
#include "uiplugin/controls/GSubDialogButton.h"
#include "uiplugin/sheet/UiStateKeys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace {

// Builds the option pages from the resource library and drives them with scripted presses,
// checking the settings and the state of the items. The page builders make the controls over the
// shared sheet model, and the paper page also gets a button that opens the printing options as a
// nested modal dialog. The script is queued before show(), which runs it; steps after a press on
// 3034 act in the nested dialog until OK closes it. The paper page's builder sets m_optionsButton,
// so the nested items are looked up only from within script steps.
constexpr uint16_t kGeneralPage = 1000, kPaperPage = 2000, kPrintingOptions = 9000, kCustomSizes = 8000;
// In this order the stored modes 1, 2 and 3 go with 9022, 9023 and 9024, as the render mode test
// expects.
constexpr int kRenderModeItems[] = {9020, 9021, 9022, 9023, 9024};

// Counts the rules passes that were forced, as a reconciliation asks.
class ForcedPassRule : public GRule {
public:
    using GRule::GRule;
    // The key list is ignored; a force of any non-zero value counts as one pass.
    void apply(const KeyList&, int force) override { forced += force ? 1 : 0; }
    int forced = 0;
};

class OptionFamilyTest : public kv::test::PluginSheet {
protected:
    void SetUp() override
    {
        PluginSheet::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so the failure has
        // to be asked for before going on.
        if (HasFatalFailure()) return;
        openLibrary(ResourceLibraryPath(KV_TEST_RESOURCES_PATH).c_str());
    }

    // A sheet model with the access lock in place of the fixture's.
    void lockSheet()
    {
        // The old model goes before its successor is built. The assignment below would otherwise
        // build the new one first and have two models alive on one context.
        m_model.reset();
        m_context.dwSheetFlags = UI_SHEETFLAG_NOPERMISSION;
        m_model = std::make_unique<GSheetModel>(m_context);
    }

    Page generalPage()
    {
        return {kGeneralPage, 100, [this](GPluginPage& page) {
                    // Read when the builder runs, not when the Page is made, so the controls get
                    // the model that is in place by then.
                    GSheetModel* model = m_model.get();
                    // An item list pairs each item id with its help id and ends at a zero item id;
                    // 0xFFFFFFFF marks an item without help.
                    const GDialogControl::Item reverse[] = {{1025, 110}, {0, 0}};
                    const GDialogControl::Item info[] = {{1050, 105}, {0, 0}};
                    page.addControl(
                        std::make_unique<GOption710Control>(std::make_unique<GOption710Feature>(model), reverse));
                    page.addControl(std::make_unique<GInfoButton>(std::make_unique<GAboutDialog>(model), info));
                    addReadOnlyIndicator(page);
                }};
    }

    Page paperPage()
    {
        return {kPaperPage, 200, [this](GPluginPage& page) {
                    GSheetModel* model = m_model.get();
                    const GDialogControl::Item custom[] = {{2016, 206}, {0, 0}};
                    const GDialogControl::Item sizeConflict[] = {{2024, 0xFFFFFFFF}, {0, 0}};
                    const GDialogControl::Item pool[] = {{2060, 0xFFFFFFFF}, {0, 0}};
                    const GDialogControl::Item margins[] = {{2061, 0xFFFFFFFF}, {0, 0}};
                    const GDialogControl::Item options[] = {{3034, 321}, {0, 0}};
                    page.addControl(std::make_unique<GCustomSizeButton>(std::make_unique<GMeasurementUnits>(model),
                        std::make_unique<GModalSubDialog>(kCustomSizes, model, true, 0), custom));
                    page.addControl(std::make_unique<GConflictIndicator>(
                        std::make_unique<GConflictFeature>(model, eAttr_UiPaperSizeState), sizeConflict, 0));
                    page.addControl(std::make_unique<GMediaPoolSelectControl>(
                        std::make_unique<GMediaPoolSelectFeature>(model), pool));
                    page.addControl(std::make_unique<GMarginAdjustedMediaControl>(
                        std::make_unique<GMarginAdjustedMediaFeature>(model), margins));
                    // The button takes over the nested dialog with its controls, so a new dialog
                    // is built each time this builder runs.
                    auto button = std::make_unique<GSubDialogButton>(
                        std::make_unique<GPlainFeature>(model), printingOptions(), options);
                    // Taken before the move, which leaves button null. The page owns the control
                    // from then on, so this pointer is good only while the page's controls live.
                    m_optionsButton = button.get();
                    page.addControl(std::move(button));
                    addReadOnlyIndicator(page);
                }};
    }

    // Puts together the dialog behind 3034. Its controls work on the same model as the pages, so
    // an edit made in it shows in the document settings the tests read.
    std::unique_ptr<GModalSubDialog> printingOptions()
    {
        GSheetModel* model = m_model.get();
        auto dialog = std::make_unique<GModalSubDialog>(kPrintingOptions, model, true, 0);
        const GDialogControl::Item render[] = {{6044, 0xFFFFFFFF}, {0, 0}};
        const GDialogControl::Item modes[] = {
            {9020, 0xFFFFFFFF}, {9021, 0xFFFFFFFF}, {9022, 0xFFFFFFFF}, {9023, 0xFFFFFFFF}, {9024, 0xFFFFFFFF}, {0, 0}};
        const GDialogControl::Item textTable[] = {{3021, 313}, {0, 0}};
        const GDialogControl::Item textTableConflict[] = {{3023, 0xFFFFFFFF}, {0, 0}};
        const GDialogControl::Item grayscale[] = {{9015, 331}, {0, 0}};
        dialog->addControl(std::make_unique<GCheckBoxControl>(std::make_unique<GRenderOptionFeature>(model), render));
        dialog->addControl(std::make_unique<GRenderModeControl>(std::make_unique<GRenderModeFeature>(model), modes));
        dialog->addControl(std::make_unique<GOptionCheckBox>(std::make_unique<GKey293Feature>(model), textTable));
        // 3023 follows the render mode state, not the key of the text table box.
        dialog->addControl(std::make_unique<GConflictIndicator>(
            std::make_unique<GConflictFeature>(model, eAttr_UiRenderModeState), textTableConflict, 0));
        dialog->addControl(std::make_unique<GKey277CheckBox>(std::make_unique<GKey277Feature>(model), grayscale));
        return dialog;
    }

    // Both pages carry 1013, so a test can check it with the same code whichever page is up.
    void addReadOnlyIndicator(GPluginPage& page)
    {
        const GDialogControl::Item readOnly[] = {{1013, 0xFFFFFFFF}, {0, 0}};
        page.addControl(std::make_unique<GConflictIndicator>(
            std::make_unique<GConflictFeature>(m_model.get(), eAttr_UiReadOnlySheet), readOnly, 1));
    }

    bool present(int32_t key) { return m_model->documentSettings().has(key) != 0; }
    // Leaves the key absent, which the tests keep apart from a stored 0.
    void remove(int32_t key) { delete m_settings->removeByKey(key); }
    // The device setting 566 of the printer's configuration, made or removed.
    void setDeviceRenderModes(bool present, int16_t modes)
    {
        // static_cast checks nothing at run time, so the configuration node must be a composite.
        auto* configuration = static_cast<MPersistentComposite*>(m_model->configurationAccess().node());
        // Removing first lets the loop over the render mode cases call this again without leaving
        // a second entry for the key.
        delete configuration->removeByKey(eAttr_RenderModesOffered);
        if (present) configuration->insert(new GValueAttribute(modes, eAttr_RenderModesOffered));
    }
    // Callable only after the paper page's builder has run, since m_optionsButton is null before,
    // and meant for steps that follow the press on 3034.
    HWND optionsItem(int id) { return GetDlgItem(m_optionsButton->subDialog().window(), id); }

    GSubDialogButton* m_optionsButton = nullptr;
};

TEST_F(OptionFamilyTest, ABoxOverAMissingKeyShowsClearAndWritesNothing)
{
    // A stored 0 and an absent key look the same on screen, both clear, and the press tells them
    // apart: key 585 goes from 0 to 1, while the two removed keys must still be absent at the end.
    put(eAttr_RenderOption585, 0);
    remove(eAttr_GrayscaleOutput);
    remove(eAttr_AlternateTextTable);
    const struct {
        int item;
        int32_t key;
        bool present;
    } boxes[] = {
        {6044, eAttr_RenderOption585, true},
        {9015, eAttr_GrayscaleOutput, false},
        {3021, eAttr_AlternateTextTable, false},
    };
    // Opens the nested dialog, which takes the steps that follow.
    kv::ui::scriptPress(3034);
    kv::ui::scriptCall([&](HWND) {
        for (const auto& box : boxes)
            EXPECT_EQ(IsDlgButtonChecked(m_optionsButton->subDialog().window(), box.item), 0u) << box.item;
    });
    for (const auto& box : boxes)
        kv::ui::scriptPress(box.item);
    // The first OK closes the printing options, the second the sheet.
    kv::ui::scriptPress(IDOK);
    kv::ui::scriptPress(IDOK);
    show({paperPage()});
    for (const auto& box : boxes) {
        SCOPED_TRACE(box.item);
        EXPECT_EQ(present(box.key), box.present);
        if (box.present) {
            EXPECT_EQ(read(box.key), 1);
        }
    }
}

TEST_F(OptionFamilyTest, TheAccessLockKeepsEveryItemDisabled)
{
    // Comes first because it replaces m_model; the state below and the pages must use the new one.
    lockSheet();
    // A non-zero state goes in so that the check on 2024 is not made on an untouched one: the
    // indicator must stay hidden all the same.
    m_model->uiState().setValue(eAttr_UiPaperSizeState, 1);
    const struct {
        size_t page;
        int item;
    } items[] = {{0, 1025}, {0, 1050}, {1, 2016}, {1, 2060}, {1, 2061}, {1, 3034}};
    // Each page is checked once shown.
    const auto checkPage = [&](size_t shown) {
        for (const auto& c : items) {
            // Items of the other page are left out. IsWindowVisible also looks at the parents, so
            // they would read as hidden while their page is not up.
            if (c.page != shown) continue;
            SCOPED_TRACE(c.item);
            // A failed ASSERT leaves just this lambda, which therefore returns nothing; the script
            // goes on and still closes the sheet.
            ASSERT_NE(item(c.page, c.item), nullptr);
            // The lock disables these items but does not hide them.
            EXPECT_TRUE(IsWindowVisible(item(c.page, c.item)));
            EXPECT_FALSE(IsWindowEnabled(item(c.page, c.item)));
        }
        // A locked sheet hides its conflict indicators.
        EXPECT_FALSE(IsWindowVisible(item(shown, 1013)));
    };
    kv::ui::scriptCall([&](HWND) { checkPage(0); });
    kv::ui::scriptSelectPage(1);
    kv::ui::scriptCall([&](HWND) {
        checkPage(1);
        EXPECT_FALSE(IsWindowVisible(item(1, 2024)));
    });
    kv::ui::scriptPress(IDCANCEL);
    show({generalPage(), paperPage()});
}

TEST_F(OptionFamilyTest, RenderModesStayHiddenWithoutDeviceSupport)
{
    // The cases are no device setting at all, a setting of 0 and a setting of 1; only the last
    // makes the modes visible.
    const struct {
        bool supported;  // absent otherwise
        int16_t modes;
        bool visible;
    } cases[] = {{false, 0, false}, {true, 0, false}, {true, 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.supported << " " << c.modes);
        setDeviceRenderModes(c.supported, c.modes);
        // Written again for each case, since the steps below change it to 2, and to 3 where the
        // modes are visible.
        put(eAttr_RenderMode, 1);
        kv::ui::resetScript(2000);
        kv::ui::scriptPress(3034);
        kv::ui::scriptCall([&](HWND) {
            for (int id : kRenderModeItems)
                EXPECT_EQ(IsWindowVisible(optionsItem(id)) != FALSE, c.visible) << id;
            // The check mark follows the stored mode even while the buttons are hidden: 1 checks
            // 9022 here, and 2 checks 9023 further down.
            EXPECT_EQ(IsDlgButtonChecked(m_optionsButton->subDialog().window(), 9022), 1u);
            // A new mode written in an edit of the sub-dialog keeps them as
            // they are.
            GModalSubDialog& options = m_optionsButton->subDialog();
            // beginChange and endEdit bracket the write as one edit. The checks wait until the
            // edit is closed, when the dialog must show the new mode.
            m_model->beginChange(options.window());
            m_model->documentSettings().setValue(eAttr_RenderMode, 2);
            options.endEdit(1);
            for (int id : kRenderModeItems)
                EXPECT_EQ(IsWindowVisible(optionsItem(id)) != FALSE, c.visible) << id;
            EXPECT_EQ(IsDlgButtonChecked(options.window(), 9023), 1u);
        });
        // Only the visible case goes on to press a mode button. The value is read while the nested
        // dialog is still open, so the write must come with the press and not with OK.
        if (c.visible) {
            kv::ui::scriptPress(9024);
            kv::ui::scriptCall([&](HWND) { EXPECT_EQ(read(eAttr_RenderMode), 3); });
        }
        // OK ends the nested dialog and Cancel the sheet, so nothing is left open when the next
        // case starts.
        kv::ui::scriptPress(IDOK);
        kv::ui::scriptPress(IDCANCEL);
        show({paperPage()});
    }
}

TEST_F(OptionFamilyTest, EachMediaPoolBoxDisablesTheOtherAndReconciles)
{
    put(eAttr_MediaPoolSelect711, 0);
    put(eAttr_MarginAdjustedMedia, 0);
    auto rule = std::make_unique<ForcedPassRule>(m_model.get());
    // Kept because the model takes the rule over in the next line, while the steps still need its
    // counter.
    ForcedPassRule* passes = rule.get();
    m_model->addRule(std::move(rule));
    // Each row is the state after one press. From 0 and 0, pressing 2060 gives 1 and 0 and
    // disables 2061; pressing it again gives 0 and 0 and enables 2061. The last two rows do the
    // same with the boxes swapped.
    const struct {
        int press;
        int16_t pool, margins;
        bool poolEnabled, marginsEnabled;
    } steps[] = {
        {2060, 1, 0, true, false},
        {2060, 0, 0, true, true},
        {2061, 0, 1, false, true},
        {2061, 0, 0, true, true},
    };
    kv::ui::scriptCall([&](HWND) {
        EXPECT_TRUE(IsWindowEnabled(item(0, 2060)));
        EXPECT_TRUE(IsWindowEnabled(item(0, 2061)));
    });
    for (const auto& step : steps) {
        // Cleared right before the press, so passes forced while the page opened or by an earlier
        // step do not count.
        kv::ui::scriptCall([&, passes](HWND) { passes->forced = 0; });
        kv::ui::scriptPress(step.press);
        // Runs inside show(), when the loop is long over; step still refers to an element of
        // steps, which lives until the test ends.
        kv::ui::scriptCall([&, passes](HWND) {
            SCOPED_TRACE(testing::Message() << step.press << " " << step.pool << " " << step.margins);
            EXPECT_EQ(read(eAttr_MediaPoolSelect711), step.pool);
            EXPECT_EQ(read(eAttr_MarginAdjustedMedia), step.margins);
            EXPECT_EQ(IsWindowEnabled(item(0, 2060)) != FALSE, step.poolEnabled);
            EXPECT_EQ(IsWindowEnabled(item(0, 2061)) != FALSE, step.marginsEnabled);
            // A lower bound only, so a press may force more than one pass.
            EXPECT_GE(passes->forced, 1) << "the write reconciles and reruns every rule";
        });
    }
    kv::ui::scriptPress(IDOK);
    show({paperPage()});
}

}  // namespace

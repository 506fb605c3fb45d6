// Custom paper sizes in the user's units: the width and height fields of
// sub-dialog 8000 over the working size, storing sizes as the spooler's
// forms, and a sub-dialog's run as one undoable step.
#include "driverui/GUserOSFactory.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/device/GCustomMediaSize.h"
#include "platform/ini/Profile.h"
#include "platform/text/TextConversion.h"
#include "platform/ui/UiTest.h"
#include "tests/support/TempStateRoot.h"
#include "tests/uiplugin/ResourceSheetHarness.h"
#include "uiplugin/controls/GDecimalEdit.h"
#include "uiplugin/controls/GHeightDecimalEdit.h"
#include "uiplugin/sheet/GLocaleUnits.h"
#include "uiplugin/features/GMeasurementUnits.h"
#include "uiplugin/pages/GModalSubDialog.h"
#include "uiplugin/sheet/GUIResources.h"
#include "uiplugin/sheet/UiStateKeys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidthEdit = 11411;
constexpr int kHeightEdit = 11421, kHeightSpin = 11422, kInchLabel = 11431, kMillimetreLabel = 11433;
// Both tables list the edit field, its spin control, the inch label and the millimetre label in
// this order, and the pair of zeros ends the list, so it has to stay last.
const GDialogControl::Item kWidthItems[] = {{kWidthEdit, 212}, {11412, 212}, {11430, 0}, {11432, 0}, {0, 0}};
const GDialogControl::Item kHeightItems[] = {
    {kHeightEdit, 211}, {kHeightSpin, 211}, {kInchLabel, 0}, {kMillimetreLabel, 0}, {0, 0}};

std::string unitsItemText(HWND dialog, int item)
{
    // The zeroed buffer makes an item without text read as an empty string. Text beyond 63
    // characters would be cut, which is far more than the fields show.
    char16_t text[64] = {};
    GetDlgItemTextW(dialog, item, text, 64);
    return kv::platform::utf16ToUtf8(text);
}

class MeasurementUnitsTest : public kv::test::ResourceSheetHarness {
protected:
    void SetUp() override
    {
        ResourceSheetHarness::SetUp();
        if (HasFatalFailure()) return;
        // Without key 285 the unit comes from the locale, so each test starts from that state and
        // puts the key only where it wants it to decide.
        delete m_settings->removeByKey(eAttr_MeasurementUnit);
    }

    // Replaces the working size. Unit 0 counts hundredths of an inch and unit 3 thousandths of a
    // millimetre, so 850 and 215900 are the same length. The id 0 marks a size that has not been
    // saved.
    void work(int32_t unit, uint32_t width, uint32_t height, const char* name = "Work")
    {
        m_model->removeUiItem(eAttr_UiWorkingSize);
        m_model->insertUiItem(new GCustomMediaSize(0, name, unit, width, height, eAttr_UiWorkingSize));
    }

    // Looks the item up on each call, since work() replaces the object and an older pointer would
    // dangle. The answer is null when the item is missing or of another class, so the tests assert
    // on it first.
    GCustomMediaSize* working() { return dynamic_cast<GCustomMediaSize*>(m_model->findUiItem(eAttr_UiWorkingSize)); }

    // Gives each case a new dialog with both controls already added; the dialog owns them, and
    // they must be in place before run.
    std::unique_ptr<GModalSubDialog> customSizeDialog()
    {
        auto dialog = std::make_unique<GModalSubDialog>(8000, m_model.get(), true, 219);
        dialog->addControl(std::make_unique<GDecimalEdit>(m_model.get(), kWidthItems));
        dialog->addControl(std::make_unique<GHeightDecimalEdit>(m_model.get(), kHeightItems));
        return dialog;
    }
};

// Each case starts from a working size, acts on the height field of a running
// sub-dialog 8000 and reads the stored height and the text shown after it.
TEST_F(MeasurementUnitsTest, TheHeightFieldShowsAndStoresInTheUsersUnits)
{
    // Marks for the printer's own limits, which the table cannot know. They are replaced by the
    // values of GMeasurementUnits before the comparison.
    constexpr uint32_t kMax = 0xFFFFFFFF, kMin = 0xFFFFFFFE;
    // An untouched height is converted exactly and not taken from the rounded text: 850 hundredths
    // of an inch are 215.9 mm, shown as 216 but stored as 215900, while typing 216 stores 216000.
    // One spin step up takes 8.55 to 8.60 inches, and one step down takes 216 to 215 mm. Typing
    // 9999999 mm would need 9999999000 units, more than 32 bits hold, and must end at the maximum
    // instead of wrapping. Text that is no number keeps the old height.
    const struct {
        const char* what;
        int measure;
        const char16_t* separator;
        int16_t key285;  // -1: missing
        int32_t unit;
        uint32_t height;
        const char* typed;  // null: no typing
        int spin;
        const char* shownBefore;
        uint32_t stored;
        const char* shownAfter;
    } cases[] = {
        {"inches from the locale", 1, u".", -1, 0, 850, nullptr, 0, "8.50", 850, "8.50"},
        {"a comma typed", 1, u",", -1, 0, 850, "8,5", 0, "8,50", 850, "8,50"},
        {"a comma, other value", 1, u",", -1, 0, 100, "8,5", 0, "1,00", 850, "8,50"},
        {"millimetres shown rounded", 1, u".", 2, 3, 215900, nullptr, 0, "216", 215900, "216"},
        {"millimetres typed", 0, u".", -1, 3, 100000, "216", 0, "100", 216000, "216"},
        {"inches converted to millimetres", 0, u".", -1, 0, 850, nullptr, 0, "216", 215900, "216"},
        {"spin up keeps tenths", 1, u".", 1, 0, 855, nullptr, 1, "8.55", 860, "8.60"},
        {"spin down in millimetres", 0, u".", 2, 3, 216000, nullptr, -1, "216", 215000, "215"},
        {"above the largest size", 1, u".", -1, 0, 850, "999.99", 0, "8.50", kMax, nullptr},
        {"millimetres beyond 32 bits", 0, u".", -1, 3, 100000, "9999999", 0, "100", kMax, nullptr},
        {"sixteen digits of millimetres", 0, u".", -1, 3, 100000, "9999999999999999", 0, "100", kMax, nullptr},
        {"negative inches", 1, u".", -1, 0, 850, "-3", 0, "8.50", kMin, nullptr},
        {"unparsable text", 1, u".", -1, 0, 850, "abc", 0, "8.50", 850, "8.50"},
        {"empty text", 0, u".", -1, 3, 100000, "", 0, "100", 100000, "100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        locale(c.measure, c.separator);
        // The previous row may have left the key behind, which would then override this row's
        // locale.
        delete m_settings->removeByKey(eAttr_MeasurementUnit);
        if (c.key285 >= 0) put(eAttr_MeasurementUnit, c.key285);
        work(c.unit, 400, c.height);
        auto dialog = customSizeDialog();
        std::string before, after;
        bool inchLabel = false, millimetreLabel = false;
        // The run below blocks until the dialog closes, so all actions are queued beforehand and
        // played inside it in this order: read, type or spin, read again, press OK.
        kv::ui::resetScript(2000);
        kv::ui::scriptCall([&](HWND modal) {
            before = unitsItemText(modal, kHeightEdit);
            inchLabel = IsWindowVisible(GetDlgItem(modal, kInchLabel));
            millimetreLabel = IsWindowVisible(GetDlgItem(modal, kMillimetreLabel));
        });
        if (c.typed) kv::ui::scriptType(kHeightEdit, c.typed);
        if (c.spin) kv::ui::scriptSpin(kHeightSpin, c.spin);
        // Has to come before OK is pressed, because the controls are gone once run returns.
        kv::ui::scriptCall([&](HWND modal) { after = unitsItemText(modal, kHeightEdit); });
        kv::ui::scriptPress(IDOK);
        EXPECT_EQ(dialog->run(nullptr, 0), IDOK);
        EXPECT_EQ(before, c.shownBefore);
        // Key 285 wins over the locale: 2 means millimetres even with measure 1. Only when the key
        // is missing does the locale decide, and there 1 means inches.
        const bool metric = c.key285 == 2 || (c.key285 < 0 && c.measure != 1);
        EXPECT_EQ(inchLabel, !metric);
        EXPECT_EQ(millimetreLabel, metric);
        GMeasurementUnits units(m_model.get());
        ASSERT_NE(working(), nullptr);
        const uint32_t expected = c.stored == kMax ? units.maximumHeight()
            : c.stored == kMin                     ? units.minimumHeight()
                                                   : c.stored;
        EXPECT_EQ(working()->size().height, expected);
        // The width was not touched, yet it must follow the unit of the height: 400 hundredths of
        // an inch become 101600 in a metric row.
        EXPECT_EQ(working()->size().width, GCustomMediaSize::convert(c.unit, metric ? 3 : 0, {400, 0}).width);
        // The rows that end at a limit have no expected text, because it depends on the printer.
        if (c.shownAfter) {
            EXPECT_EQ(after, c.shownAfter);
        }
        // Key 285 is written only where the settings hold it.
        EXPECT_EQ(read(eAttr_MeasurementUnit), c.key285 < 0 ? 0 : metric ? 2 : 1);
    }
}

TEST_F(MeasurementUnitsTest, ThePrintersLimitsComeFromTheConfiguration)
{
    GMeasurementUnits units(m_model.get());
    // This is Letter in hundredths of an inch. The limits themselves belong to the printer's
    // configuration, so the test only checks that this size lies between them.
    work(0, 850, 1100);
    EXPECT_GT(units.minimumWidth(), 0u);
    EXPECT_LT(units.minimumWidth(), 850u);
    EXPECT_GE(units.maximumHeight(), 1100u);
    EXPECT_LE(units.minimumHeight(), units.maximumHeight());
}

TEST_F(MeasurementUnitsTest, ASizeIsSavedNeverWiderThanHighAsAFormOfTheSpooler)
{
    locale(1, u".");
    GMeasurementUnits units(m_model.get());
    ASSERT_NE(units.storedList(), nullptr);
    work(0, 1100, 850, "Wide card");
    // Opens the edit that listChanged is asked about after the save.
    m_model->beginChange(nullptr);
    EXPECT_NE(units.saveWorking(), 0);
    ASSERT_NE(working(), nullptr);
    // The sides were given as 1100 by 850; saving swaps them, in the working size as well as in
    // the stored one.
    EXPECT_EQ(working()->size(), (GCustomMediaSize::Size {850, 1100}));
    // Saving replaces the id 0 of an unsaved size by one from 0x4000 upwards.
    EXPECT_GE(working()->id(), 0x4000);
    EXPECT_EQ(units.isSaved(), 1);
    EXPECT_EQ(units.listChanged(), 1);
    const GCustomMediaSize* stored = units.findByName("Wide card");
    ASSERT_NE(stored, nullptr);
    // The list holds an object of its own, tied to the working size by id and name only, so later
    // edits of the working size do not reach it by themselves.
    EXPECT_NE(stored, working());
    EXPECT_EQ(stored->id(), working()->id());

    std::u16string name = u"Wide card";
    DWORD needed = 0;
    // The first call has no buffer and only reports the size needed; the second one fills a buffer
    // of that size.
    GetFormW(m_printer, name.data(), 1, nullptr, 0, &needed);
    ASSERT_GT(needed, 0u);
    std::vector<uint8_t> buffer(needed);
    ASSERT_TRUE(GetFormW(m_printer, name.data(), 1, buffer.data(), needed, &needed));
    const auto* form = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
    // The spooler counts in thousandths of a millimetre: 8.50 inches are 215900 and 11 inches are
    // 279400.
    EXPECT_EQ(form->Size.cx, 215900);
    EXPECT_EQ(form->Size.cy, 279400);

    // The paper that named it falls back to the default when it goes.
    put(eAttr_PaperSize, working()->id());
    // The size has to go from both places, the stored list and the spooler's forms, as the checks
    // below show.
    units.deleteWorking();
    EXPECT_EQ(units.findByName("Wide card"), nullptr);
    EXPECT_NE(read(eAttr_PaperSize), working()->id());
    EXPECT_FALSE(GetFormW(m_printer, name.data(), 1, nullptr, 0, &needed));
    m_model->endChange();
}

TEST_F(MeasurementUnitsTest, SelectingAStandardPaperMakesAWorkingSizeOfItsDimensions)
{
    GMeasurementUnits units(m_model.get());
    units.selectSize(1);  // Letter
    ASSERT_NE(working(), nullptr);
    // Only the dimensions are taken over. The id stays 0, so the working size is a new unsaved
    // size and not the standard paper itself.
    EXPECT_EQ(working()->id(), 0);
    EXPECT_EQ(working()->sizeIn(GCustomMediaSize::eUnit_HundredthInch), (GCustomMediaSize::Size {850, 1100}));
    // A custom id that is not stored gives Letter's size too.
    units.selectSize(0x4100);
    ASSERT_NE(working(), nullptr);
    EXPECT_EQ(working()->sizeIn(GCustomMediaSize::eUnit_HundredthInch), (GCustomMediaSize::Size {850, 1100}));
}

// A sub-dialog run with the undo flag: Cancel puts back what changed inside,
// OK keeps it; the sheet's open changes are closed for the run and opened
// again, and the owner is disabled while it runs.
TEST_F(MeasurementUnitsTest, CancelInAnUndoableRunRestoresEverySettingChangedInside)
{
    locale(1, u".");
    put(eAttr_Orientation, 0);
    const int32_t keyOfOrientation = eAttr_Orientation;
    HWND owner = CreateWindowExW(0, u"Static", u"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    for (INT_PTR end : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(end);
        // Both values are set again for each pass, since the run that ends with OK keeps its
        // changes.
        work(0, 850, 1100);
        put(eAttr_Orientation, 0);
        auto dialog = customSizeDialog();
        // Opened twice on purpose: the run must close both levels, so that the depth inside is 0,
        // and then open the same number again with the same source.
        m_model->beginChange(owner);
        m_model->beginChange(owner);
        // These starting values contradict the expectations below, so the test fails if the
        // scripted call never runs.
        int depthInside = -1;
        bool ownerEnabled = true;
        kv::ui::resetScript(2000);
        kv::ui::scriptType(kWidthEdit, "5.25");
        kv::ui::scriptCall([&](HWND) {
            depthInside = m_model->changeDepth();
            ownerEnabled = IsWindowEnabled(owner);
            // Changes a setting that neither field of the dialog edits. Cancel must restore it
            // too, so the undo has to cover the document and not just the dialog's own values.
            m_model->documentSettings().setValue(keyOfOrientation, 90);
        });
        kv::ui::scriptPress(static_cast<int>(end));
        // The second argument asks for the undoable run; the height test passes 0.
        EXPECT_EQ(dialog->run(owner, 1), end);
        EXPECT_EQ(depthInside, 0);
        EXPECT_FALSE(ownerEnabled);
        EXPECT_TRUE(IsWindowEnabled(owner));
        EXPECT_EQ(m_model->changeDepth(), 2);
        EXPECT_EQ(m_model->changeSource(), owner);
        EXPECT_EQ(m_model->fullPassPending(), 0);  // nested: 0 at depth 2
        ASSERT_NE(working(), nullptr);
        EXPECT_EQ(working()->size().width, end == IDCANCEL ? 850u : 525u);
        EXPECT_EQ(read(eAttr_Orientation), end == IDCANCEL ? 0 : 90);
        // Closes the two levels opened above, so that the next pass starts at depth 0 again.
        m_model->endChange();
        m_model->endChange();
    }
    DestroyWindow(owner);
}

// The plug-in used to read a missing iMeasure as metric while the driver's
// locale read it as inches: both now give the one reader's answer.
TEST(LocaleUnitsTest, ThePlugInAndTheDriverReadOneLocale)
{
    // A missing measure means inches, and a missing or empty separator means a point.
    const struct {
        const char16_t* measure;
        const char16_t* separator;
        bool inches;
        char16_t decimal;
    } cases[] = {
        {nullptr, nullptr, true, u'.'},
        {u"0", u",", false, u','},
        {u"1", u"", true, u'.'},
    };
    for (const auto& c : cases) {
        // A new state root for each row keeps the profile entries of the previous row out, so a
        // value that is not written here is really missing.
        kv::test::TempStateRoot root;
        if (c.measure) {
            ASSERT_TRUE(WriteProfileStringW(u"intl", u"iMeasure", c.measure));
        }
        if (c.separator) {
            ASSERT_TRUE(WriteProfileStringW(u"intl", u"sDecimal", c.separator));
        }
        EXPECT_EQ(GLocaleUnits::measuresInInches(), c.inches);
        // Asks the driver's locale for the same profile entry; measure 1 is its word for inches.
        EXPECT_EQ(GUserOSFactory::userLocale().measure() == 1, c.inches);
        EXPECT_EQ(GLocaleUnits::decimalSeparator(), c.decimal);
    }
}

}  // namespace

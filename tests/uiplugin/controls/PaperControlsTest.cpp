// The paper controls on the driver's own templates: the paper size and
// source lists of page 2000, the custom size names and unit switch of
// sub-dialog 8000, the scale and fit to size of page 6000, and the list of
// optional paper-handling devices.
#include "driverui/GUserOSFactory.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GDisplayString.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/device/GCustomMediaSize.h"
#include "engine/device/GMedia.h"
#include "engine/device/GMediaPool.h"
#include "engine/device/GPaperHandlingDevice.h"
#include "engine/device/GTray.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MIterator.h"
#include "tests/platform/ui/DialogBuilder.h"
#include "tests/uiplugin/PaperPageHarness.h"
#include "uiplugin/controls/GCustomSizeNameControl.h"
#include "uiplugin/controls/GDecimalEdit.h"
#include "uiplugin/controls/GFitToSizeControl.h"
#include "uiplugin/features/GFitToSizeFeature.h"
#include "uiplugin/controls/GHeightDecimalEdit.h"
#include "uiplugin/features/GMeasurementUnits.h"
#include "uiplugin/pages/GModalSubDialog.h"
#include "uiplugin/controls/GOptionalDeviceCombo.h"
#include "uiplugin/features/GOptionalDeviceFeature.h"
#include "uiplugin/controls/GPaperSizeCombo.h"
#include "uiplugin/features/GPaperSizeFeature.h"
#include "uiplugin/controls/GPaperSourceCombo.h"
#include "uiplugin/features/GPaperSourceFeature.h"
#include "uiplugin/features/GScaleFeature.h"
#include "uiplugin/controls/GScrollEditControl.h"
#include "uiplugin/controls/GUnitsButton.h"
#include "uiplugin/sheet/UiStateKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Named, so that its helpers stay apart from the other files of a unity build.
namespace paper_controls {
namespace {

using Item = GDialogControl::Item;

// Media codes of the model's papers.
constexpr int16_t kLetter = 1, kA4 = 23;
constexpr int kSizeList = 2015, kSizeText = 2014, kSourceList = 2020;
constexpr int kNameList = 2050, kNameButton = 2051, kUseButton = 8, kUnitsButton = 2052;
constexpr int kWidthEdit = 11411, kHeightEdit = 11421;
constexpr int kScaleField = 6021, kScaleBar = 6023, kFitBox = 6024, kTargetList = 6033, kScaleBox = 6034;
// In these tables the first number of a pair is a dialog item id, and the pair {0, 0} ends the
// table. A table without that last pair would have no end mark, as no length is passed along with
// it.
const Item kSizeItems[] = {{kSizeList, 202}, {kSizeText, 215}, {0, 0}};
const Item kSourceItems[] = {{kSourceList, 205}, {0, 0}};
const Item kNameItems[] = {{kNameList, 218}, {kNameButton, 217}, {kUseButton, 0}, {0, 0}};
const Item kUnitsItems[] = {{kUnitsButton, 213}, {0, 0}};
const Item kWidthItems[] = {{kWidthEdit, 212}, {11412, 212}, {11430, 0}, {11432, 0}, {0, 0}};
const Item kHeightItems[] = {{kHeightEdit, 211}, {11422, 211}, {11431, 0}, {11433, 0}, {0, 0}};
const Item kScaleItems[] = {{kScaleField, 505}, {6022, 505}, {kScaleBar, 506}, {0, 0}};
const Item kFitItems[] = {{kFitBox, 507}, {kTargetList, 508}, {kScaleBox, 509}, {0, 0}};

// Reads an item of whichever dialog it is given, which the scripted steps need for the modal
// sub-dialog, whose handle exists only while it runs. The buffer starts zeroed, so an id the
// dialog does not have gives an empty string; text beyond 255 units is cut off.
std::string itemText(HWND dialog, int id)
{
    char16_t text[256] = {};
    GetDlgItemTextW(dialog, id, text, 256);
    return kv::platform::utf16ToUtf8(text);
}

// Asks the combo box for its entries by index, in list order. For an id the dialog lacks, the
// message goes to a null window and returns 0, so the result is an empty list.
std::vector<std::string> listTexts(HWND dialog, int id)
{
    std::vector<std::string> texts;
    const auto count = static_cast<int>(SendMessageW(GetDlgItem(dialog, id), CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char16_t text[128] = {};
        // CB_GETLBTEXT is not told the size of the buffer, so an entry must fit into 127 units and
        // the closing zero.
        SendMessageW(GetDlgItem(dialog, id), CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        texts.push_back(kv::platform::utf16ToUtf8(text));
    }
    return texts;
}

// Filters the UI journal by kind and keeps the order of the entries, so tests can compare both the
// number and the sequence of message boxes, dialogs or cursors. Tests that open several windows
// clear the journal first, as it also holds what came before.
std::vector<std::string> journalOf(const std::string& kind)
{
    std::vector<std::string> texts;
    for (const auto& entry : kv::ui::journalEntries())
        if (entry.kind == kind) texts.push_back(entry.text);
    return texts;
}

// The fixture adds to the page harness the ways to store custom sizes, to run the custom size
// sub-dialog by script, and to put one paper control on a page. A test writes its settings, adds
// its controls and then opens the page; the controls, features and helpers meet in the one sheet
// model.
class PaperControlsTest : public kv::test::PaperPageHarness {
protected:
    void SetUp() override
    {
        PaperPageHarness::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so the failure has
        // to be checked here before the settings are written through a model that may not exist.
        if (HasFatalFailure()) return;
        // A common start for the tests: a decimal point, unit 1 (inches; 2 is millimetres), and
        // Letter as the paper. Expected texts such as "8.5 x 11 in" depend on these values.
        locale(1, u".");
        put(eAttr_MeasurementUnit, 1);
        put(eAttr_PaperSize, kLetter);
        put(eAttr_Orientation, 0);
        putUiState(eAttr_UiPaperTab, 0);
    }

    // Replaces the page by one on another template of the library.
    void usePage(uint16_t templateId) { m_page = std::make_unique<GPage>(m_model.get(), templateId, 0); }

    // The scale's range in the device settings (key 200).
    void scaleRange(int16_t minimum, int16_t maximum, int16_t step)
    {
        // The assertion below leaves just this helper, not the calling test, since the helper
        // returns void.
        MPersistentObject* configuration = m_model->configurationAccess().node();
        ASSERT_NE(configuration, nullptr);
        // The old range is taken out under the key and deleted here, because removeByKey hands the
        // object back to the caller. Deleting a null result is harmless, so a missing range needs
        // no check. The new one goes in under the same key afterwards.
        delete configuration->removeByKey(eAttr_Key200);
        configuration->insert(new GRangeAttribute(minimum, maximum, step, 100, eAttr_Key200));
    }

    // A custom size stored through the model, as the sub-dialog stores one:
    // its code.
    int16_t storeSize(const char* name, uint32_t width, uint32_t height)
    {
        // The working size is the slot that saveWorking stores from, so whatever an earlier step
        // left under its key is removed before the new one goes in. Width and height are
        // hundredths of an inch: 400 and 600 mean 4 x 6 inches.
        m_model->removeUiItem(eAttr_UiWorkingSize);
        m_model->insertUiItem(
            new GCustomMediaSize(0, name, GMeasurementUnits::kInches, width, height, eAttr_UiWorkingSize));
        GMeasurementUnits units(m_model.get());
        // The save runs between beginChange and endChange, so the model sees it as one change.
        m_model->beginChange(nullptr);
        EXPECT_NE(units.saveWorking(), 0);
        m_model->endChange();
        // The size went in with code 0, so its real code is looked up by name after the save. The
        // checks are EXPECTs because a function that returns a value cannot use ASSERT; on failure
        // the code returned is 0.
        const GCustomMediaSize* stored = units.findByName(name);
        EXPECT_NE(stored, nullptr);
        return stored ? stored->id() : 0;
    }

    // Walks the stored sizes until nextStoredSize reports no more. The tests compare the order
    // too: "Label" stored before "Postcard" comes back first.
    std::vector<std::string> storedNames()
    {
        GMeasurementUnits units(m_model.get());
        std::vector<std::string> names;
        RWCString name;
        int16_t id = 0;
        while (units.nextStoredSize(name, id))
            names.push_back(name.data());
        return names;
    }

    // Builds the dialog with its four controls but does not run it, so that a test can choose how
    // it ends. The name control and the units button each own a GMeasurementUnits of their own;
    // they agree on the size and unit because these work on the same model.
    std::unique_ptr<GModalSubDialog> customSizeDialog()
    {
        auto dialog = std::make_unique<GModalSubDialog>(8000, m_model.get(), true, 219);
        dialog->addControl(
            std::make_unique<GCustomSizeNameControl>(std::make_unique<GMeasurementUnits>(m_model.get()), kNameItems));
        dialog->addControl(std::make_unique<GHeightDecimalEdit>(m_model.get(), kHeightItems));
        dialog->addControl(std::make_unique<GDecimalEdit>(m_model.get(), kWidthItems));
        dialog->addControl(
            std::make_unique<GUnitsButton>(std::make_unique<GMeasurementUnits>(m_model.get()), kUnitsItems));
        return dialog;
    }

    // Runs sub-dialog 8000 over the current paper as its button does, after
    // the steps the test queued, and ends it with OK.
    void runCustomSizes()
    {
        // run() does not return until the dialog closes, so the whole script must be queued
        // beforehand. OK is queued here, behind the steps of the test, and is therefore the last
        // one played.
        kv::ui::scriptPress(IDOK);
        GMeasurementUnits units(m_model.get());
        // Makes the current paper the size the dialog works on; it has to happen before run() so
        // that the controls find it.
        units.selectSize(units.value());
        auto dialog = customSizeDialog();
        EXPECT_EQ(dialog->run(nullptr, 0), IDOK);
    }

    // One control serves both the list and the size text beside it. It has to be added before
    // open(), as must the controls of the two helpers that follow.
    void addPaperSize()
    {
        add(std::make_unique<GPaperSizeCombo>(std::make_unique<GPaperSizeFeature>(m_model.get()),
            std::make_unique<GMeasurementUnits>(m_model.get()), kSizeItems));
    }

    // The field and the bar belong to one control, which is why a move of the bar shows in the
    // field and typed text moves the bar.
    void addScale()
    {
        add(std::make_unique<GScrollEditControl>(std::make_unique<GScaleFeature>(m_model.get()), kScaleItems));
    }

    void addFitToSize()
    {
        add(std::make_unique<GFitToSizeControl>(std::make_unique<GFitToSizeFeature>(m_model.get()),
            std::make_unique<GMeasurementUnits>(m_model.get()), kFitItems));
    }

    // CB_SETCURSEL with -1 removes the selection, but Windows sends no CBN_SELCHANGE for a change
    // made by message. The notification is therefore sent by hand; without it the control would
    // not learn that its list was cleared.
    void clearSelection(int id)
    {
        SendMessageW(item(id), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        SendMessageW(m_dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(item(id)));
    }

    // Text typed into a field that then loses the focus.
    void type(int id, const char* utf8)
    {
        // The field must have the focus before the text is set, so that the last SetFocus takes it
        // away and the field gets its focus-loss notification. The tests read the stored value
        // right after this call.
        SetFocus(item(id));
        const std::u16string text = kv::platform::utf8ToUtf16(utf8);
        SetWindowTextW(item(id), text.c_str());
        SetFocus(m_dialog);
    }
};

// Callback for enumerateSizes; the user pointer must be a vector of strings, as the cast is
// unchecked. Returning 1 lets the enumeration go on, which the first test relies on when it asks
// for at least two names.
int collectName(uint32_t, uint16_t, const char16_t* name, void* user)
{
    static_cast<std::vector<std::string>*>(user)->push_back(kv::platform::utf16ToUtf8(name));
    return 1;
}

// The expected entries come from the feature's own enumeration instead of a fixed list, so the
// test holds whichever papers the model offers. At least two are demanded, or an empty list would
// match an empty expectation.
TEST_F(PaperControlsTest, ThePaperSizeListOffersTheDriversSizesAndWritesOneWhenCleared)
{
    std::vector<std::string> offered;
    GPaperSizeFeature(m_model.get()).enumerateSizes(collectName, &offered);
    ASSERT_GE(offered.size(), 2u);
    addPaperSize();
    open();
    EXPECT_EQ(entries(kSizeList), offered);
    EXPECT_EQ(selectedData(kSizeList), 1);
    EXPECT_EQ(text(kSizeText), "8.5 x 11 in");

    // A4 is 210 x 297 mm, and divided by 25.4 that gives 8.27 x 11.69 inches. Choosing it first
    // also makes the next step meaningful: the cleared list must write 1, which differs from the
    // 23 stored by then.
    ASSERT_TRUE(choose(kSizeList, kA4));
    EXPECT_EQ(read(eAttr_PaperSize), kA4);
    EXPECT_EQ(text(kSizeText), "8.27 x 11.69 in");
    clearSelection(kSizeList);
    EXPECT_EQ(read(eAttr_PaperSize), 1);
    EXPECT_EQ(selectedData(kSizeList), 1) << "the list shows the paper written";
}

// A paper beyond the printer's sizes with four pages a sheet asks first;
// Cancel keeps the old paper, and the list shows the paper kept rather than
// the one refused.
TEST_F(PaperControlsTest, ThePaperListFollowsTheSettingsWhenTheWarningIsCancelled)
{
    constexpr int16_t kLedger = 44;
    auto* pool =
        static_cast<GMediaPool*>(m_model->configurationAccess().findAttribute(eAttr_MediaPool, ClassID::GMediaPool));
    ASSERT_NE(pool, nullptr);
    // Sizes are given at 600 units to the inch, so 6600 x 10200 is 11 x 17 inches. The medium goes
    // into the pool before the page opens, so that its code can be resolved when it is chosen.
    pool->insert(new GMedia("Ledger", GPoint(6600, 10200), GPoint(6400, 10000), GPoint(100, 100), 0, kLedger, 600, 600,
        190, 0, nullptr, nullptr));
    // Guards the setup: were the paper within the printable range, no warning would be due and the
    // rest of the test would prove nothing.
    ASSERT_EQ(GPaperSizeFeature(m_model.get()).isOutsidePrintableRange(kLedger), 1);
    put(eAttr_PaperSize, kLetter);
    put(eAttr_PagesPerSheet, 4);
    addPaperSize();
    open();
    GComboBoxAccess list(m_dialog, static_cast<uint16_t>(kSizeList));
    // The entry is added by hand once the page is open, so that choose() finds one carrying code
    // 44.
    list.addStringWithData(RWWString(u"Ledger"), kLedger);
    // The answer is queued before the choice, because the message box opens and closes inside
    // choose().
    kv::ui::answerMessageBox(IDCANCEL);
    ASSERT_TRUE(choose(kSizeList, kLedger));
    EXPECT_EQ(read(eAttr_PaperSize), kLetter);
    EXPECT_EQ(read(eAttr_PagesPerSheet), 4);
    EXPECT_EQ(selectedData(kSizeList), kLetter);
    EXPECT_EQ(text(kSizeText), "8.5 x 11 in");
}

TEST_F(PaperControlsTest, AClickOnTheSizeTextSwitchesItsUnitWithTheHandShown)
{
    addPaperSize();
    open();
    ShowWindow(m_dialog, SW_SHOW);
    kv::ui::clearJournal();
    // Letter is 8.5 x 11 inches; times 25.4 that is 215.9 x 279.4, shown as 216 x 279 mm. Three
    // clicks go from inches to millimetres, back and over again, so a switch that works in one
    // direction alone would fail.
    const struct {
        const char* text;
        int unit;
    } clicks[] = {{"216 x 279 mm", 2}, {"8.5 x 11 in", 1}, {"216 x 279 mm", 2}};
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.text);
        kv::ui::clickOn(item(kSizeText));
        EXPECT_EQ(text(kSizeText), c.text);
        EXPECT_EQ(read(eAttr_MeasurementUnit), c.unit);
    }
    // The whole journal list is compared: three clicks on the same text leave a single cursor
    // entry, so a different cursor or a repeated one would fail.
    EXPECT_EQ(journalOf("cursor"), std::vector<std::string> {"libKVQMRES.so #11270"});
    EXPECT_EQ(read(eAttr_PaperSize), 1) << "a click on the text leaves the paper";
}

TEST_F(PaperControlsTest, OnALockedSheetTheSizeTextIgnoresTheMouse)
{
    // The page was built on a raw pointer to the model, so it goes first; replacing the model
    // under a live page would leave that pointer dangling. A new page is then made on the new
    // model.
    m_page.reset();
    m_model = std::make_unique<GSheetModel>(*m_driver, &m_settings, 1);
    usePage(2000);
    addPaperSize();
    open();
    ShowWindow(m_dialog, SW_SHOW);
    kv::ui::clearJournal();
    kv::ui::clickOn(item(kSizeText));
    EXPECT_EQ(text(kSizeText), "8.5 x 11 in");
    EXPECT_EQ(read(eAttr_MeasurementUnit), 1);
    EXPECT_TRUE(journalOf("cursor").empty());
}

// Source 18 is a tray of its own here, so the list can offer it.
TEST_F(PaperControlsTest, TheSourceListOffersMediaEntriesWritesNineteenWhenClearedAndWarnsForSource18)
{
    // An envelope feeder with code 18 among the built-in trays.
    bool added = false;
    std::unique_ptr<MIterator> devices(
        m_model->configurationAccess().node()->findByKey(eAttr_PaperHandlingDevices)->newIterator());
    // The iterator stands before the first element, so it is advanced before key() is read. The
    // search takes the first input device that is not optional and has at least one tray, then
    // stops.
    while (!added && devices && ++*devices) {
        auto* device = dynamic_cast<GPaperHandlingDevice*>(devices->key());
        if (!device || device->isOptional() || device->kind() != GPaperHandlingDevice::eKind_Input) continue;
        std::unique_ptr<MIterator> trays(device->newIterator());
        if (!trays || !++*trays) continue;
        const int32_t trayKey = trays->key()->key();
        // The key is copied and the iterator dropped before the device's entry is taken out, so
        // that no iterator is left walking a collection that changes.
        trays.reset();
        const uint16_t id = device->selectedEntry();
        // The selected entry is taken out, given the new tray, put back under the same id and
        // selected again. Removing it passes the entry to the test, and addEntry gives it back to
        // the device.
        auto* entry = dynamic_cast<GAttributeComposite*>(device->removeEntry(id));
        ASSERT_NE(entry, nullptr);
        entry->insert(new GTray("Envelope Feeder", 18, trayKey));
        ASSERT_EQ(device->addEntry(id, entry), 1);
        ASSERT_EQ(device->selectEntry(id), 1);
        added = true;
    }
    // If no device was suitable the loop ends quietly, and the cases that choose source 18 would
    // have no tray to choose.
    ASSERT_TRUE(added);
    put(eAttr_PaperSource, 1);
    put(eAttr_AlternatePaperSource, 1);
    put(eAttr_SeparateAlternatePages, 0);
    putString(eAttr_MediaTypeName, "Plain");
    putString(eAttr_AlternateMediaTypeName, "Plain");

    const std::vector<std::string> mediaEntries {"Bond", "Recycled", "Letterhead", "Cardstock", "Labels", "Preprinted",
        "Prepunched", "Colored", "Rough", "Light", "Heavy"};
    // The notice needs both source 18 and key926 set: the second case has the source without the
    // key, the third the key without the source, and neither shows it. A cleared list stores 19,
    // and so does the entry with data 11105, whose own number is not written.
    const struct {
        int16_t key922;
        int16_t key926;
        int32_t chosen;  // -1: the selection cleared
        int16_t stored;
        bool notice;
    } cases[] = {
        {1, 1, 18, 18, true},
        {1, 0, 18, 18, false},
        {0, 1, 2, 2, false},
        {0, 1, -1, 19, false},
        {1, 1, 11105, 19, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.key922) + " " + std::to_string(c.key926) + " " + std::to_string(c.chosen));
        put(eAttr_SourceListMediaEntries, c.key922);
        put(eAttr_ShowSourceNotice, c.key926);
        put(eAttr_PaperSource, 1);
        // Page and combo are made anew in each round, after the case's settings are written, so
        // the list is filled under those settings.
        usePage(2000);
        add(std::make_unique<GPaperSourceCombo>(std::make_unique<GPaperSourceFeature>(m_model.get()), kSourceItems));
        open();
        const std::vector<std::string> shown = entries(kSourceList);
        // The media entries must be the tail of the list, in this order. The size is compared
        // first because stepping back eleven entries from the end of a shorter list would leave
        // the vector.
        const bool hasEntries = shown.size() > mediaEntries.size() &&
            std::vector<std::string>(shown.end() - static_cast<ptrdiff_t>(mediaEntries.size()), shown.end()) ==
                mediaEntries;
        EXPECT_EQ(hasEntries, c.key922 == 1);
        // Five sources are there in either case; with the media entries the list has 11 + 5 = 16.
        EXPECT_EQ(shown.size(), (c.key922 == 1 ? mediaEntries.size() : 0u) + 5u);
        // A case without a notice leaves its queued OK unused, so the script is reset before the
        // next one to keep that press from reaching a later dialog.
        kv::ui::resetScript(2000);
        kv::ui::clearJournal();
        kv::ui::scriptPress(IDOK);
        if (c.chosen == -1)
            clearSelection(kSourceList);
        else
            ASSERT_TRUE(choose(kSourceList, c.chosen));
        EXPECT_EQ(read(eAttr_PaperSource), c.stored);
        // Other dialogs may be in the journal too, so the notice is recognised by "Paper Source"
        // in its text and not by the number of entries.
        bool noticeShown = false;
        for (const auto& shownDialog : journalOf("dialog"))
            noticeShown |= shownDialog.find("Paper Source") != std::string::npos;
        EXPECT_EQ(noticeShown, c.notice);
        // The next round opens its own window, so this one is destroyed here, and the handle is
        // cleared to keep it from being used again.
        DestroyWindow(m_dialog);
        m_dialog = nullptr;
    }
}

TEST_F(PaperControlsTest, TypingIntoTheNameOfAStoredSizeMakesTheButtonRenameIt)
{
    const int16_t code = storeSize("Postcard", 400, 600);
    put(eAttr_PaperSize, code);
    std::string before, whileTyping, after;
    std::vector<std::string> listed;
    // The lambdas run while the dialog is open and copy what they see into locals of the test; the
    // dialog's windows are gone by the time the checks below run. The caption is taken at three
    // points: before typing, after typing and after the press.
    kv::ui::scriptCall([&](HWND modal) { before = itemText(modal, kNameButton); });
    kv::ui::scriptType(kNameList, "Card");
    kv::ui::scriptCall([&](HWND modal) { whileTyping = itemText(modal, kNameButton); });
    kv::ui::scriptPress(kNameButton);
    kv::ui::scriptCall([&](HWND modal) {
        after = itemText(modal, kNameButton);
        listed = listTexts(modal, kNameList);
    });
    runCustomSizes();
    EXPECT_EQ(before, "&Delete");
    EXPECT_EQ(whileTyping, "&Rename");
    EXPECT_EQ(after, "&Delete") << "the renamed size is the chosen one";
    EXPECT_EQ(listed, std::vector<std::string> {"Card"});
    EXPECT_EQ(storedNames(), std::vector<std::string> {"Card"});
    // The GMeasurementUnits here is a temporary that ends with this statement, while the pointer
    // is used further on. This works as long as the size belongs to the stored settings and not to
    // the units object.
    const GCustomMediaSize* renamed = GMeasurementUnits(m_model.get()).findByName("Card");
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(renamed->sizeIn(GMeasurementUnits::kInches), (GCustomMediaSize::Size {400, 600}));
    // The paper is compared with the id of the renamed size rather than with the code from before,
    // so the rename may keep the code or assign another, provided the paper follows it.
    EXPECT_EQ(read(eAttr_PaperSize), renamed->id()) << "the paper keeps the size under its new name";
    EXPECT_TRUE(journalOf("messagebox").empty());
}

TEST_F(PaperControlsTest, ARenameOntoAnotherStoredNameIsRefused)
{
    storeSize("Label", 300, 500);
    const int16_t code = storeSize("Postcard", 400, 600);
    put(eAttr_PaperSize, code);
    kv::ui::scriptType(kNameList, "Label");
    kv::ui::scriptPress(kNameButton);
    runCustomSizes();
    // One box, and then nothing has changed: both names are stored, "Label" still has its 300 x
    // 500 and the paper is still Postcard's code.
    const std::vector<std::string> boxes = journalOf("messagebox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("A paper size with this name exists. Choose another name."), std::string::npos);
    EXPECT_EQ(storedNames(), (std::vector<std::string> {"Label", "Postcard"}));
    GMeasurementUnits units(m_model.get());
    ASSERT_NE(units.findByName("Label"), nullptr);
    EXPECT_EQ(units.findByName("Label")->sizeIn(GMeasurementUnits::kInches), (GCustomMediaSize::Size {300, 500}));
    EXPECT_EQ(read(eAttr_PaperSize), code);
}

// Saving a new size under a stored name asks first: No leaves everything
// and puts the focus back into the name; Yes replaces the stored size.
TEST_F(PaperControlsTest, SavingUnderAStoredNameReplacesItOnlyWhenTheUserAgrees)
{
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        kv::ui::resetScript(2000);
        kv::ui::clearJournal();
        // Both answers run in one fixture, so the working size of the first round is deleted and
        // the stored 400 x 600 set up again; otherwise the second round would start from what the
        // first one left.
        GMeasurementUnits(m_model.get()).deleteWorking();
        storeSize("Postcard", 400, 600);
        put(eAttr_PaperSize, kLetter);  // a new size, 8.5 x 11
        bool focusInList = false;
        std::string caption;
        std::vector<std::string> listed;
        kv::ui::scriptType(kNameList, "Postcard");
        // Queued ahead of the press, since the question comes up while the press is being handled.
        kv::ui::answerMessageBox(answer);
        kv::ui::scriptPress(kNameButton);
        kv::ui::scriptCall([&](HWND modal) {
            HWND focus = GetFocus();
            // A combo box with an edit field gives the focus to that child window, so a focus
            // whose parent is the list counts as well.
            focusInList = focus == GetDlgItem(modal, kNameList) || GetParent(focus) == GetDlgItem(modal, kNameList);
            caption = itemText(modal, kNameButton);
            listed = listTexts(modal, kNameList);
        });
        runCustomSizes();
        ASSERT_EQ(journalOf("messagebox").size(), 1u);
        EXPECT_NE(
            journalOf("messagebox")[0].find("A paper size with this name exists. Replace it?"), std::string::npos);
        EXPECT_EQ(listed, std::vector<std::string> {"Postcard"});
        const GCustomMediaSize* stored = GMeasurementUnits(m_model.get()).findByName("Postcard");
        ASSERT_NE(stored, nullptr);
        // 850 x 1100 is Letter in hundredths of an inch, the size the dialog was opened on.
        // Finding it under "Postcard" shows that Yes replaced the measurements; No leaves 400 x
        // 600.
        const GCustomMediaSize::Size expected =
            answer == IDNO ? GCustomMediaSize::Size {400, 600} : GCustomMediaSize::Size {850, 1100};
        EXPECT_EQ(stored->sizeIn(GMeasurementUnits::kInches), expected);
        EXPECT_EQ(focusInList, answer == IDNO);
        EXPECT_EQ(caption, answer == IDNO ? "&Save" : "&Delete");
        // Saving stores a size but does not select it as the paper: the dialog ends with OK, so
        // Letter stays after either answer.
        EXPECT_EQ(read(eAttr_PaperSize), 1);
    }
}

TEST_F(PaperControlsTest, DeletingAStoredSizeAsksFirst)
{
    const int16_t code = storeSize("Postcard", 400, 600);
    put(eAttr_PaperSize, code);
    std::vector<std::string> afterCancel, afterOk;
    std::string nameAfter, captionAfter;
    // Two rounds in one run of the dialog: the first press is answered with Cancel and must leave
    // the list as it was, the second with OK and must empty it. Each answer is queued before the
    // press it belongs to.
    kv::ui::answerMessageBox(IDCANCEL);
    kv::ui::scriptPress(kNameButton);
    kv::ui::scriptCall([&](HWND modal) { afterCancel = listTexts(modal, kNameList); });
    kv::ui::answerMessageBox(IDOK);
    kv::ui::scriptPress(kNameButton);
    kv::ui::scriptCall([&](HWND modal) {
        afterOk = listTexts(modal, kNameList);
        nameAfter = itemText(modal, kNameList);
        captionAfter = itemText(modal, kNameButton);
    });
    runCustomSizes();
    const std::vector<std::string> boxes = journalOf("messagebox");
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& box : boxes)
        EXPECT_NE(box.find("Delete the selected entry?"), std::string::npos);
    EXPECT_EQ(afterCancel, std::vector<std::string> {"Postcard"});
    EXPECT_TRUE(afterOk.empty());
    // With the last size gone the dialog is back at a new, unnamed size, which is why the button
    // offers to save instead of to delete.
    EXPECT_EQ(nameAfter, "Untitled");
    EXPECT_EQ(captionAfter, "&Save");
    EXPECT_TRUE(storedNames().empty());
    EXPECT_NE(read(eAttr_PaperSize), code) << "the paper that named it went back to the default";
}

TEST_F(PaperControlsTest, UseTakesTheChosenSizeAsThePaper)
{
    storeSize("Postcard", 400, 600);
    const int16_t code = storeSize("Label", 300, 500);
    put(eAttr_PaperSize, kLetter);
    // The choice counts from 0, so 1 is "Label", the second size stored. Its code is the one
    // expected in the paper setting at the end.
    kv::ui::scriptChoose(kNameList, 1);
    kv::ui::scriptPress(kUseButton);
    // runCustomSizes() is not used here because it queues OK and expects IDOK, while the Use
    // button ends the dialog with its own id.
    GMeasurementUnits units(m_model.get());
    units.selectSize(1);
    auto dialog = customSizeDialog();
    EXPECT_EQ(dialog->run(nullptr, 0), kUseButton);
    EXPECT_EQ(read(eAttr_PaperSize), code);
}

TEST_F(PaperControlsTest, TheUnitsButtonSwitchesItsCaptionAndEverySize)
{
    struct Seen {
        std::string button, width, height;
    };
    std::vector<Seen> seen;
    // Takes the three texts at one moment, so that a caption which changes without the sizes, or
    // the reverse, shows up in the comparison.
    auto look = [&](HWND modal) {
        seen.push_back({itemText(modal, kUnitsButton), itemText(modal, kWidthEdit), itemText(modal, kHeightEdit)});
    };
    std::vector<int> units;
    // One look before any press and one after each of the two presses makes three records; the
    // unit is read only after a press, which makes two.
    kv::ui::scriptCall(look);
    for (int i = 0; i < 2; ++i) {
        kv::ui::scriptPress(kUnitsButton);
        kv::ui::scriptCall(look);
        kv::ui::scriptCall([&](HWND) { units.push_back(read(eAttr_MeasurementUnit)); });
    }
    runCustomSizes();
    // This must be fatal: the loop below runs over the records seen and would read past the three
    // expected ones if there were more.
    ASSERT_EQ(seen.size(), 3u);
    // The edit fields show inches with two decimals, "8.50", unlike the size text of the page,
    // which shows "8.5"; millimetres are whole numbers in both.
    const Seen expected[] = {
        {"Units: in", "8.50", "11.00"}, {"Units: mm", "216", "279"}, {"Units: in", "8.50", "11.00"}};
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].button, expected[i].button);
        EXPECT_EQ(seen[i].width, expected[i].width);
        EXPECT_EQ(seen[i].height, expected[i].height);
    }
    EXPECT_EQ(units, (std::vector<int> {2, 1}));
}

// Each case opens page 6000 with the scale's range, moves the bar or types
// into the field, and reads the stored scale and the field.
TEST_F(PaperControlsTest, TheScaleIsMovedByTheBarOrTypedAndClampedToTheRange)
{
    constexpr int kNone = -1;
    // A line moves the scale by 1 and a page by 10: 100 goes to 90, and 195 + 10 is cut to 200.
    // With a page of 10, a bar to 400 can stand no further than 400 - 10 + 1 = 391, so reaching
    // that position counts as the maximum. Thus 385 + 10 = 395 becomes 400, while 370 + 10 stays
    // 380.
    const struct {
        const char* what;
        int16_t minimum, maximum, start;
        WORD code;  // a move of the bar, unless text is typed
        // Matters for the two thumb codes; for the other moves it is 0. kNone marks a case that
        // types instead.
        int position;
        // A number outside the range is clamped, even one too long for an integer: 10 gives 25,
        // and twenty digits give 200. Text that is not a plain number, such as "-50", "1a0" or
        // nothing, puts the old scale back into the field.
        const char* typed;
        int16_t stored;
        const char* shown;
    } cases[] = {
        {"a line right", 25, 200, 100, SB_LINERIGHT, 0, nullptr, 101, "101"},
        {"a line left at the minimum", 25, 200, 25, SB_LINELEFT, 0, nullptr, 25, "25"},
        {"a page left", 25, 200, 100, SB_PAGELEFT, 0, nullptr, 90, "90"},
        {"a page right past the maximum", 25, 200, 195, SB_PAGERIGHT, 0, nullptr, 200, "200"},
        {"the thumb moved", 25, 200, 100, SB_THUMBPOSITION, 150, nullptr, 150, "150"},
        {"the thumb dragged", 25, 200, 100, SB_THUMBTRACK, 120, nullptr, 120, "120"},
        {"the thumb at 400 with maximum 200", 25, 200, 100, SB_THUMBPOSITION, 400, nullptr, 200, "200"},
        {"the last page of a bar to 400", 25, 400, 100, SB_THUMBPOSITION, 391, nullptr, 400, "400"},
        {"a page right into the last page", 25, 400, 385, SB_PAGERIGHT, 0, nullptr, 400, "400"},
        {"a page right below the last page", 25, 400, 370, SB_PAGERIGHT, 0, nullptr, 380, "380"},
        {"the end of scrolling", 25, 200, 100, SB_ENDSCROLL, 0, nullptr, 100, "100"},
        {"a number typed", 25, 200, 100, 0, kNone, "150", 150, "150"},
        {"below the minimum", 25, 200, 100, 0, kNone, "10", 25, "25"},
        {"twenty digits", 25, 200, 100, 0, kNone, "99999999999999999999", 200, "200"},
        {"65536 does not wrap to 0", 25, 200, 100, 0, kNone, "65536", 200, "200"},
        {"a negative number", 25, 200, 100, 0, kNone, "-50", 100, "100"},
        {"a letter", 25, 200, 100, 0, kNone, "1a0", 100, "100"},
        {"nothing", 25, 200, 100, 0, kNone, "", 100, "100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The range and the start value are written before the page is made, because the bar takes
        // its limits and position from them when the page opens.
        scaleRange(c.minimum, c.maximum, 1);
        put(eAttr_ScalePercent, c.start);
        put(eAttr_FitToSize, 0);
        usePage(6000);
        addScale();
        open(6000);
        // GetScrollInfo needs the size and the mask filled in beforehand. The same structure is
        // read again after the move.
        SCROLLINFO bar {sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
        ASSERT_TRUE(GetScrollInfo(item(kScaleBar), SB_CTL, &bar));
        EXPECT_EQ(bar.nMin, c.minimum);
        EXPECT_EQ(bar.nMax, c.maximum);
        EXPECT_EQ(bar.nPage, 10u);
        EXPECT_EQ(text(kScaleField), std::to_string(c.start));
        if (c.position == kNone)
            type(kScaleField, c.typed);
        else
            scroll(kScaleBar, c.code, c.position);
        EXPECT_EQ(read(eAttr_ScalePercent), c.stored);
        EXPECT_EQ(text(kScaleField), c.shown);
        ASSERT_TRUE(GetScrollInfo(item(kScaleBar), SB_CTL, &bar));
        // Windows holds the position at nMax - nPage + 1, here the maximum less 9, so the bar can
        // lag behind the scale: a stored 200 of 200 stands at 191, a stored 150 at 150.
        EXPECT_EQ(bar.nPos, std::min<int>(c.stored, c.maximum - 9));
        DestroyWindow(m_dialog);
        m_dialog = nullptr;
    }
}

TEST_F(PaperControlsTest, WithFitToSizeOffTheTargetItemsAreDisabledAndTheListShowsThePaper)
{
    scaleRange(25, 400, 1);
    put(eAttr_ScalePercent, 100);
    put(eAttr_FitToSize, 0);
    // The stored target is A4 while the paper is Letter, so a list that showed the target while
    // the feature is off would be noticed.
    put(eAttr_FitToSizeTarget, 1);
    put(eAttr_FitToSizePaperSize, kA4);
    usePage(6000);
    addScale();
    addFitToSize();
    open(6000);
    EXPECT_EQ(text(kFitBox), "Fit to another paper size");
    EXPECT_FALSE(checked(kFitBox));
    EXPECT_FALSE(IsWindowEnabled(item(kTargetList)));
    EXPECT_FALSE(IsWindowEnabled(item(kScaleBox)));
    EXPECT_EQ(selectedData(kTargetList), kLetter) << "the paper, not the stored target";
    EXPECT_EQ(text(kScaleField), "100");

    click(kFitBox);
    EXPECT_EQ(read(eAttr_FitToSize), 1);
    EXPECT_TRUE(IsWindowEnabled(item(kTargetList)));
    EXPECT_TRUE(IsWindowEnabled(item(kScaleBox)));
    ASSERT_TRUE(choose(kTargetList, kA4));
    EXPECT_EQ(read(eAttr_FitToSizePaperSize), kA4);
    // The smaller of the two side ratios decides: 8.27 / 8.5 is 0.97 and 11.69 / 11 is 1.06, so
    // the page is reduced to 97 percent to fit the width.
    EXPECT_EQ(text(kScaleField), "97") << "Letter fitted onto A4";
    // The box was checked by the stored 1; this click clears it, which writes 0 and takes the
    // scale back to 100 although A4 is still the target.
    click(kScaleBox);
    EXPECT_EQ(read(eAttr_FitToSizeTarget), 0);
    EXPECT_EQ(text(kScaleField), "100") << "centred, not scaled";

    click(kFitBox);
    EXPECT_EQ(read(eAttr_FitToSize), 0);
    EXPECT_FALSE(IsWindowEnabled(item(kTargetList)));
    EXPECT_EQ(selectedData(kTargetList), 1);
    EXPECT_EQ(read(eAttr_FitToSizeTarget), 0) << "a disabled box writes nothing";
}

TEST_F(PaperControlsTest, TheFitScaleIsOneHundredWithoutBothMediaOrWithAnEmptySide)
{
    auto* pool =
        static_cast<GMediaPool*>(m_model->configurationAccess().findAttribute(eAttr_MediaPool, ClassID::GMediaPool));
    ASSERT_NE(pool, nullptr);
    // A medium whose sides are all 0. Used as the paper it would make the ratio divide by zero,
    // and as the target it would give a scale of 0; both have to end at 100.
    constexpr int16_t kFlat = 250;
    pool->insert(
        new GMedia("flat", GPoint(0, 0), GPoint(0, 0), GPoint(0, 0), 0, kFlat, 600, 600, 190, 0, nullptr, nullptr));
    // A4 onto Letter is limited by the height, 11 / 11.69 = 0.94, while Letter onto A4 is limited
    // by the width. Code 999 is in no pool entry the test adds and serves as the paper without a
    // medium.
    const struct {
        const char* what;
        int16_t paper, target, scales;
        int16_t percent;
    } cases[] = {
        {"Letter onto A4", kLetter, kA4, 1, 97},
        {"A4 onto Letter", kA4, kLetter, 1, 94},
        {"centred", kLetter, kA4, 0, 100},
        {"no medium for the paper", 999, kA4, 1, 100},
        {"no medium for the target", kLetter, 999, 1, 100},
        {"a paper of no size", kFlat, kA4, 1, 100},
        {"a target of no size", kLetter, kFlat, 1, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put(eAttr_PaperSize, c.paper);
        put(eAttr_FitToSizePaperSize, c.target);
        put(eAttr_FitToSizeTarget, c.scales);
        EXPECT_EQ(GScaleFeature(m_model.get()).fitPercentage(), c.percent);
    }
}

// Fitting one custom paper onto another: the sheet model makes a medium for
// each, and the second used to delete the first while the scale read it.
TEST_F(PaperControlsTest, TheFitScaleOfOneCustomSizeOntoAnotherReadsBoth)
{
    GAttributeComposite* sizes = m_model->documentSettings().findComposite(eAttr_CustomMediaSizes);
    ASSERT_NE(sizes, nullptr);
    // These sizes go straight into the document settings, not through storeSize(), so that their
    // codes are known. Both sides double, 400 to 800 and 600 to 1200, which gives 200 percent;
    // reading the same medium twice would give 100.
    sizes->insert(new GCustomMediaSize(0x4000, "Card", GCustomMediaSize::eUnit_HundredthInch, 400, 600, 0));
    sizes->insert(new GCustomMediaSize(0x4001, "Poster", GCustomMediaSize::eUnit_HundredthInch, 800, 1200, 0));
    put(eAttr_PaperSize, 0x4000);
    put(eAttr_FitToSizePaperSize, 0x4001);
    put(eAttr_FitToSizeTarget, 1);
    EXPECT_EQ(GScaleFeature(m_model.get()).fitPercentage(), 200);
}

TEST_F(PaperControlsTest, TheOptionalDeviceListNamesThePlaceholderDeviceAndResetsTheSources)
{
    MPersistentObject* devices = m_model->configurationAccess().node()->findByKey(eAttr_PaperHandlingDevices);
    ASSERT_NE(devices, nullptr);
    // Four devices for four naming rules: the placeholder name is listed as "Optional Tray", an
    // empty name as "None", the output device is left out, and the last shows its display string.
    devices->insert(new GPaperHandlingDevice("XXXX1", GPaperHandlingDevice::eKind_Input, 1, 0, 0, 0, 0));
    devices->insert(new GPaperHandlingDevice("", GPaperHandlingDevice::eKind_Input, 1, 0, 0, 0, 0));
    devices->insert(new GPaperHandlingDevice("Finisher", GPaperHandlingDevice::eKind_Output, 1, 0, 0, 0, 0));
    auto* bulk = new GPaperHandlingDevice("Bulk", GPaperHandlingDevice::eKind_Input, 1, 0, 0, 0, 0);
    bulk->setDisplayString(GDisplayString(0, "Bulk Feeder", nullptr));  // its own text wins over the name
    devices->insert(bulk);
    putString(eAttr_InputDeviceName, "Tray 3");
    // The sources start at 2 and the separate pages at 1, so that the reset to 19, 19 and 0 can be
    // told from values that were there already.
    put(eAttr_PaperSource, 2);
    put(eAttr_AlternatePaperSource, 2);
    put(eAttr_SeparateAlternatePages, 1);
    const Item items[] = {{100, 0}, {0, 0}};
    add(std::make_unique<GOptionalDeviceCombo>(std::make_unique<GOptionalDeviceFeature>(m_model.get()), items));
    // The combo gets a small dialog of its own with item 100, matching the id in the item table
    // above.
    kv::test::DialogBuilder builder(u"Devices", 200, 100, WS_POPUP);
    builder.add(100, u"ComboBox", u"", CBS_DROPDOWNLIST, 7, 7, 150, 80);
    openOwn(builder.bytes());
    EXPECT_EQ(entries(100), (std::vector<std::string> {"None", "Tray 3", "Optional Tray", "None", "Bulk Feeder"}));
    EXPECT_EQ(selectedData(100), 1);

    ASSERT_TRUE(choose(100, 1));  // the same device: nothing else changes
    EXPECT_EQ(read(eAttr_PaperSource), 2);
    EXPECT_EQ(read(eAttr_SeparateAlternatePages), 1);
    ASSERT_TRUE(choose(100, 2));
    // The setting takes the device's internal name, not the "Optional Tray" shown in the list. A
    // change of device also puts both sources to 19 and turns the separate pages off.
    EXPECT_EQ(readString(eAttr_InputDeviceName), "XXXX1");
    EXPECT_EQ(read(eAttr_PaperSource), 19);
    EXPECT_EQ(read(eAttr_AlternatePaperSource), 19);
    EXPECT_EQ(read(eAttr_SeparateAlternatePages), 0);
    // Entry 0 is the "None" that stands for no device, and it stores an empty name.
    ASSERT_TRUE(choose(100, 0));
    EXPECT_EQ(readString(eAttr_InputDeviceName), "");
}

}  // namespace
}  // namespace paper_controls

// The watermark choice of the effects page and the watermark editor's
// controls, run on the driver's editor template as a user runs them: the
// definitions with New and Delete, typing a text, the face, shade, style and
// colour lists, the size spin and the angle.
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "platform/dc/FontTable.h"
#include "platform/text/TextConversion.h"
#include "platform/ui/UiTest.h"
#include "tests/platform/ui/DialogBuilder.h"
#include "tests/uiplugin/ReferenceImage.h"
#include "tests/uiplugin/watermarks/WatermarkListHarness.h"
#include "uiplugin/features/GConflictFeature.h"
#include "uiplugin/controls/GConflictIndicator.h"
#include "uiplugin/pages/GModalSubDialog.h"
#include "uiplugin/preview/GPreviewModel.h"
#include "uiplugin/watermarks/GWatermarkAngleControl.h"
#include "uiplugin/watermarks/GWatermarkEditButton.h"
#include "uiplugin/watermarks/GWatermarkEditState.h"
#include "uiplugin/watermarks/GWatermarkFontControl.h"
#include "uiplugin/watermarks/GWatermarkList.h"
#include "uiplugin/watermarks/GWatermarkSizeControl.h"
#include "uiplugin/watermarks/GWatermarkTextEdit.h"
#include "uiplugin/sheet/UiStateKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Named apart from the other watermark tests, which build in one batch.
namespace watermark_controls {
namespace {

// 6013 is the button that the tests place on a page of their own. The 50xx ids belong to the
// controls inside the driver's editor, sub-dialog 5000, so they exist as windows only while run()
// has that editor open.
constexpr int kEditButton = 6013;
constexpr int kList = 5002, kNewButton = 5003, kDeleteButton = 5004, kText = 5006;
constexpr int kFace = 5012, kShade = 5014, kStyle = 5019, kColour = 5027;
constexpr int kSize = 5016, kSizeSpin = 5017;
constexpr int kDiagonal = 5008, kHorizontal = 5009, kCustom = 5021, kAngle = 5022, kAngleSpin = 5028;
constexpr int kLimitIndicator = 5020;

// Each table pairs a control id with a second number and ends with {0, 0}. Two controls may carry
// the same second number, as the size edit and its spin do with 518.
const GDialogControl::Item kEditItems[] = {{kEditButton, 502}, {0, 0}};
const GDialogControl::Item kTextItems[] = {{kList, 510}, {kNewButton, 511}, {kDeleteButton, 512}, {kText, 521}, {0, 0}};
const GDialogControl::Item kFontItems[] = {{kFace, 515}, {kShade, 516}, {kStyle, 517}, {kColour, 523}, {0, 0}};
const GDialogControl::Item kSizeItems[] = {{kSize, 518}, {kSizeSpin, 518}, {0, 0}};
const GDialogControl::Item kAngleItems[] = {
    {kDiagonal, 513}, {kHorizontal, 514}, {kCustom, 519}, {kAngle, 520}, {kAngleSpin, 524}, {0, 0}};
// The second number is 0 here for a real control, so the end of a table shows in the control id
// and not in the second number alone.
const GDialogControl::Item kIndicatorItems[] = {{kLimitIndicator, 0}, {0, 0}};

// The states are held as int16_t, the type editState() returns, so that comparisons and the
// conditional expressions in the tests stay within one type.
constexpr int16_t kNone = GWatermarkEditState::eState_None, kNew = GWatermarkEditState::eState_New,
                  kTyped = GWatermarkEditState::eState_Typed, kSelected = GWatermarkEditState::eState_Selected,
                  kModified = GWatermarkEditState::eState_Modified;

std::string textOf(HWND dialog, int id)
{
    // The buffer starts zeroed, so a control without text gives an empty string. Text beyond 255
    // characters is cut by the size passed to the call.
    char16_t buffer[256] = {};
    GetDlgItemTextW(dialog, id, buffer, 256);
    return kv::platform::utf16ToUtf8(buffer);
}

// Combo boxes and list boxes answer the same pair of questions, a count and the text at an index,
// under different message numbers, so the caller passes the messages. A count of zero or an error
// value of -1 skips the loop and gives an empty vector.
std::vector<std::string> listTexts(HWND dialog, int id, UINT countMessage, UINT textMessage)
{
    std::vector<std::string> texts;
    HWND list = GetDlgItem(dialog, id);
    const LRESULT count = SendMessageW(list, countMessage, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        // The text messages take no buffer length, so an entry must fit in 255 characters and its
        // terminator.
        char16_t entry[256] = {};
        SendMessageW(list, textMessage, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(entry));
        texts.push_back(kv::platform::utf16ToUtf8(entry));
    }
    return texts;
}

std::vector<std::string> comboTexts(HWND dialog, int id) { return listTexts(dialog, id, CB_GETCOUNT, CB_GETLBTEXT); }
std::vector<std::string> listBoxTexts(HWND dialog, int id) { return listTexts(dialog, id, LB_GETCOUNT, LB_GETTEXT); }

// A control id that is not in the dialog gives a null window, which counts as disabled here.
bool enabledItem(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

std::set<std::string> installedOutlineFamilies()
{
    std::set<std::string> families;
    // The callback captures nothing, so that it converts to a plain function pointer; the set
    // reaches it through the LPARAM. The set also folds a family that is reported twice into one
    // entry.
    EnumFontFamiliesW(
        nullptr, nullptr,
        [](const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM found) {
            if (type & TRUETYPE_FONTTYPE)
                reinterpret_cast<std::set<std::string>*>(found)->insert(kv::platform::utf16ToUtf8(font->lfFaceName));
            // A nonzero result asks for the next family, also after one that was skipped for not
            // being TrueType.
            return 1;
        },
        reinterpret_cast<LPARAM>(&families));
    return families;
}

// The first family the face list shows.
std::string firstFamily()
{
    std::string first;
    EnumFontFamiliesW(
        nullptr, nullptr,
        [](const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM found) {
            if (!(type & TRUETYPE_FONTTYPE)) return 1;
            *reinterpret_cast<std::string*>(found) = kv::platform::utf16ToUtf8(font->lfFaceName);
            // Zero ends the enumeration at the first TrueType family. If there is none, the string
            // stays empty.
            return 0;
        },
        reinterpret_cast<LPARAM>(&first));
    return first;
}

// The emptied watermark list, filled up to a count or given an installed
// face, and the configuration's range of sizes and colour support.
class WatermarkControlsTest : public kv::test::WatermarkListHarness {
protected:
    // For tests that delete and add definitions and want to compare which names are left without
    // depending on their order in the list.
    std::vector<std::string> sortedNames() const
    {
        std::vector<std::string> all = names();
        std::sort(all.begin(), all.end());
        return all;
    }

    // Returns the first entry with this name, or null when none has it. The empty name finds the
    // entry that the controls show as "(none)". The pointer refers to an object in m_list, so
    // tests look it up again after the editor has run.
    const MPersistentObject* definitionNamed(const std::string& name) const
    {
        for (uint32_t i = 0; i < m_list->entries(); ++i)
            if (text(m_list->childAt(i), eAttr_WatermarkDefinitionName) == name) return m_list->childAt(i);
        return nullptr;
    }

    // The defaults, then named definitions up to `entries` entries.
    void fillTo(uint32_t entries)
    {
        GWatermarkDefinitions(m_model.get()).reset();
        // Counting starts at the entries already there, and the number in the name is the index.
        // The defaults take four places, the unnamed entry included, so fillTo(5) adds just "Mark
        // 4" and fillTo(31) adds "Mark 4" to "Mark 30".
        for (uint32_t i = m_list->entries(); i < entries; ++i)
            addDefinition("Mark " + std::to_string(i));
    }

    // Gives the definition the first installed family, so that opening the
    // editor leaves it unchanged.
    void useInstalledFace(const std::string& name)
    {
        // The defaults have to be in the list before a definition can be looked up by name. A
        // failed ASSERT below leaves this helper but not the test that called it.
        GWatermarkDefinitions(m_model.get()).reset();
        auto* definition = const_cast<MPersistentObject*>(definitionNamed(name));
        ASSERT_NE(definition, nullptr);
        auto* face = dynamic_cast<GStringAttribute*>(definition->findByKey(eAttr_WatermarkFont));
        ASSERT_NE(face, nullptr);
        face->setValue(RWCString(firstFamily().c_str()));
        auto* charSet = dynamic_cast<GValueAttribute*>(definition->findByKey(eAttr_WatermarkCharSet));
        ASSERT_NE(charSet, nullptr);
        // The character set has to agree with the face: 0 is ANSI, the value the font control
        // stores for a Latin family. Face and character set are changed together for that reason.
        charSet->setValue(0);
    }

    // The configured range of watermark sizes (key 391).
    void sizeRange(int16_t minimum, int16_t maximum)
    {
        MPersistentObject* configuration = m_model->configurationAccess().node();
        ASSERT_NE(configuration, nullptr);
        // Keys left from an earlier call or from the configuration itself go first, so that the
        // new range is the one entry under this key.
        kv::test::dropAllKeys(configuration, eAttr_Key391);
        configuration->insert(new GRangeAttribute(minimum, maximum, 1, minimum, eAttr_Key391));
    }

    // Colour support of the printer's configuration (key 339).
    void colourSupport(int value)
    {
        MPersistentObject* configuration = m_model->configurationAccess().node();
        ASSERT_NE(configuration, nullptr);
        kv::test::dropAllKeys(configuration, eAttr_ConfigValue339);
        configuration->insert(new GValueAttribute(value, eAttr_ConfigValue339));
    }
};

// The effects page's edit button opening the driver's editor (sub-dialog
// 5000) with its controls and the limit indicator; the script plays the
// user inside.
class WatermarkEditorTest : public WatermarkControlsTest {
protected:
    void SetUp() override
    {
        WatermarkControlsTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so the failure is
        // asked for here before the page is made.
        if (HasFatalFailure()) return;
        m_template = kv::test::DialogBuilder(u"Effects", 200, 60, WS_POPUP)
                         .add(kEditButton, u"Button", u"Edit", BS_PUSHBUTTON | WS_TABSTOP, 8, 8, 60, 14)
                         .bytes();
        m_page = CreateDialogIndirectParamA(nullptr, m_template.data(), nullptr, &procedure, 0);
        ASSERT_NE(m_page, nullptr);
        ShowWindow(m_page, SW_SHOW);
    }

    void TearDown() override
    {
        // The button is attached to the page, so it goes while the window still exists. The page
        // may be null when SetUp stopped early.
        m_button.reset();
        if (m_page) DestroyWindow(m_page);
        WatermarkControlsTest::TearDown();
    }

    // The editor with its controls behind the edit button; the controls read
    // the configuration when they are made.
    void build()
    {
        auto editor = std::make_unique<GModalSubDialog>(5000, m_model.get(), false, 0);
        // Every control and the button get a GWatermarkDefinitions object of their own. What they
        // have in common is the model behind them, which is how a test can watch through the
        // button's object what the text edit has done.
        auto definitions = [this] { return std::make_unique<GWatermarkDefinitions>(m_model.get()); };
        editor->addControl(std::make_unique<GWatermarkTextEdit>(definitions(), kTextItems));
        editor->addControl(std::make_unique<GWatermarkFontControl>(definitions(), kFontItems));
        editor->addControl(std::make_unique<GWatermarkSizeControl>(definitions(), kSizeItems));
        editor->addControl(std::make_unique<GWatermarkAngleControl>(definitions(), kAngleItems));
        editor->addControl(std::make_unique<GConflictIndicator>(
            std::make_unique<GConflictFeature>(m_model.get(), eAttr_UiWatermarkLimitState), kIndicatorItems, 0));
        // The button takes over the finished editor, so the controls have to be added before this
        // line. It is then attached to the page before its first refresh.
        m_button = std::make_unique<GWatermarkEditButton>(definitions(), std::move(editor), kEditItems);
        m_button->attach(m_page);
        m_button->refresh(1);
    }

    // Opens the editor; the steps already scripted run inside, then the
    // editor ends with `end`.
    int run(INT_PTR end)
    {
        // Building waits until the first run so that a test can first set its size range or
        // selection. Later runs in the same test reuse the same button and controls.
        if (!m_button) build();
        // The steps run in the order they were queued, so the closing step is added last, just
        // before the click that opens the editor. The click returns once the editor has closed,
        // and its result of 1 is the same for IDOK and IDCANCEL.
        kv::ui::scriptCloseWith(end);
        return m_button->handleMessage(WM_COMMAND, MAKEWPARAM(kEditButton, BN_CLICKED), 0);
    }

    // A look at the editor at this point of the script.
    static void check(std::function<void(HWND)> look) { kv::ui::scriptCall(std::move(look)); }

    // Needs the button, so it can be used in a check() or after run(), but not before the first
    // run() has built the editor.
    int16_t editState() { return m_button->definitions().editState(); }

    std::vector<std::string> messageBoxes() const
    {
        std::vector<std::string> shown;
        for (const auto& entry : kv::ui::journalEntries())
            if (entry.kind == "messagebox") shown.push_back(entry.text);
        return shown;
    }

    // The page forwards nothing to the button; run() hands the click to the button's handleMessage
    // itself.
    static INT_PTR procedure(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

    std::vector<uint8_t> m_template;
    HWND m_page = nullptr;
    std::unique_ptr<GWatermarkEditButton> m_button;
};

// Covers the font control from list to storage: the face list is compared with the system's
// families, then the last face, a style and a shade are chosen and the stored values read back.
TEST_F(WatermarkEditorTest, TheFaceListHoldsTheInstalledFamiliesAndAChoiceStoresFaceAndCharacterSet)
{
    select("Draft", 1);
    const std::set<std::string> installed = installedOutlineFamilies();
    ASSERT_FALSE(installed.empty());
    std::string chosen;
    check([&](HWND editor) {
        const std::vector<std::string> faces = comboTexts(editor, kFace);
        EXPECT_EQ(std::set<std::string>(faces.begin(), faces.end()), installed);
        // The set comparison would hide a family listed twice, so the number of entries is
        // compared as well.
        EXPECT_EQ(faces.size(), installed.size());
        // A stored face that is not installed gives way to Arial, else to
        // the first family, and the definition counts as changed.
        const std::string shown = textOf(editor, kFace);
        EXPECT_EQ(shown, installed.contains("Arial") ? "Arial" : faces.front());
        EXPECT_EQ(editState(), installed.contains("Arial") ? kSelected : kModified);
        chosen = faces.back();
    });
    // The script is written before the editor opens, so the last index is taken from the installed
    // families; the check above ensures that the list has the same length. The name behind that
    // index reaches `chosen` while run() is under way.
    kv::ui::scriptChoose(kFace, static_cast<int>(installed.size()) - 1);
    // Style entry 3 is expected to carry id 11064 and shade entry 4 id 11093. The stored values
    // are compared through the same id conversions that the definitions offer.
    kv::ui::scriptChoose(kStyle, 3);
    kv::ui::scriptChoose(kShade, 4);
    EXPECT_EQ(run(IDOK), 1);
    const MPersistentObject* draft = definitionNamed("Draft");
    ASSERT_NE(draft, nullptr);
    EXPECT_EQ(text(draft, eAttr_WatermarkFont), chosen);
    EXPECT_EQ(value(draft, eAttr_WatermarkCharSet), 0);  // ANSI for a Latin family
    EXPECT_EQ(value(draft, eAttr_WatermarkFontStyle), GWatermarkDefinitions::styleOfId(11064));
    EXPECT_EQ(value(draft, eAttr_WatermarkShade), GWatermarkDefinitions::shadeOfId(11093));
}

TEST_F(WatermarkEditorTest, WithoutColourSupportOnlyTheNeutralColourIsOfferedAndAChoiceIsIgnored)
{
    const struct {
        int support;
        std::vector<std::string> colours;
        bool taken;  // the choice is stored (red), or the stored colour stays
    } cases[] = {
        {0, {"Gray"}, false},
        {1, {"Gray", "Red", "Yellow", "Green", "Cyan", "Blue", "Magenta"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.support);
        // The editor is built in the first round and reused in the second, so the second case also
        // requires that the open list follows a changed colour support.
        colourSupport(c.support);
        select("Draft", 1);
        GWatermarkDefinitions(m_model.get()).reset();
        const MPersistentObject* before = definitionNamed("Draft");
        ASSERT_NE(before, nullptr);
        const int stored[] = {
            value(before, eAttr_WatermarkRed), value(before, eAttr_WatermarkGreen), value(before, eAttr_WatermarkBlue)};
        // Red is stored as 255, 0, 0. A green part other than 0 beforehand is what lets the checks
        // below tell a kept colour from a stored red.
        ASSERT_NE(stored[1], 0);
        kv::ui::resetScript(2000);
        check([&](HWND editor) { EXPECT_EQ(comboTexts(editor, kColour), c.colours); });
        // The entry a user would reach: the second when there is one. A
        // selection change that a list without colour support could not
        // send is sent anyway.
        kv::ui::scriptCall([](HWND editor) {
            HWND colours = GetDlgItem(editor, kColour);
            const LRESULT count = SendMessageW(colours, CB_GETCOUNT, 0, 0);
            // With one entry, index 0 is selected and then given the id of red, 11083, so a choice
            // of red arrives although the list does not offer it. With seven entries, index 1,
            // which is Red already, is selected. CB_SETCURSEL sends no notification, hence the
            // WM_COMMAND by hand.
            SendMessageW(colours, CB_SETCURSEL, count > 1 ? 1 : 0, 0);
            SendMessageW(colours, CB_SETITEMDATA, 0, 11083);
            SendMessageW(editor, WM_COMMAND, MAKEWPARAM(kColour, CBN_SELCHANGE), reinterpret_cast<LPARAM>(colours));
        });
        EXPECT_EQ(run(IDOK), 1);
        const MPersistentObject* draft = definitionNamed("Draft");
        ASSERT_NE(draft, nullptr);
        EXPECT_EQ(value(draft, eAttr_WatermarkRed), c.taken ? 255 : stored[0]);
        EXPECT_EQ(value(draft, eAttr_WatermarkGreen), c.taken ? 0 : stored[1]);
        EXPECT_EQ(value(draft, eAttr_WatermarkBlue), c.taken ? 0 : stored[2]);
    }
}

// The typed text serves as both name and text of the new definition. It is in the list box and
// selected while the state is still kTyped, and IDOK puts it among the stored names.
TEST_F(WatermarkEditorTest, TypingWithNothingSelectedMakesANewDefinitionNamedAfterTheText)
{
    select("", 2);
    kv::ui::scriptType(kText, "Secret");
    check([&](HWND editor) {
        EXPECT_EQ(editState(), kTyped);
        const std::vector<std::string> listed = listBoxTexts(editor, kList);
        ASSERT_FALSE(listed.empty());
        EXPECT_EQ(listed.back(), "Secret");
        EXPECT_EQ(textOf(editor, kList), "");
        EXPECT_EQ(SendMessageW(GetDlgItem(editor, kList), LB_GETCURSEL, 0, 0), static_cast<LRESULT>(listed.size() - 1));
    });
    EXPECT_EQ(run(IDOK), 1);
    EXPECT_EQ(names(), (std::vector<std::string> {"", "Confidential", "Copy", "Draft", "Secret"}));
    EXPECT_EQ(text(definitionNamed("Secret"), eAttr_WatermarkText), "Secret");
    EXPECT_EQ(selected(), "Secret");
    // The page mode was 2 while nothing was selected and is 0 once the new definition is stored
    // and selected.
    EXPECT_EQ(read(eAttr_WatermarkPages), 0);
}

// Typing renames the selected definition: "Copy" takes the text "Draft", whose name is taken, and
// becomes "Draft #2". The list keeps its four entries and the name "Copy" is gone.
TEST_F(WatermarkEditorTest, TypingTheTextOfAnExistingNameGetsTheNextFreeNumber)
{
    select("Copy", 1);
    kv::ui::scriptType(kText, "Draft");
    check([&](HWND) { EXPECT_EQ(editState(), kModified); });
    EXPECT_EQ(run(IDOK), 1);
    EXPECT_EQ(names(), (std::vector<std::string> {"", "Confidential", "Draft", "Draft #2"}));
    EXPECT_EQ(selected(), "Draft #2");
}

// A new definition is pending until the next New or IDOK stores it. The first press stores
// "Secret" and shows "Untitled" in the list box only; the second stores "Untitled" and starts one
// named "Untitled #2", whose text is still "Untitled". IDOK then stores that one too.
TEST_F(WatermarkEditorTest, NewStoresThePendingDefinitionFirstAndStartsAnUntitledOneWithAUniqueName)
{
    select("", 2);
    kv::ui::scriptType(kText, "Secret");
    kv::ui::scriptPress(kNewButton);
    check([&](HWND editor) {
        EXPECT_EQ(editState(), kNew);
        EXPECT_EQ(textOf(editor, kText), "Untitled");
        EXPECT_EQ(names(), (std::vector<std::string> {"", "Confidential", "Copy", "Draft", "Secret"}));
        EXPECT_EQ(listBoxTexts(editor, kList).back(), "Untitled");
    });
    kv::ui::scriptPress(kNewButton);
    check([&](HWND editor) {
        EXPECT_EQ(names().back(), "Untitled");
        EXPECT_EQ(listBoxTexts(editor, kList).back(), "Untitled #2");
        EXPECT_EQ(textOf(editor, kText), "Untitled");
    });
    EXPECT_EQ(run(IDOK), 1);
    EXPECT_EQ(
        names(), (std::vector<std::string> {"", "Confidential", "Copy", "Draft", "Secret", "Untitled", "Untitled #2"}));
    EXPECT_EQ(read(eAttr_WatermarkPages), 0);
}

TEST_F(WatermarkEditorTest, TypingTheNoneLabelIsRefused)
{
    select("Copy", 1);
    // The check below expects kSelected. With a face that is not installed, opening the editor
    // could already have moved the state to kModified.
    useInstalledFace("Copy");
    // The refusal appears while the text is being typed, so its answer has to be queued before
    // that step.
    kv::ui::answerMessageBox(IDOK);
    kv::ui::scriptType(kText, "(none)");
    check([&](HWND editor) {
        EXPECT_EQ(editState(), kSelected);
        EXPECT_EQ(listBoxTexts(editor, kList), (std::vector<std::string> {"(none)", "Confidential", "Copy", "Draft"}));
    });
    EXPECT_EQ(run(IDOK), 1);
    const std::vector<std::string> shown = messageBoxes();
    ASSERT_EQ(shown.size(), 1u);
    RWWString refusal;
    GUIResources::loadString(13602, refusal);
    // An empty string is found in any text, so the search below would prove nothing if the
    // resource had failed to load.
    ASSERT_NE(refusal.length(), 0u);
    EXPECT_NE(shown[0].find(kv::platform::utf16ToUtf8(refusal.str())), std::string::npos) << shown[0];
    EXPECT_EQ(names(), (std::vector<std::string> {"", "Confidential", "Copy", "Draft"}));
    EXPECT_EQ(text(definitionNamed("Copy"), eAttr_WatermarkText), "Copy");
}

// 31 entries, the unnamed one included, are the limit: no new definition can be started, neither
// with New nor by typing. The text is enabled again once an existing definition is selected,
// because typing then changes that one and adds nothing.
TEST_F(WatermarkEditorTest, AtTheLimitWithNothingSelectedNewAndTheTextAreDisabled)
{
    fillTo(31);
    select("", 2);
    check([&](HWND editor) {
        EXPECT_FALSE(enabledItem(editor, kNewButton));
        EXPECT_FALSE(enabledItem(editor, kText));
        EXPECT_FALSE(enabledItem(editor, kDeleteButton));
    });
    // Choosing an existing definition lets its text change; New stays off.
    kv::ui::scriptChoose(kList, 2);
    check([&](HWND editor) {
        EXPECT_EQ(editState(), kSelected);
        EXPECT_FALSE(enabledItem(editor, kNewButton));
        EXPECT_TRUE(enabledItem(editor, kText));
        EXPECT_TRUE(enabledItem(editor, kDeleteButton));
    });
    EXPECT_EQ(run(IDCANCEL), 1);
}

// The pending definition counts towards the limit: 30 stored entries and the new one make 31, so
// New goes off and the indicator appears. The text stays enabled for the pending one. Cancel drops
// it and leaves 30 entries.
TEST_F(WatermarkEditorTest, ThirtyEntriesWithANewDefinitionReachTheLimitAndShowTheIndicator)
{
    fillTo(30);
    select("Copy", 1);
    check([&](HWND editor) {
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(editor, kLimitIndicator)));
        EXPECT_TRUE(enabledItem(editor, kNewButton));
    });
    kv::ui::scriptPress(kNewButton);
    check([&](HWND editor) {
        EXPECT_EQ(editState(), kNew);
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(editor, kLimitIndicator)));
        // The indicator's feature is made with the key eAttr_UiWatermarkLimitState; the value
        // checked here lies under the key after it.
        EXPECT_EQ(uiValue(eAttr_UiWatermarkLimitState + 1), 11081);
        EXPECT_FALSE(enabledItem(editor, kNewButton));
        EXPECT_TRUE(enabledItem(editor, kText));
    });
    EXPECT_EQ(run(IDCANCEL), 1);
    EXPECT_EQ(m_list->entries(), 30u);
}

// Cancel undoes the pending definition and the selection, not what was already stored. Deleting
// Draft and storing Secret both last, "Unsaved" disappears, and the selection returns to "Copy",
// the name selected when the editor opened.
TEST_F(WatermarkEditorTest, CancelKeepsSavesAndDeletionsAndSelectsTheRememberedNameAgain)
{
    select("Copy", 1);
    kv::ui::answerMessageBox(IDOK);
    kv::ui::scriptChoose(kList, 3);  // Draft
    kv::ui::scriptPress(kDeleteButton);
    kv::ui::scriptType(kText, "Secret");
    kv::ui::scriptPress(kNewButton);  // stores Secret
    kv::ui::scriptType(kText, "Unsaved");
    EXPECT_EQ(run(IDCANCEL), 1);
    EXPECT_EQ(sortedNames(), (std::vector<std::string> {"", "Confidential", "Copy", "Secret"}));
    EXPECT_EQ(selected(), "Copy");
    EXPECT_EQ(editState(), kSelected);
    // Delete answered with Cancel keeps the definition.
    kv::ui::resetScript(2000);
    kv::ui::answerMessageBox(IDCANCEL);
    // Four entries are left, so index 3 is the last one. The message box is answered with IDCANCEL
    // this time, and all four names must still be there.
    kv::ui::scriptChoose(kList, 3);
    kv::ui::scriptPress(kDeleteButton);
    EXPECT_EQ(run(IDCANCEL), 1);
    EXPECT_EQ(sortedNames(), (std::vector<std::string> {"", "Confidential", "Copy", "Secret"}));
}

// The steps build on each other, since a refused text falls back to the last accepted size and not
// to a fixed one. After 120, typing 121 shows 120 again; after 10, the texts "0", "-3" and "abc"
// show 10 again.
TEST_F(WatermarkEditorTest, TheSizeSpinStopsAtTheRangeAndATypedSizeOutsideItIsDropped)
{
    select("Draft", 1);
    // The size control reads its range when it is made, so the range has to be set before run()
    // builds the editor.
    sizeRange(10, 120);
    const int16_t minimum = 10, maximum = 120;
    const std::string top = std::to_string(maximum), bottom = std::to_string(minimum);
    const struct {
        std::string typed;
        int delta;  // 0: the edit only loses the focus
        std::string shown;
    } steps[] = {
        {top, 1, top},
        {top, 0, top},
        {std::to_string(maximum + 1), 0, top},
        {bottom, -1, bottom},
        {"0", 0, bottom},
        {"-3", 0, bottom},
        {"abc", 0, bottom},
        {std::to_string(minimum + 1), -1, bottom},
        {std::to_string(minimum + 1), 1, std::to_string(minimum + 2)},
    };
    for (const auto& s : steps) {
        kv::ui::scriptType(kSize, s.typed);
        if (s.delta != 0) kv::ui::scriptSpin(kSizeSpin, s.delta);
        check([&s](HWND editor) { EXPECT_EQ(textOf(editor, kSize), s.shown) << s.typed << " " << s.delta; });
    }
    EXPECT_EQ(run(IDOK), 1);
    // The last step types 11 and spins up once, so 12 is stored.
    EXPECT_EQ(value(definitionNamed("Draft"), eAttr_WatermarkValue390), minimum + 2);
}

TEST_F(WatermarkControlsTest, TheSizeRangeComesFromTheConfigurationOrIsOneTo999Points)
{
    const struct {
        int16_t minimum, maximum;  // configured; 0, 0 for none
        int16_t usedMinimum, usedMaximum;
    } cases[] = {{10, 120, 10, 120}, {0, 0, 1, 999}, {1, 1, 1, 1}};
    for (const auto& c : cases) {
        if (c.maximum != 0) {
            sizeRange(c.minimum, c.maximum);
        } else {
            kv::test::dropAllKeys(m_model->configurationAccess().node(), eAttr_Key391);
        }
        // A new control for each case, because an existing one would keep the range it read when
        // it was made. No window is needed to ask for the limits.
        GWatermarkSizeControl control(std::make_unique<GWatermarkDefinitions>(m_model.get()), kSizeItems);
        EXPECT_EQ(control.minimum(), c.usedMinimum) << c.minimum << ".." << c.maximum;
        EXPECT_EQ(control.maximum(), c.usedMaximum) << c.minimum << ".." << c.maximum;
    }
}

// The angle is the arc tangent of height over width in whole degrees, with the fraction cut off:
// 6600 by 5100 gives about 37.7 and is expected as 37, while 5100 by 6600 gives about 52.3 and
// thus 52. A side of zero or less gives 0.
TEST(WatermarkAngle, TheDiagonalFollowsThePapersCorners)
{
    const struct {
        int32_t width, height;
        int16_t angle;
    } cases[] = {{5100, 6600, 52}, {6600, 5100, 37}, {100, 100, 45}, {100, 0, 0}, {0, 6600, 0}, {-5, 6600, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(GWatermarkAngleControl::diagonalAngleOf(c.width, c.height), c.angle) << c.width << "x" << c.height;
}

TEST_F(WatermarkEditorTest, TheAngleButtonsStoreTheDiagonalTheHorizontalOrACustomAngle)
{
    select("Draft", 1);
    int32_t width = 0, height = 0;
    ASSERT_TRUE(GPreviewModel(m_model.get()).paperSize(width, height));
    const std::string diagonal = std::to_string(GWatermarkAngleControl::diagonalAngleOf(width, height));
    // The steps run in one editor session, each from the state the last one left. 400 is brought
    // down to 360, and "x" leaves that 360 standing. The edit and its spin are enabled for a
    // custom angle alone. An empty `shown` skips the text comparison.
    const struct {
        int press;
        std::string typed;  // in the angle edit before, when not empty
        std::string shown;
        bool editable;
    } steps[] = {
        {kCustom, "", "", true},
        {0, "45", "45", true},
        {0, "400", "360", true},
        {0, "x", "360", true},
        {kHorizontal, "", "0", false},
        {kDiagonal, "", diagonal, false},
    };
    for (const auto& s : steps) {
        if (s.press) kv::ui::scriptPress(s.press);
        if (!s.typed.empty()) kv::ui::scriptType(kAngle, s.typed);
        check([&s](HWND editor) {
            if (!s.shown.empty()) {
                EXPECT_EQ(textOf(editor, kAngle), s.shown) << s.press << " " << s.typed;
            }
            EXPECT_EQ(enabledItem(editor, kAngle), s.editable) << s.press << " " << s.typed;
            EXPECT_EQ(enabledItem(editor, kAngleSpin), s.editable) << s.press << " " << s.typed;
        });
    }
    EXPECT_EQ(run(IDOK), 1);
    const MPersistentObject* draft = definitionNamed("Draft");
    ASSERT_NE(draft, nullptr);
    EXPECT_EQ(std::to_string(value(draft, eAttr_WatermarkValue394)), diagonal);
    EXPECT_EQ(value(draft, eAttr_WatermarkValue393), 1);
    // Letter at 600 dots per inch, upright and turned round.
    const struct {
        int16_t orientation;
        int angle;
    } papers[] = {{0, 52}, {90, 37}};
    for (const auto& p : papers) {
        SCOPED_TRACE(p.orientation);
        put(eAttr_Orientation, p.orientation);
        ASSERT_TRUE(GPreviewModel(m_model.get()).paperSize(width, height));
        // The fixed angles below hold for a long side of 6600, which is 11 inches at 600 dots per
        // inch, so another paper is caught here and not as a wrong angle.
        ASSERT_EQ(std::max(width, height), 6600);
        kv::ui::resetScript(2000);
        // Horizontal sets the angle to 0 first, so the angle checked must come from the second
        // press on the turned paper and not from the value stored by an earlier run.
        kv::ui::scriptPress(kHorizontal);
        kv::ui::scriptPress(kDiagonal);
        check([&p](HWND editor) { EXPECT_EQ(textOf(editor, kAngle), std::to_string(p.angle)); });
        EXPECT_EQ(run(IDOK), 1);
        EXPECT_EQ(value(definitionNamed("Draft"), eAttr_WatermarkValue394), p.angle);
    }
}

// Draws each colour entry into its own row of one bitmap, without any window, by handing the
// control the WM_DRAWITEM message that a list would send. The whole picture is compared with a
// reference, then single pixels with exact colours.
TEST_F(WatermarkControlsTest, TheColourListIsDrawnAsASwatchBesideEachName)
{
    colourSupport(1);
    GWatermarkDefinitions* definitions = new GWatermarkDefinitions(m_model.get());
    GWatermarkFontControl control(std::unique_ptr<GWatermarkDefinitions>(definitions), kFontItems);
    constexpr int kWidth = 160, kRow = 18;
    // Each entry's id travels in itemData. The seven ids are those of the colour list in its
    // order, Gray to Magenta; 4711 stands for an id the control does not know.
    const int32_t ids[] = {11067, 11083, 11084, 11085, 11086, 11087, 11088, 4711};
    const int rows = static_cast<int>(std::size(ids));
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // The bitmap is made to match the screen and not the new memory context, which starts with a
    // monochrome bitmap and would give a monochrome picture.
    HBITMAP picture = CreateCompatibleBitmap(screen, kWidth, kRow * rows);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, picture);
    for (int i = 0; i < rows; ++i) {
        DRAWITEMSTRUCT item {};
        item.CtlID = kColour;
        item.itemID = static_cast<UINT>(i);
        item.itemState = i == 2 ? ODS_SELECTED : 0;
        item.hDC = dc;
        item.rcItem = RECT {0, i * kRow, kWidth, (i + 1) * kRow};
        item.itemData = static_cast<ULONG_PTR>(ids[i]);
        EXPECT_EQ(control.handleMessage(WM_DRAWITEM, kColour, reinterpret_cast<LPARAM>(&item)), 0);
    }
    // The bitmap is taken out of the context before its pixels are read, and the context gets its
    // own bitmap back before it is deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    EXPECT_TRUE(kv::test::looksLikeReference(picture, "watermark-colour-list"));
    // The swatch's middle has the entry's colour; the unknown id is grey.
    const kv::dc::Image image = kv::dc::imageOf(picture);
    auto pixel = [&](int x, int y) { return image.pixels[static_cast<size_t>(y) * image.width + x] & 0xFFFFFF; };
    const struct {
        int row;
        COLORREF colour;
    } swatches[] = {{0, RGB(127, 127, 127)}, {1, RGB(255, 0, 0)}, {5, RGB(0, 0, 255)}, {7, RGB(127, 127, 127)}};
    for (const auto& s : swatches) {
        // The sample lies at x = 20 and in the middle of the row; for row 5 that is y = 5 * 18 + 9
        // = 99.
        const uint32_t got = pixel(kWidth / 8, s.row * kRow + kRow / 2);
        // A COLORREF keeps red in its lowest byte, the image keeps blue there, so the parts are
        // put in the image's order. Red, 0x0000FF as a COLORREF, becomes 0xFF0000.
        const uint32_t want = (GetRValue(s.colour) << 16) | (GetGValue(s.colour) << 8) | GetBValue(s.colour);
        EXPECT_EQ(got, want) << s.row;
    }
    DeleteObject(picture);
}

// The effects page's watermark choice on a dialog of the test's own.
class WatermarkListTest : public WatermarkControlsTest {
protected:
    void SetUp() override
    {
        WatermarkControlsTest::SetUp();
        if (HasFatalFailure()) return;
        m_template = kv::test::DialogBuilder(u"Effects", 200, 100, WS_POPUP)
                         .add(6011, u"ComboBox", u"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 8, 8, 120, 80)
                         .bytes();
        // The dialog procedure is static and finds the test through this pointer, so it is set
        // before the window is created. Until bind() has made the control, the procedure answers
        // FALSE to everything after WM_INITDIALOG.
        s_test = this;
        m_page = CreateDialogIndirectParamA(nullptr, m_template.data(), nullptr, &procedure, 0);
        ASSERT_NE(m_page, nullptr);
        ShowWindow(m_page, SW_SHOW);
    }

    void TearDown() override
    {
        // The window goes first here because its procedure still passes messages to m_control
        // while it is being destroyed. The control and then the pointer to the test are cleared
        // afterwards.
        if (m_page) DestroyWindow(m_page);
        m_control.reset();
        s_test = nullptr;
        WatermarkControlsTest::TearDown();
    }

    // Called by the test once the list and the selection are prepared, because the refresh at the
    // end fills the combo box from them.
    void bind()
    {
        static const GDialogControl::Item items[] = {{6011, 501}, {0, 0}};
        m_control = std::make_unique<GWatermarkList>(std::make_unique<GWatermarkSelection>(m_model.get()), items);
        m_control->attach(m_page);
        m_control->refresh(1);
    }

    void choose(int index)
    {
        HWND combo = GetDlgItem(m_page, 6011);
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        // CB_SETCURSEL changes the selection without a notification, so the one a user's choice
        // would cause is sent to the page, whose procedure hands it to the control.
        SendMessageW(m_page, WM_COMMAND, MAKEWPARAM(6011, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    }

    static INT_PTR procedure(HWND, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_INITDIALOG) return TRUE;
        if (!s_test || !s_test->m_control) return FALSE;
        return s_test->m_control->handleMessage(message, wParam, lParam);
    }

    inline static WatermarkListTest* s_test = nullptr;
    std::vector<uint8_t> m_template;
    HWND m_page = nullptr;
    std::unique_ptr<GWatermarkList> m_control;
};

TEST_F(WatermarkListTest, TheNoneLabelComesFirstThenTheNamedDefinitionsAndAChoiceSelectsIt)
{
    fillTo(5);
    select("Copy", 1);
    bind();
    EXPECT_EQ(
        comboTexts(m_page, 6011), (std::vector<std::string> {"(none)", "Confidential", "Copy", "Draft", "Mark 4"}));
    EXPECT_EQ(textOf(m_page, 6011), "Copy");
    // The choices follow one another and the page mode depends on the one before: Draft after Copy
    // keeps mode 1, "(none)" sets 2 with an empty name, and Mark 4 chosen from there gives 0.
    const struct {
        int index;
        std::string name;
        int mode;
    } choices[] = {{3, "Draft", 1}, {0, "", 2}, {4, "Mark 4", 0}};
    for (const auto& c : choices) {
        choose(c.index);
        EXPECT_EQ(selected(), c.name) << c.index;
        EXPECT_EQ(read(eAttr_WatermarkPages), c.mode) << c.index;
    }
    // A selected name that no definition carries shows the none label.
    select("Gone", 1);
    // select() changes the model and not the combo box, so the control has to be refreshed before
    // its text can show the new selection.
    m_control->refresh(1);
    EXPECT_EQ(textOf(m_page, 6011), "(none)");
}

}  // namespace
}  // namespace watermark_controls

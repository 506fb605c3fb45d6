// The font storage editor on a dialog of its own: which storages it lists,
// removing and adding storages with Cancel and apply, the enable or disable
// button over the fonts of several storages, the list file's storage name,
// and the installer's result lists.
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/fonts/GDeviceFontDescription.h"
#include "engine/fonts/GDeviceFontList.h"
#include "engine/fonts/GMassStorageFontList.h"
#include "engine/fonts/MassStorageFonts.h"
#include "engine/foundation/GSettingsStore.h"
#include "engine/foundation/osfactry.h"
#include "platform/files/FileCalls.h"
#include "platform/files/PathMapping.h"
#include "platform/text/TextConversion.h"
#include "platform/ui/UiTest.h"
#include "tests/platform/ui/DialogBuilder.h"
#include "tests/support/FileBytes.h"
#include "tests/uiplugin/TemplateDialogHarness.h"
#include "tests/uiplugin/fonts/FontStorageSupport.h"
#include "uiplugin/fonts/GAddedFontList.h"
#include "uiplugin/controls/GCheckWithDialogControl.h"
#include "uiplugin/fonts/GFontDimmDescription.h"
#include "uiplugin/fonts/GFontEnableList.h"
#include "uiplugin/fonts/GFontFileSet.h"
#include "uiplugin/fonts/GFontFilesControl.h"
#include "uiplugin/fonts/GFontStorage.h"
#include "uiplugin/features/GMassStorageFontsFeature.h"
#include "uiplugin/pages/GModalSubDialog.h"
#include "uiplugin/controls/GMultiSelectList.h"
#include "uiplugin/sheet/GUIResources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// All items share one dialog window, so the numbers must differ. Apply and Cancel have numbers of
// their own here, not IDOK and IDCANCEL, so pressing them does not end the dialog.
constexpr int kStorages = 100, kToggle = 101, kFonts = 102, kRemove = 103, kAdd = 104, kApply = 105, kCancel = 106;
constexpr int kUnreadable = 110, kRejected = 111, kNoScreen = 112;
constexpr int kMassStorageLabel = 113, kMassStorageBox = 114, kMassStorageDetails = 115;
// The items of the sub-dialog template 9210 that holds the editor.
constexpr int kSubStorages = 120, kSubToggle = 121, kSubFonts = 122, kSubRemove = 123, kSubAdd = 124;

// The editor knows its items by their position: storages, toggle, fonts, remove, add, apply,
// cancel. The table for the sub-dialog has other numbers in the same order. The pair of zeros ends
// the table.
const GDialogControl::Item kEditorItems[] = {
    {kStorages, 0}, {kToggle, 0}, {kFonts, 0}, {kRemove, 0}, {kAdd, 0}, {kApply, 0}, {kCancel, 0}, {0, 0}};
const GDialogControl::Item kSubEditorItems[] = {{kSubStorages, 0}, {kSubToggle, 0}, {kSubFonts, 0}, {kSubRemove, 0},
    {kSubAdd, 0}, {IDOK, 0}, {IDCANCEL, 0}, {0, 0}};
const GDialogControl::Item kMassStorageItems[] = {
    {kMassStorageLabel, 0}, {kMassStorageBox, 0}, {kMassStorageDetails, 0}, {0, 0}};
// Unreadable files, rejected fonts, fonts without a screen font; the order decides which result
// goes to which list.
const GDialogControl::Item kResultItems[] = {{kUnreadable, 0}, {kRejected, 0}, {kNoScreen, 0}, {0, 0}};

// The default lets a test write {u"Oak"} for an enabled font and {u"Oak", false} for a disabled
// one.
struct Font {
    std::u16string name;
    bool enabled = true;
};

// One dialog holds the items of every control under test; each test binds the control it needs to
// some of them. Tests prepare storages with writeStorage, act through selectTexts and click, and
// compare what the lists show with what the settings store and the engine's font list say.
class FontStorageListTest : public kv::test::TemplateDialogHarness {
protected:
    void SetUp() override
    {
        TemplateDialogHarness::SetUp();
        if (HasFatalFailure()) return;
        useTestStrings();
        // useTestStrings can fail as well, and a failed assertion there would not stop this
        // function by itself.
        if (HasFatalFailure()) return;
        RWWString directory;
        GOSFactory::instance()->driverDirectory(directory);
        std::filesystem::create_directories(kv::platform::utf16ToUtf8(directory.str()));
        m_store.reset(GOSFactory::instance()->newSettingsStore(m_driver));
        ASSERT_NE(m_store, nullptr);
        // Extended selection lets several storages or fonts be selected at once, which the
        // editor's button has to cope with.
        const DWORD extended = LBS_EXTENDEDSEL | WS_VSCROLL | WS_TABSTOP;
        openDialog(kv::test::DialogBuilder(u"Fonts", 300, 160, WS_POPUP)
                       .add(kStorages, u"ListBox", u"", extended, 8, 8, 120, 60)
                       .add(kToggle, u"Button", u"Enable Font", BS_PUSHBUTTON, 140, 8, 60, 14)
                       .add(kFonts, u"ListBox", u"", extended, 8, 76, 120, 60)
                       .add(kRemove, u"Button", u"Remove", BS_PUSHBUTTON, 140, 26, 60, 14)
                       .add(kAdd, u"Button", u"Add", BS_PUSHBUTTON, 140, 44, 60, 14)
                       .add(kApply, u"Button", u"OK", BS_PUSHBUTTON, 140, 120, 60, 14)
                       .add(kCancel, u"Button", u"Cancel", BS_PUSHBUTTON, 210, 120, 60, 14)
                       .add(kUnreadable, u"ListBox", u"", WS_VSCROLL, 210, 8, 80, 30)
                       .add(kRejected, u"ListBox", u"", WS_VSCROLL, 210, 40, 80, 30)
                       .add(kNoScreen, u"ListBox", u"", WS_VSCROLL, 210, 72, 80, 30)
                       .add(kMassStorageLabel, u"Static", u"Fonts", SS_LEFT, 8, 140, 40, 10)
                       .add(kMassStorageBox, u"Button", u"Storage fonts", BS_AUTOCHECKBOX, 50, 140, 60, 10)
                       .add(kMassStorageDetails, u"Button", u"Storages", BS_PUSHBUTTON, 120, 140, 60, 14)
                       .bytes());
    }

    // The tests drive the control through WM_COMMAND, so that is the message let through;
    // selectTexts and click depend on it.
    bool passes(UINT message) const override { return message == WM_COMMAND; }

    // Storage `index` named `name` with the fonts, the last given first in
    // the file, as the plug-in writes it.
    void writeStorage(int index, const std::u16string& name, const std::vector<Font>& fonts)
    {
        GFontDimmDescription description(index, m_driver);
        int32_t key = 0;
        (void)description.load(key);
        description.setName(RWWString(name));
        // Each font is added in front of the earlier ones: {Oak, Ash} is read back as Ash, Oak. A
        // font is added first and disabled afterwards, since setEnabled finds it by name.
        for (const auto& font : fonts) {
            ASSERT_EQ(description.add(RWWString(font.name), RWWString(u"\x1B(s0T"), kv::test::fontRecord()), 1);
            if (!font.enabled) {
                ASSERT_EQ(description.setEnabled(RWWString(font.name), 0), 1);
            }
        }
        // The file is written before the storage is switched on. Switching on is needed again for
        // a storage that an earlier step disabled.
        description.saveIfChanged();
        ASSERT_EQ(EnableFontStorage(*m_store, index, 1), 1);
    }

    // Binds a new editor that reads the storages afresh, so storages have to be written before the
    // call. Template 9200 is the dialog its Add button opens.
    GFontEnableList& attachEditor()
    {
        return bind(std::make_unique<GFontEnableList>(std::make_unique<GAddedFontList>(m_model.get()),
            std::make_unique<GModalSubDialog>(9200, m_model.get(), false, 0), kEditorItems));
    }

    // The mass-storage fonts switch at `value` in its box, with the editor
    // as the box's sub-dialog.
    void attachMassStorageBox(int16_t value)
    {
        // The attribute is set before the control is bound, because the box takes its first state
        // from it.
        put(eAttr_MassStorageFonts, value);
        auto editor = std::make_unique<GModalSubDialog>(9210, m_model.get(), false, 0);
        editor->addControl(std::make_unique<GFontEnableList>(std::make_unique<GAddedFontList>(m_model.get()),
            std::make_unique<GModalSubDialog>(9200, m_model.get(), false, 0), kSubEditorItems));
        // Ownership goes down a chain: the box control holds the sub-dialog, and the sub-dialog
        // holds the editor added above.
        bind(std::make_unique<GCheckWithDialogControl>(
            std::make_unique<GMassStorageFontsFeature>(m_model.get()), std::move(editor), kMassStorageItems));
    }
    // Sets or drops a value of the printer configuration.
    void configure(int32_t key, std::optional<int16_t> value)
    {
        MPersistentObject* configuration = m_model->configurationAccess().node();
        ASSERT_NE(configuration, nullptr);
        // removeByKey hands out one object per call and leaves deleting it to the caller. Looping
        // until it returns null also clears a key held twice, so the inserted value is the only
        // one.
        while (MPersistentObject* old = configuration->removeByKey(key))
            delete old;
        // Without a value the key stays absent, which is a case of its own and differs from a
        // stored 0.
        if (value) configuration->insert(new GValueAttribute(*value, key));
    }

    std::vector<std::string> texts(int id) const
    {
        std::vector<std::string> found;
        const LRESULT count = SendMessageW(item(id), LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            // LB_GETTEXT takes no buffer length, so entries in these tests have to stay below 128
            // characters.
            char16_t text[128] = {};
            SendMessageW(item(id), LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            found.push_back(kv::platform::utf16ToUtf8(text));
        }
        return found;
    }
    std::string text(int id) const
    {
        char16_t buffer[64] = {};
        GetDlgItemTextW(m_dialog, id, buffer, 64);
        return kv::platform::utf16ToUtf8(buffer);
    }
    // Selects the entries with those texts alone and tells the dialog.
    void selectTexts(int id, const std::vector<std::string>& wanted)
    {
        // The index -1 addresses all entries, so the old selection is dropped before the wanted
        // texts are selected.
        SendMessageW(item(id), LB_SETSEL, FALSE, -1);
        const auto all = texts(id);
        for (size_t i = 0; i < all.size(); ++i)
            for (const auto& name : wanted)
                if (all[i] == name) SendMessageW(item(id), LB_SETSEL, TRUE, static_cast<LPARAM>(i));
        // A list box sends no LBN_SELCHANGE when a message changes its selection, so the
        // notification is sent by hand; without it the editor would keep showing the fonts of the
        // old selection.
        SendMessageW(m_dialog, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(item(id)));
    }
    // Sends the notification straight to the dialog, which a disabled button would not do itself.
    // Whether a button can be pressed therefore has to be checked separately.
    void click(int id)
    {
        SendMessageW(m_dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(item(id)));
    }
    bool disabled(int index) { return IsFontStorageDisabled(*m_store, index); }
    std::string path(int index) { return kv::platform::utf16ToUtf8(FontStoragePath(*m_store, index).str()); }

    // The faces the engine's list offers for the storage.
    std::vector<std::string> engineFonts(int index) { return kv::test::engineFonts(index, m_store.get()); }

    std::unique_ptr<GSettingsStore> m_store;
};

TEST_F(FontStorageListTest, ADisabledStorageIsNotListed)
{
    writeStorage(6, u"Alpha", {{u"Oak"}});
    writeStorage(7, u"Beta", {{u"Elm"}});
    writeStorage(8, u"Gamma", {{u"Ash"}});
    writeStorage(9, u"Delta", {{u"Yew"}});
    ASSERT_EQ(EnableFontStorage(*m_store, 7, 0), 1);
    // Storage 9's name offset points past the end of what its file holds.
    const auto delta = kv::platform::hostPathOf(std::u16string_view(FontStoragePath(*m_store, 9).str()));
    ASSERT_TRUE(delta);
    std::string bytes = kv::test::fileBytes(*delta);
    // Writes the file's own length as the offset, lowest byte first. That is the first position
    // with no byte to read, so the storage has no name and is left out of the list.
    for (size_t i = 0; i < 4; ++i)
        bytes[14 + i] = static_cast<char>(bytes.size() >> (8 * i));
    kv::test::writeFileBytes(*delta, bytes);
    attachEditor();
    EXPECT_EQ(texts(kStorages), (std::vector<std::string> {"Alpha", "Gamma"}));
    // Fonts are shown for selected storages, and a new editor has none selected.
    EXPECT_TRUE(texts(kFonts).empty());
    EXPECT_FALSE(IsWindowEnabled(item(kRemove)));
    EXPECT_FALSE(IsWindowEnabled(item(kToggle)));
    EXPECT_TRUE(IsWindowEnabled(item(kAdd))) << "storage 7 is free";
    EXPECT_TRUE(IsWindowEnabled(item(kApply)));
    selectTexts(kStorages, {"Gamma"});
    EXPECT_TRUE(IsWindowEnabled(item(kRemove)));
    EXPECT_EQ(texts(kFonts), (std::vector<std::string> {"Ash (Enable)"}));
}

TEST_F(FontStorageListTest, WithoutStoragesApplyIsDisabledAndWithEveryStorageUsedAddIs)
{
    attachEditor();
    EXPECT_TRUE(texts(kStorages).empty());
    EXPECT_FALSE(IsWindowEnabled(item(kApply)));
    EXPECT_TRUE(IsWindowEnabled(item(kAdd)));
    DestroyWindow(m_dialog);
    // The dialog is built again from the same template so that the second editor starts with
    // untouched items and not with the buttons as the first one left them.
    m_dialog = CreateDialogIndirectParamA(nullptr, m_template.data(), nullptr, &procedure, 0);
    for (int index = 6; index <= 9; ++index)
        writeStorage(index, u"Store " + kv::platform::utf8ToUtf16(std::to_string(index)), {{u"Oak"}});
    attachEditor();
    // The four storages 6 to 9 are all in use, which leaves no place for Add.
    EXPECT_EQ(texts(kStorages).size(), 4u);
    EXPECT_FALSE(IsWindowEnabled(item(kAdd)));
}

// Removing switches the storage off at once; Cancel gives it back its path
// and switches it on again, while a removal applied first stays.
TEST_F(FontStorageListTest, RemovingAndCancellingClearsTheBitAndStoresThePathAgain)
{
    writeStorage(6, u"Alpha", {{u"Oak"}});
    writeStorage(7, u"Beta", {{u"Elm"}});
    // The path is kept now because both passes change it in the settings; each pass then starts by
    // putting it back and switching the storage on.
    const std::string betaPath = path(7);
    for (bool applyFirst : {false, true}) {
        SCOPED_TRACE(applyFirst);
        ASSERT_EQ(EnableFontStorage(*m_store, 7, 1), 1);
        ASSERT_EQ(SetFontStoragePath(*m_store, 7, RWWString(kv::platform::utf8ToUtf16(betaPath))), 1);
        attachEditor();
        selectTexts(kStorages, {"Beta"});
        click(kRemove);
        // The bit is already set in the settings at this point, with neither Apply nor Cancel
        // pressed.
        EXPECT_TRUE(disabled(7));
        EXPECT_FALSE(disabled(6));
        EXPECT_EQ(texts(kStorages), (std::vector<std::string> {"Alpha"}));
        // The selected entry is gone, so there is nothing left to remove; Add is offered because
        // storage 7 counts as free now.
        EXPECT_FALSE(IsWindowEnabled(item(kRemove)));
        EXPECT_TRUE(IsWindowEnabled(item(kAdd)));
        // Something else takes the storage's path meanwhile.
        ASSERT_EQ(SetFontStoragePath(*m_store, 7, RWWString(u"other.kvd")), 1);
        // Without the foreign path, Cancel could pass this test by leaving the path alone. Apply
        // makes the present state the one Cancel goes back to, so in the second pass storage 7
        // stays disabled with the path other.kvd.
        if (applyFirst) click(kApply);
        click(kCancel);
        EXPECT_EQ(disabled(7), applyFirst);
        EXPECT_EQ(path(7) == betaPath, !applyFirst);
        EXPECT_FALSE(disabled(6)) << "a storage present at the last apply stays on";
    }
}

// The add-storage dialog runs with the list files hidden; after OK the new
// storage is listed, and Cancel of the editor switches it off again. A
// storage added and applied stays on.
TEST_F(FontStorageListTest, AddingAndCancellingSetsTheNewStoragesBit)
{
    writeStorage(6, u"Alpha", {{u"Oak"}});
    // Each case has a storage of its own: 7 is never written, 8 is added and switched off again by
    // Cancel, 9 is added and applied. Since 8 is disabled by then, the third case again lists two
    // storages, Alpha and Added.
    const struct {
        int addEnd;
        int editorEnd;
        bool listed, disabledAfter;
    } cases[] = {
        {IDCANCEL, kCancel, false, false},
        {IDOK, kCancel, true, true},
        {IDOK, kApply, true, false},
    };
    int storage = 7;
    for (const auto& c : cases) {
        SCOPED_TRACE(storage);
        attachEditor();
        // Clears what is left of an earlier script. The steps are queued before the click, because
        // click does not return until the dialog it opens has been closed.
        kv::ui::resetScript(2000);
        DWORD whileAdding = 0;
        // Runs while the add dialog is open, the one moment at which the list file is expected to
        // be hidden.
        kv::ui::scriptCall([&](HWND) { whileAdding = GetFileAttributesA(path(6).c_str()); });
        // Stands for the installer's work: the storage is written and switched on while the dialog
        // is open, and the editor finds it after OK.
        if (c.addEnd == IDOK) kv::ui::scriptCall([&](HWND) { writeStorage(storage, u"Added", {{u"Fir"}}); });
        kv::ui::scriptPress(c.addEnd);
        click(kAdd);
        EXPECT_EQ(kv::ui::modalWindow(), nullptr);
        EXPECT_EQ(whileAdding & FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN);
        EXPECT_EQ(GetFileAttributesA(path(6).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
        const auto listed = texts(kStorages);
        EXPECT_EQ(listed.size() == 2 && listed[1] == "Added", c.listed);
        click(c.editorEnd);
        EXPECT_EQ(disabled(storage), c.disabledAfter);
        EXPECT_FALSE(disabled(6));
        ++storage;
    }
}

// With two storages selected that hold one font, enabled in only one, the
// button offers to disable it; it then writes the flag to the first selected
// storage holding the font, counted from the last selected.
// The mass-storage fonts switch in a box whose sub-dialog is the storage
// editor: offered with the storage option (237), usable with key 568.
TEST_F(FontStorageListTest, TheMassStorageFontsBoxIsOfferedByTheConfiguration)
{
    // An absent key counts as 0: without 237 the box is hidden, and without 568 it is shown but
    // cannot be used.
    const struct {
        std::optional<int16_t> option, usable;
        bool shown, enabled;
    } cases[] = {
        {1, 1, true, true},
        {1, 0, true, false},
        {1, std::nullopt, true, false},
        {0, 1, false, false},
        {std::nullopt, 1, false, false},
    };
    for (const auto& c : cases) {
        // Gives every case a label of its own, with -1 for an absent key: 1 and 1 make 11, 1 and
        // nothing make 9.
        SCOPED_TRACE(c.option.value_or(-1) * 10 + c.usable.value_or(-1));
        // The case before may have hidden or disabled the items, so they are put back; otherwise a
        // result could be left over from it.
        for (int id : {kMassStorageLabel, kMassStorageBox, kMassStorageDetails}) {
            ShowWindow(item(id), SW_SHOW);
            EnableWindow(item(id), TRUE);
        }
        CheckDlgButton(m_dialog, kMassStorageBox, BST_UNCHECKED);
        configure(eAttr_Key237, c.option);
        configure(eAttr_Key568, c.usable);
        attachMassStorageBox(1);
        EXPECT_EQ(IsWindowVisible(item(kMassStorageBox)) != FALSE, c.shown);
        EXPECT_EQ(IsWindowVisible(item(kMassStorageDetails)) != FALSE, c.shown);
        if (c.shown) {
            EXPECT_EQ(IsWindowEnabled(item(kMassStorageBox)) != FALSE, c.enabled);
            // The attribute is 1 in every case, yet the box shows a check mark only where it can
            // be used.
            EXPECT_EQ(IsDlgButtonChecked(m_dialog, kMassStorageBox) == BST_CHECKED, c.enabled);
        }
    }
}

// Removing a storage inside the sub-dialog and pressing Cancel puts back its
// bit and path; OK keeps the removal. Checking the box of the switch that
// was off opens the editor at once and sets the printer's flag.
TEST_F(FontStorageListTest, CancelInTheMassStorageFontsDialogUndoesItsChanges)
{
    writeStorage(6, u"Alpha", {{u"Oak"}});
    writeStorage(7, u"Beta", {{u"Elm"}});
    const std::string betaPath = path(7);
    configure(eAttr_Key237, 1);
    configure(eAttr_Key568, 1);
    const struct {
        int end;
        bool removed;
    } cases[] = {{IDCANCEL, false}, {IDOK, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        // The pass before may have left the storage removed or its path changed, so both are set
        // again before the box is bound.
        ASSERT_EQ(EnableFontStorage(*m_store, 7, 1), 1);
        ASSERT_EQ(SetFontStoragePath(*m_store, 7, RWWString(kv::platform::utf8ToUtf16(betaPath))), 1);
        attachMassStorageBox(1);
        ASSERT_TRUE(IsWindowEnabled(item(kMassStorageDetails)));
        std::vector<std::string> listed;
        bool removedInside = false;
        kv::ui::resetScript(2000);
        // This runs inside the open sub-dialog. It notes what it sees in local variables, which
        // are checked after the dialog has closed.
        kv::ui::scriptCall([&](HWND modal) {
            const HWND storages = GetDlgItem(modal, kSubStorages);
            // Reads the list through the sub-dialog's own window, since texts and selectTexts look
            // at the outer dialog.
            for (LRESULT i = 0; i < SendMessageW(storages, LB_GETCOUNT, 0, 0); ++i) {
                char16_t name[64] = {};
                SendMessageW(storages, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(name));
                listed.push_back(kv::platform::utf16ToUtf8(name));
                if (listed.back() == "Beta") SendMessageW(storages, LB_SETSEL, TRUE, i);
            }
            SendMessageW(
                modal, WM_COMMAND, MAKEWPARAM(kSubStorages, LBN_SELCHANGE), reinterpret_cast<LPARAM>(storages));
            SendMessageW(modal, WM_COMMAND, MAKEWPARAM(kSubRemove, BN_CLICKED),
                reinterpret_cast<LPARAM>(GetDlgItem(modal, kSubRemove)));
            // Has to be read here: after Cancel the bit is back, and the removal could no longer
            // be seen.
            removedInside = disabled(7);
            // Something else takes the storage's path meanwhile.
            (void)SetFontStoragePath(*m_store, 7, RWWString(u"other.kvd"));
        });
        kv::ui::scriptPress(c.end);
        click(kMassStorageDetails);
        EXPECT_EQ(kv::ui::modalWindow(), nullptr);
        EXPECT_EQ(listed, (std::vector<std::string> {"Alpha", "Beta"}));
        EXPECT_TRUE(removedInside);
        EXPECT_EQ(disabled(7), c.removed);
        EXPECT_EQ(path(7) == betaPath, !c.removed);
        EXPECT_FALSE(disabled(6));
        // The switch itself keeps its value; Cancel and OK decide about the storages alone.
        EXPECT_EQ(read(eAttr_MassStorageFonts), 1);
    }

    // Both the printer's flag and the attribute start at 0, so the two values of 1 at the end must
    // come from the click.
    ASSERT_EQ(SetHasMassStorageFonts(0, *m_store), 1);
    attachMassStorageBox(0);
    int opened = 0;
    kv::ui::resetScript(2000);
    kv::ui::scriptCall([&](HWND) { ++opened; });
    kv::ui::scriptPress(IDCANCEL);
    // BM_CLICK toggles the box and sends its notification like a user's click, and it returns only
    // after the scripted Cancel has closed the editor.
    SendMessageW(item(kMassStorageBox), BM_CLICK, 0, 0);
    EXPECT_EQ(kv::ui::modalWindow(), nullptr);
    EXPECT_EQ(opened, 1);
    // Cancel in the editor undoes changes to storages, but the switch that opened it stays on.
    EXPECT_EQ(read(eAttr_MassStorageFonts), 1);
    EXPECT_EQ(HasMassStorageFonts(*m_store), 1);
}

// The button's mode follows the selected fonts: as long as one of them is enabled it offers to
// disable, and only if none is does it offer to enable. Oak is enabled in Alpha and disabled in
// Beta, so the three selections cover mixed, all disabled and all enabled.
TEST_F(FontStorageListTest, TwoStoragesHoldingOneFontEnabledInOneOfferToDisable)
{
    writeStorage(6, u"Alpha", {{u"Oak"}, {u"Ash"}});
    writeStorage(7, u"Beta", {{u"Oak", false}});
    attachEditor();
    const struct {
        std::vector<std::string> storages;
        std::string label;
        int32_t mode;
    } cases[] = {
        {{"Alpha", "Beta"}, "Disable Font", GFontEnableList::eMode_Disable},
        {{"Beta"}, "Enable Font", GFontEnableList::eMode_Enable},
        {{"Alpha"}, "Disable Font", GFontEnableList::eMode_Disable},
    };
    // The cast holds because attachEditor has just bound an editor; m_control is whichever control
    // was bound last.
    auto& editor = static_cast<GFontEnableList&>(*m_control);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.storages.size());
        selectTexts(kStorages, c.storages);
        EXPECT_FALSE(IsWindowEnabled(item(kToggle))) << "no font selected";
        const auto fonts = texts(kFonts);
        // Takes the entries that begin with Oak, whatever state they show, because the suffix
        // differs between the storages.
        std::vector<std::string> oak;
        for (const auto& font : fonts)
            if (font.rfind("Oak", 0) == 0) oak.push_back(font);
        selectTexts(kFonts, oak);
        EXPECT_TRUE(IsWindowEnabled(item(kToggle)));
        EXPECT_EQ(text(kToggle), c.label);
        EXPECT_EQ(editor.mode(), c.mode);
    }
    // Alpha alone: Oak is disabled there, and apply writes it to the file,
    // which keeps the font while the engine's list leaves it out.
    EXPECT_EQ(texts(kFonts), (std::vector<std::string> {"Ash (Enable)", "Oak (Enable)"}));
    click(kToggle);
    EXPECT_EQ(texts(kFonts), (std::vector<std::string> {"Ash (Enable)", "Oak (Disable)"}));
    // The list already shows the new state, while the file and with it the engine's list are
    // unchanged until Apply.
    EXPECT_EQ(engineFonts(6), (std::vector<std::string> {"Ash", "Oak"}));
    click(kApply);
    EXPECT_EQ(engineFonts(6), (std::vector<std::string> {"Ash"}));
    // A list loaded anew reads the files, so the disabled Oak it finds does not come from the
    // editor's memory.
    GAddedFontList reread(m_model.get());
    reread.load();
    ASSERT_EQ(reread.storageCount(), 2);
    EXPECT_EQ(reread.storageAt(0)->fontCount(), 2);
    EXPECT_EQ(reread.storageAt(0)->enabled(RWWString(u"Oak")), 0);
}

// A change the user made to a storage's fonts survives the removal of
// another storage, which reads the list again.
TEST_F(FontStorageListTest, AFontChangeSurvivesRemovingAnotherStorage)
{
    // The change to Alpha is not applied when Beta is removed, so it exists in the editor alone.
    // Reading the list again must carry it over, or Oak would show as enabled from the file.
    writeStorage(6, u"Alpha", {{u"Oak"}});
    writeStorage(7, u"Beta", {{u"Elm"}});
    attachEditor();
    selectTexts(kStorages, {"Alpha"});
    selectTexts(kFonts, {"Oak (Enable)"});
    click(kToggle);
    selectTexts(kStorages, {"Beta"});
    click(kRemove);
    selectTexts(kStorages, {"Alpha"});
    EXPECT_EQ(texts(kFonts), (std::vector<std::string> {"Oak (Disable)"}));
    click(kApply);
    // Oak is Alpha's only font and is now disabled, so the engine has nothing to offer.
    EXPECT_TRUE(engineFonts(6).empty());
}

// A font whose name holds a suffix's text is still found: only the suffix
// the entry ends in is taken off.
TEST_F(FontStorageListTest, ANameHoldingASuffixTextIsFound)
{
    // From "Elm (Enable) (Enable)" one suffix is cut, leaving the font "Elm (Enable)". Cutting
    // both would leave "Elm", and cutting at the first suffix would turn the other name into
    // "Oak"; the storage holds neither.
    writeStorage(6, u"Alpha", {{u"Oak (Disable) Bold"}, {u"Elm (Enable)"}});
    attachEditor();
    selectTexts(kStorages, {"Alpha"});
    for (const char* entry : {"Oak (Disable) Bold (Enable)", "Elm (Enable) (Enable)"}) {
        SCOPED_TRACE(entry);
        selectTexts(kFonts, {entry});
        EXPECT_EQ(text(kToggle), "Disable Font");
        click(kToggle);
    }
    EXPECT_EQ(texts(kFonts), (std::vector<std::string> {"Elm (Enable) (Disable)", "Oak (Disable) Bold (Disable)"}));
}

// selectedCount asks the list box and keeps the indices it finds; selectedIndex reads those kept
// indices. A caller therefore has to count again after a change, before it asks for indices.
TEST_F(FontStorageListTest, TheMultipleSelectionListReadsItsSelectionOnceACount)
{
    GMultiSelectList list(m_dialog, kFonts);
    EXPECT_EQ(list.selectedCount(), 0);
    list.selectAll(1);
    for (const char16_t* text : {u"Oak", u"Elm", u"Ash"})
        (void)list.addString(RWWString(text));
    EXPECT_EQ(list.selectedCount(), 0) << "items added after the range are not selected";
    list.selectAll(1);
    ASSERT_EQ(list.selectedCount(), 3);
    EXPECT_EQ(list.selectedIndex(2), 2);
    // Takes entry 1 out of the selection behind the object's back. Until the next count position 1
    // still gives 1; afterwards the kept indices are 0 and 2, so it gives 2.
    SendMessageW(item(kFonts), LB_SETSEL, FALSE, 1);
    EXPECT_EQ(list.selectedIndex(1), 1) << "the cache holds until the next count";
    ASSERT_EQ(list.selectedCount(), 2);
    EXPECT_EQ(list.selectedIndex(1), 2);
    // A position outside the kept indices gives -1, on either side.
    EXPECT_EQ(list.selectedIndex(2), -1);
    EXPECT_EQ(list.selectedIndex(-1), -1);
    RWWString text;
    ASSERT_TRUE(list.textAt(2, text));
    EXPECT_EQ(text.str(), u"Ash");
    EXPECT_FALSE(list.textAt(3, text));
    EXPECT_FALSE(list.textAt(-1, text));
    list.selectAll(0);
    EXPECT_EQ(list.selectedCount(), 0);
    EXPECT_EQ(list.selectedIndex(0), -1);
}

// The storage name is the zero-ended text at the offset held at 14, read
// within the file's bytes.
TEST(FontStorageNameTest, TheNameIsReadWithinTheFile)
{
    // Builds 20 zero bytes, writes the offset into bytes 14 to 17, lowest byte first, and appends
    // the tail. Offset 20 is thus the tail's first byte.
    const auto file = [](uint32_t offset, const std::string& tail) {
        std::vector<uint8_t> bytes(20, 0);
        for (int i = 0; i < 4; ++i)
            bytes[14 + static_cast<size_t>(i)] = static_cast<uint8_t>(offset >> (8 * i));
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        return bytes;
    };
    // The first name is given with its length 10 so that the zero after Alpha does not cut off the
    // rest. A missing zero is allowed, as the file's end closes the name too. The 16-byte file
    // holds just two of the offset's four bytes.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool found;
        std::u16string name;
    } cases[] = {
        {"a name", file(20, std::string("Alpha\0rest", 10)), true, u"Alpha"},
        {"a name at the last byte, unended", file(20, "A"), true, u"A"},
        {"a name running to the end", file(20, "Alpha"), true, u"Alpha"},
        {"an offset at the end", file(20, ""), false, u""},
        {"an offset past the end", file(0xFFFFFFF0, "Alpha"), false, u""},
        {"a file ending inside the offset", std::vector<uint8_t>(16, 0), false, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RWWString name;
        EXPECT_EQ(GAddedFontList::storageName(c.bytes, name), c.found);
        if (c.found) {
            EXPECT_EQ(name.str(), c.name);
        }
    }
}

// Adding a font already held changes nothing: the second Oak comes with 0, yet the count stays 2
// and Oak stays enabled. Names are compared with their case, so "oak" is a font not held; it reads
// as enabled and cannot be set.
TEST(FontStorageTest, FontsGoFirstOnceAndACopyKeepsTheirOrder)
{
    GFontStorage storage(RWWString(u"Alpha"), RWWString(u"a.kvd"), 6);
    EXPECT_EQ(storage.modified(), 0);
    storage.addFont(RWWString(u"Oak"), 1);
    storage.addFont(RWWString(u"Elm"), 0);
    storage.addFont(RWWString(u"Oak"), 0);
    EXPECT_EQ(storage.fontCount(), 2);
    EXPECT_EQ(storage.modified(), 1);
    EXPECT_EQ(storage.enabled(RWWString(u"Oak")), 1);
    EXPECT_EQ(storage.enabled(RWWString(u"oak")), 1) << "a font not held";
    EXPECT_EQ(storage.setEnabled(RWWString(u"oak"), 0), 0);
    // Clears the mark left by adding, so the 1 that follows can only come from setEnabled.
    storage.setModified(0);
    EXPECT_EQ(storage.setEnabled(RWWString(u"Oak"), 0), 1);
    EXPECT_EQ(storage.modified(), 1);
    const GFontStorage copy(storage);
    // The cast gives both pointers one type, which the braced list needs. The copy must agree in
    // order, states, index and path.
    for (const GFontStorage* each : {static_cast<const GFontStorage*>(&storage), &copy}) {
        RWWString name;
        int32_t enabled = -1;
        ASSERT_TRUE(each->fontAt(0, name, enabled));
        EXPECT_EQ(name.str(), u"Elm");
        ASSERT_TRUE(each->fontAt(1, name, enabled));
        EXPECT_EQ(name.str(), u"Oak");
        EXPECT_EQ(enabled, 0);
        // An index one past the last font is refused, which lets a caller walk the fonts until the
        // first false.
        EXPECT_FALSE(each->fontAt(2, name, enabled));
        EXPECT_EQ(each->storageIndex(), 6);
        EXPECT_EQ(each->path().str(), u"a.kvd");
    }
}

// The installer's three result lists, each newest first; an empty one is
// disabled.
TEST_F(FontStorageListTest, TheResultListsShowTheNewestFirst)
{
    // The lists are filled before the set is handed over, because the control owns the set from
    // then on and shows its contents when bound.
    auto set = std::make_unique<GFontFileSet>(m_model.get());
    set->addUnreadable(RWWString(u"first.pfm"));
    set->addUnreadable(RWWString(u"second.pfm"));
    set->addNoScreenFont(RWWString(u"Oak"));
    bind(std::make_unique<GFontFilesControl>(std::move(set), kResultItems));
    EXPECT_EQ(texts(kUnreadable), (std::vector<std::string> {"second.pfm", "first.pfm"}));
    EXPECT_TRUE(texts(kRejected).empty());
    EXPECT_EQ(texts(kNoScreen), (std::vector<std::string> {"Oak"}));
    EXPECT_TRUE(IsWindowEnabled(item(kUnreadable)));
    // No font was rejected, so that list is empty and greyed out while its neighbours stay usable.
    EXPECT_FALSE(IsWindowEnabled(item(kRejected)));
    EXPECT_TRUE(IsWindowEnabled(item(kNoScreen)));
}

}  // namespace

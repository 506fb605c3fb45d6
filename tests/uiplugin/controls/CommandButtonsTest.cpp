// The command buttons on a page of the test library (9300): restoring the
// defaults after a question, the print-quality presets as radios and in
// their sub-dialog (9310), and the font file browser with its result dialog
// (9320).
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/fonts/MassStorageFonts.h"
#include "engine/foundation/GSettingsStore.h"
#include "engine/foundation/osfactry.h"
#include "platform/text/TextConversion.h"
#include "tests/support/FileBytes.h"
#include "tests/uiplugin/PluginSheet.h"
#include "tests/uiplugin/QualityPresets.h"
#include "uiplugin/fonts/GFontFileControl.h"
#include "uiplugin/fonts/GFontFileSet.h"
#include "uiplugin/pages/GModalSubDialog.h"
#include "uiplugin/controls/GPresetControl.h"
#include "uiplugin/controls/GPresetDialogButton.h"
#include "uiplugin/features/GQualityPresetFeature.h"
#include "uiplugin/controls/GRestoreDefaultsControl.h"
#include "uiplugin/sheet/UiStateKeys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each test here works in the same order: it prepares the settings tree, queues answers, button
// presses and checks as a script, then calls show(), which builds the page and plays the script
// against it. The queue must therefore be complete before show(), and it ends with IDCANCEL, which
// closes the sheet. Checks that need live windows or the control sit in scriptCall() lambdas
// between the presses, while journal and model checks follow show(). The font tests reuse the
// command button fixture and add a folder of files and a pointer to the control on show.
constexpr uint16_t kButtonsPage = 9300, kQualityDialog = 9310, kResultsDialog = 9320;
constexpr int kRestore = 9301, kQualityButton = 9305;
// The order matters, here and in kDialogRadios: index 0 and 1 stand for the two ready presets and
// index 2 for the custom one.
constexpr int kPresetRadios[] = {9302, 9303, 9304};
constexpr int kDialogRadios[] = {9311, 9312, 9313};
constexpr int kNameEdit = 9306, kFolderText = 9307, kBrowse = 9308, kInstall = 9309;

// The pairs that take part with no condition met and no dither mode.
constexpr size_t kUnconditionalPairs[] = {0, 1, 2, 3, 4, 5, 9, 16, 17, 18};

using kv::test::dropAllKeys;
using kv::test::kPresetKeyPairs;

// Supplies three presets with distinct value ranges and short readers for the document, the
// journal and the first page's texts, so that a value read back tells which preset it came from.
class CommandButtonsTest : public kv::test::PluginSheet {
protected:
    void SetUp() override
    {
        PluginSheet::SetUp();
        // A failed ASSERT in the base set-up returns only from that function, so this one has to
        // stop by itself before it uses what is not there.
        if (HasFatalFailure()) return;
        openLibrary(KV_TEST_PLUGIN_STRINGS_PATH);
    }

    // Ready presets with bases 10 and 40, the custom one with 70; no
    // condition of the configuration met and no dither mode, so only the
    // unconditional pairs count. The document starts as preset 0.
    void makePresets()
    {
        // The ready presets live in the printer's configuration, while the custom preset lives in
        // the document's settings tree. Each is cleared and refilled in its own place.
        MPersistentObject* configuration = m_model->configurationAccess().node();
        for (int32_t key : kv::test::kPresetConditionKeys)
            dropAllKeys(configuration, key);
        // Old presets are dropped before new ones are inserted, so a second call in the same test
        // leaves one preset under each key, with fresh values.
        for (int32_t key : {kv::test::kFirstReadyPreset, kv::test::kSecondReadyPreset})
            dropAllKeys(configuration, key);
        GAttributeComposite* settings = m_model->settings();
        for (int32_t key : {int32_t(eAttr_DitherMode), kv::test::kCustomPreset})
            dropAllKeys(settings, key);
        configuration->insert(kv::test::makeQualityPreset(kv::test::kFirstReadyPreset, 10));
        configuration->insert(kv::test::makeQualityPreset(kv::test::kSecondReadyPreset, 40));
        settings->insert(kv::test::makeQualityPreset(kv::test::kCustomPreset, 70));
        // This comes last and writes the same numbers as the first ready preset, which makes that
        // preset the current one.
        documentAsPreset(10);
    }

    // Gives the document the values a preset of this base would hold, for all pairs including the
    // conditional ones. With base 40, pair 0 becomes 40 and pair 18, inside the resolution
    // composite, becomes 58.
    void documentAsPreset(int16_t base)
    {
        for (size_t i = 0; i < std::size(kPresetKeyPairs); ++i)
            kv::test::setPresetPairValue(*m_model->settings(), i, static_cast<int16_t>(base + i));
    }

    // The odd number stands for a missing value. It lies outside the values the presets use, so a
    // pair that was never written can't pass for a match.
    int32_t documentValue(size_t pair) { return kv::test::presetPairValue(*m_model, pair, -12345); }
    int32_t customValue(size_t pair) { return kv::test::customPresetValue(*m_model, pair, -12345); }

    // The texts of the journal entries of one kind, in the order they were recorded. Entries from
    // earlier runs count too unless the journal was cleared in between.
    std::vector<std::string> journal(const std::string& kind)
    {
        std::vector<std::string> out;
        for (const auto& e : kv::ui::journalEntries())
            if (e.kind == kind) out.push_back(e.text);
        return out;
    }

    std::u16string itemText(int id)
    {
        // The zeroed buffer makes the result an empty string if nothing is copied; a text longer
        // than 255 characters would be cut.
        char16_t text[256] = {};
        GetDlgItemTextW(page(0).window(), id, text, 256);
        return text;
    }
};

TEST_F(CommandButtonsTest, TheDefaultsComeBackOnlyWhenTheQuestionIsConfirmed)
{
    const struct {
        int answer;
        bool restored;
    } cases[] = {{IDCANCEL, false}, {IDOK, true}};
    // The refusal runs first, on the tree the fixture made, and the confirmation second, so one
    // test sees the tree both kept and replaced.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        kv::ui::resetScript(2000);
        // The expected journal below is compared as a whole, so the message box of the previous
        // round must be gone.
        kv::ui::clearJournal();
        // A marker value: if it is still there afterwards, the defaults were not put back.
        put(eAttr_Collate, 77);
        m_model->uiState().setValue(eAttr_UiPaperTab, 2);
        // Kept only for comparing addresses. After a confirmed restore the model has another tree,
        // and this pointer must not be followed.
        GAttributeComposite* before = m_model->settings();
        kv::ui::answerMessageBox(c.answer);
        kv::ui::scriptPress(kRestore);
        kv::ui::scriptPress(IDCANCEL);
        show({{kButtonsPage, 0, [this](GPluginPage& page) {
                   // The zero entry ends the list of items, as in the other item arrays of these
                   // tests.
                   const GDialogControl::Item restore[] = {{kRestore, 0xFFFFFFFF}, {0, 0}};
                   page.addControl(std::make_unique<GRestoreDefaultsControl>(
                       std::make_unique<GRestoreDefaultsFeature>(m_model.get()), restore));
               }}});
        // Type 1 is MB_OKCANCEL. The answer is the button's identifier, so the first round ends in
        // "answer 2" (IDCANCEL) and the second in "answer 1" (IDOK).
        EXPECT_EQ(journal("messagebox"),
            (std::vector<std::string> {
                "\"Defaults\" Put the default settings back? [type 1, answer " + std::to_string(c.answer) + "]"}));
        EXPECT_EQ(m_model->settings() != before, c.restored);
        EXPECT_EQ(read(eAttr_Collate) != 77, c.restored);
        // The page state stays with the settings either way.
        int32_t tab = 0;
        m_model->uiState().getValue(eAttr_UiPaperTab, tab);
        EXPECT_EQ(tab, 2);
        // The fixture deletes m_settings at the end, so it has to name the tree the model uses
        // now, whether or not it was replaced.
        m_settings = m_model->settings();
    }
}

TEST_F(CommandButtonsTest, TheRadiosShowTheCurrentPresetAndChooseOne)
{
    makePresets();
    // Overrides the values left by makePresets(), so that the second ready preset is the current
    // one and its radio the one expected to be checked.
    documentAsPreset(40);
    GAttributeComposite* second = dynamic_cast<GAttributeComposite*>(m_model->configurationAccess().findComposite(327));
    ASSERT_NE(second, nullptr);
    second->insert(new GValueAttribute(13500, eAttr_Key550));
    // With this state set, the custom preset's radio is expected to be disabled while the ready
    // ones stay enabled.
    m_model->uiState().setValue(eAttr_UiCustomPresetLocked, 1);
    kv::ui::scriptCall([&](HWND) {
        EXPECT_EQ(IsDlgButtonChecked(page(0).window(), kPresetRadios[1]), BST_CHECKED);
        EXPECT_EQ(itemText(kPresetRadios[1]), u"Photo");
        EXPECT_FALSE(IsWindowEnabled(item(0, kPresetRadios[2])));
        EXPECT_TRUE(IsWindowEnabled(item(0, kPresetRadios[0])));
    });
    kv::ui::scriptPress(kPresetRadios[0]);
    // Runs after the press but before the sheet closes. Pair 9 must have gone from 49 to 19 and
    // pair 18 from 58 to 28; the conditional pairs are left out because their conditions are not
    // met.
    kv::ui::scriptCall([&](HWND) {
        for (size_t i : kUnconditionalPairs)
            EXPECT_EQ(documentValue(i), 10 + static_cast<int>(i)) << kPresetKeyPairs[i].document;
    });
    kv::ui::scriptPress(IDCANCEL);
    show({{kButtonsPage, 0, [this](GPluginPage& page) {
               const GDialogControl::Item radios[] = {{static_cast<uint32_t>(kPresetRadios[0]), 0xFFFFFFFF},
                   {static_cast<uint32_t>(kPresetRadios[1]), 0xFFFFFFFF},
                   {static_cast<uint32_t>(kPresetRadios[2]), 0xFFFFFFFF}, {0, 0}};
               page.addControl(
                   std::make_unique<GPresetControl>(std::make_unique<GQualityPresetFeature>(m_model.get()), radios));
           }}});
}

TEST_F(CommandButtonsTest, TheCustomPresetConfirmedInItsSubDialogIsStoredAndCancelPutsAllBack)
{
    const struct {
        int close;
        bool kept;
    } cases[] = {{IDOK, true}, {IDCANCEL, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.close);
        kv::ui::resetScript(2000);
        // Needed in each round: the confirmed round changes both the document and the custom
        // preset, and the cancelled one expects the values 10 and 71 again.
        makePresets();
        // Builds a new sub-dialog for each round, since ownership passes to the button control
        // that opens it.
        const auto quality = [this] {
            GSheetModel* model = m_model.get();
            auto dialog = std::make_unique<GModalSubDialog>(kQualityDialog, model, false, 0);
            const GDialogControl::Item radios[] = {{static_cast<uint32_t>(kDialogRadios[0]), 0xFFFFFFFF},
                {static_cast<uint32_t>(kDialogRadios[1]), 0xFFFFFFFF},
                {static_cast<uint32_t>(kDialogRadios[2]), 0xFFFFFFFF}, {0, 0}};
            dialog->addControl(
                std::make_unique<GPresetControl>(std::make_unique<GQualityPresetFeature>(model), radios));
            return dialog;
        };
        kv::ui::scriptPress(kQualityButton);
        // While the sub-dialog is open the script hands over its window, so its radios are looked
        // up there and not on the page.
        kv::ui::scriptCall([&](HWND dialog) { EXPECT_EQ(IsDlgButtonChecked(dialog, kDialogRadios[0]), BST_CHECKED); });
        kv::ui::scriptPress(kDialogRadios[2]);
        kv::ui::scriptCall([&](HWND) {
            // The choice reaches the document at once, before the sub-dialog is confirmed. That is
            // why cancelling has something to put back.
            EXPECT_EQ(documentValue(0), 70);
            // A change made inside the dialog after the choice.
            m_model->documentSettings().setValue(eAttr_PageProtect, 5);
        });
        kv::ui::scriptPress(c.close);
        // The sub-dialog is closed by now and the page is still open. Pair 1 shows the whole path:
        // it starts as 11, becomes 71 with the custom preset and 5 by the later change. IDOK keeps
        // the 5, and IDCANCEL goes back to 11, undoing both steps.
        kv::ui::scriptCall([&](HWND) {
            EXPECT_EQ(documentValue(0), c.kept ? 70 : 10);
            EXPECT_EQ(documentValue(1), c.kept ? 5 : 11);
            EXPECT_EQ(documentValue(18), c.kept ? 88 : 28);
            // Confirmed with the custom preset current, the document's
            // values became the custom preset.
            EXPECT_EQ(customValue(1), c.kept ? 5 : 71);
        });
        kv::ui::scriptPress(IDCANCEL);
        show({{kButtonsPage, 0, [&](GPluginPage& page) {
                   const GDialogControl::Item button[] = {{kQualityButton, 0xFFFFFFFF}, {0, 0}};
                   page.addControl(std::make_unique<GPresetDialogButton>(
                       std::make_unique<GQualityPresetFeature>(m_model.get()), quality(), button));
               }}});
    }
}

// Adds the driver's settings store, where the font storages are recorded, and a folder with files
// to choose. Their content is plain text, so they can be selected by name but not read as fonts.
class FontFileControlTest : public CommandButtonsTest {
protected:
    void SetUp() override
    {
        CommandButtonsTest::SetUp();
        if (HasFatalFailure()) return;
        m_store.reset(GOSFactory::instance()->newSettingsStore(m_driver));
        ASSERT_NE(m_store, nullptr);
        m_folder = m_driverDirectory.parent_path() / "chosen";
        fs::create_directories(m_folder);
        // Mixed case in the names lets the tests check that an extension is recognised in capitals
        // too.
        for (const char* name : {"ONE.PCM", "two.pcm", "three.pfm", "four.kvd"})
            kv::test::writeFileBytes(m_folder / name, "not a font file");
    }

    Page browserPage()
    {
        return {kButtonsPage, 0, [this](GPluginPage& page) {
                    const GDialogControl::Item items[] = {{kNameEdit, 0xFFFFFFFF}, {kFolderText, 0xFFFFFFFF},
                        {kBrowse, 0xFFFFFFFF}, {kInstall, 0xFFFFFFFF}, {0, 0}};
                    auto control = std::make_unique<GFontFileControl>(std::make_unique<GFontFileSet>(m_model.get()),
                        std::make_unique<GModalSubDialog>(kResultsDialog, m_model.get(), false, 0), items);
                    // A borrowed pointer: the page owns the control. It is set when the page is
                    // built, so it may be used only in script calls that run while the sheet is
                    // open.
                    m_control = control.get();
                    page.addControl(std::move(control));
                }};
    }

    std::u16string folderText() { return kv::platform::utf8ToUtf16(m_folder.string()); }

    // Counts the result dialogs by a part of their journal text, so other dialogs recorded under
    // the same kind don't disturb the number.
    size_t resultDialogs()
    {
        size_t count = 0;
        for (const std::string& shown : journal("dialog"))
            count += shown.find("Font Results") != std::string::npos ? 1 : 0;
        return count;
    }

    std::unique_ptr<GSettingsStore> m_store;
    fs::path m_folder;
    GFontFileControl* m_control = nullptr;
};

TEST_F(FontFileControlTest, WithEveryStorageUsedOnlyBrowsingWorks)
{
    // Occupies the storages 6 to 9 with the paths "used6" to "used9", which leaves no free one for
    // a new set of fonts.
    for (int index = 6; index <= 9; ++index)
        ASSERT_EQ(SetFontStoragePath(*m_store, index, RWWString(u"used" + std::u16string(1, u'0' + index))), 1);
    ASSERT_EQ(SetDisabledFontStorages(*m_store, 0), 1);
    // The answer is laid down beforehand and taken when the browse button opens the file dialog.
    // The last argument is the filter the user is taken to have picked.
    kv::ui::answerOpenFile(m_folder.string(), {"three.pfm", "ONE.PCM"}, 2);
    kv::ui::scriptCall([&](HWND) {
        EXPECT_FALSE(IsWindowEnabled(item(0, kNameEdit)));
        EXPECT_FALSE(IsWindowEnabled(item(0, kInstall)));
        EXPECT_TRUE(IsWindowEnabled(item(0, kBrowse)));
        EXPECT_EQ(itemText(kNameEdit), u"New Font Dimm");
    });
    kv::ui::scriptPress(kBrowse);
    kv::ui::scriptCall([&](HWND) {
        EXPECT_EQ(itemText(kFolderText), folderText());
        // No storage to install into: the button stays off.
        EXPECT_FALSE(IsWindowEnabled(item(0, kInstall)));
        // Both files count although the second doesn't match the pattern, which here follows
        // filter 2.
        EXPECT_EQ(m_control->files().selectedCount(), 2);
        EXPECT_EQ(m_control->pattern().str(), u"*.pfm");
    });
    kv::ui::scriptPress(IDCANCEL);
    show({browserPage()});
    EXPECT_EQ(journal("openfile"),
        (std::vector<std::string> {"\"Choose font files\" in \"\" filter 1 [chose three.pfm, ONE.PCM in \"" +
            m_folder.string() + "\" with filter 2]"}));
}

TEST_F(FontFileControlTest, TheFirstFilterFollowsTheFirstNameAndReadsCartridgesAtOnce)
{
    // With filter 1 the pattern comes from the first name: "ONE.PCM" before "two.pcm" gives *.pcm.
    // With another filter the name has no say: "ONE.PCM" under filter 4 gives *.kvd. Results are
    // expected only under filter 1 with a first name ending in .pcm or .kvd.
    const struct {
        std::vector<std::string> names;
        DWORD filter;
        const char16_t* pattern;
        size_t results;  // a posted install of these unreadable files shows the results
    } cases[] = {
        {{"ONE.PCM", "two.pcm"}, 1, u"*.pcm", 1},
        {{"four.kvd", "ONE.PCM"}, 1, u"*.kvd", 1},
        {{"three.pfm", "ONE.PCM"}, 1, u"*.pfm", 0},
        {{"ONE.PCM"}, 4, u"*.kvd", 0},
        {{"three.pfm"}, 3, u"*.pcm", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names.front() + " " + std::to_string(c.filter));
        kv::ui::resetScript(2000);
        // The result dialogs are counted for each case alone; without this the second case would
        // find two.
        kv::ui::clearJournal();
        kv::ui::answerOpenFile(m_folder.string(), c.names, c.filter);
        kv::ui::scriptCall([&](HWND) { EXPECT_EQ(itemText(kNameEdit), u"Font DIMM 1"); });
        kv::ui::scriptPress(kBrowse);
        // Closes the result dialog. It is queued only where one appears, because otherwise the
        // press would go to whatever window is open instead.
        if (c.results) kv::ui::scriptPress(IDOK);
        kv::ui::scriptCall([&](HWND) {
            EXPECT_EQ(m_control->pattern().str(), c.pattern);
            EXPECT_EQ(m_control->folder().str(), folderText());
            EXPECT_EQ(itemText(kFolderText), folderText());
            EXPECT_TRUE(IsWindowEnabled(item(0, kInstall)));
            // A modal dialog disables its owner while it runs, so this checks that the page can be
            // used again afterwards.
            EXPECT_TRUE(IsWindowEnabled(page(0).window()));
        });
        kv::ui::scriptPress(IDCANCEL);
        show({browserPage()});
        EXPECT_EQ(resultDialogs(), c.results);
    }
}

TEST_F(FontFileControlTest, TheInstallButtonTakesTheTypedNameAndACancelledBrowseKeepsTheChoice)
{
    // One answer for two presses of the browse button: the first takes it, and the second finds
    // none.
    kv::ui::answerOpenFile(m_folder.string(), {"three.pfm"}, 2);
    kv::ui::scriptPress(kBrowse);
    kv::ui::scriptPress(kBrowse);  // no answer: cancelled
    kv::ui::scriptType(kNameEdit, "My fonts");
    kv::ui::scriptPress(kInstall);
    kv::ui::scriptPress(IDOK);  // the unreadable metrics file is listed
    kv::ui::scriptCall([&](HWND) {
        EXPECT_EQ(m_control->files().name().str(), u"My fonts");
        // The sum accepts the file in either group, so the test doesn't depend on whether it
        // counts as unreadable or as rejected.
        EXPECT_EQ(m_control->files().unreadableCount() + m_control->files().rejectedCount(), 1);
        EXPECT_EQ(m_control->folder().str(), folderText());
    });
    kv::ui::scriptPress(IDCANCEL);
    show({browserPage()});
    EXPECT_EQ(resultDialogs(), 1u);
}

}  // namespace

// The setting rules on a sheet's settings: edits made as a page makes them,
// with the user's answers scripted, checked in the settings, the guarded
// controls' state and message keys and the message boxes of the journal.
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/device/GMedia.h"
#include "engine/device/GMediaPool.h"
#include "engine/foundation/ClassIDs.h"
#include "platform/text/TextConversion.h"
#include "platform/ui/UiTest.h"
#include "tests/uiplugin/ResourceSheetHarness.h"
#include "uiplugin/features/GBookletFeature.h"
#include "uiplugin/rules/GDuplexPaperRule.h"
#include "uiplugin/rules/GSettingRules.h"
#include "uiplugin/sheet/GUIResources.h"
#include "uiplugin/sheet/GValueList.h"
#include "uiplugin/sheet/UiStateKeys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the setting rules against a live sheet model and compares what they leave behind. A case
// prepares settings directly in the tree, registers the rules, runs a first pass, queues message
// box answers and then makes an edit inside a change bracket. The results come from three places:
// the settings tree, the UI state store, and the journal of message boxes. The fixture owns the
// settings tree and replaces the tree, model, script and journal together, so a case that needs a
// clean start has to build its sheet before adding rules. The later tests call the duplex paper
// rule and the booklet feature directly, or let the sheet's own option modules answer.
struct Value {
    int32_t key;
    int16_t value;
};

// A box as the journal notes it: the text's id, its style and the answer.
struct Box {
    UINT text;
    UINT style;
    int answer;
};

// The styles end up as decimal numbers in the journal text: 0x40 with MB_OK gives 64, and 0x40
// with MB_OKCANCEL gives 65. An edit that a rule merely corrects is expected with the first style,
// one the user may take back with the second.
constexpr UINT kOkBox = MB_ICONINFORMATION | MB_OK;
constexpr UINT kOkCancelBox = MB_ICONINFORMATION | MB_OKCANCEL;

// Papers outside the fixed duplex lists, which the printer's sizes lack: 4.9
// by 8 inches, 5 by 7.5 inches, and one without a medium.
constexpr int16_t kNarrowPaper = 60;
constexpr int16_t kSmallestDuplexPaper = 61;
// No medium is inserted for this code in SetUp, which is what makes it the paper without a medium.
// Adding one there would turn the cases that use it into different tests.
constexpr int16_t kPaperWithoutMedium = 62;

class SettingRulesTest : public kv::test::ResourceSheetHarness {
protected:
    // The two extra media go into the printer's pool before the first sheet is built. Later cases
    // replace the model through freshSheet and still count on these papers, so they are set up
    // once here and not per case.
    void SetUp() override
    {
        ResourceSheetHarness::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so the failure has
        // to be checked here before m_model is used.
        if (HasFatalFailure()) return;
        auto* pool = static_cast<GMediaPool*>(
            m_model->configurationAccess().findAttribute(eAttr_MediaPool, ClassID::GMediaPool));
        ASSERT_NE(pool, nullptr);
        const struct {
            const char* name;
            int16_t code;
            // Sizes are in dots at the 600 by 600 resolution given to the medium below: 2940 / 600
            // is 4.9 inches and 4800 / 600 is 8, while 3000 and 4500 give 5 and 7.5 inches.
            GPoint size;
        } papers[] = {
            {"Narrow", kNarrowPaper, GPoint(2940, 4800)},
            {"Smallest duplex", kSmallestDuplexPaper, GPoint(3000, 4500)},
        };
        for (const auto& p : papers)
            pool->insert(new GMedia(p.name, p.size, GPoint(p.size.x() - 200, p.size.y() - 200), GPoint(100, 100), 0,
                p.code, 600, 600, 190, 0, nullptr, nullptr));
        freshSheet();
    }

    // A new sheet model over the settings tree, which the test then holds,
    // and a fresh script and journal.
    void sheetOver(GAttributeComposite* settings, uint32_t sheetFlags = 0)
    {
        // The model was built on the address of m_settings, so it has to go before the tree it
        // refers to is deleted. The tree passed in belongs to the fixture from here on and is
        // deleted by the next call, so a caller must hand over a tree that nothing else owns.
        m_model.reset();
        delete m_settings;
        m_settings = settings;
        ASSERT_NE(m_settings, nullptr);
        m_model = std::make_unique<GSheetModel>(*m_driver, &m_settings, sheetFlags);
        kv::ui::resetScript(2000);
        // Box comparisons look at the whole journal, so entries of an earlier case would otherwise
        // count against the next one.
        kv::ui::clearJournal();
    }

    // A new sheet model over a fresh copy of the printer's defaults with the
    // base settings of every case, and a fresh script and journal.
    void freshSheet(uint32_t sheetFlags = 0)
    {
        sheetOver(m_driver->defaultSettings(), sheetFlags);
        // The null check in sheetOver leaves only that function, and the writes below need a model
        // with a tree behind it.
        if (HasFatalFailure()) return;
        // Pinning these values keeps the cases independent of the printer's own defaults. Options
        // that a rule is expected to clear, such as key 288, the page order, the render mode
        // option and the job hold, start at 1, so that clearing them to 0 can be seen.
        const Value base[] = {
            {eAttr_DuplexUnitInstalled, 1},
            {eAttr_Duplex, 0},
            {eAttr_Booklet, 0},
            {eAttr_BookletOption288, 1},
            {eAttr_ScalePercent, 100},
            {eAttr_PagesPerSheet, 1},
            {eAttr_Staple, 0},
            {eAttr_FitToSize, 0},
            {eAttr_FitToSizePaperSize, 1},
            {eAttr_PaperSize, 1},
            {eAttr_PaperSource, 2},
            {eAttr_AlternatePaperSource, 2},
            {eAttr_PrintOnBackSide, 1},
            {eAttr_SeparateAlternatePages, 0},
            {eAttr_ReversePageOrder, 1},
            {eAttr_MediaPoolSelect711, 0},
            {eAttr_MarginAdjustedMedia, 0},
            {eAttr_RenderMode, 0},
            {eAttr_RenderModeOption220, 1},
            {eAttr_AlternateTextTable, 1},
            {eAttr_DeviceQueriesAvailable, 1},
            {eAttr_DiskInstalled, 0},
            {eAttr_JobHold, 1},
            {eAttr_PclPrintQuality, 0},
        };
        for (const Value& v : base)
            put(v.key, v.value);
        putString(eAttr_MediaTypeName, "Plain");
        putString(eAttr_AlternateMediaTypeName, "Plain");
    }

    // Writes a text setting straight into the tree, with no change bracket and no rule pass, so it
    // prepares a case without counting as an edit. An entry already in the tree is changed in
    // place; otherwise placeString puts it there.
    void putString(int32_t key, const char* text)
    {
        if (auto* found = m_model->settingsOf(key).findStringAttribute(key))
            found->setValue(text);
        else
            placeString(key, text);
    }

    std::string media()
    {
        RWCString name;
        m_model->documentSettings().getString(eAttr_MediaTypeName, name);
        return name.str();
    }

    // The start value matches no expected state or message id, so a key that getValue does not
    // fill fails the comparison and cannot pass as 0. A control's message id is kept under its
    // state key plus one, which is why the cases read pairs such as eAttr_UiBookletState and
    // eAttr_UiBookletState + 1.
    int32_t state(int32_t key)
    {
        int32_t value = -12345;
        m_model->uiState().getValue(key, value);
        return value;
    }

    // The rules with stand-ins for the option modules the case does not
    // bring: a source list that answers there is none to check, since the
    // cases take sources 3 and 6, which the sheet's printer lacks, and a
    // quality mode that stays, since the cases' papers have media only at
    // the resolution of the settings.
    void addRules(GSettingRules::Options options = {})
    {
        if (!options.sources) options.sources = [](GValueList&) { return 0; };
        if (!options.quality.choice && !options.quality.setChoice)
            options.quality = {[] { return int16_t {0}; }, [](int16_t) {}};
        GSettingRules::addPageLayoutRule(*m_model);
        GSettingRules::addRules(*m_model, std::move(options));
    }

    // One edit as a control makes it: a change bracket, the write, the rules.
    void edit(int32_t key, int16_t value, const char* text = nullptr)
    {
        // The write lies between beginChange and endChange, and the rules run before the bracket
        // closes, so a rule can still take the edit back when the user answers Cancel. When text
        // is given, the number in value is ignored.
        m_model->beginChange(nullptr);
        if (text)
            m_model->settingsOf(key).setString(key, RWCString(text));
        else
            m_model->settingsOf(key).setValue(key, value);
        // Edits run the rules with 0, whereas the tests use 1 for the first pass over a newly
        // built sheet.
        m_model->runRules(0);
        m_model->endChange();
    }

    static std::string resourceText(UINT id)
    {
        RWWString text;
        GUIResources::loadString(id, text);
        return kv::platform::utf16ToUtf8(text.str());
    }

    // Keeps the journal's order and drops entries of other kinds, so comparing the result checks
    // the number of boxes, their sequence and their wording at once.
    static std::vector<std::string> boxesShown()
    {
        std::vector<std::string> shown;
        for (const auto& entry : kv::ui::journalEntries())
            if (entry.kind == "messagebox") shown.push_back(entry.text);
        return shown;
    }

    // Rebuilds the line the journal writes for a box, with text 5100 as the quoted title. For text
    // 5102 with kOkCancelBox and IDOK the line ends in [type 65, answer 1]; with IDCANCEL the
    // answer is 2. A change to the journal's format has to be repeated here.
    static std::string journalLine(const Box& box)
    {
        return "\"" + resourceText(5100) + "\" " + resourceText(box.text) + " [type " + std::to_string(box.style) +
            ", answer " + std::to_string(box.answer) + "]";
    }
};

// Expected journal lines are built with the same loader that supplies the boxes. A text missing
// from the library could therefore be empty on both sides and still compare equal, so its presence
// is checked separately here.
TEST_F(SettingRulesTest, TheWarningsAndTheirTextsComeFromTheResourceLibrary)
{
    for (UINT id : {5100u, 5102u, 5103u, 5104u, 5105u, 5106u, 5111u, 5137u, 11902u})
        EXPECT_FALSE(resourceText(id).empty()) << id;
}

// Each edit starts from the same letter-sized, one-sided plain paper job from
// source 2 with the duplex unit installed, the sheet's first pass done.
TEST_F(SettingRulesTest, EditsKeepDependentSettingsInLine)
{
    const struct {
        const char* what;
        // These values are written after the base settings and before the first rule pass, so the
        // rules meet them as the state the sheet was opened with.
        std::vector<Value> before;
        const char* mediaBefore;
        int32_t key;
        // Has no effect when mediaText is set, which is why the media cases pass 0.
        int16_t value;
        const char* mediaText;  // the edit writes this media name instead
        // Serves twice: the answers are queued for the edit, and the same entries give the journal
        // lines expected afterwards. An empty list means that the edit must raise no box.
        std::vector<Box> boxes;
        // Only the listed keys are compared, so an empty list, as in the media pool case, leaves
        // the settings unchecked apart from the media name and the back side option.
        std::vector<Value> settings;
        std::vector<Value> states;
        const char* mediaAfter;
    } cases[] = {
        {"booklet on while duplex is off", {}, "Plain", eAttr_Booklet, 1, nullptr, {},
            {{eAttr_Booklet, 0}, {eAttr_BookletOption288, 0}},
            {{eAttr_UiBookletState, 1}, {eAttr_UiBookletState + 1, 11902}}, "Plain"},
        {"scale 150 with booklet on", {{eAttr_Duplex, 1}, {eAttr_Booklet, 1}}, "Plain", eAttr_ScalePercent, 150,
            nullptr, {}, {{eAttr_Booklet, 0}, {eAttr_Duplex, 2}},
            {{eAttr_UiBookletState, 1}, {eAttr_UiBookletState + 1, 5108}, {eAttr_UiPageLayoutState, 1},
                {eAttr_UiPageLayoutState + 1, 5108}, {eAttr_UiFitToSizeState + 1, 5108}},
            "Plain"},
        {"booklet on with duplex on letter", {{eAttr_Duplex, 1}}, "Plain", eAttr_Booklet, 1, nullptr, {},
            {{eAttr_Booklet, 1}, {eAttr_Duplex, 1}},
            {{eAttr_UiBookletState, 0}, {eAttr_UiBookletState + 1, 0}, {eAttr_UiPageLayoutState + 1, 5115},
                {eAttr_UiSizeLayoutState + 1, 5115}},
            "Plain"},
        {"source 1 with photo media", {}, "PremIJPhoto", eAttr_PaperSource, 1, nullptr, {{5105, kOkBox, IDOK}},
            {{eAttr_PaperSource, 6}},
            {{eAttr_UiPaperSourceState, 1}, {eAttr_UiPhotoMediaState, 1}, {eAttr_UiPhotoMediaState + 1, 13706}},
            "PremIJPhoto"},
        {"brochure media on source 1 kept", {{eAttr_PaperSource, 1}}, "Plain", eAttr_MediaTypeName, 0, "BrochGloss",
            {{5103, kOkCancelBox, IDOK}}, {{eAttr_PaperSource, 6}, {eAttr_ReversePageOrder, 0}},
            {{eAttr_UiPaperSourceState, 1}, {eAttr_UiQualityModeState, 1}, {eAttr_UiQualityModeState + 1, 5119},
                {eAttr_UiPhotoMediaState, 2}},
            "BrochGloss"},
        // The rules after the one that undid the edit used to act on the
        // undone media change and clear key 710.
        {"brochure media on source 1 cancelled", {{eAttr_PaperSource, 1}}, "Plain", eAttr_MediaTypeName, 0,
            "BrochGloss", {{5103, kOkCancelBox, IDCANCEL}}, {{eAttr_PaperSource, 1}, {eAttr_ReversePageOrder, 1}},
            {{eAttr_UiPaperSourceState, 0}, {eAttr_UiQualityModeState, 0}}, "Plain"},
        {"source 1 for a legal paper", {{eAttr_PaperSize, 5}}, "Plain", eAttr_PaperSource, 1, nullptr,
            {{5106, kOkBox, IDOK}}, {{eAttr_PaperSource, 6}, {eAttr_PaperSize, 5}}, {{eAttr_UiPaperSourceState, 1}},
            "Plain"},
        {"a legal paper on source 1 cancelled", {{eAttr_PaperSource, 1}}, "Plain", eAttr_PaperSize, 5, nullptr,
            {{5104, kOkCancelBox, IDCANCEL}}, {{eAttr_PaperSource, 1}, {eAttr_PaperSize, 1}},
            {{eAttr_UiPaperSourceState, 0}}, "Plain"},
        {"the fit target counts as the size", {{eAttr_PaperSource, 1}, {eAttr_FitToSizePaperSize, 5}}, "Plain",
            eAttr_FitToSize, 1, nullptr, {{5104, kOkCancelBox, IDOK}}, {{eAttr_PaperSource, 6}, {eAttr_FitToSize, 1}},
            {{eAttr_UiPaperSourceState, 1}, {eAttr_UiPaperSizeState, 1}, {eAttr_UiPaperSizeState + 1, 5301}}, "Plain"},
        {"duplex on paper 9 agreed", {{eAttr_PaperSize, 9}}, "Plain", eAttr_Duplex, 1, nullptr,
            {{5102, kOkCancelBox, IDOK}}, {{eAttr_Duplex, 0}},
            {{eAttr_UiDuplexState, 1}, {eAttr_UiDuplexState + 1, 5111}}, "Plain"},
        {"duplex on paper 9 cancelled", {{eAttr_PaperSize, 9}}, "Plain", eAttr_Duplex, 1, nullptr,
            {{5102, kOkCancelBox, IDCANCEL}}, {{eAttr_Duplex, 0}},
            {{eAttr_UiDuplexState, 1}, {eAttr_UiDuplexState + 1, 5111}}, "Plain"},
        {"a 4.9 by 8 inch paper from source 2", {{eAttr_PaperSize, kNarrowPaper}}, "Plain", eAttr_Duplex, 1, nullptr,
            {{5102, kOkCancelBox, IDOK}}, {{eAttr_Duplex, 0}}, {{eAttr_UiDuplexState + 1, 5111}}, "Plain"},
        {"a 4.9 by 8 inch paper from source 3", {{eAttr_PaperSize, kNarrowPaper}, {eAttr_PaperSource, 3}}, "Plain",
            eAttr_Duplex, 1, nullptr, {}, {{eAttr_Duplex, 1}}, {{eAttr_UiDuplexState, 0}, {eAttr_UiDuplexState + 1, 0}},
            "Plain"},
        {"a 5 by 7.5 inch paper", {{eAttr_PaperSize, kSmallestDuplexPaper}}, "Plain", eAttr_Duplex, 1, nullptr, {},
            {{eAttr_Duplex, 1}}, {{eAttr_UiDuplexState, 0}}, "Plain"},
        {"a paper without a medium", {{eAttr_PaperSize, kPaperWithoutMedium}}, "Plain", eAttr_Duplex, 1, nullptr,
            {{5102, kOkCancelBox, IDOK}}, {{eAttr_Duplex, 0}}, {{eAttr_UiDuplexState + 1, 5111}}, "Plain"},
        {"no duplex unit", {{eAttr_DuplexUnitInstalled, 0}}, "Plain", eAttr_Booklet, 1, nullptr, {},
            {{eAttr_Booklet, 0}}, {{eAttr_UiDuplexState, 2}, {eAttr_UiDuplexState + 1, 0}, {eAttr_UiBookletState, 2}},
            "Plain"},
        {"render mode 3", {}, "Plain", eAttr_RenderMode, 3, nullptr, {},
            {{eAttr_RenderModeOption220, 0}, {eAttr_AlternateTextTable, 0}},
            {{eAttr_UiRenderModeState, 1}, {eAttr_UiRenderModeState + 1, 5153}}, "Plain"},
        {"a media pool chosen", {}, "Plain", eAttr_MediaPoolSelect711, 1, nullptr, {}, {},
            {{eAttr_UiMarginMediaState, 1}, {eAttr_UiMarginMediaState + 1, 5162}, {eAttr_UiMediaPoolSelectState, 0}},
            "Plain"},
        {"margin-adjusted media chosen", {}, "Plain", eAttr_MarginAdjustedMedia, 1, nullptr, {}, {},
            {{eAttr_UiMediaPoolSelectState, 1}, {eAttr_UiMediaPoolSelectState + 1, 5161},
                {eAttr_UiMarginMediaState, 0}},
            "Plain"},
        {"transparencies at quality value 1", {{eAttr_PclPrintQuality, 1}}, "Plain", eAttr_MediaTypeName, 0,
            "PremIJTrans", {}, {},
            {{eAttr_UiMediaQualityState, 2}, {eAttr_UiMediaQualityState + 1, 5305}, {eAttr_UiQualityModeState, 0}},
            "PremIJTrans"},
        {"no device queries", {}, "Plain", eAttr_DeviceQueriesAvailable, 0, nullptr, {}, {},
            {{eAttr_UiDeviceQueryState, 1}, {eAttr_UiDeviceQueryState + 1, 5144}, {eAttr_UiDeviceQueryNote, 0}},
            "Plain"},
        {"some device queries", {}, "Plain", eAttr_DeviceQueriesAvailable, 2, nullptr, {}, {},
            {{eAttr_UiDeviceQueryNote + 1, 5136}, {eAttr_UiDeviceQueryState, 0}}, "Plain"},
    };
    // Take the legal paper on source 1 that is cancelled. The source is put to 1, the first pass
    // runs, IDCANCEL is queued and the edit writes paper size 5. Box 5104 must appear once with
    // type 65 and answer 2, after which the paper size reads 1 again, the source is still 1 and
    // the source state is 0. With IDOK, as in the fit target case, the edit stays and the source
    // moves to 6.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshSheet();
        if (HasFatalFailure()) return;
        for (const Value& v : c.before)
            put(v.key, v.value);
        putString(eAttr_MediaTypeName, c.mediaBefore);
        // Read before the rules are registered, so that neither the first pass nor the edit can
        // have changed the value it is compared with later.
        const int32_t backSide = read(eAttr_PrintOnBackSide);
        addRules();
        m_model->runRules(1);
        // Boxes from the first pass are not part of the case. The answers are queued after this
        // point too, so the first pass cannot use up one meant for the edit.
        kv::ui::clearJournal();
        for (const Box& box : c.boxes)
            kv::ui::answerMessageBox(box.answer);
        edit(c.key, c.value, c.mediaText);

        std::vector<std::string> expected;
        for (const Box& box : c.boxes)
            expected.push_back(journalLine(box));
        // This also catches a box that no case row announced, since the full list has to match.
        EXPECT_EQ(boxesShown(), expected);
        for (const Value& v : c.settings)
            EXPECT_EQ(read(v.key), v.value) << "setting " << v.key;
        for (const Value& v : c.states)
            EXPECT_EQ(state(v.key), v.value) << std::hex << "state 0x" << v.key;
        EXPECT_EQ(media(), c.mediaAfter);
        // Print on back side is never offered as a document choice: its
        // boxes stay hidden, and the printer's option is left as it was.
        EXPECT_EQ(read(eAttr_PrintOnBackSide), backSide);
        EXPECT_EQ(state(eAttr_UiBackSideState), 2);
        EXPECT_EQ(state(eAttr_UiBackSideOptionState), 2);
    }
}

// The shipped printer has a duplex unit, and its settings say so whether
// they are the printer's defaults or the groups it stored at its first use:
// printing on both sides opens the booklet, and a paper the unit cannot turn
// is refused.
TEST_F(SettingRulesTest, TheShippedPrintersDuplexUnitLetsTheDuplexRulesRun)
{
    const struct {
        const char* what;
        // Selects where the tree comes from: the printer's defaults, or the settings read back
        // after loadSettings has stored them.
        bool stored;
    } paths[] = {{"a fresh printer's defaults", false}, {"the settings stored at the first use", true}};
    for (const auto& path : paths) {
        SCOPED_TRACE(path.what);
        if (path.stored) {
            // This has to come before currentSettings is asked for on this path, because the test
            // is about the groups stored by that first use. Reading the printer options back
            // confirms that the duplex unit was stored as 1 and is not just filled in later.
            ASSERT_EQ(m_driver->loadSettings(nullptr), 1);
            const std::unique_ptr<GAttributeComposite> stored(m_driver->readStoredObject(eAttr_PrinterOptions));
            ASSERT_NE(stored, nullptr);
            const auto* unit = dynamic_cast<const GValueAttribute*>(stored->findByKey(eAttr_DuplexUnitInstalled));
            ASSERT_NE(unit, nullptr);
            EXPECT_EQ(unit->value(), 1);
        }
        // Called once for each of the two sheets below. Each call has to give a tree of its own,
        // because sheetOver deletes the previous tree after the new one has been obtained.
        const auto settings = [&] { return path.stored ? m_driver->currentSettings() : m_driver->defaultSettings(); };

        // Uses sheetOver and not freshSheet, whose base settings would set the duplex unit to 1
        // and hide what the printer itself says.
        sheetOver(settings());
        if (HasFatalFailure()) return;
        addRules();
        m_model->runRules(1);
        EXPECT_EQ(read(eAttr_DuplexUnitInstalled), 1);
        EXPECT_EQ(state(eAttr_UiDuplexState), 0);
        // One-sided printing holds the booklet back, and only that.
        EXPECT_EQ(state(eAttr_UiBookletState), 1);
        EXPECT_EQ(state(eAttr_UiBookletState + 1), 11902);
        edit(eAttr_Duplex, 1);
        EXPECT_EQ(read(eAttr_Duplex), 1);
        EXPECT_EQ(state(eAttr_UiBookletState), 0);
        EXPECT_EQ(state(eAttr_UiBookletState + 1), 0);
        EXPECT_TRUE(boxesShown().empty());

        // The second half starts from a new sheet, so the duplex setting switched on above does
        // not affect the paper edit.
        sheetOver(settings());
        if (HasFatalFailure()) return;
        addRules();
        m_model->runRules(1);
        edit(eAttr_PaperSize, 9);
        // Queued after the paper edit, so the answer is there for the box that switching duplex on
        // raises. The journal is compared as a whole afterwards, which also shows that choosing
        // paper 9 with duplex off raised no box.
        kv::ui::answerMessageBox(IDOK);
        edit(eAttr_Duplex, 1);
        EXPECT_EQ(boxesShown(), std::vector<std::string> {journalLine({5102, kOkCancelBox, IDOK})});
        EXPECT_EQ(read(eAttr_Duplex), 0);
        EXPECT_EQ(state(eAttr_UiDuplexState), 1);
        EXPECT_EQ(state(eAttr_UiDuplexState + 1), 5111);
    }
}

TEST_F(SettingRulesTest, TheShippedPrintersDefaultsLetBookletBeSwitchedOnAndOff)
{
    sheetOver(m_driver->defaultSettings());
    if (HasFatalFailure()) return;
    addRules();
    m_model->runRules(1);
    // The booklet is held back while printing is one-sided, so duplex has to be on before the
    // feature can store a booklet choice that the rules leave in place.
    edit(eAttr_Duplex, 1);
    ASSERT_EQ(state(eAttr_UiBookletState), 0);

    GBookletFeature booklet(m_model.get());
    // Follows the same bracket as edit, but writes through the booklet feature, which turns one
    // choice into several settings. The rules then see all of them in one pass. The result is what
    // setValue reported, taken before the rules ran.
    const auto choose = [&](int16_t choice) {
        m_model->beginChange(nullptr);
        const int stored = booklet.setValue(choice);
        m_model->runRules(0);
        m_model->endChange();
        return stored;
    };
    // Choice 7: right to left on A4.
    EXPECT_EQ(choose(7), 1);
    // One choice is split into a booklet value of 2 and paper size 23, and value() has to put them
    // together again as 7 after the rules have run.
    EXPECT_EQ(read(eAttr_Booklet), 2);
    EXPECT_EQ(read(eAttr_BookletPaperSize), 23);
    EXPECT_EQ(read(eAttr_Duplex), 1);
    EXPECT_EQ(booklet.value(), 7);
    EXPECT_EQ(state(eAttr_UiBookletState), 0);

    EXPECT_EQ(choose(0), 1);
    EXPECT_EQ(read(eAttr_Booklet), 0);
    // Switching the booklet off leaves duplex at 2, not at the 1 it had before, just as in the
    // case where a scale of 150 ends the booklet.
    EXPECT_EQ(read(eAttr_Duplex), 2);
    EXPECT_EQ(booklet.value(), 0);
}

TEST_F(SettingRulesTest, PapersOutsideTheFixedListsAreDuplexedOnlyWhenLargeEnoughOrFromSource3)
{
    // The duplex rule measures papers with the resolution in this group. It is created if the tree
    // has none, so that setResolution has somewhere to put its values.
    auto* resolution = dynamic_cast<GAttributeComposite*>(m_settings->findByKey(eAttr_Resolution));
    if (!resolution) {
        resolution = new GAttributeComposite(eAttr_Resolution);
        m_settings->insert(resolution);
    }
    const auto setResolution = [&](int16_t x, int16_t y) {
        // Changes an existing entry in place and inserts one only when the key is missing, so
        // repeated calls do not pile up entries for the same key.
        for (const Value& v : {Value {eAttr_XResolution, x}, Value {eAttr_YResolution, y}}) {
            if (auto* found = dynamic_cast<GValueAttribute*>(resolution->findByKey(v.key)))
                found->setValue(v.value);
            else
                resolution->insert(new GValueAttribute(v.value, v.key));
        }
    };
    // Both papers have to count as unsupported sizes, although one of them has a medium in the
    // pool. With any other answer the cases below would no longer be about papers outside the
    // printer's sizes.
    ASSERT_EQ(m_model->mediaSupport(kNarrowPaper), 2);
    ASSERT_EQ(m_model->mediaSupport(kPaperWithoutMedium), 2);
    const struct {
        const char* what;
        int16_t size;
        // Source 3 lifts the size check for papers 60 and 62, but not for papers 9, 52 and 41,
        // which stay refused there.
        int32_t source;
        // The medium's dots are divided by these to get inches. Paper 61 is 3000 dots wide, which
        // is 5 inches at 600 and accepted, but 2.5 inches at 1200 and refused. A zero in either
        // direction leads to a refusal too.
        int16_t x, y;
        bool duplex;
    } cases[] = {
        {"a paper of the never list", 9, 3, 600, 600, false},
        {"another of the never list", 52, 3, 600, 600, false},
        {"letter", 1, 2, 600, 600, true},
        {"paper 44 of the always list", 44, 2, 600, 600, true},
        {"paper 41", 41, 3, 600, 600, false},
        {"4.9 by 8 inches", kNarrowPaper, 2, 600, 600, false},
        {"4.9 by 8 inches from source 3", kNarrowPaper, 3, 600, 600, true},
        {"5 by 7.5 inches", kSmallestDuplexPaper, 2, 600, 600, true},
        {"5 by 7.5 inches measured at 1200 across", kSmallestDuplexPaper, 2, 1200, 600, false},
        {"without a medium", kPaperWithoutMedium, 2, 600, 600, false},
        {"without a medium from source 3", kPaperWithoutMedium, 3, 600, 600, true},
        {"a zero resolution", kSmallestDuplexPaper, 2, 0, 600, false},
        {"a zero resolution down", kSmallestDuplexPaper, 2, 600, 0, false},
    };
    // One rule object serves all the cases while the resolution changes underneath it, so the rule
    // has to read the resolution at each call and must not keep it from construction.
    GDuplexPaperRule rule(m_model.get());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setResolution(c.x, c.y);
        EXPECT_EQ(rule.allowsDuplex(c.size, c.source), c.duplex);
    }
}

TEST_F(SettingRulesTest, AReadOnlySheetShowsWhyOnEveryPage)
{
    // Flags 1 and 2 each make the sheet read-only by themselves, while 0 is the counter-check that
    // neither the state nor message 5137 appears on an ordinary sheet.
    for (uint32_t flags : {0u, 1u, 2u}) {
        SCOPED_TRACE(flags);
        freshSheet(flags);
        addRules();
        m_model->runRules(1);
        EXPECT_EQ(state(eAttr_UiReadOnlySheet), flags ? 1 : 0);
        EXPECT_EQ(state(eAttr_UiReadOnlySheet + 1), flags ? 5137 : 0);
    }
}

TEST_F(SettingRulesTest, ASourceThePrinterLacksBecomesSource19)
{
    const struct {
        const char* what;
        int answer;
        // The list built below holds 1 and 2. Source 2 is found and stays, and source 3 is not
        // found and becomes 19.
        int16_t source, after;
    } cases[] = {
        {"an installed tray", 1, 2, 2},
        {"a missing tray", 1, 3, 19},
        {"no list to check", 0, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshSheet();
        GSettingRules::Options options;
        // The returned number decides whether the list counts. With 0, source 3 is kept although
        // the filled list lacks it. The answer is captured by value, so the function does not
        // depend on the loop variable.
        options.sources = [answer = c.answer](GValueList& codes) {
            codes.append(1);
            codes.append(2);
            return answer;
        };
        addRules(std::move(options));
        m_model->runRules(1);
        edit(eAttr_PaperSource, c.source);
        EXPECT_EQ(read(eAttr_PaperSource), c.after);
        EXPECT_TRUE(boxesShown().empty());
    }
}

// The quality choice follows the media: its own value for plain paper and
// the best for any other media; a switch of the different-paper option keeps
// the current choice.
TEST_F(SettingRulesTest, TheQualityChoiceMovesToTheMediasOwn)
{
    // The functions below capture current and written by reference, so the rules may run only
    // while this test body is active.
    int16_t current = 2;
    std::vector<int16_t> written;
    GSettingRules::Options options;
    options.quality.choice = [&] { return current; };
    options.quality.setChoice = [&](int16_t choice) {
        current = choice;
        written.push_back(choice);
    };
    addRules(std::move(options));
    m_model->runRules(1);
    // The first pass writes the current choice back once and does not move it to 1, the choice
    // that an edit to plain paper gives. Opening a sheet thus keeps the stored quality.
    EXPECT_EQ(written, std::vector<int16_t> {2});
    const struct {
        const char* what;
        int32_t key;
        int16_t value;
        const char* media;
        int16_t start, choice;
    } cases[] = {
        {"photo media", eAttr_MediaTypeName, 0, "PremIJPhoto", 2, 0},
        {"plain paper", eAttr_MediaTypeName, 0, "Plain", 0, 1},
        {"a brochure media", eAttr_MediaTypeName, 0, "BrochMatte", 2, 1},
        {"different paper keeps the choice", eAttr_SeparateAlternatePages, 1, nullptr, 2, 2},
    };
    // The cases share one sheet and build on each other. The last one still has the brochure media
    // of the case before it, whose own choice is 1, yet choice 2 survives, which shows that the
    // different-paper switch does not apply the media's choice.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        written.clear();
        current = c.start;
        edit(c.key, c.value, c.media);
        // The pass's reset first keeps the old choice; the media's own follows.
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(written.back(), c.choice);
        EXPECT_EQ(current, c.choice);
    }
}

// Without stand-ins the rules ask the sheet's own option modules: the source
// list holds the trays of the printer's installed input devices (7, 1, 4
// and 2; the optional tray 3 is not installed), and the print quality mode
// moves to the media's own choice and writes its resolution.
TEST_F(SettingRulesTest, TheSheetsOwnModulesListTheInstalledTraysAndMoveTheQualityMode)
{
    GSettingRules::addPageLayoutRule(*m_model);
    GSettingRules::addRules(*m_model);
    m_model->runRules(1);
    const struct {
        const char* what;
        int32_t key;
        int16_t value;
        const char* media;  // the edit writes this media name instead
        std::vector<Value> settings;
        // The default lets the tray cases leave this field out; they say nothing about the
        // resolution.
        int16_t resolution = 0;  // 0: not looked at
    } cases[] = {
        {"an installed tray", eAttr_PaperSource, 4, nullptr, {{eAttr_PaperSource, 4}}},
        {"the automatic source", eAttr_PaperSource, 7, nullptr, {{eAttr_PaperSource, 7}}},
        {"the tray of a device not installed", eAttr_PaperSource, 3, nullptr, {{eAttr_PaperSource, 19}}},
        {"photo media takes the first mode", eAttr_MediaTypeName, 0, "PremIJPhoto", {{eAttr_PclPrintQuality, 1}}, 600},
        {"plain paper the second, at 300", eAttr_MediaTypeName, 0, "Plain", {{eAttr_PclPrintQuality, 0}}, 300},
    };
    const auto* resolution = dynamic_cast<const GAttributeComposite*>(m_settings->findByKey(eAttr_Resolution));
    ASSERT_NE(resolution, nullptr);
    // The sheet is not rebuilt between cases. Plain paper comes after photo media, so the quality
    // value really has to move from 1 back to 0 and the resolution from 600 to 300.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        edit(c.key, c.value, c.media);
        for (const Value& v : c.settings)
            EXPECT_EQ(read(v.key), v.value) << "setting " << v.key;
        if (c.resolution) {
            for (int32_t key : {eAttr_XResolution, eAttr_YResolution}) {
                const auto* value = dynamic_cast<const GValueAttribute*>(resolution->findByKey(key));
                ASSERT_NE(value, nullptr);
                EXPECT_EQ(value->value(), c.resolution) << "setting " << key;
            }
        }
        // The journal is not cleared inside the loop, so a box raised by an earlier case would
        // show up here as well.
        EXPECT_TRUE(boxesShown().empty());
    }
}

TEST_F(SettingRulesTest, HeldJobsFollowTheDisk)
{
    const struct {
        const char* what;
        // In disk, 1 stands for an installed disk and 2 for none. With a disk, the held job
        // setting takes the printer's default of 1. Without one it stays 0, and the job hold is
        // cleared from 1 to 0 only where needsDisk is 1.
        int16_t disk, needsDisk, heldDefault;
        int16_t held, jobHold;
    } cases[] = {
        {"a disk takes the default", 1, 1, 1, 1, 1},
        {"no disk where the printer needs one", 2, 1, 1, 0, 0},
        {"no disk where the printer needs none", 2, 0, 1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshSheet();
        GSettingsAccess defaults = m_model->deviceDefaultsAccess();
        auto* root = static_cast<GAttributeComposite*>(defaults.node());
        for (const Value& v :
            {Value {eAttr_JobHoldNeedsDisk, c.needsDisk}, Value {eAttr_HeldJobEnable, c.heldDefault}}) {
            // The old entry is taken out and freed before the new one goes in, so the printer's
            // defaults keep a single entry for the key. A missing entry gives a null pointer,
            // which is harmless here.
            std::unique_ptr<MPersistentObject> old(root->removeByKey(v.key));
            root->insert(new GValueAttribute(v.value, v.key));
        }
        // Starts at 0, so that a 1 afterwards can only have come from the printer's default.
        put(eAttr_HeldJobEnable, 0);
        addRules();
        edit(eAttr_DiskInstalled, c.disk);
        EXPECT_EQ(read(eAttr_HeldJobEnable), c.held);
        EXPECT_EQ(read(eAttr_JobHold), c.jobHold);
    }
}

TEST_F(SettingRulesTest, TheFixedDeviceEntryBecomesTheInputDevicesEntry)
{
    for (bool fixed : {true, false}) {
        SCOPED_TRACE(fixed);
        freshSheet();
        // The entry is removed first so that the second round really has none. A value of 0 would
        // not be the same test as a missing entry.
        std::unique_ptr<MPersistentObject> old(m_settings->removeByKey(eAttr_FixedDeviceEntry));
        if (fixed) put(eAttr_FixedDeviceEntry, 5);
        put(eAttr_InputDeviceEntry, 0);
        addRules();
        // The first pass alone copies the value, with no edit needed: 5 arrives in the input
        // device's entry, and without a fixed entry the 0 stays.
        m_model->runRules(1);
        EXPECT_EQ(read(eAttr_InputDeviceEntry), fixed ? 5 : 0);
    }
}

}  // namespace

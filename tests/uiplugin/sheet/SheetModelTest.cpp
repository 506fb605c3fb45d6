// The sheet model: the rules pass and its round limit, change brackets,
// undo frames, the reset to the printer's defaults, the quick-set pool, the
// shared record table and the status tool's start.
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "driverui/PlugInContext.h"
#include "engine/device/GCustomMediaSize.h"
#include "engine/foundation/osfactry.h"
#include "platform/shell/ShellControl.h"
#include "platform/statustool/StatusToolRuns.h"
#include "platform/text/TextConversion.h"
#include "tests/uiplugin/SheetHarness.h"
#include "uiplugin/rules/GRule.h"
#include "uiplugin/sheet/GSavedAttribute.h"
#include "uiplugin/sheet/GStatusTool.h"
#include "uiplugin/sheet/UiStateKeys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Checks how the sheet model carries a change: a write records its key, runRules hands the changed
// keys to the rules until they settle or the round limit is met, and change brackets and undo
// frames decide what can be put back. The model works on the settings pointer it is given and
// replaces the tree on a reset, so tests read m_settings again afterwards. Several tests destroy
// the model and build another on the same driver, to see what outlasts it or to pass a context of
// their own.
class SheetModelTest : public kv::test::SheetHarness { };

constexpr int32_t kFirst = 0x3F01;
constexpr int32_t kSecond = 0x3F02;

// A rule that counts its calls and, when `watched` changed (or always when
// forced and `onForce`), writes `value` to `target`.
class CountingRule : public GRule {
public:
    // With `toggle` set, `value` is not used: the rule flips the target between 0 and 1 instead.
    CountingRule(GSheetModel* model, int32_t watched, int32_t target, int16_t value, bool toggle = false)
        : GRule(model), m_watched(watched), m_target(target), m_value(value), m_toggle(toggle)
    { }
    void reset() override { ++resets; }
    void apply(const KeyList& changed, int) override
    {
        ++applies;
        // The call is counted before this test, so `applies` includes the calls in which the rule
        // had nothing to do.
        if (!contains(changed, m_watched)) return;
        GSettingsAccess settings = model()->documentSettings();
        int32_t current = 0;
        settings.getValue(m_target, current);
        // A fixed value stops being a change once it is stored, so such a rule settles. A flip
        // differs from the stored value every time and records a change at each call.
        settings.setValue(m_target, m_toggle ? static_cast<int16_t>(current == 0 ? 1 : 0) : m_value);
    }
    int resets = 0;
    int applies = 0;

private:
    int32_t m_watched, m_target;
    int16_t m_value;
    bool m_toggle;
};

TEST_F(SheetModelTest, TwoRulesThatUndoEachOtherStopAfterTheHundredAndFirstRound)
{
    put(kFirst, 0);
    put(kSecond, 0);
    // Each rule watches the key that the other one writes: the change of kFirst makes the second
    // rule flip kSecond, which makes the first rule flip kFirst, and so on without end.
    auto one = std::make_unique<CountingRule>(m_model.get(), kSecond, kFirst, 0, true);
    auto two = std::make_unique<CountingRule>(m_model.get(), kFirst, kSecond, 0, true);
    // The model takes over the rules, so plain pointers are kept to read the counters while it
    // lives.
    CountingRule* a = one.get();
    CountingRule* b = two.get();
    m_model->addRule(std::move(one));
    m_model->addRule(std::move(two));
    m_model->beginChange(nullptr);
    ASSERT_EQ(m_model->documentSettings().setValue(kFirst, 1), 1);
    m_model->runRules(0);
    EXPECT_EQ(a->applies, 101);
    EXPECT_EQ(b->applies, 101);
    // The reset belongs to the pass, not to the round: one reset against 101 calls of apply.
    EXPECT_EQ(a->resets, 1);
    // The last round's changes are dropped, not carried into the next pass.
    EXPECT_TRUE(m_model->changedKeys().empty());
    m_model->endChange();
}

TEST_F(SheetModelTest, AForcedPassWithNothingChangedResetsAndAppliesEachRuleOnce)
{
    auto rule = std::make_unique<CountingRule>(m_model.get(), kFirst, kSecond, 1);
    CountingRule* counted = rule.get();
    m_model->addRule(std::move(rule));
    // The forced pass calls the rule although no key changed. The rule finds its watched key
    // missing from the list and writes nothing, so no second round follows.
    m_model->runRules(1);
    EXPECT_EQ(counted->resets, 1);
    EXPECT_EQ(counted->applies, 1);
    // Without force and without a change the rule is not called, and the count stays at 1.
    m_model->runRules(0);
    EXPECT_EQ(counted->applies, 1);
}

TEST_F(SheetModelTest, AFullPassIsNotPendingInsideANestedChange)
{
    m_model->setFullPassPending(1);
    m_model->beginChange(nullptr);
    EXPECT_EQ(m_model->fullPassPending(), 1);
    m_model->beginChange(nullptr);
    // The flag is hidden, not cleared: with two brackets open it reads 0, and it reads 1 again
    // once the inner one closes.
    EXPECT_EQ(m_model->fullPassPending(), 0);
    EXPECT_EQ(m_model->endChange(), 1);
    EXPECT_EQ(m_model->fullPassPending(), 1);
    EXPECT_EQ(m_model->endChange(), 0);
    EXPECT_EQ(m_model->changeSource(), nullptr);
}

TEST_F(SheetModelTest, AnUndoFrameKeepsAKeysFirstChangeAndPutsItBack)
{
    put(kFirst, 1);
    m_model->pushUndoFrame();
    m_model->beginChange(nullptr);
    GSettingsAccess settings = m_model->documentSettings();
    // The value goes from 1 to 2 and then to 3 in two separate brackets. The frame spans both and
    // keeps the 1; had the second write replaced the record, the undo would stop at 2.
    settings.setValue(kFirst, 2);
    m_model->endChange();
    m_model->beginChange(nullptr);
    settings.setValue(kFirst, 3);
    m_model->endChange();
    m_model->popUndoFrame(1);
    EXPECT_EQ(read(kFirst), 1);

    // A frame closed without restore leaves the values; a close without a
    // frame does nothing.
    m_model->pushUndoFrame();
    settings.setValue(kFirst, 5);
    // Closing with 0 gives up the recorded value, so the close after it has no frame left to
    // restore from and the 5 stays.
    m_model->popUndoFrame(0);
    m_model->popUndoFrame(1);
    EXPECT_EQ(read(kFirst), 5);
}

TEST_F(SheetModelTest, RestoringLeavesTheCustomSizeListAsItIs)
{
    delete m_settings->removeByKey(eAttr_CustomMediaSizes);
    auto* sizes = new GAttributeComposite(eAttr_CustomMediaSizes);
    m_settings->insert(sizes);
    std::vector<std::unique_ptr<GSavedAttribute>> saved;
    // The saved list has one size and the current one has none, so a restore of this entry would
    // show in the count below.
    GAttributeComposite old(eAttr_CustomMediaSizes);
    old.insert(new GCustomMediaSize(0x4000, "Card", GCustomMediaSize::eUnit_HundredthInch, 400, 600, 0));
    saved.push_back(std::make_unique<GSavedAttribute>(old, std::vector<int32_t> {}));
    // An ordinary key follows the list in the saved entries, to show that the restore goes on past
    // the one it leaves out: 7 becomes 1 again.
    put(kFirst, 7);
    saved.push_back(std::make_unique<GSavedAttribute>(GValueAttribute(1, kFirst), std::vector<int32_t> {}));
    m_model->restoreSaved(saved);
    EXPECT_EQ(m_settings->findByKey(eAttr_CustomMediaSizes), sizes);
    EXPECT_EQ(sizes->entries(), 0u);
    EXPECT_EQ(read(kFirst), 1);
}

TEST_F(SheetModelTest, AResetCarriesTheUiStateAndTheKeptGroupsIntoTheNewTree)
{
    for (int32_t key : {366, 367}) {
        delete m_settings->removeByKey(key);
        auto* group = new GAttributeComposite(key);
        // The child's key and value both come from the group's key, so group 366 holds 366 under
        // kFirst + 366 and the two groups cannot be mistaken for each other after the reset.
        group->insert(new GValueAttribute(static_cast<int16_t>(key), kFirst + key));
        m_settings->insert(group);
    }
    m_model->uiState().setValue(eAttr_UiPaperTab, 1);
    GAttributeComposite* before = m_settings;

    m_model->resetToPrinterDefaults();
    // The model was given the address of m_settings, so the reset changes this pointer; `before`
    // still points to the old tree.
    ASSERT_NE(m_settings, before);
    EXPECT_EQ(m_model->settings(), m_settings);
    EXPECT_EQ(m_model->fullPassPending(), 1);
    EXPECT_EQ(read(eAttr_UiPaperTab), 1);
    EXPECT_EQ(read(kFirst + 366), 366);
    EXPECT_EQ(read(kFirst + 367), 367);
    // The old tree stays readable for a host that still holds it, and the
    // new one takes writes at once.
    EXPECT_EQ(before->findByKey(eAttr_SheetState), nullptr);
    put(kSecond, 0);
    // Writing and reverting on the new tree shows that changes are recorded there: 4 is stored and
    // the revert brings back 0.
    m_model->beginChange(nullptr);
    EXPECT_EQ(m_model->documentSettings().setValue(kSecond, 4), 1);
    m_model->revertEdit();
    m_model->endChange();
    EXPECT_EQ(read(kSecond), 0);
}

TEST_F(SheetModelTest, TheOutputBinListIsTheCurrentTreesOrNone)
{
    // The list lives in the printer options group, wherever the tree keeps it.
    auto* options = dynamic_cast<GAttributeComposite*>(m_settings->findByKey(eAttr_PrinterOptions));
    ASSERT_NE(options, nullptr);
    delete options->removeByKey(eAttr_OutputDeviceBins);
    EXPECT_EQ(m_model->outputDeviceBins(), nullptr);

    auto* bins = new GAttributeComposite(eAttr_OutputDeviceBins);
    bins->insert(new GStringAttribute("Upper bin", 0));
    options->insert(bins);
    EXPECT_EQ(m_model->outputDeviceBins(), bins);

    // After a reset the list is the new tree's.
    m_model->resetToPrinterDefaults();
    EXPECT_NE(m_model->outputDeviceBins(), bins);
    // The search from the root also looks inside groups. If the new tree has no such list, both
    // sides are null.
    EXPECT_EQ(m_model->outputDeviceBins(), m_model->settings()->findByKey(eAttr_OutputDeviceBins));
}

TEST_F(SheetModelTest, TheQuickSetPoolIsStoredWhenTheModelGoes)
{
    int loaded = -1;
    GAttributeComposite* pool = m_model->quickSetPool(loaded);
    ASSERT_NE(pool, nullptr);
    // A pool is returned even when none was stored; `loaded` alone tells a new pool from a stored
    // one.
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(pool->key(), eAttr_UiQuickSetPool);
    pool->insert(new GValueAttribute(3, kFirst));
    // Destroying the model is what writes the pool; the second model has the same driver and finds
    // it there.
    m_model.reset();

    m_model = std::make_unique<GSheetModel>(*m_driver, &m_settings, 0);
    pool = m_model->quickSetPool(loaded);
    EXPECT_EQ(loaded, 1);
    ASSERT_NE(pool, nullptr);
    ASSERT_NE(pool->findByKey(kFirst), nullptr);
}

TEST_F(SheetModelTest, AStoredPoolOfAnotherClassGivesAnEmptyPool)
{
    const GStringAttribute notAPool("pool", 0);
    // An object of the wrong class lies under the name the pool is loaded from. The qualified call
    // picks the base class's function even if a derived driver overrides it.
    ASSERT_EQ(m_driver->GDriver::writeStoredObject(RWWString(u"QuicksetPool"), &notAPool), 1);
    int loaded = -1;
    GAttributeComposite* pool = m_model->quickSetPool(loaded);
    EXPECT_EQ(loaded, 0);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->entries(), 0u);
}

TEST_F(SheetModelTest, ARecordNumberFromAnotherSheetOrDroppedFindsNothing)
{
    struct Picture : GSheetRecord {
        int id = 0;
    };
    auto picture = std::make_unique<Picture>();
    Picture* kept = picture.get();
    const uint32_t number = m_model->issueRecord(std::move(picture));
    EXPECT_NE(number, 0u);
    EXPECT_EQ(m_model->record(number), kept);

    GAttributeComposite* otherSettings = m_driver->defaultSettings();
    {
        // The inner scope ends this model before its settings are deleted below, as it works on
        // them through the address of otherSettings.
        GSheetModel other(*m_driver, &otherSettings, 0);
        const uint32_t theirs = other.issueRecord(std::make_unique<Picture>());
        EXPECT_NE(theirs, number);
        // The other sheet is still alive here, so its number is valid, but this model does not
        // hand out a record that belongs to another.
        EXPECT_EQ(m_model->record(theirs), nullptr);
    }
    delete otherSettings;
    m_model->dropRecord(number);
    EXPECT_EQ(m_model->record(number), nullptr);
}

TEST_F(SheetModelTest, TheStatusToolGetsThePrinterAndPortAsWholeArguments)
{
    // The printer name stays one argument despite its space and its "/X", which would otherwise
    // read as a switch. It stands apart from "/P", while the port is joined to "/D".
    EXPECT_EQ(GStatusTool::arguments(RWWString(u"Quill One /X"), RWWString(u"LPT1:")),
        (std::vector<std::string> {"/G", "/P", "Quill One /X", "/DLPT1:"}));
    // Clears the starts recorded so far, so that the count below is this update's alone.
    kv::shell::resetShell();
    m_model->updateFromPrinter();
    const auto starts = kv::shell::programStarts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].arguments, (std::vector<std::string> {"/G", "/P", "Quill One", "/DLPT1:"}));
    EXPECT_EQ(m_model->fullPassPending(), 1);
}

TEST_F(SheetModelTest, TheStatusToolStandInRecordsOneWholeArgumentVectorPerUpdate)
{
    // The stand-in lies in the driver directory, where the sheet starts it.
    RWWString driverDirectory;
    GOSFactory::instance()->driverDirectory(driverDirectory);
    const std::filesystem::path directory = kv::platform::utf16ToUtf8(driverDirectory.str());
    std::filesystem::create_directories(directory);
    // Without an overwrite option copy_file throws if the target exists, so the program must not
    // be in the directory yet.
    std::filesystem::copy_file(KV_TEST_STATUS_TOOL_PATH, directory / GStatusTool::kProgram);
    m_model.reset();
    // The context takes plain pointers into these strings, so they are declared where they outlive
    // the model.
    std::u16string printer = u"Quill One /X", port = u"/dev/lp 0";
    UI_PLUGIN_CONTEXT context {};
    context.cbSize = sizeof context;
    context.pUIDriver = m_driver;
    context.pSettings = m_settings;
    context.pPrinterName = printer.data();
    context.pPortName = port.data();
    m_model = std::make_unique<GSheetModel>(context);
    kv::shell::resetShell();
    m_model->updateFromPrinter();
    m_model->updateFromPrinter();
    ASSERT_EQ(kv::shell::programStarts().size(), 2u);
    EXPECT_TRUE(kv::shell::programStarts()[0].started);
    // The tool runs on its own; it is given a while to note both runs.
    std::vector<std::vector<std::string>> runs;
    // Polls up to 200 times at 50 milliseconds, about ten seconds in all, and stops early once two
    // runs are noted. If time runs out, the comparison below fails on the shorter list.
    for (int wait = 0; wait < 200 && runs.size() < 2; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        runs = kv::statustool::recordedRuns();
    }
    const std::vector<std::string> whole {"/G", "/P", "Quill One /X", "/D/dev/lp 0"};
    EXPECT_EQ(runs, (std::vector<std::vector<std::string>> {whole, whole}));
    m_model.reset();
    // This model worked on the context's settings pointer, not on m_settings, so the tree is taken
    // back from the context after the model is gone.
    m_settings = context.pSettings;
}

TEST_F(SheetModelTest, AContextWithoutADriverObjectIsRefusedBeforeTheTreeIsTouched)
{
    // Zero initialisation leaves the driver pointer null, the one thing this context lacks on
    // purpose.
    UI_PLUGIN_CONTEXT context {};
    context.cbSize = sizeof context;
    context.pSettings = m_settings;
    const uint32_t entries = m_settings->entries();
    // The braces matter: with parentheses the statement would declare a variable named `context`
    // instead of building a model from the existing one.
    EXPECT_THROW(GSheetModel {context}, std::invalid_argument);
    EXPECT_EQ(m_settings->entries(), entries);
}

TEST_F(SheetModelTest, TheStatusToolIsNotStartedOnTheSixteenBitFamilyButTheUpdateGoesOn)
{
    kv::shell::resetShell();
    setenv("KV_HOST_PLATFORM", "win32s", 1);
    m_model->updateFromPrinter();
    // Removed right after the update, because the environment is shared by the tests that run
    // later in the same process.
    unsetenv("KV_HOST_PLATFORM");
    EXPECT_TRUE(kv::shell::programStarts().empty());
    EXPECT_EQ(m_model->fullPassPending(), 1);
}

}  // namespace

// Quick sets: the factory sets and the printer defaults' entry of a printer
// without a stored pool, applying, saving, renaming and removing, the limit
// of the pool, a quick set whose custom size is gone, the job PIN that no
// quick set holds, and the pool as it is stored in the printer's data.
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/SettingsTree.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/device/GCustomMediaSize.h"
#include "engine/foundation/osfactry.h"
#include "platform/ini/Profile.h"
#include "platform/ui/UiTest.h"
#include "tests/platform/ui/DialogBuilder.h"
#include "tests/uiplugin/ResourceSheetHarness.h"
#include "tools/kvobj/KvobjCommand.h"
#include "uiplugin/quicksets/GQuickSetCombo.h"
#include "uiplugin/quicksets/GQuickSetComboState.h"
#include "uiplugin/quicksets/GQuickSetPool.h"
#include "uiplugin/quicksets/GQuickSetState.h"
#include "uiplugin/sheet/UiStateKeys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The pool tests hand this name to addDefaultsEntry themselves. The combo tests never do, yet
// expect the same text in the list, so it must equal the name the control uses.
const RWCString kDefaults("Printer Defaults");
// This name and the next must match the two factory sets of the test printer's configuration, in
// that order.
const RWCString kTwoSidedSet("Two-Sided Printing");
const RWCString kLandscapeSet("Landscape, Two Copies");
// Key of the child that holds the name of a quick set's custom paper size. Saving with a stored
// size adds it, and applying a set whose size is gone drops it.
constexpr int32_t kCustomSizeName = 0x40000018;

class QuickSetsTest : public kv::test::ResourceSheetHarness {
protected:
    void TearDown() override
    {
        // The pool works on the model's raw pointer, so it has to go before the base class takes
        // the model down.
        m_pool.reset();
        // The country is a profile setting that outlives the fixture. A test that leaves 49 behind
        // would change the paper size the next test starts with.
        ASSERT_TRUE(WriteProfileStringW(u"intl", u"iCountry", u"1"));
        ResourceSheetHarness::TearDown();
    }

    // Built on first use, so a test can still alter the model or its template beforehand. Whoever
    // replaces m_model must reset m_pool first, or this returns a pool that points to the old
    // model.
    GQuickSetPool& pool()
    {
        if (!m_pool) m_pool = std::make_unique<GQuickSetPool>(m_model.get());
        return *m_pool;
    }

    // Lists the names in the pool's order, which the tests rely on to see an entry move. The
    // position of the walk is kept in the pool, so two walks on one pool must not be nested.
    std::vector<std::string> names()
    {
        std::vector<std::string> all;
        RWCString name;
        pool().beginIteration();
        while (pool().nextName(name))
            all.push_back(name.str());
        return all;
    }

    // The document's value written as the pages write it.
    void change(int32_t key, int16_t value) { m_model->documentSettings().setValue(key, value); }

    std::string currentName()
    {
        RWCString name;
        // The marker tells "no current quick set" apart from one whose name is merely unexpected.
        return pool().currentName(name) ? name.str() : "<none>";
    }

    // A missing key and a child of another type both give -12345, so a comparison fails with a
    // readable number instead of a crash. The entry itself must not be null.
    static int value(const MPersistentObject* entry, int32_t key)
    {
        const auto* found = dynamic_cast<const GValueAttribute*>(entry->findByKey(key));
        return found ? found->value() : -12345;
    }

    // The texts of the message boxes told so far, each with its title, type and answer. They add
    // up until clearJournal, so a test that compares the whole list clears it between cases.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> told;
        for (const auto& entry : kv::ui::journalEntries())
            if (entry.kind == "messagebox") told.push_back(entry.text);
        return told;
    }

    // The configuration's template, to add keys to.
    GAttributeComposite* quickSetTemplate()
    {
        // The result belongs to the configuration, so a key inserted here is held by the snapshots
        // taken afterwards. It is null if the node is not a composite.
        return dynamic_cast<GAttributeComposite*>(m_model->configurationAccess().findKey375());
    }

    std::unique_ptr<GQuickSetPool> m_pool;
};

TEST_F(QuickSetsTest, APrinterWithoutAStoredPoolOffersTheFactorySetsAndTheDefaults)
{
    // Country 1 must give each entry paper size 1, and country 49 size 23, whether the entry is a
    // factory set or the defaults.
    const struct {
        const char16_t* country;
        int paperSize;
    } cases[] = {{u"1", 1}, {u"49", 23}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.paperSize);
        ASSERT_TRUE(WriteProfileStringW(u"intl", u"iCountry", c.country));
        // The pool goes before the model it points to.
        m_pool.reset();
        m_model.reset();
        // What the last sheet stored counts as no pool.
        const GStringAttribute notAPool("none", 0);
        // Written once the old model is gone, so that nothing it stores on its way out can replace
        // the string. A stored object that is not a pool must lead to the factory sets.
        ASSERT_EQ(m_driver->GDriver::writeStoredObject(RWWString(u"QuicksetPool"), &notAPool), 1);
        m_model = std::make_unique<GSheetModel>(*m_driver, &m_settings, 0);
        pool().addDefaultsEntry(kDefaults);
        EXPECT_EQ(names(), (std::vector<std::string> {kTwoSidedSet.str(), kLandscapeSet.str(), kDefaults.str()}));
        GAttributeComposite* entries = pool().pool();
        for (uint32_t i = 0; i < entries->entries(); ++i) {
            const auto* entry = static_cast<const GAttributeComposite*>(entries->childAt(i));
            EXPECT_EQ(entry->key(), 0);
            EXPECT_EQ(value(entry, eAttr_PaperSize), c.paperSize);
            // The factory sets in the configuration carry this key, as the test of the printer's
            // model checks. It must not reach the pool's entries.
            EXPECT_EQ(entry->findByKey(eAttr_Key432), nullptr);
            // The name is the last child of an entry, also in the stored form checked further
            // down.
            EXPECT_EQ(entry->childAt(entry->entries() - 1)->key(), eAttr_QuickSetName);
        }
        EXPECT_EQ(value(pool().find(kTwoSidedSet), eAttr_Duplex), 1);
        EXPECT_EQ(value(pool().find(kLandscapeSet), eAttr_Orientation), 90);
    }
}

// Follows the document's settings through two applies, then sets values behind the pool's back to
// see which of them count as a modification.
TEST_F(QuickSetsTest, ApplyingPutsTheSettingsInAndAChangeOfAHeldSettingIsSeen)
{
    pool().addDefaultsEntry(kDefaults);
    pool().apply(kLandscapeSet);
    EXPECT_EQ(read(eAttr_Orientation), 90);
    EXPECT_EQ(read(eAttr_Copies), 2);
    EXPECT_EQ(currentName(), kLandscapeSet.str());
    EXPECT_EQ(pool().modifiedFlag(), 0);
    EXPECT_FALSE(pool().isModified());

    // Applying the defaults has to take back both values of the landscape set: orientation from 90
    // to 0 and copies from 2 to 1.
    pool().apply(kDefaults);
    EXPECT_EQ(read(eAttr_Orientation), 0);
    EXPECT_EQ(read(eAttr_Copies), 1);
    EXPECT_EQ(currentName(), kDefaults.str());
    EXPECT_FALSE(pool().isModified());

    // A setting the template holds makes the settings differ; one it does
    // not hold does not.
    change(eAttr_XResolution, 300);
    EXPECT_FALSE(pool().isModified());
    change(eAttr_Copies, 5);
    EXPECT_TRUE(pool().isModified());
    // The name of an entry that is not there applies nothing.
    pool().apply(RWCString("Nowhere"));
    // The 5 set above is still there, so the failed lookup has not fallen back to some other
    // entry.
    EXPECT_EQ(read(eAttr_Copies), 5);
}

// The old entry is taken out and the new one appended: two-sided, landscape, defaults becomes
// landscape, defaults, two-sided.
TEST_F(QuickSetsTest, SavingUnderAnExistingNameReplacesItAtTheEnd)
{
    pool().addDefaultsEntry(kDefaults);
    change(eAttr_Copies, 7);
    EXPECT_EQ(pool().save(kTwoSidedSet), 1);
    EXPECT_EQ(names(), (std::vector<std::string> {kLandscapeSet.str(), kDefaults.str(), kTwoSidedSet.str()}));
    EXPECT_EQ(value(pool().find(kTwoSidedSet), eAttr_Copies), 7);
    // The factory set had duplex 1. The 0 shows that the entry is a fresh snapshot of the document
    // and not the old one with changed values merged in.
    EXPECT_EQ(value(pool().find(kTwoSidedSet), eAttr_Duplex), 0);
    EXPECT_TRUE(pool().matches(kTwoSidedSet));
    EXPECT_TRUE(pool().poolChanged());
}

// The limit counts entries, the defaults included. A save is refused once the pool already holds
// more than ten, so the eleventh entry still goes in.
TEST_F(QuickSetsTest, APoolOfMoreThanTenEntriesRefusesEverySave)
{
    pool().addDefaultsEntry(kDefaults);
    // The pool starts with three names, so "Set 0" to "Set 6" bring it to ten.
    for (int i = 0; names().size() < 10; ++i)
        ASSERT_EQ(pool().save(RWCString(("Set " + std::to_string(i)).c_str())), 1);
    EXPECT_EQ(pool().save(RWCString("Eleventh")), 1);
    EXPECT_TRUE(messages().empty());
    // A full pool refuses existing names as well, although replacing one would not make it larger.
    // "Eleventh" and "Set 0" are there, "Twelfth" is not.
    for (const char* name : {"Twelfth", "Eleventh", "Set 0"}) {
        EXPECT_EQ(pool().save(RWCString(name)), 0) << name;
        EXPECT_EQ(names().size(), 11u);
    }
    const std::string told = "\"Quick Sets\" No more than ten quick sets can be stored. Delete one before you store "
                             "another. [type 64, answer 1]";
    EXPECT_EQ(messages(), (std::vector<std::string> {told, told, told}));
}

// Rename works on the current quick set, which apply has chosen, and keeps its place in the pool,
// unlike a save, which moves the entry to the end.
TEST_F(QuickSetsTest, RenamingAndRemovingTheCurrentQuickSet)
{
    pool().addDefaultsEntry(kDefaults);
    pool().apply(kLandscapeSet);
    EXPECT_EQ(pool().rename(RWCString("Mine")), 1);
    EXPECT_EQ(currentName(), "Mine");
    EXPECT_EQ(names(), (std::vector<std::string> {kTwoSidedSet.str(), "Mine", kDefaults.str()}));
    // Onto another entry's name: that entry goes.
    EXPECT_EQ(pool().rename(kTwoSidedSet), 1);
    EXPECT_EQ(names(), (std::vector<std::string> {kTwoSidedSet.str(), kDefaults.str()}));
    // Orientation 90 shows that the survivor is the renamed landscape set and not the factory
    // entry that had this name before.
    EXPECT_EQ(value(pool().find(kTwoSidedSet), eAttr_Orientation), 90);
    EXPECT_EQ(pool().remove(kTwoSidedSet), 1);
    EXPECT_EQ(pool().remove(kTwoSidedSet), 0);
    EXPECT_EQ(pool().rename(RWCString("Other")), 0);  // the current one is gone
    EXPECT_EQ(names(), (std::vector<std::string> {kDefaults.str()}));
}

TEST_F(QuickSetsTest, AQuickSetWhoseCustomSizeIsGoneAppliesLetterAndIsStoredAgain)
{
    pool().addDefaultsEntry(kDefaults);
    // A snapshot has the template's settings but no name yet, so the entry can be completed by
    // hand. The name goes in last, as in the pool's other entries.
    std::unique_ptr<GAttributeComposite> entry = pool().snapshot();
    // A custom size's code for which no size is stored here, so neither the code nor the name
    // "Gone" can be found when the set is applied.
    const GValueAttribute custom(0x4001, eAttr_PaperSize);
    ASSERT_EQ(entry->replaceByKey(eAttr_PaperSize, &custom), 1);
    entry->insert(new GStringAttribute("Gone", kCustomSizeName));
    entry->insert(new GStringAttribute("Custom", eAttr_QuickSetName));
    // The pool takes over the entry, hence the release.
    pool().pool()->insert(entry.release());
    // Moves the landscape set behind "Custom". Otherwise "Custom" would be last already and
    // storing it again would not show in the order.
    pool().save(kLandscapeSet);

    pool().apply(RWCString("Custom"));
    EXPECT_EQ(read(eAttr_PaperSize), 1);
    // Before the apply the order was two-sided, defaults, "Custom", landscape. The corrected entry
    // was stored again and so moved to the end.
    EXPECT_EQ(names(), (std::vector<std::string> {kTwoSidedSet.str(), kDefaults.str(), kLandscapeSet.str(), "Custom"}));
    const GAttributeComposite* stored = pool().find(RWCString("Custom"));
    EXPECT_EQ(value(stored, eAttr_PaperSize), 1);
    EXPECT_EQ(stored->findByKey(kCustomSizeName), nullptr);
    // The document and the stored entry both have size 1 now. Had only the document been
    // corrected, the quick set would count as modified at once.
    EXPECT_FALSE(pool().isModified());
}

// The counterpart of the test before: the size still exists, so applying must use its code and
// leave the entry alone.
TEST_F(QuickSetsTest, AQuickSetOfAStoredCustomSizeNamesItAndAppliesItAsItIs)
{
    locale(1, u".");
    // The units come from the state the pool shares, so a size saved here is one the pool can find
    // by name.
    GMeasurementUnits& units = *pool().shared().paperSize;
    // The working size is replaced and not added to, so that saveWorking finds only the new one
    // under this key.
    m_model->removeUiItem(eAttr_UiWorkingSize);
    m_model->insertUiItem(new GCustomMediaSize(0, "Card", GMeasurementUnits::kInches, 400, 600, eAttr_UiWorkingSize));
    ASSERT_NE(units.saveWorking(), 0);
    const GCustomMediaSize* card = units.findByName("Card");
    ASSERT_NE(card, nullptr);
    // The code is read back because it is given when the size is stored. The test must not assume
    // a number.
    const int16_t code = card->id();
    change(eAttr_PaperSize, code);
    ASSERT_EQ(pool().save(RWCString("Cards")), 1);
    // Puts "Cards" before the landscape set, so that a needless second save would show as a move
    // to the end.
    pool().save(kLandscapeSet);
    const auto* stored =
        dynamic_cast<const GStringAttribute*>(pool().find(RWCString("Cards"))->findByKey(kCustomSizeName));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->value().str(), "Card");

    // Leaves the custom size first, so that the apply has a paper size to bring back.
    change(eAttr_PaperSize, 1);
    pool().apply(RWCString("Cards"));
    EXPECT_EQ(read(eAttr_PaperSize), code);
    // The order is the one from before the apply, so nothing was stored again. The defaults are
    // missing because this test never adds them.
    EXPECT_EQ(names(), (std::vector<std::string> {kTwoSidedSet.str(), "Cards", kLandscapeSet.str()}));
    EXPECT_NE(pool().find(RWCString("Cards"))->findByKey(kCustomSizeName), nullptr);
    EXPECT_FALSE(pool().isModified());
}

TEST_F(QuickSetsTest, AQuickSetWhoseWatermarkIsGoneIsStoredAgainWithoutIt)
{
    GAttributeComposite* quickSet = quickSetTemplate();
    ASSERT_NE(quickSet, nullptr);
    // A snapshot holds only what the template names, so the watermark's name has to be added
    // before the first save.
    quickSet->insert(new GStringAttribute("", eAttr_WatermarkName));
    ASSERT_EQ(m_model->settingsOf(eAttr_WatermarkName).setString(eAttr_WatermarkName, RWCString("Vanished")), 1);
    pool().save(RWCString("Marked"));
    // Moves "Marked" away from the end. That it is last again after the apply shows that it was
    // stored anew.
    pool().save(kLandscapeSet);
    pool().apply(RWCString("Marked"));
    RWCString name;
    m_model->settingsOf(eAttr_WatermarkName).getString(eAttr_WatermarkName, name);
    EXPECT_EQ(name.str(), "");
    EXPECT_EQ(names().back(), "Marked");
    EXPECT_TRUE(pool().matches(RWCString("Marked")));
}

// Saves a quick set while the document holds a PIN, closes the sheet, and reads the stored bytes
// back through the object dump.
TEST_F(QuickSetsTest, TheStoredPoolHasTheNameLastNoDefaultsAndNoPin)
{
    GAttributeComposite* quickSet = quickSetTemplate();
    ASSERT_NE(quickSet, nullptr);
    // Even a template that names the PIN must not bring it into a snapshot. Without this line its
    // absence would prove nothing.
    quickSet->insert(new GStringAttribute("", eAttr_JobHoldKey));
    m_settings->insert(new GStringAttribute("4711", eAttr_JobHoldKey));
    pool().addDefaultsEntry(kDefaults);
    change(eAttr_Copies, 3);
    ASSERT_EQ(pool().save(RWCString("Three")), 1);
    EXPECT_EQ(pool().snapshot()->findByKey(eAttr_JobHoldKey), nullptr);
    // An entry from elsewhere that holds a PIN does not apply it.
    auto* foreign = new GAttributeComposite(0);
    foreign->insert(new GStringAttribute("0000", eAttr_JobHoldKey));
    foreign->insert(new GStringAttribute("Foreign", eAttr_QuickSetName));
    pool().pool()->insert(foreign);
    pool().apply(RWCString("Foreign"));
    RWCString pin;
    m_model->documentSettings().getString(eAttr_JobHoldKey, pin);
    EXPECT_EQ(pin.str(), "4711");
    // Taken out again, or its PIN would be in the stored pool and the last checks would fail.
    pool().remove(RWCString("Foreign"));
    // Pool first, then model: the last pool takes the defaults entry out, and the printer's data
    // is read only after both are gone.
    m_pool.reset();
    m_model.reset();

    uint32_t total = 0;
    GOSFactory* factory = GOSFactory::instance();
    ASSERT_NE(factory, nullptr);
    // The call without a buffer only asks for the size, which the second call then needs for its
    // buffer.
    ASSERT_EQ(factory->binaryData(m_driver, RWWString(u"QuicksetPool"), nullptr, 0, total), 1);
    std::vector<char> bytes(total);
    ASSERT_EQ(factory->binaryData(m_driver, RWWString(u"QuicksetPool"), bytes.data(), total, total), 1);
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "kv-quickset-pool.bin";
    // The stream is a temporary and closes at the end of this statement, so the dump reads a
    // complete file.
    std::ofstream(file, std::ios::binary).write(bytes.data(), total);
    std::ostringstream out, err;
    ASSERT_EQ(runKvobj({"dump", file.string()}, out, err), 0) << err.str();
    std::filesystem::remove(file);

    // Each entry: its children's lines follow its own, one level deeper.
    std::istringstream lines(out.str());
    std::string line, last;
    std::vector<std::string> entryLast;
    // No entry has been met yet. Until then lines are passed over, so the pool's own heading is
    // not taken for a child.
    size_t entryIndent = std::string::npos;
    while (std::getline(lines, line)) {
        const size_t indent = line.find_first_not_of(' ');
        if (line.find("key 0 (eAttr_None)") != std::string::npos &&
            line.find("GAttributeComposite") != std::string::npos) {
            // A new entry ends the one before it, whose last child line is kept. An entry without
            // children leaves nothing to keep and is not counted.
            if (!last.empty()) entryLast.push_back(last);
            entryIndent = indent;
            last.clear();
        } else if (entryIndent != std::string::npos && indent > entryIndent) {
            last = line;
        }
    }
    // No further entry follows the last one, so it is closed here.
    if (!last.empty()) entryLast.push_back(last);
    // Two factory sets and "Three". The defaults and the foreign entry are not among them.
    ASSERT_EQ(entryLast.size(), 3u) << out.str();
    for (const std::string& entry : entryLast)
        EXPECT_NE(entry.find("eAttr_QuickSetName"), std::string::npos) << entry;
    EXPECT_NE(entryLast.back().find("\"Three\""), std::string::npos);
    EXPECT_EQ(out.str().find("Printer Defaults"), std::string::npos);
    EXPECT_EQ(out.str().find("eAttr_JobHoldKey"), std::string::npos);
    EXPECT_NE(out.str().find(kTwoSidedSet.str()), std::string::npos);
}

// Both pools are made on one model and must find the same state. Only the end of the second one
// may clean up.
TEST_F(QuickSetsTest, TheFeaturesOfASheetShareOneStateAndTheLastTakesTheDefaultsOut)
{
    auto first = std::make_unique<GQuickSetPool>(m_model.get());
    auto second = std::make_unique<GQuickSetPool>(m_model.get());
    EXPECT_EQ(&first->shared(), &second->shared());
    first->addDefaultsEntry(kDefaults);
    EXPECT_EQ(second->shared().defaultsName, kDefaults);
    first.reset();
    // The defaults were added through the first pool, but they stay as long as another pool uses
    // the state.
    EXPECT_TRUE(second->exists(kDefaults));
    second.reset();
    int loaded = 0;
    GAttributeComposite* entries = m_model->quickSetPool(loaded);
    // Only the factory sets are left, and the two items that held the shared state are gone from
    // the model too.
    EXPECT_EQ(entries->entries(), 2u);
    EXPECT_EQ(m_model->findUiItem(eAttr_UiQuickSetStateLow), nullptr);
    EXPECT_EQ(m_model->findUiItem(eAttr_UiQuickSetStateHigh), nullptr);
}

TEST_F(QuickSetsTest, ThePrintersModelCarriesATemplateTwoFactorySetsAndTheFactoryWatermarks)
{
    const auto* quickSet = dynamic_cast<const GAttributeComposite*>(m_model->configurationAccess().findKey375());
    ASSERT_NE(quickSet, nullptr);
    EXPECT_GT(quickSet->entries(), 0u);
    const GAttributeComposite* factory = m_model->configurationAccess().findComposite(eAttr_Key431);
    ASSERT_NE(factory, nullptr);
    ASSERT_EQ(factory->entries(), 2u);
    for (uint32_t i = 0; i < factory->entries(); ++i)
        EXPECT_GT(value(factory->childAt(i), eAttr_Key432), 0);
    // The driver hands over a settings object that the caller has to delete.
    std::unique_ptr<GAttributeComposite> defaults(m_driver->defaultSettings());
    // The template (no name) and the three named definitions the Effects
    // page offers, so that a DEVMODE naming one prints without the printer.
    const GAttributeComposite* list = SettingsTree::watermarkList(defaults.get());
    ASSERT_NE(list, nullptr);
    std::vector<std::string> named;
    for (uint32_t i = 0; i < list->entries(); ++i) {
        const auto* name =
            dynamic_cast<const GStringAttribute*>(list->childAt(i)->findByKey(eAttr_WatermarkDefinitionName));
        // A definition without a text name shows up as "?" in the comparison and does not shift
        // the others.
        named.push_back(name ? name->value().str() : "?");
    }
    EXPECT_EQ(named, (std::vector<std::string> {"", "Confidential", "Copy", "Draft"}));
}

TEST_F(QuickSetsTest, AStoredPoolWithEntriesOfAnotherShapeIsReadWithoutACrash)
{
    GAttributeComposite* entries = pool().pool();
    // Two odd shapes: an entry that is no composite at all, and a composite whose name is a number
    // instead of a text. The walk over the names must skip both.
    entries->insert(new GValueAttribute(3, 0));
    auto* unnamed = new GAttributeComposite(0);
    unnamed->insert(new GValueAttribute(5, eAttr_QuickSetName));
    entries->insert(unnamed);
    EXPECT_EQ(names(), (std::vector<std::string> {kTwoSidedSet.str(), kLandscapeSet.str()}));
    EXPECT_FALSE(pool().exists(RWCString("")));
    pool().apply(RWCString(""));
    // Saving and comparing search the same list, so they have to get past the odd entries as well.
    EXPECT_EQ(pool().save(RWCString("Mine")), 1);
    EXPECT_TRUE(pool().matches(RWCString("Mine")));
}

TEST_F(QuickSetsTest, WithoutATemplateThereIsNoDefaultsEntryAndSnapshotsAreEmpty)
{
    MPersistentObject* configuration = m_model->configurationAccess().node();
    // removeByKey only detaches the node, and deleting it is up to the caller. It happens before
    // the pool is first built.
    delete configuration->removeByKey(eAttr_QuickSetTemplate);
    pool().addDefaultsEntry(kDefaults);
    EXPECT_FALSE(pool().exists(kDefaults));
    // The snapshot is an empty composite and not null, so callers can use it without a check.
    EXPECT_EQ(pool().snapshot()->entries(), 0u);
}

}  // namespace

namespace {

constexpr int kComboItem = 1011, kButtonItem = 1012;
// The row of zeros ends the table.
const GDialogControl::Item kComboItems[] = {{kComboItem, 902}, {kButtonItem, 903}, {0, 0}};

// The quick-set combo and its button on a dialog of their own, the way a
// settings page carries them; the user's commands reach the control as the
// page hands them over, and the page refreshes after each.
class QuickSetComboTest : public QuickSetsTest {
protected:
    void SetUp() override
    {
        QuickSetsTest::SetUp();
        // A fatal failure in the base class returns only from its own SetUp, so without this check
        // the dialog would be built on a half-made fixture.
        if (HasFatalFailure()) return;
        m_template = kv::test::DialogBuilder(u"Quick sets", 240, 60, WS_POPUP)
                         .add(kComboItem, u"ComboBox", u"", CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP, 8, 8, 120, 80)
                         .add(kButtonItem, u"Button", u"", BS_PUSHBUTTON | WS_TABSTOP, 136, 8, 50, 14)
                         .bytes();
        m_dialog = CreateDialogIndirectParamA(nullptr, m_template.data(), nullptr, &QuickSetComboTest::procedure, 0);
        ASSERT_NE(m_dialog, nullptr);
        ShowWindow(m_dialog, SW_SHOW);
    }

    void TearDown() override
    {
        // The combo holds a pool on the model, so it has to go before the base class ends the
        // model.
        if (m_dialog) DestroyWindow(m_dialog);
        m_combo.reset();
        QuickSetsTest::TearDown();
    }

    // Each test calls this itself and not SetUp, so that it can prepare the model first. The combo
    // has a pool of its own. The fixture's pool() is a second one on the same model, and the
    // shared state lets the tests look at the combo's work through it.
    GQuickSetCombo& attach()
    {
        m_combo = std::make_unique<GQuickSetCombo>(std::make_unique<GQuickSetPool>(m_model.get()), kComboItems);
        m_combo->attach(m_dialog);
        m_combo->onAttach();
        m_combo->refresh(1);
        return *m_combo;
    }

    std::vector<std::string> listed() const
    {
        std::vector<std::string> texts;
        const LRESULT count = SendMessageW(item(kComboItem), CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            char16_t text[128] = {};
            SendMessageW(item(kComboItem), CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            texts.push_back(kv::platform::utf16ToUtf8(text));
        }
        return texts;
    }
    std::string textOf(int id) const
    {
        char16_t text[128] = {};
        GetWindowTextW(item(id), text, 128);
        return kv::platform::utf16ToUtf8(text);
    }
    int16_t state() const { return m_combo->comboState().state; }
    bool buttonEnabled() const { return IsWindowEnabled(item(kButtonItem)) != FALSE; }
    HWND item(int id) const { return GetDlgItem(m_dialog, id); }

    // The user picks the list's entry of that text.
    void choose(const std::string& text)
    {
        const std::u16string wide = kv::platform::utf8ToUtf16(text);
        // Starting at -1 searches the whole list. The exact search compares the full text but
        // ignores case.
        const LRESULT index = SendMessageW(
            item(kComboItem), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(wide.c_str()));
        ASSERT_NE(index, CB_ERR) << text;
        // Setting the selection by message does not send CBN_SELCHANGE, so the command has to
        // follow by hand.
        SendMessageW(item(kComboItem), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        command(kComboItem, CBN_SELCHANGE);
    }
    // The user types a name into the edit field.
    void type(const std::string& text)
    {
        SetWindowTextW(item(kComboItem), kv::platform::utf8ToUtf16(text).c_str());
        command(kComboItem, CBN_EDITCHANGE);
    }
    // Sends the command even if the button is disabled, which a real click could not do. This lets
    // a test check that the control itself refuses.
    LRESULT press() { return command(kButtonItem, BN_CLICKED); }
    // A setting changed on a page: one change, then the pages refresh.
    void changeSetting(int32_t key, int16_t value)
    {
        // The value and the refresh belong to one change, so the control sees the new setting
        // before the change ends.
        m_model->beginChange(m_dialog);
        m_model->documentSettings().setValue(key, value);
        m_combo->refresh(0);
        m_model->endChange();
    }

    // Returns what the control answers: in these tests 1 for a press that was carried out and 0
    // for one refused or cancelled.
    LRESULT command(int id, WORD code)
    {
        m_model->beginChange(m_dialog);
        const LRESULT result =
            m_combo->handleMessage(WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(item(id)));
        m_combo->refresh(0);
        m_model->endChange();
        return result;
    }

    // Handles no command, so the notifications of the real controls go nowhere and the control
    // gets just those passed on by command().
    static INT_PTR procedure(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

    std::vector<uint8_t> m_template;
    HWND m_dialog = nullptr;
    std::unique_ptr<GQuickSetCombo> m_combo;
};

TEST_F(QuickSetComboTest, ChoosingAQuickSetAndThenTheDefaultsAppliesThemAndDisablesTheButton)
{
    attach();
    EXPECT_EQ(listed(), (std::vector<std::string> {kTwoSidedSet.str(), kLandscapeSet.str(), kDefaults.str()}));
    EXPECT_EQ(state(), GQuickSetComboState::eState_Defaults);
    EXPECT_FALSE(buttonEnabled());
    EXPECT_EQ(textOf(kButtonItem), "&Delete");
    EXPECT_EQ(currentName(), kDefaults.str());

    choose(kLandscapeSet.str());
    EXPECT_EQ(state(), GQuickSetComboState::eState_Stored);
    EXPECT_EQ(read(eAttr_Orientation), 90);
    EXPECT_TRUE(buttonEnabled());
    EXPECT_EQ(textOf(kComboItem), kLandscapeSet.str());

    choose(kDefaults.str());
    EXPECT_EQ(state(), GQuickSetComboState::eState_Defaults);
    EXPECT_EQ(read(eAttr_Orientation), 0);
    EXPECT_EQ(read(eAttr_Copies), 1);
    EXPECT_EQ(read(eAttr_Key377), 0);
    EXPECT_FALSE(buttonEnabled());
    // The button is disabled for the defaults, and a press that arrives anyway must not delete
    // them either.
    EXPECT_EQ(press(), 0);
    EXPECT_EQ(listed().size(), 3u);
}

// The refresh after each change compares the settings with the current quick set. Resolution 300
// leaves the state as it is, and copies going from 2 to 5 turn it to untitled.
TEST_F(QuickSetComboTest, ChangingAHeldSettingShowsTheUntitledTextAndMarksTheSettingsChanged)
{
    attach();
    choose(kLandscapeSet.str());
    changeSetting(eAttr_XResolution, 300);  // not held by the template
    EXPECT_EQ(state(), GQuickSetComboState::eState_Stored);
    changeSetting(eAttr_Copies, 5);
    EXPECT_EQ(state(), GQuickSetComboState::eState_Untitled);
    EXPECT_EQ(textOf(kComboItem), "Untitled");
    EXPECT_EQ(read(eAttr_Key377), 1);
    EXPECT_EQ(currentName(), "Untitled");
    EXPECT_EQ(textOf(kButtonItem), "&Save");
    EXPECT_TRUE(buttonEnabled());
}

TEST_F(QuickSetComboTest, TypingANameOverAStoredQuickSetAndPressingTheButtonRenamesIt)
{
    attach();
    choose(kLandscapeSet.str());
    // One added blank already counts as a new name. As the settings still match the stored set,
    // the button offers a rename and not a save.
    type(kLandscapeSet.str() + " ");
    EXPECT_EQ(state(), GQuickSetComboState::eState_Renaming);
    EXPECT_EQ(textOf(kButtonItem), "&Rename");
    type("Wide");
    EXPECT_EQ(press(), 1);
    EXPECT_EQ(listed(), (std::vector<std::string> {kTwoSidedSet.str(), "Wide", kDefaults.str()}));
    EXPECT_EQ(currentName(), "Wide");
    EXPECT_EQ(state(), GQuickSetComboState::eState_Stored);
    EXPECT_EQ(read(eAttr_Key377), 0);
    // The same name as the current one only goes back to the stored state.
    type("Wide");
    EXPECT_EQ(press(), 1);
    EXPECT_EQ(state(), GQuickSetComboState::eState_Stored);
    EXPECT_TRUE(messages().empty());
    // Not onto the printer defaults' name.
    type(kDefaults.str());
    EXPECT_EQ(press(), 0);
    EXPECT_EQ(listed(), (std::vector<std::string> {kTwoSidedSet.str(), "Wide", kDefaults.str()}));
    // The refused rename has not put the landscape set, with its 90, in the place of the defaults.
    EXPECT_EQ(value(pool().find(kDefaults), eAttr_Orientation), 0);
}

TEST_F(QuickSetComboTest, SavingUnderAnExistingNameAsksAndTheReplacedEntryMovesToTheEnd)
{
    attach();
    choose(kLandscapeSet.str());
    // The changed setting makes the state untitled, so a typed name leads to a save. With
    // unchanged settings it would rename the landscape set.
    changeSetting(eAttr_Copies, 4);
    // Type 36 is MB_YESNO (4) plus MB_ICONQUESTION (32).
    const std::string asked = "\"Quick Sets\" A quick set of this name exists. Replace it? [type 36, answer ";
    const struct {
        int answer;
        std::vector<std::string> names;
        int copies;  // of the entry named two-sided
    } cases[] = {
        {IDNO, {kTwoSidedSet.str(), kLandscapeSet.str(), kDefaults.str()}, 1},
        {IDYES, {kLandscapeSet.str(), kDefaults.str(), kTwoSidedSet.str()}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        kv::ui::clearJournal();
        // Typed anew in each round, which has to lead to the naming state also after a No.
        type(kTwoSidedSet.str());
        EXPECT_EQ(state(), GQuickSetComboState::eState_Naming);
        kv::ui::answerMessageBox(c.answer);
        EXPECT_EQ(press(), c.answer == IDYES ? 1 : 0);
        EXPECT_EQ(messages(), (std::vector<std::string> {asked + std::to_string(c.answer) + "]"}));
        EXPECT_EQ(listed(), c.names);
        EXPECT_EQ(value(pool().find(kTwoSidedSet), eAttr_Copies), c.copies);
    }
    EXPECT_EQ(state(), GQuickSetComboState::eState_Stored);
    EXPECT_EQ(currentName(), kTwoSidedSet.str());

    // The printer defaults' name is refused outright.
    changeSetting(eAttr_Copies, 6);
    kv::ui::clearJournal();
    type(kDefaults.str());
    EXPECT_EQ(press(), 0);
    EXPECT_EQ(messages(),
        (std::vector<std::string> {"\"Quick Sets\" The printer defaults cannot be replaced. Choose "
                                   "another name. [type 16, answer 1]"}));
    // Still the default of one copy and not the 6 of the refused save.
    EXPECT_EQ(value(pool().find(kDefaults), eAttr_Copies), 1);
}

TEST_F(QuickSetComboTest, WithElevenEntriesEverySaveIsRefused)
{
    attach();
    // The list starts with three entries, so "Set 0" to "Set 7" fill it up to eleven. The new
    // number of copies in each round makes the settings untitled again; otherwise the typed name
    // would rename the set saved just before.
    for (int i = 0; listed().size() < 11; ++i) {
        changeSetting(eAttr_Copies, static_cast<int16_t>(10 + i));
        type("Set " + std::to_string(i));
        ASSERT_EQ(press(), 1);
    }
    changeSetting(eAttr_Copies, 99);
    type("One more");
    EXPECT_EQ(press(), 0);
    EXPECT_EQ(listed().size(), 11u);
    EXPECT_EQ(messages().back(),
        "\"Quick Sets\" No more than ten quick sets can be stored. Delete one before you "
        "store another. [type 64, answer 1]");
    // After the refusal the typed name still stands, so the user can delete a set and try again.
    EXPECT_EQ(state(), GQuickSetComboState::eState_Naming);
}

TEST_F(QuickSetComboTest, SavingTheUntitledSettingsAsksForAName)
{
    attach();
    changeSetting(eAttr_Copies, 8);
    ASSERT_EQ(state(), GQuickSetComboState::eState_Untitled);
    // Cancel in the name dialog stores nothing.
    kv::ui::scriptCloseWith(IDCANCEL);
    EXPECT_EQ(press(), 0);
    EXPECT_EQ(listed().size(), 3u);
    kv::ui::scriptType(11514, "Eight Copies");
    kv::ui::scriptPress(IDOK);
    EXPECT_EQ(press(), 1);
    EXPECT_EQ(listed().back(), "Eight Copies");
    EXPECT_EQ(value(pool().find(RWCString("Eight Copies")), eAttr_Copies), 8);
    EXPECT_EQ(currentName(), "Eight Copies");
    EXPECT_EQ(state(), GQuickSetComboState::eState_Stored);
    EXPECT_EQ(textOf(kComboItem), "Eight Copies");
}

TEST_F(QuickSetComboTest, TheButtonDeletesAChosenQuickSetAfterConfirmation)
{
    attach();
    choose(kTwoSidedSet.str());
    kv::ui::answerMessageBox(IDCANCEL);
    EXPECT_EQ(press(), 0);
    EXPECT_EQ(listed().size(), 3u);
    kv::ui::answerMessageBox(IDOK);
    EXPECT_EQ(press(), 1);
    EXPECT_EQ(listed(), (std::vector<std::string> {kLandscapeSet.str(), kDefaults.str()}));
    // The settings stay in the document, but the quick set they came from is gone, so they have no
    // name any more.
    EXPECT_EQ(state(), GQuickSetComboState::eState_Untitled);
    EXPECT_EQ(textOf(kComboItem), "Untitled");
}

TEST_F(QuickSetComboTest, AReadOnlySheetDisablesTheButton)
{
    // Set before the attach, so the control meets a read-only sheet from its first refresh on.
    // Choosing a set still works; only the button stays disabled.
    m_model->uiState().setValue(eAttr_UiReadOnlySheet, 1);
    attach();
    choose(kLandscapeSet.str());
    EXPECT_EQ(state(), GQuickSetComboState::eState_Stored);
    EXPECT_FALSE(buttonEnabled());
}

}  // namespace

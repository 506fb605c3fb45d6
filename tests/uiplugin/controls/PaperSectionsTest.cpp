// The paper page's sections: the section tabs, the paper source of each
// section with its list of trays and media entries, the different-paper box
// and the back cover choice.
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GDisplayString.h"
#include "engine/device/GTray.h"
#include "engine/foundation/MIterator.h"
#include "tests/platform/ui/DialogBuilder.h"
#include "tests/uiplugin/PaperPageHarness.h"
#include "uiplugin/controls/GBackCoverControl.h"
#include "uiplugin/features/GBackCoverFeature.h"
#include "uiplugin/controls/GDifferentPaperControl.h"
#include "uiplugin/features/GDifferentPaperFeature.h"
#include "uiplugin/features/GPaperSectionFeature.h"
#include "uiplugin/controls/GPaperSourceCombo.h"
#include "uiplugin/features/GPaperSourceFeature.h"
#include "uiplugin/controls/GTabStripControl.h"
#include "uiplugin/sheet/UiStateKeys.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Ids of items on the paper page. Each test puts them in its Item tables and passes them to
// helpers such as choose and checked, so both sides have to name the same dialog item.
constexpr int kTabs = 2010, kDifferentPaper = 2022, kDifferentPaperText = 2023, kSourceList = 2020;
// First of eight consecutive ids: the three buttons take offsets 0 to 2 and the five texts offsets
// 3 to 7, so 2072 is the third button and 2077 the last text.
constexpr int kBackCoverFirst = 2070;
// The keys that EachSectionWritesItsOwnSource sets back to 1 before every case. A source key
// missing here would carry one case's result into the next.
constexpr int32_t kSourceKeys[] = {eAttr_PaperSource, eAttr_AlternatePaperSource, eAttr_BackCoverSource,
    eAttr_LastSourceChoice, eAttr_FirstPaperChoice};

// Calls `visit` with each node under `root`, depth first, until it answers
// false.
template <class Visit>
bool walkNodes(MPersistentObject* root, Visit visit)
{
    // The caller of newIterator owns the iterator, so every level of the recursion frees its own,
    // also when the walk stops early.
    std::unique_ptr<MIterator> it(root->newIterator());
    // The iterator stands before the first entry until it is advanced. A false answer climbs
    // through all levels without another advance, which lets a visitor remove the node it was
    // given as long as it then answers false.
    while (it && ++*it)
        if (!visit(root, it->key()) || !walkNodes(it->key(), visit)) return false;
    return true;
}

// Puts the model into one known state before each test. A test then either makes a feature
// directly on m_model, or adds a control, opens the page and works it through its dialog items.
class PaperSectionsTest : public kv::test::PaperPageHarness {
protected:
    void SetUp() override
    {
        PaperPageHarness::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // puts below would run on a harness that is not ready.
        if (HasFatalFailure()) return;
        // Every source and choice starts at 1, with one paper for all pages and no back cover. A
        // test can therefore tell a written key by its no longer being 1.
        put(eAttr_PaperSource, 1);
        put(eAttr_AlternatePaperSource, 1);
        put(eAttr_SeparateAlternatePages, 0);
        put(eAttr_BackCover, 0);
        put(eAttr_BackCoverSource, 1);
        put(eAttr_SourceListMediaEntries, 1);
        put(eAttr_LastSourceChoice, 1);
        put(eAttr_FirstPaperChoice, 1);
        put(eAttr_ShowSourceNotice, 0);
        putString(eAttr_MediaTypeName, "Plain");
        putString(eAttr_AlternateMediaTypeName, "Plain");
        // The selected section is UI state and goes in through putUiState, not put. The tests use
        // 0 for the first paper, 1 for the later pages and 2 for the back cover.
        putUiState(eAttr_UiPaperTab, 0);
    }

    // Adds the combo for the paper sources; the tests call it before open(). The pair of zeros
    // ends the item table, which carries no count.
    GPaperSourceCombo* addSourceList()
    {
        static const GDialogControl::Item items[] = {{kSourceList, 205}, {0, 0}};
        return add(std::make_unique<GPaperSourceCombo>(std::make_unique<GPaperSourceFeature>(m_model.get()), items));
    }
};

// One choice in the list has to reach six places. The section is 0 and the later pages have no
// paper of their own, so the first paper's values are written to the alternate keys as well.
TEST_F(PaperSectionsTest, AMediaEntryInTheFirstSectionSetsBothPapersAndStaysSelected)
{
    addSourceList();
    open();
    ASSERT_TRUE(choose(kSourceList, 11105));
    EXPECT_EQ(read(eAttr_PaperSource), 19);
    EXPECT_EQ(read(eAttr_AlternatePaperSource), 19);
    EXPECT_EQ(readString(eAttr_MediaTypeName), "Cardstock");
    EXPECT_EQ(readString(eAttr_AlternateMediaTypeName), "Cardstock");
    // The source keys receive tray 19, while both choice keys keep the entry's own number, 11105.
    // That number is what lets the list show the media entry again instead of the tray.
    EXPECT_EQ(read(eAttr_FirstPaperChoice), 11105);
    EXPECT_EQ(read(eAttr_LastSourceChoice), 11105);
    EXPECT_EQ(selectedData(kSourceList), 11105);
}

TEST_F(PaperSectionsTest, EachSectionWritesItsOwnSource)
{
    // Section, backCover, separate and chosen are the input, the other numbers the keys expected
    // afterwards. For example, section 1 with 4 chosen changes only the later pages' source to 4,
    // and the first paper, the back cover and the first choice stay 1.
    const struct {
        const char* what;
        int16_t section, backCover, separate, chosen;
        int32_t first, later, backCoverSource, firstChoice;
    } cases[] = {
        {"first paper follows into the later pages", 0, 0, 0, 2, 2, 2, 1, 2},
        {"first paper alone while the later pages keep theirs", 0, 0, 1, 2, 2, 1, 1, 2},
        {"later pages", 1, 0, 0, 4, 1, 4, 1, 1},
        {"back cover following the first paper", 2, 1, 0, 3, 1, 1, 1, 1},
        {"back cover from its own source", 2, 2, 0, 3, 1, 1, 3, 1},
        {"no source", 0, 0, 0, 0, 1, 1, 1, 1},
        {"beyond the trays", 0, 0, 0, 28, 1, 1, 1, 1},
        {"below the media entries", 0, 0, 0, 11100, 1, 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int32_t key : kSourceKeys)
            put(key, 1);
        putUiState(eAttr_UiPaperTab, c.section);
        put(eAttr_BackCover, c.backCover);
        put(eAttr_SeparateAlternatePages, c.separate);
        // A new feature for each case, made once the settings are in place, so nothing it may hold
        // is left from the case before.
        GPaperSourceFeature source(m_model.get());
        source.setValue(c.chosen);
        EXPECT_EQ(read(eAttr_PaperSource), c.first);
        EXPECT_EQ(read(eAttr_AlternatePaperSource), c.later);
        EXPECT_EQ(read(eAttr_BackCoverSource), c.backCoverSource);
        EXPECT_EQ(read(eAttr_FirstPaperChoice), c.firstChoice);
        // The last choice is recorded even when no source accepts it: 0, 28 and 11100 leave the
        // four other keys at 1 but still appear here.
        EXPECT_EQ(read(eAttr_LastSourceChoice), c.chosen);
        // Unlike a media entry, a plain tray number leaves the media type alone.
        EXPECT_EQ(readString(eAttr_MediaTypeName), "Plain");
    }
}

TEST_F(PaperSectionsTest, TheBackCoverSourceFollowsTheFirstPaperUnlessItHasItsOwn)
{
    put(eAttr_PaperSource, 2);
    put(eAttr_BackCoverSource, 3);
    putUiState(eAttr_UiPaperTab, 2);
    GPaperSourceFeature source(m_model.get());
    // The back cover choice changes after the feature was made, so value() and state() have to
    // read the key at each call.
    put(eAttr_BackCover, 2);
    EXPECT_EQ(source.value(), 3);
    EXPECT_EQ(source.state(), GFeature::eState_Enabled);
    put(eAttr_BackCover, 1);
    EXPECT_EQ(source.state(), GFeature::eState_Disabled);
    EXPECT_EQ(source.value(), 2);
    // The key held 3 before. Asking the feature while the choice is 1 has also stored the first
    // paper's source, so reading it here is not free of side effects.
    EXPECT_EQ(read(eAttr_BackCoverSource), 2);
    // A media entry chosen last stays the value in any section.
    put(eAttr_LastSourceChoice, 11110);
    // With the last choice at 1 the same feature answered 2, the back cover's source. 11110 takes
    // precedence over that.
    EXPECT_EQ(source.value(), 11110);
}

TEST_F(PaperSectionsTest, TheListHoldsTheInstalledInputTraysNamedFromTheResourceMapping)
{
    // Leaves only trays in the list, so the expected entries below hold no media types.
    put(eAttr_SourceListMediaEntries, 0);
    // Tray 2 has a text of its own, which wins over its mapping's.
    bool named = false;
    // The visitor answers true throughout, so the walk goes through the whole configuration and
    // the cast picks out the trays among the other nodes.
    walkNodes(m_model->configurationAccess().node(), [&](MPersistentObject*, MPersistentObject* node) {
        auto* tray = dynamic_cast<GTray*>(node);
        if (tray && tray->trayCode() == 2) {
            tray->setDisplayString(GDisplayString(0, "Lower drawer", nullptr));
            named = true;
        }
        return true;
    });
    // Without this a configuration lacking tray 2 would show up only as a puzzling name mismatch
    // further down.
    ASSERT_TRUE(named);
    GPaperSourceFeature source(m_model.get());
    std::vector<int16_t> codes;
    std::vector<RWWString> names;
    ASSERT_EQ(source.listSources(codes, &names), 1);
    // The optional tray 3 is not installed; the trays without a text of
    // their own are named by their mapping's string.
    EXPECT_EQ(codes, (std::vector<int16_t> {7, 1, 4, 2}));
    // Names and codes run in parallel: code 7 belongs to the first text and code 2 to "Lower
    // drawer". The order is the list's own, not a numeric one.
    std::vector<std::string> texts;
    for (const auto& name : names)
        texts.push_back(kv::platform::utf16ToUtf8(name.str()));
    EXPECT_EQ(texts,
        (std::vector<std::string> {
            "Automatically Select", "Tray 1 (Multipurpose)", "Manual Feed in Tray 1", "Lower drawer"}));

    // The combo has to show the same texts in the same order as the feature listed them.
    addSourceList();
    open();
    EXPECT_EQ(entries(kSourceList), texts);
    EXPECT_EQ(selectedData(kSourceList), 1);
}

TEST_F(PaperSectionsTest, WithoutThePaperHandlingDevicesTheListIsEmptyAndAnswersZero)
{
    // Take every list of devices out of the configuration, wherever it hangs.
    MPersistentObject* configuration = m_model->configurationAccess().node();
    // Each pass takes out one list and starts a new walk, because the iterators of the old one may
    // not go on over a changed tree.
    while (configuration->findByKey(eAttr_PaperHandlingDevices)) {
        MPersistentObject* removed = nullptr;
        walkNodes(configuration, [&](MPersistentObject* parent, MPersistentObject* node) {
            // The answer turns false as soon as something is removed, which ends the walk before
            // the removed node is descended into.
            if (node->key() == eAttr_PaperHandlingDevices) removed = parent->removeByKey(eAttr_PaperHandlingDevices);
            return removed == nullptr;
        });
        // Also keeps the loop finite: if the key is found but the walk removes nothing, the test
        // stops here.
        ASSERT_NE(removed, nullptr);
        // removeByKey hands the node over to the test. It is deleted after the walk, when no
        // iterator is left on it.
        delete removed;
    }
    GPaperSourceFeature source(m_model.get());
    // The 5 is a marker: a failed listSources must leave the caller's vector as it was, not clear
    // it.
    std::vector<int16_t> codes {5};
    std::vector<RWWString> names;
    EXPECT_EQ(source.listSources(codes, &names), 0);
    EXPECT_EQ(codes, std::vector<int16_t> {5});
    EXPECT_TRUE(names.empty());
}

TEST_F(PaperSectionsTest, TheTabsShowTheLaterPagesOnlyWhileTheyHaveTheirOwnPaper)
{
    static const GDialogControl::Item items[] = {{kTabs, 216}, {2011, 0}, {0, 0}};
    auto* tabs = add(std::make_unique<GTabStripControl>(std::make_unique<GPaperSectionFeature>(m_model.get()), items));
    // Set before open(), so that the strip is built with two tabs.
    put(eAttr_SeparateAlternatePages, 1);
    open();
    ASSERT_EQ(tabs->strip().count(), 2);
    EXPECT_EQ(kv::platform::utf16ToUtf8(tabs->strip().label(0).str()), "Paper");
    EXPECT_EQ(kv::platform::utf16ToUtf8(tabs->strip().label(1).str()), "Later Pages");

    // Switched off, the strip keeps one tab and the back cover starts again
    // from the first paper's source.
    put(eAttr_PaperSource, 4);
    // A choice other than 0, so that the return to 0 can be seen below.
    put(eAttr_BackCover, 2);
    put(eAttr_SeparateAlternatePages, 0);
    // The puts change only the model; the refresh makes the strip count its tabs again.
    tabs->refresh(1);
    ASSERT_EQ(tabs->strip().count(), 1);
    EXPECT_EQ(kv::platform::utf16ToUtf8(tabs->strip().label(0).str()), "General");
    EXPECT_EQ(read(eAttr_BackCover), 0);
    EXPECT_EQ(read(eAttr_BackCoverSource), 4);
}

TEST_F(PaperSectionsTest, TheSectionCountComesFromTheSettingsAndTheSectionKeyIsAdded)
{
    // The removed node belongs to the caller. The feature then meets a UI state without the
    // section key and has to add it, with value 0.
    delete m_model->uiState().node()->removeByKey(eAttr_UiPaperTab);
    // The different-paper setting is still 0 here, so the count of 3 can come only from this key.
    put(eAttr_PaperSectionCount, 3);
    GPaperSectionFeature section(m_model.get());
    EXPECT_EQ(section.sectionCount(), 3);
    EXPECT_TRUE(m_model->uiState().has(eAttr_UiPaperTab));
    EXPECT_EQ(section.value(), 0);
    section.setValue(2);
    EXPECT_EQ(read(eAttr_UiPaperTab), 2);
}

TEST_F(PaperSectionsTest, DifferentPaperCopiesTheFirstPaperWhenSwitchedOn)
{
    put(eAttr_PaperSource, 3);
    putString(eAttr_MediaTypeName, "BrochGloss");
    static const GDialogControl::Item items[] = {{kDifferentPaper, 214}, {kDifferentPaperText, 214}, {0, 0}};
    // Making the control already writes: both alternate keys are checked before the page is
    // opened.
    add(std::make_unique<GDifferentPaperControl>(std::make_unique<GDifferentPaperFeature>(m_model.get()), items));
    // Made while off, the later pages take the first paper.
    EXPECT_EQ(read(eAttr_AlternatePaperSource), 3);
    EXPECT_EQ(readString(eAttr_AlternateMediaTypeName), "BrochGloss");
    open();
    EXPECT_FALSE(checked(kDifferentPaper));
    put(eAttr_PaperSource, 2);
    putString(eAttr_MediaTypeName, "IJPhoto");
    // The first paper changed while the box was off, so the click has to copy the current values,
    // 2 and "IJPhoto", not those from when the control was made.
    click(kDifferentPaper);
    EXPECT_EQ(read(eAttr_SeparateAlternatePages), 1);
    EXPECT_EQ(read(eAttr_AlternatePaperSource), 2);
    EXPECT_EQ(readString(eAttr_AlternateMediaTypeName), "IJPhoto");
    EXPECT_TRUE(checked(kDifferentPaper));

    // A second feature on the same model sees the box's setting but shows itself only in section
    // 0; in section 1 it is hidden, though the setting is still on.
    GDifferentPaperFeature feature(m_model.get());
    EXPECT_EQ(feature.state(), GFeature::eState_Enabled);
    putUiState(eAttr_UiPaperTab, 1);
    EXPECT_EQ(feature.state(), GFeature::eState_Hidden);
}

TEST_F(PaperSectionsTest, TheBackCoverChoiceShowsInItsSectionWithItsTexts)
{
    static const GDialogControl::Item items[] = {
        {2070, 0}, {2071, 0}, {2072, 0}, {2073, 0}, {2074, 0}, {2075, 0}, {2076, 0}, {2077, 0}, {0, 0}};
    put(eAttr_PaperSource, 2);
    // Differs from the first paper's 2, so that the copy made with the control shows.
    put(eAttr_BackCoverSource, 4);
    putUiState(eAttr_UiPaperTab, 2);
    add(std::make_unique<GBackCoverControl>(std::make_unique<GBackCoverFeature>(m_model.get()), items));
    // Made with choice 0, the back cover takes the first paper's source.
    EXPECT_EQ(read(eAttr_BackCoverSource), 2);
    // No page places the choice: it has a page of its own.
    kv::test::DialogBuilder page(u"Back cover", 200, 100, WS_POPUP);
    const char16_t* choices[] = {u"&None", u"&First page", u"&Other source"};
    // Only the first button carries WS_GROUP. The three then form one group in which checking one
    // clears the others, and the WS_GROUP of the first text ends it.
    for (int i = 0; i < 3; ++i)
        page.add(static_cast<uint32_t>(kBackCoverFirst + i), u"Button", choices[i],
            BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP : 0), 6, static_cast<int16_t>(6 + 12 * i), 80, 10);
    const char16_t* texts[] = {u"Later pages", u"Back cover", u"First paper", u"Source", u"Media"};
    for (int i = 0; i < 5; ++i)
        page.add(static_cast<uint32_t>(kBackCoverFirst + 3 + i), u"Static", texts[i], SS_LEFT | WS_GROUP, 100,
            static_cast<int16_t>(6 + 12 * i), 80, 8);
    openOwn(page.bytes());
    EXPECT_TRUE(checked(kBackCoverFirst));
    EXPECT_TRUE(visible(2072));
    EXPECT_TRUE(visible(2074));
    // With choice 0 the only text shown is 2074.
    for (int text : {2073, 2075, 2076, 2077})
        EXPECT_FALSE(visible(text)) << text;

    click(2072);
    EXPECT_EQ(read(eAttr_BackCover), 2);
    EXPECT_TRUE(checked(2072));
    EXPECT_FALSE(checked(kBackCoverFirst));
    // Makes the stored source differ from the first paper again; choosing 2071 then has to bring
    // it back to 2.
    put(eAttr_BackCoverSource, 3);
    click(2071);
    EXPECT_EQ(read(eAttr_BackCover), 1);
    EXPECT_EQ(read(eAttr_BackCoverSource), 2);

    // Outside its section every item hides.
    putUiState(eAttr_UiPaperTab, 0);
    // The section changes only in the UI state, so the items stay as they were until the refresh.
    m_page->refreshControls(1);
    for (int id = 2070; id <= 2077; ++id)
        EXPECT_FALSE(visible(id)) << id;
}

}  // namespace

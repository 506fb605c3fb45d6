// The media type list with its form-to-tray assignments and the printer's
// media names, the print quality modes with the transparency notice, and
// the print quality choices made from the resolution.
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/device/GFormToTrayDatabase.h"
#include "tests/platform/ui/DialogBuilder.h"
#include "tests/uiplugin/PaperPageHarness.h"
#include "uiplugin/controls/GMediaTypeCombo.h"
#include "uiplugin/features/GMediaTypeFeature.h"
#include "uiplugin/controls/GPrintQualityCombo.h"
#include "uiplugin/features/GPrintQualityFeature.h"
#include "uiplugin/features/GQualityModeFeature.h"
#include "uiplugin/controls/GQualityModeRadios.h"
#include "uiplugin/sheet/UiStateKeys.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Checks the media type list, the quality mode radios and the print quality list by what they
// leave in the settings. A test either calls a feature object directly or places a control on a
// page, opens the page, and then chooses, clicks or refreshes. Features and controls meet through
// the shared model, so a feature built in the test can read what a control's own feature wrote. A
// setting changed under an open page shows up in the lists and buttons after refreshControls.
// SetUp gives the tests the same starting values, and each test changes what it needs.
constexpr int kMediaList = 2018, kBest = 3031, kNormal = 3036, kDraft = 3032, kQualityLabel = 2079, kQualityList = 2080;

// Compared as a whole vector, so the order counts as well as the names. "Premium inkjet bright" is
// left out because it can be stored and named but is not offered.
const std::vector<std::string> kAllNamedMedia = {"Plain paper", "Premium inkjet paper", "Premium inkjet heavy",
    "Premium photo paper", "Photo paper", "Premium transparency", "Brochure glossy", "Brochure matte"};

class MediaQualityTest : public kv::test::PaperPageHarness {
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // tested here before the settings are touched.
        PaperPageHarness::SetUp();
        if (HasFatalFailure()) return;
        put(eAttr_SeparateAlternatePages, 0);
        put(eAttr_PaperSize, 1);
        put(eAttr_FitToSize, 0);
        put(eAttr_FitToSizePaperSize, 1);
        put(eAttr_PclPrintQuality, 0);
        put(eAttr_TransparencyNotice, 1);
        putString(eAttr_MediaTypeName, "Plain");
        putString(eAttr_AlternateMediaTypeName, "Plain");
        putUiState(eAttr_UiPaperTab, 0);
        // The removed node comes back to the caller, who deletes it. Starting without printer
        // names and assignments matters because either one changes what the media list offers.
        delete m_settings->removeByKey(eAttr_MediaNames);
        delete m_settings->removeByKey(eAttr_FormToTrayDatabase);
        // The cast gives null both for a missing node and for one of another type. In either case
        // a new composite is made.
        auto* resolution = dynamic_cast<GAttributeComposite*>(m_settings->findByKey(eAttr_Resolution));
        if (!resolution) {
            resolution = new GAttributeComposite(eAttr_Resolution);
            m_settings->insert(resolution);
        }
        // Each leaf is replaced, so the resolution starts at 600 by 600 with 1 bit per pixel.
        for (int32_t key : {static_cast<int32_t>(eAttr_XResolution), static_cast<int32_t>(eAttr_YResolution),
                 static_cast<int32_t>(eAttr_BitsPerPixel)}) {
            delete resolution->removeByKey(key);
            resolution->insert(new GValueAttribute(key == eAttr_BitsPerPixel ? 1 : 600, key));
        }
        m_resolution = resolution;
    }

    // Adds the printer's own media names, with keys counted from 1 in the order given. It adds a
    // new node without removing an old one, so it relies on SetUp's removal and one call per test.
    void mediaNames(std::initializer_list<const char*> names)
    {
        auto* list = new GAttributeComposite(eAttr_MediaNames);
        int32_t key = 1;
        for (const char* name : names)
            list->insert(new GStringAttribute(name, key++));
        m_settings->insert(list);
    }

    // The database goes into the settings while still empty. The returned pointer is for filling
    // it and must not be deleted by the test.
    GFormToTrayDatabase* assignments()
    {
        auto* database = new GFormToTrayDatabase(eAttr_FormToTrayDatabase);
        m_settings->insert(database);
        return database;
    }

    void addMediaList()
    {
        // The table ends with a {0, 0} entry. It is static so that it stays valid after this
        // function returns, while the control is in use.
        static const GDialogControl::Item items[] = {{kMediaList, 203}, {0, 0}};
        add(std::make_unique<GMediaTypeCombo>(std::make_unique<GMediaTypeFeature>(m_model.get()), items));
    }

    void addQualityRadios()
    {
        static const GDialogControl::Item items[] = {{kBest, 310}, {kNormal, 311}, {kDraft, 315}, {0, 0}};
        add(std::make_unique<GQualityModeRadios>(std::make_unique<GQualityModeFeature>(m_model.get()), items));
    }

    // Returns -1 for a missing leaf or one of another type, so that the comparison fails instead
    // of a null pointer being used.
    int32_t resolutionValue(int32_t key)
    {
        const auto* value = dynamic_cast<const GValueAttribute*>(m_resolution->findByKey(key));
        return value ? value->value() : -1;
    }

    // Points into the settings tree and is not owned here. SetUp assigns it again for each test.
    GAttributeComposite* m_resolution = nullptr;
};

TEST_F(MediaQualityTest, TheListOffersTheNamedMediaButBrightAndAtMostFivePrinterNames)
{
    // Six names are given, one more than the list takes, so "Sixth" must not appear.
    mediaNames({"Vellum", "Kraft", "Linen", "Parchment", "Onionskin", "Sixth"});
    addMediaList();
    open();
    std::vector<std::string> wanted = kAllNamedMedia;
    for (const char* name : {"Vellum", "Kraft", "Linen", "Parchment", "Onionskin"})
        wanted.push_back(name);
    EXPECT_EQ(entries(kMediaList), wanted);
    // Ids of printer names count up from 11133, so adding 2 picks the third name, "Linen". Its
    // text is stored as it stands, for the first pages and the alternate ones, since separate
    // pages are off.
    ASSERT_TRUE(choose(kMediaList, 11133 + 2));
    EXPECT_EQ(readString(eAttr_MediaTypeName), "Linen");
    EXPECT_EQ(readString(eAttr_AlternateMediaTypeName), "Linen");
    // A named medium is stored under its fixed short name, not under the text the list shows.
    ASSERT_TRUE(choose(kMediaList, 11127));
    EXPECT_EQ(readString(eAttr_MediaTypeName), "PremIJPhoto");
    EXPECT_EQ(selectedData(kMediaList), 11127);
}

TEST_F(MediaQualityTest, WithAssignmentsOnlyTheCurrentFormsMediaArePlainIsAlwaysOffered)
{
    // Once assignments exist this printer name is not offered, as the expected lists below show.
    mediaNames({"Vellum"});
    // Letter (1) is assigned to nothing; Legal (2) to a premium paper.
    assignments()->assign(2, 2, 11124);
    addMediaList();
    open();
    EXPECT_EQ(entries(kMediaList), std::vector<std::string> {"Plain paper"});

    // Moving to the assigned form adds its medium after plain paper.
    put(eAttr_PaperSize, 2);
    m_page->refreshControls(1);
    EXPECT_EQ(entries(kMediaList), (std::vector<std::string> {"Plain paper", "Premium inkjet paper"}));
    // Under fit to size the target form counts.
    put(eAttr_FitToSize, 1);
    // The target form is still 1 from SetUp, and nothing is assigned to it. The list therefore
    // shrinks to plain paper although the paper size is 2.
    m_page->refreshControls(1);
    EXPECT_EQ(entries(kMediaList), std::vector<std::string> {"Plain paper"});
}

TEST_F(MediaQualityTest, AStoredBrightPaperIsNamedButNotSelectable)
{
    putString(eAttr_MediaTypeName, "PremIJBright");
    GMediaTypeFeature media(m_model.get());
    RWCString name;
    media.currentName(name);
    EXPECT_STREQ(name.data(), "Premium inkjet bright");
    addMediaList();
    open();
    EXPECT_EQ(entries(kMediaList), kAllNamedMedia);
    // The stored medium has no entry to select, so there is no selected data, and -1 is returned.
    EXPECT_EQ(selectedData(kMediaList), -1);
}

TEST_F(MediaQualityTest, NamesAndIdsMapByTheFixedTable)
{
    // The match is exact, including case: "plain" is not "Plain". It gets 11133, the first id of
    // the printer names, and so does an empty name.
    const struct {
        const char* name;
        int16_t id;
    } names[] = {{"Plain", 11101}, {"PremIJTrans", 11129}, {"BrochMatte", 11131}, {"plain", 11133}, {"", 11133}};
    for (const auto& c : names) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GMediaTypeFeature::idOfName(RWCString(c.name)), c.id);
    }
    // In the other direction an id outside the table, such as 11110 or -1, falls back to "Plain".
    // Id 11133 stores the shown text it was given.
    const struct {
        int32_t id;
        const char* stored;
    } ids[] = {{11101, "Plain"}, {11124, "PremIJPaper"}, {11131, "BrochMatte"}, {11110, "Plain"}, {-1, "Plain"},
        {11133, "Shown text"}};
    for (const auto& c : ids) {
        SCOPED_TRACE(c.id);
        EXPECT_STREQ(GMediaTypeFeature::nameOfId(c.id, RWCString("Shown text")).data(), c.stored);
    }
}

TEST_F(MediaQualityTest, TheLaterPagesSectionEditsOnlyTheirMedia)
{
    // With the section at 1, a new medium goes to the alternate pages alone, even though separate
    // pages are off.
    putUiState(eAttr_UiPaperTab, 1);
    GMediaTypeFeature media(m_model.get());
    media.setName(RWCString("Brochure glossy"), 11130);
    EXPECT_EQ(readString(eAttr_AlternateMediaTypeName), "BrochGloss");
    EXPECT_EQ(readString(eAttr_MediaTypeName), "Plain");
    // Back in the first section with separate pages on, only the main medium changes. The
    // alternate one keeps "BrochGloss" from the step before, which shows that it was not written.
    putUiState(eAttr_UiPaperTab, 0);
    put(eAttr_SeparateAlternatePages, 1);
    media.setName(RWCString("Photo paper"), 11128);
    EXPECT_EQ(readString(eAttr_MediaTypeName), "IJPhoto");
    EXPECT_EQ(readString(eAttr_AlternateMediaTypeName), "BrochGloss");
}

TEST_F(MediaQualityTest, TheBestModeOnTransparenciesShowsTheNoticeFirstUnlessSwitchedOff)
{
    putString(eAttr_MediaTypeName, "PremIJTrans");
    addQualityRadios();
    open();
    EXPECT_TRUE(checked(kNormal));
    for (int16_t noticeSwitch : {1, 0}) {
        SCOPED_TRACE(noticeSwitch);
        put(eAttr_TransparencyNotice, noticeSwitch);
        // The first pass leaves mode 1 behind, so the mode is set back before the next click.
        put(eAttr_PclPrintQuality, 0);
        m_page->refreshControls(1);
        kv::ui::resetScript(2000);
        bool shown = false;
        // None of the modes 1, 0 and -1, so a callback that did not run cannot be mistaken for a
        // stored mode.
        int32_t modeWhileShown = -2;
        // Runs while the notice is up. Reading mode 0 there proves that the new mode is written
        // after the notice, not before it.
        kv::ui::scriptCall([&](HWND) {
            shown = true;
            modeWhileShown = read(eAttr_PclPrintQuality);
        });
        // The answer has to be queued before the click, because the notice comes up during the
        // click.
        kv::ui::scriptPress(IDOK);
        click(kBest);
        // In the second pass no notice appears and the queued steps stay unused, so they are
        // cleared here.
        kv::ui::resetScript(2000);
        EXPECT_EQ(shown, noticeSwitch == 1);
        if (shown) {
            EXPECT_EQ(modeWhileShown, 0);
        }
        EXPECT_EQ(read(eAttr_PclPrintQuality), 1);
        EXPECT_EQ(resolutionValue(eAttr_XResolution), 600);
    }
}

TEST_F(MediaQualityTest, EachModeWritesItsResolution)
{
    // The stored mode is 1 minus the choice: choice 0 gives 1 and choice 2 gives -1. The normal
    // choice writes 300 for plain paper but 600 for photo paper, and with separate pages on the
    // plain rows all write 600.
    const struct {
        const char* media;
        int16_t separate, choice;
        int32_t mode, resolution;
    } cases[] = {
        {"Plain", 0, 0, 1, 600},
        {"Plain", 0, 1, 0, 300},
        {"PremIJBright", 0, 1, 0, 300},
        {"PremIJTrans", 0, 1, 0, 300},
        {"PremIJPhoto", 0, 1, 0, 600},
        {"PremIJPhoto", 0, 2, -1, 300},
        {"Plain", 1, 0, 1, 600},
        {"Plain", 1, 1, 0, 600},
        {"Plain", 1, 2, -1, 600},
    };
    // One feature serves all the cases, so it has to take the media and the separate pages switch
    // from the settings at each call.
    GQualityModeFeature mode(m_model.get());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.media) + " " + std::to_string(c.separate) + " " + std::to_string(c.choice));
        putString(eAttr_MediaTypeName, c.media);
        put(eAttr_SeparateAlternatePages, c.separate);
        mode.setChoice(c.choice);
        EXPECT_EQ(read(eAttr_PclPrintQuality), c.mode);
        EXPECT_EQ(mode.choice(), c.choice);
        EXPECT_EQ(resolutionValue(eAttr_XResolution), c.resolution);
        EXPECT_EQ(resolutionValue(eAttr_YResolution), c.resolution);
    }
}

TEST_F(MediaQualityTest, TheLockedThirdModeIsDisabled)
{
    putUiState(eAttr_UiQualityModeState, 1);
    addQualityRadios();
    open();
    EXPECT_TRUE(IsWindowEnabled(item(kBest)));
    EXPECT_FALSE(IsWindowEnabled(item(kDraft)));
    // The state is read again on a refresh, so the radio becomes available without reopening the
    // page.
    putUiState(eAttr_UiQualityModeState, 0);
    m_page->refreshControls(1);
    EXPECT_TRUE(IsWindowEnabled(item(kDraft)));
}

TEST_F(MediaQualityTest, ResolutionsClassifyIntoQualityChoices)
{
    // The kind counts in the extended form at 1200 by 1200 with 1 bit: 141, 180 and 212 give 4, 5
    // and 6, and the other kind tried, 7, gives 2. Choice 0 needs 600 both ways with 2 bits, so
    // 600 by 300 falls to 2, as does 300 by 300 with 2 bits.
    const struct {
        uint16_t x, y, bits;
        int16_t kind;
        int16_t basic, extended;
    } cases[] = {
        {600, 600, 2, 0, 0, 0},
        {1200, 1200, 2, 0, 1, 1},
        {1200, 1200, 1, 141, 1, 4},
        {1200, 1200, 1, 180, 1, 5},
        {1200, 1200, 1, 212, 1, 6},
        {1200, 1200, 1, 7, 1, 2},
        {600, 600, 1, 0, 2, 2},
        {300, 300, 1, 0, 3, 3},
        {300, 300, 2, 0, 2, 2},
        {600, 300, 2, 0, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "x" + std::to_string(c.y) + "x" + std::to_string(c.bits) + " kind " +
            std::to_string(c.kind));
        const GPrintQualityFeature::Triple triple {c.x, c.y, c.bits, c.kind};
        EXPECT_EQ(GPrintQualityFeature::classify(triple, false), c.basic);
        EXPECT_EQ(GPrintQualityFeature::classify(triple, true), c.extended);
    }
}

TEST_F(MediaQualityTest, AQualityChoiceWritesItsResolutionInEitherForm)
{
    // An enhancement of 7 in the basic rows is the value set before the call, so it means "left
    // alone". The extended rows write 4, 0 or -1 over it.
    const struct {
        bool extended;
        int16_t choice;
        int32_t resolution, bits, kind, enhancement;  // kind -1: not written
    } cases[] = {
        {false, 0, 600, 2, -1, 7},
        {false, 1, 1200, 1, -1, 0},
        {false, 3, 300, 1, -1, 7},
        {false, -1, 600, 1, -1, 7},
        {true, 0, 600, 2, 0, 4},
        {true, 1, 1200, 1, 0, 0},
        {true, 4, 1200, 1, 141, -1},
        {true, 5, 1200, 1, 180, -1},
        {true, 6, 1200, 1, 212, 0},
        {true, -1, 600, 1, 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.extended) + " " + std::to_string(c.choice));
        // The presence of this key makes the feature extended. It is removed in each pass so that
        // an earlier case cannot decide the form of a later one.
        delete m_settings->removeByKey(eAttr_DitherMode);
        if (c.extended) put(eAttr_DitherMode, 18);
        // 99 and 7 are markers that no case writes, so an untouched setting can be told from a
        // written one.
        put(eAttr_DitherKind, 99);
        put(eAttr_ResolutionEnhancement, 7);
        GPrintQualityFeature quality(m_model.get());
        EXPECT_EQ(quality.isExtended(), c.extended);
        if (c.extended)
            quality.setExtendedChoice(c.choice);
        else
            quality.setChoice(c.choice);
        EXPECT_EQ(resolutionValue(eAttr_XResolution), c.resolution);
        EXPECT_EQ(resolutionValue(eAttr_YResolution), c.resolution);
        EXPECT_EQ(resolutionValue(eAttr_BitsPerPixel), c.bits);
        EXPECT_EQ(read(eAttr_DitherKind), c.kind == -1 ? 99 : c.kind);
        EXPECT_EQ(read(eAttr_ResolutionEnhancement), c.enhancement);
        // Choice -1 writes 600 by 600 with 1 bit, which classifies as 2, so it cannot be read back
        // as -1.
        if (c.choice >= 0) {
            EXPECT_EQ(quality.choice(), c.choice);
        }
    }
}

TEST_F(MediaQualityTest, TheQualityListOffersTheChoicesOfThePrintersModes)
{
    GPrintQualityFeature quality(m_model.get());
    GValueList choices;
    quality.choices(choices);
    // Stops here on an empty list, since the first choice is used below.
    ASSERT_FALSE(choices.empty());
    // No page places the list: it has a page of its own, with its label.
    static const GDialogControl::Item items[] = {{kQualityLabel, 0}, {kQualityList, 0}, {0, 0}};
    add(std::make_unique<GPrintQualityCombo>(std::make_unique<GPrintQualityFeature>(m_model.get()), items));
    openOwn(kv::test::DialogBuilder(u"Quality", 160, 60, WS_POPUP)
                .add(kQualityLabel, u"Static", u"Quality:", SS_LEFT, 6, 6, 60, 8)
                .add(kQualityList, u"ComboBox", u"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 6, 18, 120, 80)
                .bytes());
    std::vector<std::string> wanted;
    // The expected texts are loaded through the control's own mapping from choice to string. The
    // test therefore checks which entries appear and in what order, not their wording.
    for (int16_t choice : choices) {
        RWWString text;
        ASSERT_GT(GUIResources::loadString(GPrintQualityCombo::displayStringOf(choice), text), 0);
        wanted.push_back(kv::platform::utf16ToUtf8(text.str()));
    }
    EXPECT_EQ(entries(kQualityList), wanted);
    // The entry is picked by its data, which is the choice itself. The outer feature then reads
    // the result through the shared model.
    ASSERT_TRUE(choose(kQualityList, choices.at(0)));
    EXPECT_EQ(quality.choice(), choices.at(0));
}

}  // namespace

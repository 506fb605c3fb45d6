// The paper size feature: a paper's size as text in the user's unit, fit to
// size for a paper beyond the printer's sizes with the page-layout warning,
// the booklet switched off by every new paper, and the unit switch.
#include "engine/attributes/AttributeKeys.h"
#include "engine/device/GMedia.h"
#include "engine/device/GMediaPool.h"
#include "engine/foundation/ClassIDs.h"
#include "platform/text/TextConversion.h"
#include "platform/ui/UiTest.h"
#include "tests/uiplugin/ResourceSheetHarness.h"
#include "uiplugin/features/GPaperSizeFeature.h"
#include "uiplugin/sheet/GUIResources.h"
#include "uiplugin/sheet/UiStateKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Each test starts from one known document: letter paper (code 1) at 600 dpi, upright, one page
// per sheet, full scale, no booklet and no fit to size. SetUp also puts one oversized paper into
// the model's media pool, which gives the tests something outside the printer's range. Tests then
// overwrite single keys with put, act through a GPaperSizeFeature on the same model and read the
// keys back, so the model is the state shared by fixture and feature.
class PaperSizeFeatureTest : public kv::test::ResourceSheetHarness {
protected:
    void SetUp() override
    {
        ResourceSheetHarness::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so this check keeps the
        // lines below from using a model that was not set up.
        if (HasFatalFailure()) return;
        for (int32_t key : {eAttr_XResolution, eAttr_YResolution})
            put(key, 600);
        put(eAttr_Orientation, 0);
        put(eAttr_PaperSize, 1);
        put(eAttr_MeasurementUnit, 1);
        put(eAttr_PagesPerSheet, 1);
        put(eAttr_ScalePercent, 100);
        put(eAttr_AlternateTextTable, 0);
        put(eAttr_Booklet, 0);
        put(eAttr_BookletPaperSize, 1);
        put(eAttr_FitToSize, 0);
        put(eAttr_FitToSizePaperSize, 1);
        // A ledger-sized paper 44, larger than the printer's largest size.
        auto* pool = static_cast<GMediaPool*>(
            m_model->configurationAccess().findAttribute(eAttr_MediaPool, ClassID::GMediaPool));
        // The insert below goes through this pointer, so a missing pool must end SetUp here.
        ASSERT_NE(pool, nullptr);
        // At 600 dots per inch, 6600 x 10200 dots make 11 x 17 inches, the text expected for paper
        // 44 further down. The printable area is 200 dots smaller each way, which is the offset of
        // 100 on both sides.
        pool->insert(new GMedia("Ledger", GPoint(6600, 10200), GPoint(6400, 10000), GPoint(100, 100), 0, 44, 600, 600,
            190, 0, nullptr, nullptr));
    }

    // The text starts as "old", so anything sizeText leaves in the string shows up in the
    // comparison.
    std::string sizeText(int printed)
    {
        GPaperSizeFeature feature(m_model.get());
        RWWString text(u"old");
        feature.sizeText(text, printed);
        return kv::platform::utf16ToUtf8(text.str());
    }

    // Counts since the last clearJournal, so a test that wants the boxes of one step has to clear
    // the journal before it.
    size_t messageBoxes()
    {
        size_t count = 0;
        for (const auto& entry : kv::ui::journalEntries())
            count += entry.kind == "messagebox";
        return count;
    }
};

TEST_F(PaperSizeFeatureTest, TheSizeTextIsInTheUsersUnitAndTurnsWithThePage)
{
    // With unit 0 the locale's measure decides: 0 gives millimetres, 1 gives inches. Letter is
    // then 8.5 * 25.4 = 215.9 and 11 * 25.4 = 279.4, shown as 216 x 279. A4 in inches is 210 /
    // 25.4 = 8.27 by 297 / 25.4 = 11.69. The fit target, the booklet sheet and the swap for two
    // pages count only when printed is 1; on screen the chosen paper is shown as it is.
    const struct {
        const char* what;
        int16_t paper, orientation, unit;
        int measure;
        const char16_t* separator;
        int printed;
        int16_t fit, booklet, pages;
        const char* text;
    } cases[] = {
        {"letter in portrait", 1, 0, 1, 1, u".", 0, 0, 0, 1, "8.5 x 11 in"},
        {"letter in landscape", 1, 90, 1, 1, u".", 0, 0, 0, 1, "11 x 8.5 in"},
        {"a4 in millimetres", 23, 0, 2, 1, u".", 0, 0, 0, 1, "210 x 297 mm"},
        {"a4 in inches", 23, 0, 1, 1, u".", 0, 0, 0, 1, "8.27 x 11.69 in"},
        {"a comma", 1, 0, 1, 1, u",", 0, 0, 0, 1, "8,5 x 11 in"},
        {"the locale's millimetres", 1, 0, 0, 0, u".", 0, 0, 0, 1, "216 x 279 mm"},
        {"the locale's inches", 2, 0, 0, 1, u".", 0, 0, 0, 1, "8.5 x 14 in"},
        {"the fit target when printed", 44, 0, 1, 1, u".", 1, 1, 0, 1, "8.5 x 11 in"},
        {"the fit target not printed", 44, 0, 1, 1, u".", 0, 1, 0, 1, "11 x 17 in"},
        {"the booklet sheet turned", 24, 0, 1, 1, u".", 1, 0, 1, 1, "11 x 8.5 in"},
        {"two pages per sheet swap", 1, 0, 1, 1, u".", 1, 0, 0, 2, "11 x 8.5 in"},
        {"two pages per sheet on screen", 1, 0, 1, 1, u".", 0, 0, 0, 2, "8.5 x 11 in"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row writes every key it depends on, so none inherits from the row before. The fit
        // target and the booklet paper are not in the table and stay at letter from SetUp, which
        // is why paper 44 prints as 8.5 x 11.
        locale(c.measure, c.separator);
        put(eAttr_PaperSize, c.paper);
        put(eAttr_Orientation, c.orientation);
        put(eAttr_MeasurementUnit, c.unit);
        put(eAttr_FitToSize, c.fit);
        put(eAttr_Booklet, c.booklet);
        put(eAttr_PagesPerSheet, c.pages);
        EXPECT_EQ(sizeText(c.printed), c.text);
    }
}

TEST_F(PaperSizeFeatureTest, APaperThePrinterLacksGivesAnEmptyText)
{
    // No paper in the pool has code 99. The size text must then be cleared, not left at "old", and
    // the call returns 0. An unknown paper also does not count as outside the range, so it cannot
    // be taken for an oversized one.
    put(eAttr_PaperSize, 99);
    GPaperSizeFeature feature(m_model.get());
    RWWString text(u"old");
    EXPECT_EQ(feature.sizeText(text, 0), 0);
    EXPECT_TRUE(text.str().empty());
    EXPECT_EQ(feature.isOutsidePrintableRange(99), 0);
}

TEST_F(PaperSizeFeatureTest, OnlyPapersBeyondThePrintersSizesAreOutside)
{
    GPaperSizeFeature feature(m_model.get());
    EXPECT_EQ(feature.isOutsidePrintableRange(44), 1);
    for (int16_t code : {1, 2, 23, 24, 17384, 17385})
        EXPECT_EQ(feature.isOutsidePrintableRange(code), 0) << code;
    // Code 0 stands for the document's current paper, so the answer for 0 follows the value
    // written here.
    put(eAttr_PaperSize, 44);
    EXPECT_EQ(feature.isOutsidePrintableRange(0), 1);
}

// Choosing a paper: what is written and whether the warning shows, for the
// layouts that cannot go with fit to size.
TEST_F(PaperSizeFeatureTest, APaperBeyondTheLargestSwitchesFitToSizeOnAfterTheWarning)
{
    // A row gives the paper to choose, the layout before it, the scripted answer and the values
    // expected afterwards. Agreeing to paper 44 turns fit to size on with target 43 and brings
    // pages, scale and the alternate switch back to 1, 100 and 0. Cancelling leaves paper 1 and
    // the old layout. Paper 2 is in range, so four pages at 50 percent pass without a question.
    const struct {
        const char* what;
        int16_t code;
        int16_t pages, scale, alternate, booklet;
        int answer;  // 0: no warning expected
        int16_t paper, fit, target, pagesAfter, scaleAfter, alternateAfter;
    } cases[] = {
        {"nothing to reset", 44, 1, 100, 0, 0, 0, 44, 1, 43, 1, 100, 0},
        {"four pages cancelled", 44, 4, 100, 0, 0, IDCANCEL, 1, 0, 1, 4, 100, 0},
        {"four pages agreed", 44, 4, 100, 0, 0, IDOK, 44, 1, 43, 1, 100, 0},
        {"scaling agreed", 44, 1, 50, 0, 0, IDOK, 44, 1, 43, 1, 100, 0},
        {"booklet cancelled", 44, 1, 100, 0, 2, IDCANCEL, 1, 0, 1, 1, 100, 0},
        {"switch 293 without the capability", 44, 1, 100, 1, 0, IDOK, 44, 1, 43, 1, 100, 0},
        {"a paper in range", 2, 4, 50, 1, 0, 0, 2, 0, 1, 4, 50, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The row before may have left paper 44 selected with fit to size on. Choosing 44 again
        // would then be a choice of the current paper, which writes nothing, so the start values
        // are put back first.
        put(eAttr_PaperSize, 1);
        put(eAttr_FitToSize, 0);
        put(eAttr_FitToSizePaperSize, 1);
        put(eAttr_PagesPerSheet, c.pages);
        put(eAttr_ScalePercent, c.scale);
        put(eAttr_AlternateTextTable, c.alternate);
        put(eAttr_Booklet, c.booklet);
        kv::ui::resetScript(2000);
        kv::ui::clearJournal();
        // An answer is scripted only where a warning is due; the box count further down catches a
        // warning in the other rows.
        if (c.answer) kv::ui::answerMessageBox(c.answer);
        GPaperSizeFeature feature(m_model.get());
        // The change has to be open before setValue, because changedKeys is used below to see what
        // the call wrote.
        m_model->beginChange(nullptr);
        // The return value is 0 only for a cancelled warning; a paper that needs no warning gives
        // 1 as well.
        EXPECT_EQ(feature.setValue(c.code), c.answer == IDCANCEL ? 0 : 1);
        EXPECT_EQ(messageBoxes(), c.answer ? 1u : 0u);
        EXPECT_EQ(read(eAttr_PaperSize), c.paper);
        EXPECT_EQ(read(eAttr_FitToSize), c.fit);
        EXPECT_EQ(read(eAttr_FitToSizePaperSize), c.target);
        EXPECT_EQ(read(eAttr_PagesPerSheet), c.pagesAfter);
        EXPECT_EQ(read(eAttr_ScalePercent), c.scaleAfter);
        EXPECT_EQ(read(eAttr_AlternateTextTable), c.alternateAfter);
        // Any new paper switches the booklet off; a cancel leaves it.
        EXPECT_EQ(read(eAttr_Booklet), c.answer == IDCANCEL ? c.booklet : 0);
        // Equal values alone would also fit a feature that wrote and then restored them. The empty
        // key list shows that a cancel comes before the first write.
        if (c.answer == IDCANCEL) {
            EXPECT_TRUE(m_model->changedKeys().empty());
        }
        m_model->endChange();
    }
}

TEST_F(PaperSizeFeatureTest, ChoosingTheCurrentPaperWritesNothing)
{
    // With the booklet on, a repeated choice of paper 1 would show itself by switching it off. The
    // call still returns 1, so success does not mean that something changed; changedInEdit tells
    // the two apart.
    put(eAttr_Booklet, 1);
    GPaperSizeFeature feature(m_model.get());
    m_model->beginChange(nullptr);
    EXPECT_EQ(feature.setValue(1), 1);
    EXPECT_TRUE(m_model->changedKeys().empty());
    EXPECT_EQ(read(eAttr_Booklet), 1);
    EXPECT_EQ(feature.changedInEdit(), 0);
    put(eAttr_Booklet, 0);
    EXPECT_EQ(feature.setValue(2), 1);
    EXPECT_EQ(feature.changedInEdit(), 1);
    m_model->endChange();
}

TEST_F(PaperSizeFeatureTest, TheUnitTogglesStartingFromTheLocale)
{
    // Unit 1 becomes 2 and unit 2 becomes 1, whatever the locale says. Unit 0 first takes the
    // locale's unit and then leaves it: inches (measure 1) go to 2, millimetres (measure 0) go to
    // 1. The unknown unit 7 ends at 1 even under an inch locale, so it is handled like 2 and not
    // like 0.
    const struct {
        int16_t unit;
        int measure;
        int16_t after;
    } cases[] = {{1, 0, 2}, {2, 1, 1}, {0, 1, 2}, {0, 0, 1}, {7, 1, 1}};
    // One feature serves all rows, so it has to read the unit and the locale at each call and not
    // keep them from its construction.
    GPaperSizeFeature feature(m_model.get());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.unit << " " << c.measure);
        locale(c.measure, u".");
        put(eAttr_MeasurementUnit, c.unit);
        EXPECT_EQ(feature.toggleUnit(), 1);
        EXPECT_EQ(read(eAttr_MeasurementUnit), c.after);
    }
}

TEST_F(PaperSizeFeatureTest, TheStateFollowsThePaperTab)
{
    GPaperSizeFeature feature(m_model.get());
    // The tab lives in the sheet's UI state, not in the document. Tab 5 gives state 2, so a value
    // past the last known tab does not pass through unchanged.
    const struct {
        int16_t tab, state;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {5, 2}};
    for (const auto& c : cases) {
        ASSERT_EQ(m_model->uiState().setValue(eAttr_UiPaperTab, c.tab), 1);
        EXPECT_EQ(feature.state(), c.state) << c.tab;
    }
}

TEST_F(PaperSizeFeatureTest, TheOfferedSizesComeFromTheDriverObject)
{
    std::vector<uint16_t> codes;
    GPaperSizeFeature feature(m_model.get());
    // The lambda captures nothing, so it can serve as a plain callback function; the vector
    // reaches it through the user pointer.
    const auto collect = [](uint32_t, uint16_t code, const char16_t*, void* user) {
        static_cast<std::vector<uint16_t>*>(user)->push_back(code);
        return 1;
    };
    const uint32_t calls = feature.enumerateSizes(collect, &codes);
    // The returned number has to agree with how often the callback ran, and letter must be among
    // the codes it received.
    EXPECT_EQ(calls, codes.size());
    EXPECT_NE(std::find(codes.begin(), codes.end(), 1), codes.end());
}

}  // namespace

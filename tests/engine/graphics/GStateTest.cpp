/*
 * Pins down how a state files attributes, both one at a time and by merging another state into it.
 * Insertion looks for a child of the same family and key, then drops the newcomer if it is
 * equivalent, replaces the old child in place, or appends. A merge applies the same matching to
 * each child when the keys of the two states agree, and files the other state whole when they
 * differ. Changed flags matter throughout, because they record what a merge really altered.
 */
#include "engine/graphics/GState.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/foundation/MHandle.h"
#include "engine/graphics/GGraphicBundle.h"
#include "tests/engine/graphics/TestGraphicAttributes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// "class:key:value" for each child, with a * for a set changed flag.
std::vector<std::string> describe(const GAttributeComposite& state)
{
    // The value part stays empty for a child that is none of the four kinds tested below, such as
    // a sub-state.
    std::vector<std::string> out;
    for (uint32_t i = 0; i < state.entries(); ++i) {
        const GAttribute* child = state.childAt(i);
        std::string value;
        if (const auto* pen = dynamic_cast<const TestPen*>(child)) value = std::to_string(pen->value);
        if (const auto* pen = dynamic_cast<const TestDashedPen*>(child)) value = std::to_string(pen->value);
        if (const auto* brush = dynamic_cast<const TestBrush*>(child)) value = std::to_string(brush->value);
        if (const auto* number = dynamic_cast<const GValueAttribute*>(child)) value = std::to_string(number->value());
        out.push_back(std::to_string(child->isA()) + ":" + std::to_string(child->key()) + ":" + value +
            (child->isChanged() ? "*" : ""));
    }
    return out;
}

class GStateTest : public ::testing::Test {
protected:
    // The state is a fixture member and outlives this call, so it must be cleared before the
    // counters are read. Objects local to a test body are already gone by now.
    void TearDown() override
    {
        m_state.clear();
        EXPECT_EQ(TestPen::alive, 0);
        EXPECT_EQ(TestDashedPen::alive, 0);
        EXPECT_EQ(TestBrush::alive, 0);
    }
    GState m_state;
};

TEST_F(GStateTest, InsertKeepsOneAttributePerFamilyAndKey)
{
    // The steps build on one another: each expected list is the state left by the steps before it,
    // so their order cannot be changed freely.
    const struct {
        const char* name;
        std::function<GAttribute*()> make;
        std::vector<std::string> after;
    } steps[] = {
        {"a pen is appended", [] { return new TestPen(160, 1); }, {"4101:160:1*"}},
        {"a brush is another family", [] { return new TestBrush(154, 1); }, {"4101:160:1*", "4103:154:1*"}},
        {"a pen with key 0 is another key", [] { return new TestPen(0, 2); },
            {"4101:160:1*", "4103:154:1*", "4101:0:2*"}},
        {"a dashed pen replaces the pen of its family in place", [] { return new TestDashedPen(160, 3); },
            {"4102:160:3", "4103:154:1*", "4101:0:2*"}},
        {"an equivalent one is dropped and the flag stays", [] { return new TestDashedPen(160, 3); },
            {"4102:160:3", "4103:154:1*", "4101:0:2*"}},
        {"a null one changes nothing", [] { return nullptr; }, {"4102:160:3", "4103:154:1*", "4101:0:2*"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        GAttribute* attribute = step.make();
        // Dashed pens go in with a cleared flag while other new attributes arrive changed. The
        // missing star afterwards shows that insertion keeps the flag as it came and does not set
        // it.
        if (attribute != nullptr && attribute->isA() == 4102 && attribute->key() == 160) attribute->setChanged(0);
        m_state.insert(attribute);
        EXPECT_EQ(describe(m_state), step.after);
    }
}

// Replacement in a list of one is tried separately, since taking out the old child leaves no
// neighbour to mark the position.
TEST_F(GStateTest, ReplacingTheOnlyChildLeavesOneChild)
{
    m_state.insert(new TestPen(160, 1));
    m_state.insert(new TestPen(160, 2));
    EXPECT_EQ(describe(m_state), (std::vector<std::string> {"4101:160:2*"}));
}

TEST_F(GStateTest, MergeFilesEachChildAndMarksWhatItAddsOrReplaces)
{
    m_state.insert(new TestPen(160, 1));
    m_state.insert(new TestBrush(154, 1));
    m_state.markAllUnchanged();

    GState other;
    auto* equalPen = new TestPen(160, 1);
    auto* newBrush = new TestBrush(154, 2);
    auto* extraPen = new TestPen(0, 3);
    other.insert(equalPen);
    other.insert(newBrush);
    other.insert(extraPen);
    // With flags cleared on both sides, a star seen after the merge can have been set only by the
    // merge.
    other.markAllUnchanged();

    m_state.merge(&other);
    EXPECT_EQ(describe(m_state), (std::vector<std::string> {"4101:160:1", "4103:154:2*", "4101:0:3*"}));
    // Replaced and added children are the other's, now shared.
    EXPECT_EQ(m_state.childAt(1), newBrush);
    EXPECT_EQ(m_state.childAt(2), extraPen);
    // The equivalent pen was not taken over; the state keeps its own object, with its flag still
    // clear.
    EXPECT_NE(m_state.childAt(0), equalPen);
    EXPECT_EQ(other.entries(), 3u);
    other.clear();
}

TEST_F(GStateTest, MergeOfAnotherKeyFilesTheWholeStateWithoutDeletingIt)
{
    // The caller's state is held by a command, as a peripheral receives it.
    const MHandle<GState> page(new GState(eAttr_PageState));
    page->insert(new TestPen(160, 1));
    // Cleared so that the value 1 read after the merge shows that filing the state marked it.
    page->setChanged(0);
    m_state.merge(page.get());
    ASSERT_EQ(m_state.entries(), 1u);
    EXPECT_EQ(m_state.childAt(0), page.get());
    EXPECT_EQ(page->isChanged(), 1);

    // Filing an equivalent one again leaves the state and the caller's
    // object alone.
    const MHandle<GState> twin(new GState(eAttr_PageState));
    // The twin is a different object with equal contents, which separates a comparison by content
    // from one by address.
    twin->insert(new TestPen(160, 1));
    m_state.merge(twin.get());
    EXPECT_EQ(m_state.entries(), 1u);
    EXPECT_EQ(m_state.childAt(0), page.get());
    EXPECT_EQ(twin->entries(), 1u);
    m_state.clear();
    // The handle still holds the page after the state lets go of it, so its pen is intact.
    EXPECT_EQ(page->entries(), 1u);
    page->clear();
    twin->clear();
}

TEST_F(GStateTest, SubStatesMergeRecursivelyAndBundlesAreReplacedWhole)
{
    auto* page = new GState(eAttr_PageState);
    page->insert(new GValueAttribute(1, eAttr_Duplex));
    page->insert(new GValueAttribute(1, eAttr_Copies));
    m_state.insert(page);
    auto* bundle = new GGraphicBundle;
    bundle->setPen(new TestPen(0, 1));
    bundle->setBrush(new TestBrush(0, 1));
    m_state.insert(bundle);
    m_state.markAllUnchanged();
    // The page's children get their own call, so that the star expected on one of them below comes
    // from the merge.
    page->markAllUnchanged();

    GState other;
    auto* otherPage = new GState(eAttr_PageState);
    otherPage->insert(new GValueAttribute(2, eAttr_Duplex));
    other.insert(otherPage);
    auto* otherBundle = new GGraphicBundle;
    otherBundle->setPen(new TestPen(0, 2));
    other.insert(otherBundle);

    m_state.merge(&other);
    EXPECT_EQ(m_state.childAt(0), page);
    // The page object stays and takes in the new duplex value: key 253 goes from 1 to 2 and is
    // marked, while the copies entry, absent from the other page, remains unmarked.
    EXPECT_EQ(describe(*page), (std::vector<std::string> {"763:253:2*", "763:291:1"}));
    EXPECT_EQ(m_state.childAt(1), otherBundle);
    // The incoming bundle had no brush. The old brush is lost with the old bundle, because bundles
    // are not merged member by member.
    EXPECT_EQ(otherBundle->brush(), nullptr);
    other.clear();
}

}  // namespace

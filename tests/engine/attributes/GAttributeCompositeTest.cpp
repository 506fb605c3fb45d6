/*
 * Pins how a GAttributeComposite owns, searches, sends, merges, copies and stores a tree of
 * attributes. The tests build small trees with value() and group(), hand raw pointers over through
 * insert(), and read the outcome back from the children, their keys and their changed flags. Sends
 * go to a RecordingPeripheral, whose log shows which leaves were visited and in what order. The
 * storage tests spell out the expected bytes and pass them through a FileForm. A Stranger plays
 * the object a tree must refuse, and its count of live instances shows whether a refused one was
 * destroyed.
 */
#include "engine/attributes/GAttributeComposite.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/foundation/MHandle.h"
#include "engine/foundation/MIterator.h"
#include "engine/foundation/MPersistentComposite.h"
#include "platform/rw/RWBoundsErr.h"
#include "tests/engine/attributes/AttributeTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using kv::test::RecordingPeripheral;

// A leaf that is not an attribute and counts how many of it are alive.
class Stranger : public MPersistentObject {
public:
    Stranger() { ++alive; }
    // Copies have to be counted as well, because the destructor subtracts for them too; otherwise
    // a copy that dies would pull the count below the real number.
    Stranger(const Stranger& other) : MPersistentObject(other) { ++alive; }
    ~Stranger() override { --alive; }
    Stranger* newSpecies() const override { return new Stranger; }
    Stranger* copy() const override { return new Stranger(*this); }
    RWClassID isA() const override { return 711; }
    // Shared by the whole test program, and the insert test compares it with absolute numbers, so
    // a test that leaks a Stranger would upset a later one.
    static inline int alive = 0;
};

// Takes the key first, while the constructor takes the value first; both are integers, so a
// swapped call would compile unnoticed. The result is a raw pointer that the caller must hand to a
// tree.
GValueAttribute* value(int32_t key, int16_t v = 0) { return new GValueAttribute(v, key); }

// The children pass to the new composite in list order, so childAt(0) is the first one named. The
// composite itself belongs to the caller until it is inserted or wrapped in a smart pointer.
GAttributeComposite* group(int32_t key, std::initializer_list<GAttribute*> children)
{
    auto* composite = new GAttributeComposite(key);
    for (GAttribute* child : children)
        composite->insert(child);
    return composite;
}

TEST(GAttributeCompositeTest, InsertKeepsOnlyAttributesAndGrowsBy64)
{
    GAttributeComposite tree;
    // A null is dropped and must not leave an empty slot that later walks would trip over.
    tree.insert(nullptr);
    tree.insert(new Stranger);
    tree.insert(new MPersistentComposite);
    EXPECT_EQ(tree.entries(), 0u);
    // Nobody else held the refused Stranger, so insert() destroyed it. A caller may not use a
    // pointer after insert() unless it holds the object itself.
    EXPECT_EQ(Stranger::alive, 0);
    {
        // A refused object that a holder still shares is left to the holder.
        const MHandle<MPersistentObject> held(new Stranger);
        tree.insert(held.get());
        EXPECT_EQ(Stranger::alive, 1);
    }
    EXPECT_EQ(Stranger::alive, 0);

    for (int i = 0; i < 10; ++i)
        tree.insert(value(i));
    // Ten children just fill the capacity of 10. The eleventh adds a block of 64 and gives 74, and
    // clear() settles on 64, not on the starting 10.
    EXPECT_EQ(tree.children().capacity(), 10u);
    tree.insert(value(10));
    EXPECT_EQ(tree.children().capacity(), 74u);
    tree.clear();
    EXPECT_EQ(tree.children().capacity(), 64u);
}

TEST(GAttributeCompositeTest, ReplacesRefuseObjectsThatAreNotAttributes)
{
    GAttributeComposite tree;
    tree.insert(value(260, 1));
    const Stranger stranger;
    EXPECT_EQ(tree.replaceByKey(260, &stranger), 0);
    // Class ID 763 is that of a value attribute, so the refused replacement left the old child in
    // place.
    EXPECT_EQ(tree.findByKey(260)->isA(), 763);
    const GValueAttribute other(9, 291);
    // The replacement brings its own key along: the child matched by 260 must afterwards be looked
    // up under 291.
    EXPECT_EQ(tree.replaceByKey(260, &other), 1);
    EXPECT_EQ(static_cast<GValueAttribute*>(tree.findByKey(291))->value(), 9);
}

// Tree used by the searches:
//   root(0) [ a:246 [ b:260(1) c:0 ], d:260(2), e:711 ]
class SearchTree : public ::testing::Test {
protected:
    // Two leaves share the key eAttr_PaperSize but hold 1 and 2, so the value of a found leaf
    // tells which of them the search reached.
    SearchTree()
    {
        m_root.insert(group(eAttr_DocumentState, {value(eAttr_PaperSize, 1), value(eAttr_None, 3)}));
        m_root.insert(value(eAttr_PaperSize, 2));
        m_root.insert(new GStringAttribute("x", eAttr_MediaPoolSelect711));
    }
    GAttributeComposite m_root;
};

// The search for eAttr_PaperSize enters the first group and meets the leaf with 1 before it gets
// to the sibling with 2. The search for eAttr_None answers the leaf with 3, although the root has
// key 0 itself: a tree is not a match for its own search.
TEST_F(SearchTree, FindByKeyIsDepthFirst)
{
    const struct {
        int32_t key;
        int16_t value;  // -1: a composite is found, -2: nothing
    } cases[] = {
        {eAttr_PaperSize, 1},  // inside the first child before the later sibling
        {eAttr_None, 3},       // a default-constructed key is a key like any other
        {eAttr_DocumentState, -1},
        {eAttr_Copies, -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        MPersistentObject* found = m_root.findByKey(c.key);
        if (c.value == -2) {
            EXPECT_EQ(found, nullptr);
        } else if (c.value == -1) {
            ASSERT_NE(found, nullptr);
            EXPECT_TRUE(found->isComposite());
        } else {
            ASSERT_NE(dynamic_cast<GValueAttribute*>(found), nullptr);
            EXPECT_EQ(static_cast<GValueAttribute*>(found)->value(), c.value);
        }
    }
}

// Keys and class IDs are both plain integers, so a lookup that compared the wrong one would
// compile. The tree therefore uses 711 as a key only and 763 as a class ID only.
TEST_F(SearchTree, KeyLookupsNeverMatchClassIDs)
{
    // 711 is the string's key; the value attributes answer class ID 763.
    EXPECT_EQ(m_root.findByKey(711)->isA(), 776);
    EXPECT_EQ(m_root.findByKey(763), nullptr);
    EXPECT_EQ(m_root.findByClassID(711), nullptr);
}

// Unlike a find, a select gathers matches from every depth, here the nested leaf and the one under
// the root. The caller owns the composite it gets, and has to check for null because a select
// without matches does not answer an empty one.
TEST_F(SearchTree, SelectsAnswerNullWithoutAMatch)
{
    EXPECT_EQ(m_root.selectByKey(eAttr_Copies), nullptr);
    std::unique_ptr<MPersistentComposite> both(m_root.selectByKey(eAttr_PaperSize));
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(both->entries(), 2u);
}

// The answer is the first equivalent leaf in child order, not the object asked about: second is in
// the tree, yet first comes back because both have key 260 and value 4.
TEST(GAttributeCompositeTest, FindEquivalentPrefersAnEarlierEquivalentLeaf)
{
    GAttributeComposite tree;
    auto* first = value(260, 4);
    auto* second = value(260, 4);
    auto* third = value(260, 5);
    tree.insert(first);
    tree.insert(second);
    tree.insert(third);
    EXPECT_EQ(tree.findEquivalent(second), first);
    EXPECT_EQ(tree.findEquivalent(first), first);
    EXPECT_EQ(tree.findEquivalent(third), third);
    const GValueAttribute absent(6, 260);
    EXPECT_EQ(tree.findEquivalent(&absent), nullptr);

    // An equivalent composite is searched, not answered itself.
    auto* inner = group(5, {value(1, 1)});
    tree.insert(inner);
    const std::unique_ptr<GAttributeComposite> twin(group(5, {value(1, 2)}));
    EXPECT_EQ(tree.findEquivalent(twin.get()), nullptr);
}

// A failing child does not stop the send, so both hooks are called in each row. A later success
// does not erase an error (5 then 0 gives 5), but a later error replaces it (5 then 7 gives 7).
// The tree's own flag is cleared even when a child failed.
TEST(GAttributeCompositeTest, SendToSendsChangedChildrenAndKeepsTheLastError)
{
    const struct {
        const char* name;
        uint16_t first, second, expected;
    } cases[] = {
        {"first fails", 5, 0, 5},
        {"both fail", 5, 7, 7},
        {"none fails", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GAttributeComposite tree;
        tree.insert(value(1));
        tree.insert(value(2));
        RecordingPeripheral peripheral;
        peripheral.answers = {{1, c.first}, {2, c.second}};
        EXPECT_EQ(tree.sendTo(&peripheral), c.expected);
        EXPECT_EQ(peripheral.calls.size(), 2u);
        EXPECT_EQ(tree.isChanged(), 0);
        // Value attributes leave their flag to the hook.
        EXPECT_EQ(tree.childAt(0)->isChanged(), 1);
    }
}

// A group's flag gates everything below it: leaf 11 is still marked changed but is not sent,
// because its group is marked unchanged. Whoever changes a nested attribute must therefore see
// that the groups above it are marked too.
TEST(GAttributeCompositeTest, SendToSkipsUnchangedSubtrees)
{
    GAttributeComposite tree;
    auto* quiet = group(10, {value(11)});
    quiet->setChanged(0);
    auto* loud = group(20, {value(21), value(22)});
    loud->childAt(1)->setChanged(0);
    tree.insert(quiet);
    tree.insert(loud);
    tree.insert(new GStringAttribute("PCL XL", 373));
    RecordingPeripheral peripheral;
    EXPECT_EQ(tree.sendTo(&peripheral), 0);
    EXPECT_EQ(peripheral.calls, (std::vector<std::string> {"value 21", "string 373"}));
    EXPECT_EQ(loud->isChanged(), 0);
    EXPECT_EQ(quiet->childAt(0)->isChanged(), 1);
}

TEST(GAttributeCompositeTest, MarksReachDirectChildrenOnly)
{
    GAttributeComposite tree;
    auto* inner = group(1, {value(2)});
    tree.insert(inner);
    tree.insert(value(3));
    tree.markAllUnchanged();
    EXPECT_EQ(tree.isChanged(), 0);
    EXPECT_EQ(inner->isChanged(), 0);
    EXPECT_EQ(inner->childAt(0)->isChanged(), 1);
    // Cleared by hand so that the marking below would show if it reached this grandchild.
    inner->childAt(0)->setChanged(0);
    tree.markAllChanged();
    EXPECT_EQ(tree.isChanged(), 1);
    EXPECT_EQ(tree.childAt(1)->isChanged(), 1);
    EXPECT_EQ(inner->childAt(0)->isChanged(), 0);
}

// With key 7 on both sides the two children are appended one by one, 2 + 2 = 4 entries ending in
// key 31. With key 8 the other tree becomes a single child, 2 + 1 = 3 entries ending in key 8.
TEST(GAttributeCompositeTest, MergeAppendsChildrenOrTheWhole)
{
    const struct {
        const char* name;
        int32_t otherKey;
        uint32_t entries;
        int32_t lastKey;
    } cases[] = {
        {"same class and key: the children are appended", 7, 4, 31},
        {"another key: the other is appended whole", 8, 3, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GAttributeComposite tree(7);
        tree.insert(value(20));
        tree.insert(value(30));
        GAttributeComposite other(c.otherKey);
        other.insert(value(20));  // a duplicate is appended, not matched
        other.insert(value(31));
        tree.merge(&other);
        ASSERT_EQ(tree.entries(), c.entries);
        EXPECT_EQ(tree.childAt(0)->key(), 20);
        EXPECT_EQ(tree.childAt(c.entries - 1)->key(), c.lastKey);
        // The merged tree keeps its own children, and the last child appended is a different
        // object from its own, so the two trees can be destroyed independently.
        EXPECT_EQ(other.entries(), 2u);
        EXPECT_NE(tree.childAt(c.entries - 1), other.childAt(1));
    }
}

TEST(GAttributeCompositeTest, AttributeMergeTakesKeySerialAndFlagButNotTheValue)
{
    GValueAttribute mine(1, 260);
    mine.setSerialNumber(5);
    GValueAttribute theirs(2, 261);
    theirs.setSerialNumber(6);
    // A new attribute starts out changed, so the 0 that mine shows after the merge can only have
    // come from here.
    theirs.setChanged(0);
    mine.merge(&theirs);
    EXPECT_EQ(mine.key(), 261);
    EXPECT_EQ(mine.serialNumber(), 6u);
    EXPECT_EQ(mine.isChanged(), 0);
    EXPECT_EQ(mine.value(), 1);
}

TEST(GAttributeCompositeTest, DeepCopyHasAFreshSerialAndIsChanged)
{
    GAttributeComposite tree(246);
    tree.insert(value(1, 4));
    // Clears the flags first, so that the 1 found on the copy is known to be set by the copying
    // and not carried over.
    tree.markAllUnchanged();
    std::unique_ptr<MPersistentObject> copy(tree.deepCopy());
    auto* composite = dynamic_cast<GAttributeComposite*>(copy.get());
    ASSERT_NE(composite, nullptr);
    EXPECT_EQ(composite->key(), 246);
    EXPECT_NE(composite->serialNumber(), tree.serialNumber());
    EXPECT_EQ(composite->isChanged(), 1);
    EXPECT_NE(composite->childAt(0), tree.childAt(0));
    // Holds although the serial numbers and the changed flags differ, so neither takes part in
    // equivalence.
    EXPECT_TRUE(composite->isEquivalent(&tree));
}

// A new iterator stands before the first child, and key() raises until the first increment. The
// increment answers false once the children are used up, after which key() raises again.
TEST(GAttributeCompositeTest, IteratorWalksChildrenAndRaisesPastTheEnd)
{
    GAttributeComposite tree;
    tree.insert(value(1));
    tree.insert(value(2));
    std::unique_ptr<MIterator> it(tree.newIterator());
    EXPECT_THROW(it->key(), RWBoundsErr);
    ASSERT_TRUE(++*it);
    EXPECT_EQ(it->key()->key(), 1);
    Stranger stranger;
    it->replaceKey(&stranger);  // ignored: not an attribute
    EXPECT_EQ(tree.childAt(0)->key(), 1);
    ASSERT_TRUE(++*it);
    EXPECT_FALSE(++*it);
    EXPECT_THROW(it->key(), RWBoundsErr);
}

TEST(GAttributeCompositeTest, StoredFormIsByteExactAndKeepsSharedChildren)
{
    using namespace kv::test;
    FileForm file;
    GAttributeComposite tree(eAttr_JobSettings);
    // Serial numbers differ from object to object, so they are fixed here to make the expected
    // bytes predictable.
    tree.setSerialNumber(9);
    auto* child = value(eAttr_Copies, 3);
    child->setSerialNumber(10);
    child->setChanged(0);
    tree.insert(child);
    tree.insert(child);  // held twice: stored once, then as a reference
    // References count objects in the order they are stored, from 1: the tree is 1 and the child
    // is 2, hence reference(2) for the second slot.
    const std::string expected = kFileMarker +
        object(757,
            attributePart(364, 9, 1) + u32(1) + u32(2) + object(763, attributePart(291, 10, 0) + u32(1) + u16(3)) +
                reference(2));
    const std::string bytes = file.save(&tree);
    EXPECT_EQ(hex(bytes), hex(expected));
    EXPECT_EQ(recursiveStoreSize(&tree), bytes.size());

    const auto restored = file.restore<GAttributeComposite>(bytes);
    ASSERT_NE(restored, nullptr);
    ASSERT_EQ(restored->entries(), 2u);
    // Both slots must point to one object again; two equal copies would also pass the equivalence
    // check below.
    EXPECT_EQ(restored->childAt(0), restored->childAt(1));
    EXPECT_EQ(restored->childAt(0)->isChanged(), 0);
    EXPECT_EQ(restored->serialNumber(), 9u);
    EXPECT_TRUE(restored->isEquivalent(&tree));
}

TEST(GAttributeCompositeTest, ARestoreMeetingANonAttributeChildFails)
{
    using namespace kv::test;
    FileForm file;
    // A composite whose one child is a plain composite.
    const std::string bytes = kFileMarker +
        object(757, attributePart(0, 1, 1) + u32(1) + u32(1) + object(752, u32(1) + u32(0) + u32(2) + u32(1) + u32(0)));
    // FileForm::restore also answers null when the object is of another type, so the reason is
    // needed to show that reading itself failed.
    std::string reason;
    EXPECT_EQ(file.restore<GAttributeComposite>(bytes, &reason), nullptr);
    EXPECT_EQ(reason, "object of an unexpected class");
}

TEST(GAttributeCompositeTest, AnotherStoredVersionKeepsTheChildren)
{
    using namespace kv::test;
    FileForm file;
    // The composite part carries version 2 here, where the byte-exact form above has 1. The
    // attribute part before it is still taken over, so the key and the flag come back.
    const std::string bytes = kFileMarker + object(757, attributePart(5, 1, 0) + u32(2) + u32(0));
    const auto restored = file.restore<GAttributeComposite>(bytes);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->key(), 5);
    EXPECT_EQ(restored->isChanged(), 0);
    EXPECT_EQ(restored->entries(), 0u);
}

}  // namespace

/*
 * Pins down what a persistent object does as a leaf of an object tree, and how a composite extends
 * that. Objects are made, copied, searched and compared, and the answers are checked against fixed
 * values. A process-wide counter hands out serial numbers, while a separate holder count, raised
 * by handles and composites, decides how long a shared heap object lives. Tests that build such
 * objects compare Probe::alive with its value at their start, which shows whether handles and
 * trees gave back what they held.
 */
#include "engine/foundation/MPersistentObject.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GCountedPtr.h"
#include "engine/foundation/MNullIterator.h"
#include "engine/foundation/MPersistentComposite.h"
#include "tests/engine/foundation/ProbeObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(MPersistentObjectTest, SerialNumbersComeFromTheProcessCounter)
{
    const struct {
        uint32_t counter;
        std::vector<uint32_t> serials;
        uint32_t counterAfter;
    } cases[] = {
        {0, {1, 2}, 3},                                           // as loaded: the first object gets 1
        {41, {41, 42}, 43}, {0xFFFFFFFF, {0xFFFFFFFF, 1, 2}, 3},  // wraps past all ones, skipping 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.counter);
        // The counter belongs to the process, so the 3 left by the last case carries into later
        // tests. They compare serials with each other, not with fixed numbers drawn from it.
        MPersistentObject::setSerialCounter(c.counter);
        for (uint32_t expected : c.serials) {
            // One temporary per pass draws one serial; a second object built here would shift the
            // rest of the row.
            EXPECT_EQ(Probe().serialNumber(), expected);
        }
        EXPECT_EQ(MPersistentObject::serialCounter(), c.counterAfter);
    }
}

TEST(MPersistentObjectTest, CopiesShareKeyAndSerialButNotHolders)
{
    RWMutex mutex;
    Probe original(7);
    original.addReference(mutex);  // one holder
    Probe copied(original);
    EXPECT_EQ(copied.key(), 7);
    EXPECT_EQ(copied.serialNumber(), original.serialNumber());
    EXPECT_EQ(copied.references(), 0u);
    EXPECT_EQ(original.references(), 1u);

    Probe assigned(9);
    assigned.addReference(mutex);
    // The two counts differ on purpose: copied has no holder and assigned has one, so an
    // assignment that took over the count would show 0 below.
    assigned = copied;
    EXPECT_EQ(assigned.key(), 7);
    EXPECT_EQ(assigned.serialNumber(), original.serialNumber());
    EXPECT_EQ(assigned.references(), 1u);  // assignment leaves the count
}

TEST(MPersistentObjectTest, NewObjectHasNoHolder)
{
    Probe object;
    // A raw count of all ones stands for no holder. Adding the first holder wraps it: 0xFFFFFFFF +
    // 1 is 0.
    EXPECT_EQ(object.referenceCount(), 0xFFFFFFFFu);
    EXPECT_EQ(object.references(), 0u);
}

TEST(MPersistentObjectTest, LeafAnswersTheNeutralTreeProtocol)
{
    Probe leaf(0);
    OtherProbe other(0);
    const int32_t zero = 0;
    const int32_t five = 5;

    EXPECT_EQ(leaf.findByKey(zero), &leaf);  // key 0 finds a leaf with key 0
    EXPECT_EQ(leaf.findByKey(five), nullptr);
    EXPECT_EQ(leaf.findByClassID(4001), &leaf);
    EXPECT_EQ(leaf.findByClassID(4002), nullptr);
    EXPECT_EQ(leaf.findKindOf(ClassID::MPersistentObject), &leaf);
    // Equivalence looks at the key alone, so an object of another class with key 0 still matches.
    EXPECT_EQ(leaf.findEquivalent(&other), &leaf);
    EXPECT_EQ(leaf.selectByKey(five), nullptr);  // null, not an empty composite
    // A leaf is not its own child: the calls that take out or replace something find nothing, even
    // when given the leaf itself or its own key.
    EXPECT_EQ(leaf.remove(&leaf), nullptr);
    EXPECT_EQ(leaf.removeByKey(zero), nullptr);
    EXPECT_EQ(leaf.replaceByKey(zero, &other), 0);
    EXPECT_TRUE(leaf.extractByKey(zero).isNil());
    EXPECT_FALSE(leaf.isComposite());
    EXPECT_EQ(leaf.entries(), 1u);
    EXPECT_EQ(leaf.nodeCount(), 1u);
    EXPECT_EQ(leaf.binaryStoreSize(), 12u);

    std::unique_ptr<MIterator> iterator(leaf.newIterator());
    ASSERT_NE(dynamic_cast<MNullIterator*>(iterator.get()), nullptr);
    // The first advance already fails, so a loop over a leaf's iterator runs zero times although
    // entries() is 1.
    EXPECT_FALSE(++*iterator);
    EXPECT_EQ(iterator->key(), nullptr);
    EXPECT_EQ(iterator->owner(), nullptr);
}

TEST(MPersistentObjectTest, DetectOfAnotherClassIsEmptyAndReleasingItDoesNothing)
{
    auto* leaf = new Probe(3);
    MHandle<MPersistentObject> holder(leaf);
    MHandle<MPersistentObject> none = leaf->detectByClassID(4002);
    EXPECT_TRUE(none.isNil());
    // Releasing a nil handle must not touch the leaf; a stray decrement would leave holder without
    // its reference.
    none.release();
    EXPECT_EQ(leaf->references(), 1u);

    MHandle<MPersistentObject> found = leaf->detectByKey(3);
    EXPECT_EQ(found.get(), leaf);
    EXPECT_EQ(leaf->references(), 2u);
}

TEST(MPersistentObjectTest, LeafSelectSharesItselfWithTheNewComposite)
{
    const int alive = Probe::alive;
    auto* leaf = new Probe(4);
    MHandle<MPersistentObject> holder(leaf);
    std::unique_ptr<MPersistentComposite> selection(leaf->selectByClassID(4001));
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->entries(), 1u);
    EXPECT_EQ(selection->findByKey(4), leaf);
    // One reference is holder's and the other the composite's. Either may go first, and the leaf
    // dies with the second.
    EXPECT_EQ(leaf->references(), 2u);
    selection.reset();
    holder.release();
    EXPECT_EQ(Probe::alive, alive);
}

TEST(MPersistentObjectTest, EqualityNeedsTheSameClassEquivalenceOnlyTheKey)
{
    Probe a(5);
    OtherProbe b(5);
    Probe c(5);
    Probe d(6);
    EXPECT_FALSE(a.isEqual(&b));
    EXPECT_TRUE(a.isEquivalent(&b));
    EXPECT_TRUE(a.isEqual(&c));
    EXPECT_FALSE(a.isEqual(&d));
    EXPECT_TRUE(a.isDifferent(&d));
    // Sameness here means equal class and key, not equal address: a and c are two objects.
    EXPECT_TRUE(MPersistentObject::isSameObject(&a, &c));
    EXPECT_FALSE(MPersistentObject::isSameObject(&a, &b));
}

TEST(MPersistentObjectTest, IsKindOfTheRootForEveryPersistentClass)
{
    Probe leaf;
    MPersistentComposite composite;
    GCountedPtr holder;
    EXPECT_TRUE(leaf.isKindOf(751));
    EXPECT_TRUE(composite.isKindOf(751));
    EXPECT_TRUE(composite.isKindOf(752));
    // Composite and counted pointer both derive from the root, but neither is a kind of the other.
    EXPECT_FALSE(composite.isKindOf(773));
    EXPECT_TRUE(holder.isKindOf(751));
    EXPECT_TRUE(holder.isKindOf(773));
    EXPECT_FALSE(holder.isKindOf(752));
}

TEST(MPersistentObjectTest, DeepCopyOfALeafIsItsCopy)
{
    Probe leaf(8);
    // A field of the derived class shows that the copy is made by the object's own class and not
    // by its base.
    leaf.value = 99;
    std::unique_ptr<MPersistentObject> copied(leaf.deepCopy());
    auto* probe = dynamic_cast<Probe*>(copied.get());
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->key(), 8);
    EXPECT_EQ(probe->serialNumber(), leaf.serialNumber());
    EXPECT_EQ(probe->value, 99);
}

TEST(MPersistentObjectTest, DeepCopyOfACompositeHasAFreshSerialAndCopiedChildren)
{
    const int alive = Probe::alive;
    {
        MPersistentComposite root(1);
        auto* inner = new MPersistentComposite(2);
        auto* leaf = new Probe(3);
        inner->insert(leaf);
        root.insert(inner);

        std::unique_ptr<MPersistentObject> copied(root.deepCopy());
        EXPECT_EQ(copied->isA(), ClassID::MPersistentComposite);
        EXPECT_EQ(copied->key(), 1);
        EXPECT_NE(copied->serialNumber(), root.serialNumber());
        // Root, inner composite and leaf make three nodes. Both trees end with this block, before
        // the count of live probes is checked.
        EXPECT_EQ(copied->nodeCount(), 3u);
        EXPECT_TRUE(copied->isEquivalent(&root));
        MPersistentObject* copiedLeaf = copied->findByKey(3);
        ASSERT_NE(copiedLeaf, nullptr);
        EXPECT_NE(copiedLeaf, leaf);
        EXPECT_EQ(copiedLeaf->serialNumber(), leaf->serialNumber());  // a leaf's copy keeps it
        EXPECT_NE(copied->findByKey(2)->serialNumber(), inner->serialNumber());
    }
    EXPECT_EQ(Probe::alive, alive);
}

TEST(MPersistentObjectTest, ClearSerialNumbersReachesEveryNode)
{
    MPersistentComposite root;
    auto* inner = new MPersistentComposite(2);
    inner->insert(new Probe(3));
    root.insert(inner);
    root.insert(new Probe(4));
    root.clearSerialNumbers();
    EXPECT_EQ(root.serialNumber(), 0u);
    // Key 2 is a nested composite, 3 lies below it and 4 beside it, so a pass that stopped at the
    // root's children would miss 3.
    for (int32_t key : {2, 3, 4}) {
        EXPECT_EQ(root.findByKey(key)->serialNumber(), 0u) << key;
    }
}

}  // namespace

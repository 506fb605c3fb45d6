/*
 * Tests the in-memory composite, an object that holds an ordered vector of counted children.
 * Searches, removals and replacements walk the tree below a composite, and the vector decides how
 * capacity grows and who holds which reference. The recurring question is ownership: the composite
 * takes what is inserted, removed or selected results belong to the caller, and copies share
 * children. The fixture counts the living probes of both classes to catch leaks and double
 * deletes.
 */
#include "engine/foundation/MPersistentComposite.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GPersistableLong.h"
#include "engine/foundation/MCompositeIterator.h"
#include "platform/rw/RWBoundsErr.h"
#include "platform/rw/RWPersistence.h"
#include "tests/engine/foundation/ProbeObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class MPersistentCompositeTest : public ::testing::Test {
protected:
    // Both probe classes are summed, since tests mix them in one tree.
    void SetUp() override { m_alive = Probe::alive + OtherProbe::alive; }
    void TearDown() override { EXPECT_EQ(Probe::alive + OtherProbe::alive, m_alive) << "leaked or double-deleted"; }

    // Keys of the children in order.
    static std::vector<int32_t> keysOf(const MPersistentComposite& composite)
    {
        std::vector<int32_t> keys;
        std::unique_ptr<MIterator> it(composite.newIterator());
        // A new iterator stands before the first child, so it has to advance once before key() is
        // valid. key() answers the child object, whose own key() is the number.
        while (++*it) {
            keys.push_back(it->key()->key());
        }
        return keys;
    }

private:
    int m_alive = 0;
};

TEST_F(MPersistentCompositeTest, CapacityGrowsBy64AtTheEleventhInsert)
{
    MPersistentComposite composite;
    EXPECT_EQ(composite.children().capacity(), 10u);
    for (int32_t key = 1; key <= 10; ++key) {
        composite.insert(new Probe(key));
    }
    EXPECT_EQ(composite.children().capacity(), 10u);
    composite.insert(new Probe(11));
    // The vector starts with room for 10. The eleventh insert finds it full and adds a fixed 64,
    // giving 74, rather than doubling.
    EXPECT_EQ(composite.children().capacity(), 74u);
    EXPECT_EQ(composite.entries(), 11u);
    // A null insert is ignored and leaves no empty slot.
    composite.insert(nullptr);
    EXPECT_EQ(composite.entries(), 11u);
}

TEST_F(MPersistentCompositeTest, RestoreMakesRoomForTheStoredCountAndLaterInsertsGrowBy64)
{
    MPersistentComposite stored;
    for (int32_t key = 0; key < 1000; ++key)
        stored.insert(new GPersistableLong(key));
    std::string bytes;
    ASSERT_TRUE(recursiveSaveToFileBytes(stored, bytes));
    // The callback accepts each restored object. The unique_ptr keeps ownership, and the cast
    // pointer below only borrows it.
    std::unique_ptr<RWCollectable> restored(
        recursiveRestoreFromFileBytes(bytes, [](const RWCollectable&) { return true; }));
    auto* composite = dynamic_cast<MPersistentComposite*>(restored.get());
    ASSERT_NE(composite, nullptr);
    EXPECT_EQ(composite->entries(), 1000u);
    // Restoring reserves exactly the stored count instead of growing in steps of 64. The vector is
    // therefore full, and the next insert brings it to 1000 + 64 = 1064.
    EXPECT_EQ(composite->children().capacity(), 1000u);
    composite->insert(new GPersistableLong(1000));
    EXPECT_EQ(composite->children().capacity(), 1064u);
}

TEST_F(MPersistentCompositeTest, PrependIntoAFullVectorGrowsAndKeepsTheOrder)
{
    MPersistentComposite composite;
    for (int32_t key = 1; key <= 10; ++key) {
        composite.insert(new Probe(key));
    }
    // The vector is full at 10, so this insert at the front has to grow the array and shift the
    // children without losing their order.
    composite.prepend(new Probe(0));
    EXPECT_EQ(composite.children().capacity(), 74u);
    EXPECT_EQ(keysOf(composite), (std::vector<int32_t> {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(MPersistentCompositeTest, RemoveOfASharedChildAnswersACopy)
{
    auto* shared = new Probe(1);
    // A second holder beside the composite, so the child has two references when it is removed.
    MHandle<MPersistentObject> elsewhere(shared);
    auto* alone = new Probe(2);
    MPersistentComposite composite;
    composite.insert(shared);
    composite.insert(alone);

    std::unique_ptr<MPersistentObject> removedShared(composite.remove(shared));
    // A child held elsewhere cannot be handed to the caller, who would delete it under the other
    // holder. The caller gets a copy with no references, and the original keeps the one from the
    // handle.
    ASSERT_NE(removedShared.get(), shared);
    EXPECT_EQ(removedShared->key(), 1);
    EXPECT_EQ(removedShared->references(), 0u);
    EXPECT_EQ(elsewhere.get(), shared);
    EXPECT_EQ(shared->references(), 1u);

    std::unique_ptr<MPersistentObject> removedAlone(composite.removeByKey(2));
    // With no other holder the object itself is handed over, without a copy.
    EXPECT_EQ(removedAlone.get(), alone);
    EXPECT_EQ(composite.entries(), 0u);
}

TEST_F(MPersistentCompositeTest, RemoveDescendsAndAnswersNullWhenNothingMatches)
{
    MPersistentComposite root;
    auto* inner = new MPersistentComposite(5);
    inner->insert(new Probe(6));
    inner->insert(new OtherProbe(7));
    root.insert(inner);

    // Class 4002 is found only inside the inner composite, so the removal has to descend and take
    // the object out of its real parent.
    std::unique_ptr<MPersistentObject> removed(root.removeByClassID(4002));
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->key(), 7);
    EXPECT_EQ(inner->entries(), 1u);
    EXPECT_EQ(root.removeByKey(99), nullptr);
    // A composite is not among its own children, so asking it to remove itself finds nothing.
    EXPECT_EQ(root.remove(&root), nullptr);
}

TEST_F(MPersistentCompositeTest, FindsSearchPreOrderAndNeverTestTheCompositeItself)
{
    // root(1) -> [ a(2) -> [ b(3) ], c(3) ]
    MPersistentComposite root(1);
    auto* a = new MPersistentComposite(2);
    auto* b = new Probe(3);
    auto* c = new Probe(3);
    a->insert(b);
    root.insert(a);
    root.insert(c);

    EXPECT_EQ(root.findByKey(1), nullptr);  // its own key
    EXPECT_EQ(root.findByKey(3), b);        // depth first: a's child before c
    // The search runs in the order a, b, c and does not test the root, though the root has this
    // class too.
    EXPECT_EQ(root.findByClassID(ClassID::MPersistentComposite), a);
    EXPECT_EQ(root.findKindOf(4001), b);
    // The node count takes in the root and the whole tree, 1 + 3 = 4, while entries() sees only
    // the direct children a and c.
    EXPECT_EQ(root.nodeCount(), 4u);
    EXPECT_EQ(root.entries(), 2u);
}

TEST_F(MPersistentCompositeTest, SelectsCollectLeavesOnly)
{
    MPersistentComposite root;
    auto* inner = new MPersistentComposite(9);
    inner->insert(new Probe(9));
    root.insert(inner);
    root.insert(new OtherProbe(9));

    // The only composite match is a child composite, which never collects itself.
    EXPECT_EQ(root.selectByClassID(ClassID::MPersistentComposite), nullptr);

    std::unique_ptr<MPersistentComposite> byKey(root.selectByKey(9));
    ASSERT_TRUE(byKey);
    // The inner composite has key 9 as well but is not collected; the two results are the probe
    // inside it and the one beside it.
    EXPECT_EQ(byKey->entries(), 2u);
    std::unique_ptr<MPersistentComposite> kinds(root.selectKindOf(ClassID::MPersistentObject));
    ASSERT_TRUE(kinds);
    EXPECT_EQ(kinds->entries(), 2u);
    // No match answers null, not an empty composite, so callers must test the result before using
    // it.
    EXPECT_EQ(root.selectByKey(1), nullptr);

    MPersistentComposite target;
    // The collecting form adds to a composite supplied by the caller and answers that same one.
    EXPECT_EQ(root.collectByClassID(4001, &target), &target);
    EXPECT_EQ(keysOf(target), (std::vector<int32_t> {9}));
}

TEST_F(MPersistentCompositeTest, ReplaceStoresADeepCopyOfItsArgument)
{
    MPersistentComposite root;
    auto* old = new Probe(1);
    root.insert(old);
    root.insert(new Probe(2));

    Probe replacement(1);
    replacement.value = 10;
    EXPECT_EQ(root.replaceByKey(1, &replacement), 1);
    // Changing the argument after the call must not reach the tree, so the stored value stays 10.
    replacement.value = 20;
    auto* stored = static_cast<Probe*>(root.findByKey(1));
    EXPECT_NE(stored, &replacement);
    EXPECT_EQ(stored->value, 10);

    EXPECT_EQ(root.replaceByKey(42, &replacement), 0);
    // This replaces the object behind stored, so the pointer must not be used afterwards; the next
    // line looks the new object up again.
    EXPECT_EQ(root.replace(stored, &replacement), 1);
    EXPECT_EQ(static_cast<Probe*>(root.findByKey(1))->value, 20);
    OtherProbe other(3);
    EXPECT_EQ(root.replaceByClassID(4001, &other), 1);
    // Both children are of class 4001, but only the first match was replaced.
    EXPECT_EQ(keysOf(root), (std::vector<int32_t> {3, 2}));
    // A child of class 4002 exists, yet a null replacement changes nothing and answers 0.
    EXPECT_EQ(root.replaceKindOf(4002, nullptr), 0);
}

TEST_F(MPersistentCompositeTest, IteratorIndexErrors)
{
    MPersistentComposite composite;
    composite.insert(new Probe(1));
    composite.insert(new Probe(2));
    MCompositeIterator it(&composite);

    // Before the first advance the position is -1, shown unsigned as 4294967295. Three advances
    // over two children run off the end and set it back to -1, so both cases give the same
    // message.
    const struct {
        int advances;
        const char* message;
    } cases[] = {
        {0, "[INDEXERR] Illegal Index (4294967295) for collection or string with 2 elements"},
        {3, "[INDEXERR] Illegal Index (4294967295) for collection or string with 2 elements"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.advances);
        it.reset();
        for (int i = 0; i < c.advances; ++i) {
            (void)++it;
        }
        try {
            it.key();
            FAIL() << "no bounds error";
        } catch (const RWBoundsErr& error) {
            EXPECT_EQ(std::string(error.why()), c.message);
        }
    }
    it.reset();
    EXPECT_TRUE(++it);
    EXPECT_TRUE(++it);
    EXPECT_FALSE(++it);
}

TEST_F(MPersistentCompositeTest, ReplaceKeyOnTheOnlyChildLeavesTheNewObject)
{
    MPersistentComposite composite;
    composite.insert(new Probe(1));
    MCompositeIterator it(&composite);
    ASSERT_TRUE(++it);
    // The old probe is released and the new one takes its slot. Replacing the only child must not
    // leave the composite empty.
    it.replaceKey(new Probe(2));
    EXPECT_EQ(keysOf(composite), (std::vector<int32_t> {2}));
}

TEST_F(MPersistentCompositeTest, ReplaceKeyKeepsThePosition)
{
    MPersistentComposite composite;
    for (int32_t key : {1, 2, 3}) {
        composite.insert(new Probe(key));
    }
    MCompositeIterator it(&composite);
    (void)++it;
    (void)++it;
    it.replaceKey(new Probe(20));
    // Two advances put the iterator on the second child. It still stands there after the
    // replacement, without another advance.
    EXPECT_EQ(it.key()->key(), 20);
    EXPECT_EQ(keysOf(composite), (std::vector<int32_t> {1, 20, 3}));
}

TEST_F(MPersistentCompositeTest, CopiesShareTheChildren)
{
    MPersistentComposite original(4);
    auto* child = new Probe(5);
    original.insert(child);
    {
        MPersistentComposite copied(original);
        EXPECT_EQ(copied.key(), 4);
        // The copy takes over the serial number too, not just the key.
        EXPECT_EQ(copied.serialNumber(), original.serialNumber());
        EXPECT_EQ(copied.findByKey(5), child);
        // One reference from each composite; the copy holds the same child and gives its reference
        // back at the end of the block.
        EXPECT_EQ(child->references(), 2u);
        EXPECT_TRUE(copied.isEquivalent(&original));
    }
    EXPECT_EQ(child->references(), 1u);

    MPersistentComposite different(7);
    // The keys differ, 7 against 4, so the two are not equivalent and the assignment takes effect.
    different = original;
    EXPECT_EQ(different.key(), 4);
    EXPECT_EQ(different.findByKey(5), child);

    // Equivalent (same class, key and child keys) but with its own child:
    // assignment changes nothing.
    MPersistentComposite equivalent(4);
    auto* own = new Probe(5);
    equivalent.insert(own);
    equivalent = original;
    EXPECT_EQ(equivalent.findByKey(5), own);
    EXPECT_NE(equivalent.serialNumber(), original.serialNumber());
}

TEST_F(MPersistentCompositeTest, EquivalenceComparesChildrenInOrder)
{
    MPersistentComposite a(1);
    MPersistentComposite b(1);
    for (auto* c : {&a, &b}) {
        c->insert(new Probe(2));
        c->insert(new Probe(3));
    }
    EXPECT_TRUE(a.isEquivalent(&b));
    // The removed child is not shared, so the same object comes back without a holder and prepend
    // takes it over. The order is now 3, 2 against 2, 3.
    b.prepend(b.removeByKey(3));
    EXPECT_FALSE(a.isEquivalent(&b));
    EXPECT_FALSE(a.isEquivalent(nullptr));
}

TEST_F(MPersistentCompositeTest, ClearReleasesEveryChildAndResetsTheCapacity)
{
    MPersistentComposite composite;
    composite.insert(new Probe(1));
    composite.clear();
    EXPECT_EQ(composite.entries(), 0u);
    // Clearing leaves room for 64, not the 10 of a new composite.
    EXPECT_EQ(composite.children().capacity(), 64u);
}

TEST_F(MPersistentCompositeTest, ApplyAndFindIfVisitEachChild)
{
    MPersistentComposite composite;
    for (int32_t key : {1, 2, 3}) {
        composite.insert(new Probe(key));
    }
    int32_t sum = 0;
    // The callback captures nothing, so the running total travels through the user pointer.
    composite.apply([](GCountedPtr& child, void* user) { *static_cast<int32_t*>(user) += child.get()->key(); }, &sum);
    EXPECT_EQ(sum, 6);
    int32_t wanted = 2;
    // A non-zero answer from the callback marks the child as found.
    MPersistentObject* found = composite.findIf(
        [](const GCountedPtr& child, void* user) { return child.get()->key() == *static_cast<int32_t*>(user) ? 1 : 0; },
        &wanted);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->key(), 2);
}

TEST_F(MPersistentCompositeTest, VectorRemovesEveryOccurrence)
{
    auto* object = new Probe(1);
    GCountedPtr handle(object);
    GCountedPtrVector vector;
    vector.append(handle);
    vector.append(GCountedPtr(new Probe(2)));
    vector.append(handle);
    // The handle and the two slots now hold three references to the object.
    EXPECT_EQ(vector.occurrencesOf(handle), 2u);
    EXPECT_EQ(vector.index(handle), 0);
    EXPECT_EQ(vector.removeAll(handle), 2u);
    EXPECT_EQ(vector.length(), 1u);
    EXPECT_EQ(vector.at(0).get()->key(), 2);
    // The object is gone from the vector, so removing it once more answers 0 and leaves the count
    // alone.
    EXPECT_EQ(vector.remove(handle), 0);
    EXPECT_EQ(object->references(), 1u);
    EXPECT_THROW(vector.at(1), RWBoundsErr);
}

TEST_F(MPersistentCompositeTest, VectorHoldsEachAppendedObjectOnceWhetherOrNotItGrows)
{
    // Appends fill the room there is, take the array with the first
    // element, and grow it when full; each stored holder adds exactly one
    // reference, a null one none, and the vector's end drops them all.
    for (uint32_t capacity : {0u, 1u, 2u, 10u, 70u}) {
        SCOPED_TRACE(testing::Message() << "capacity " << capacity);
        const int alive = Probe::alive;
        std::vector<MHandle<Probe>> objects;
        {
            GCountedPtrVector vector(capacity);
            for (int32_t i = 0; i < 70; ++i) {
                if (i % 7 == 3) {
                    vector.append(static_cast<MPersistentObject*>(nullptr));
                    continue;
                }
                objects.emplace_back(new Probe(i));
                // Alternates between the raw pointer and the counted pointer. The temporary holder
                // in the second form gives its reference back, so both must end with the same
                // count.
                if (i % 2 == 0)
                    vector.append(objects.back().get());
                else
                    vector.append(GCountedPtr(objects.back().get()));
            }
            ASSERT_EQ(vector.length(), 70u);
            EXPECT_GE(vector.capacity(), 70u);
            // Counts only the non-null objects, so it falls behind i: element 3 is null, and
            // element 4 belongs to objects[3].
            uint32_t next = 0;
            for (uint32_t i = 0; i < vector.length(); ++i) {
                if (i % 7 == 3) {
                    EXPECT_EQ(vector.at(i).get(), nullptr) << "element " << i;
                    continue;
                }
                EXPECT_EQ(vector.at(i).get(), objects[next++].get()) << "element " << i;
            }
            for (const MHandle<Probe>& object : objects)
                EXPECT_EQ(object->references(), 2u) << "key " << object->key();
        }
        for (const MHandle<Probe>& object : objects)
            EXPECT_EQ(object->references(), 1u) << "key " << object->key();
        // Drops the last references, so the probes of this round must be gone.
        objects.clear();
        EXPECT_EQ(Probe::alive, alive);
    }
}

TEST_F(MPersistentCompositeTest, VectorStoresItsOwnElementsAlsoWhileItGrows)
{
    // The stored holder is one of the vector's own, which moves as the
    // array grows and as later elements shift up; it used to be read after
    // that.
    enum Op {
        eAppend,
        eInsertFirst,
        eInsertSecond
    };
    const struct {
        Op op;
        uint32_t source;
        std::vector<int32_t> keys;
    } cases[] = {
        {eAppend, 0, {1, 2, 1}},
        {eAppend, 1, {1, 2, 2}},
        {eInsertFirst, 1, {2, 1, 2}},
        {eInsertSecond, 0, {1, 1, 2}},
        {eInsertSecond, 1, {1, 2, 2}},
    };
    // With capacity 2 the third element forces the array to grow, while 10 leaves room, so there
    // an insert only shifts elements.
    for (uint32_t capacity : {2u, 10u}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "capacity " << capacity << ", op " << c.op << ", source " << c.source);
            GCountedPtrVector vector(capacity);
            vector.append(new Probe(1));
            vector.append(new Probe(2));
            // A reference into the vector's own storage, which the operation may move. The
            // object's address is taken first, because source must not be read afterwards.
            const GCountedPtr& source = vector.at(c.source);
            MPersistentObject* object = source.get();
            if (c.op == eAppend) vector.append(source);
            // For source 1 this puts 2 in front of 1, 2 and gives 2, 1, 2.
            if (c.op == eInsertFirst) vector.insertAt(0, source);
            if (c.op == eInsertSecond) vector.insertAt(1, source);
            std::vector<int32_t> keys;
            for (uint32_t i = 0; i < vector.length(); ++i)
                keys.push_back(vector.at(i).get()->key());
            EXPECT_EQ(keys, c.keys);
            // The old slot and the new one, and nothing left over from moving the elements.
            EXPECT_EQ(object->references(), 2u);
        }
    }
}

}  // namespace

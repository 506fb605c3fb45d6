/*
 * Exercises a list of untyped item pointers whose insertions and deletions happen at the position
 * of an iterator. The list does not own the items, so the tests can use local variables.
 */
#include "platform/kvcommon/CSList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Walks with an iterator of its own, so the caller's keeps its position.
std::vector<int*> itemsOf(CSList& list)
{
    std::vector<int*> items;
    CSListIterator it(list);
    for (it.Head(); it.IsValid(); it.GetNext())
        items.push_back(static_cast<int*>(it.Peek()));
    return items;
}

}  // namespace

TEST(CSListTest, AppendInsertsAfterTheIteratorAndMovesOntoTheNewItem)
{
    int a = 1, b = 2, c = 3, d = 4;
    CSList list;
    CSListIterator it(list);
    EXPECT_FALSE(it.IsValid());
    ASSERT_EQ(list.Append(it, &a), 1);
    ASSERT_EQ(list.Append(it, &b), 1);
    ASSERT_EQ(list.Append(it, &c), 1);
    // Ordinals start at 0, so the third item has 2.
    EXPECT_EQ(it.Ord(), 2u);
    EXPECT_EQ(itemsOf(list), (std::vector<int*> {&a, &b, &c}));

    it.Head();
    ASSERT_EQ(list.Append(it, &d), 1);
    EXPECT_EQ(it.Peek(), &d);
    EXPECT_EQ(it.Ord(), 1u);
    EXPECT_EQ(itemsOf(list), (std::vector<int*> {&a, &d, &b, &c}));
    EXPECT_EQ(list.Count(), 4u);
}

TEST(CSListTest, DeleteLeavesTheIteratorOnTheNextItemAndNeverTouchesItems)
{
    int a = 1, b = 2, c = 3;
    CSList list;
    CSListIterator it(list);
    for (int* item : {&a, &b, &c})
        ASSERT_EQ(list.Append(it, item), 1);

    // Indexing also moves the iterator, so the Delete that follows removes b.
    EXPECT_EQ(it[1], &b);
    ASSERT_EQ(list.Delete(it), 1);
    EXPECT_EQ(it.Peek(), &c);
    it.Tail();
    ASSERT_EQ(list.Delete(it), 1);
    EXPECT_FALSE(it.IsValid());
    EXPECT_EQ(list.Delete(it), 0);
    EXPECT_EQ(itemsOf(list), (std::vector<int*> {&a}));
    EXPECT_EQ(a, 1);
}

TEST(CSListTest, IndexingPastTheEndGivesNull)
{
    int a = 1;
    CSList list;
    CSListIterator it(list);
    EXPECT_EQ(it[0], nullptr);
    ASSERT_EQ(list.Append(it, &a), 1);
    EXPECT_EQ(it[0], &a);
    EXPECT_EQ(it[1], nullptr);
    // The failed index has taken the iterator off the list, although it stood on an item before.
    EXPECT_FALSE(it.IsValid());
}

TEST(CSListTest, AnIteratorOfAnotherListIsRefused)
{
    int a = 1;
    CSList first, second;
    CSListIterator onFirst(first);
    ASSERT_EQ(first.Append(onFirst, &a), 1);
    // The second list does not follow the iterator into the first, whose item stays.
    EXPECT_EQ(second.Delete(onFirst), 0);
    EXPECT_EQ(first.Count(), 1u);
}

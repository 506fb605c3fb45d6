/*
 * Tests an ordered list of untyped pointers that it stores but does not own. The Get calls take an
 * entry out while the Peek calls leave it in place, and both return null when there is nothing to
 * give. Entries are found by pointer value, which matters once the same pointer is stored twice.
 */
#include "toolbox/bus/List.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Supplies distinct addresses to store; the lists point into this object, so it has to outlive
// their use.
struct Entries {
    int values[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    void* operator[](int i) { return &values[i]; }
};

// PeekNext looks up the pointer it is given from the head, so a list holding one pointer twice
// could keep this loop going round. Pass only lists with distinct entries.
std::vector<void*> contents(List& list)
{
    std::vector<void*> out;
    for (void* e = list.PeekHead(); e; e = list.PeekNext(e))
        out.push_back(e);
    return out;
}

}  // namespace

TEST(ListTest, AddsAtBothEndsAndAroundExistingEntries)
{
    Entries e;
    List list;
    ASSERT_EQ(list.AddTail(e[1]), 0);
    ASSERT_EQ(list.AddHead(e[0]), 0);
    ASSERT_EQ(list.AddAfter(e[1], e[3]), 0);  // after the tail: new tail
    ASSERT_EQ(list.AddBefore(e[3], e[2]), 0);
    ASSERT_EQ(list.AddBefore(e[0], e[4]), 0);  // before the head: new head
    EXPECT_EQ(contents(list), (std::vector<void*> {e[4], e[0], e[1], e[2], e[3]}));
    EXPECT_EQ(list.PeekTail(), e[3]);
    EXPECT_EQ(list.IsHead(e[4]), 1);
    EXPECT_EQ(list.Count(), 5);

    // A null or unlisted neighbour is refused with -1 and is not taken to mean either end.
    EXPECT_EQ(list.AddBefore(nullptr, e[5]), -1);
    EXPECT_EQ(list.AddAfter(e[6], e[5]), -1);
    EXPECT_EQ(list.Count(), 5);
}

TEST(ListTest, RemovingEntriesKeepsHeadAndTailRight)
{
    Entries e;
    List list;
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(list.AddTail(e[i]), 0);
    EXPECT_EQ(list.GetEntry(e[3]), e[3]);
    EXPECT_EQ(list.PeekTail(), e[2]);
    EXPECT_EQ(list.GetEntry(e[3]), nullptr);
    EXPECT_EQ(list.GetEntry(nullptr), nullptr);
    EXPECT_EQ(list.GetHead(), e[0]);
    EXPECT_EQ(list.GetTail(), e[2]);
    // Only e[1] is left, so it is head and tail at once and its removal has to reset both.
    EXPECT_EQ(list.Get(0), e[1]);
    EXPECT_EQ(list.Empty(), 1);
    EXPECT_EQ(list.PeekHead(), nullptr);
    EXPECT_EQ(list.PeekTail(), nullptr);
    EXPECT_EQ(list.GetHead(), nullptr);
    EXPECT_EQ(list.GetTail(), nullptr);
    EXPECT_EQ(list.IsHead(nullptr), 0);
}

TEST(ListTest, PeekByIndexFollowsChangesMadeBetweenLookups)
{
    Entries e;
    List list;
    EXPECT_EQ(list.Peek(0), nullptr);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(list.AddTail(e[i]), 0);
    EXPECT_EQ(list.Peek(1), e[1]);
    EXPECT_EQ(list.Peek(2), e[2]);
    ASSERT_EQ(list.AddTail(e[3]), 0);
    EXPECT_EQ(list.Peek(3), e[3]);
    EXPECT_EQ(list.Peek(4), nullptr);
    // A removal in front of the cursor shifts every later index.
    EXPECT_EQ(list.Peek(2), e[2]);
    EXPECT_EQ(list.GetEntry(e[0]), e[0]);
    // The list is now e[1], e[2], e[3], so index 2 has moved on from e[2] to e[3].
    EXPECT_EQ(list.Peek(2), e[3]);
    EXPECT_EQ(list.Get(1), e[2]);
    EXPECT_EQ(list.Peek(1), e[3]);
    EXPECT_EQ(list.Get(5), nullptr);
}

TEST(ListTest, PointerStoredTwiceIsFoundNearerTheHead)
{
    Entries e;
    List list;
    ASSERT_EQ(list.AddTail(e[0]), 0);
    ASSERT_EQ(list.AddTail(e[1]), 0);
    ASSERT_EQ(list.AddTail(e[0]), 0);
    ASSERT_EQ(list.AddTail(e[2]), 0);
    EXPECT_EQ(list.PeekNext(e[0]), e[1]);
    EXPECT_EQ(list.GetEntry(e[0]), e[0]);
    // The copy nearer the head is gone, so e[0] now follows e[1]; with one copy left the walk
    // ends.
    EXPECT_EQ(contents(list), (std::vector<void*> {e[1], e[0], e[2]}));
    EXPECT_EQ(list.PeekNext(e[2]), nullptr);
}

TEST(ListTest, CopiesAreIndependent)
{
    Entries e;
    List original;
    ASSERT_EQ(original.AddTail(e[0]), 0);
    ASSERT_EQ(original.AddTail(e[1]), 0);
    List copy(original);
    List assigned;
    // Gives the target an entry of its own, which the assignment must replace and not append to.
    ASSERT_EQ(assigned.AddTail(e[7]), 0);
    assigned = original;
    EXPECT_EQ(original.GetHead(), e[0]);
    EXPECT_EQ(contents(copy), (std::vector<void*> {e[0], e[1]}));
    EXPECT_EQ(contents(assigned), (std::vector<void*> {e[0], e[1]}));
    const List& same = assigned;
    // This assigns the list to itself; emptying the target before copying would lose both entries.
    assigned = same;
    EXPECT_EQ(assigned.Count(), 2);
}

TEST(ListTest, DestroyingAListLeavesItsEntriesAlone)
{
    auto* entry = new int(5);
    {
        List list;
        ASSERT_EQ(list.AddTail(entry), 0);
    }
    EXPECT_EQ(*entry, 5);
    delete entry;
}

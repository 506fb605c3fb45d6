/*
 * Checks the pointer-based containers: intrusive single and double lists, a pointer vector, a
 * sorted dictionary and a stack. They hold addresses of the caller's objects, so most expectations
 * compare pointers to show which object came back, and the items are mostly locals declared ahead
 * of their container. Failed lookups and removals answer null, while a bad vector index throws.
 */
#include "platform/rw/RWBoundsErr.h"
#include "platform/rw/RWBTreeDictionary.h"
#include "platform/rw/RWIsvDlist.h"
#include "platform/rw/RWIsvSlist.h"
#include "platform/rw/RWPtrVector.h"
#include "platform/rw/RWSlistCollectablesStack.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The link is a base of the item, so the list needs no node of its own.
struct SItem : RWIsvSlink {
    explicit SItem(int v) : value(v) { }
    int value;
};

struct DItem : RWIsvDlink {
    explicit DItem(int v) : value(v) { }
    int value;
};

// The iterator starts before the first item, so the pre-increment both reaches the first one and
// ends the loop with null.
template <class List, class Iterator>
std::vector<int> valuesOf(List& list)
{
    std::vector<int> values;
    Iterator it(list);
    while (auto* item = ++it) {
        values.push_back(item->value);
    }
    return values;
}

// A collectable ordered by a number.
class Number : public RWCollectable {
public:
    explicit Number(int v) : value(v) { }
    int compareTo(const RWCollectable* other) const override
    {
        // The cast is unchecked: a Number may be compared only with another Number.
        const int o = static_cast<const Number*>(other)->value;
        return value < o ? -1 : value > o ? 1 : 0;
    }
    int value;
};

TEST(RWIsvSlistTest, LinksWithoutOwning)
{
    SItem a(1), b(2), c(3);
    RWIsvSlist<SItem> list;
    list.append(&b);
    list.prepend(&a);
    list.append(&c);
    EXPECT_EQ((valuesOf<RWIsvSlist<SItem>, RWIsvSlistIterator<SItem>>(list)), (std::vector<int> {1, 2, 3}));
    EXPECT_EQ(list.remove(&c), &c);
    EXPECT_EQ(list.last(), &b);
    EXPECT_EQ(list.remove(&c), nullptr);
    // get() takes the first item off the list, which leaves only b.
    EXPECT_EQ(list.get(), &a);
    EXPECT_EQ(list.entries(), 1u);
    EXPECT_TRUE(list.contains(&b));
    list.clear();
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.get(), nullptr);
    EXPECT_EQ(list.last(), nullptr);
}

TEST(RWIsvDlistTest, WalksBothWaysAndRemovesTheCurrentItem)
{
    DItem a(1), b(2), c(3);
    RWIsvDlist<DItem> list;
    list.append(&b);
    list.append(&c);
    list.prepend(&a);
    RWIsvDlistIterator<DItem> it(list);
    // On a fresh iterator, stepping back lands on the last item.
    EXPECT_EQ(--it, &c);
    EXPECT_EQ(--it, &b);
    // Removing the current item moves the iterator back to its predecessor a, so the next ++
    // reaches c without skipping it.
    EXPECT_EQ(it.remove(), &b);
    EXPECT_EQ(it.key(), &a);
    EXPECT_EQ(++it, &c);
    EXPECT_EQ(++it, nullptr);
    EXPECT_EQ((valuesOf<RWIsvDlist<DItem>, RWIsvDlistIterator<DItem>>(list)), (std::vector<int> {1, 3}));
    // getLast() also unlinks c, which is why removing a then empties the list.
    EXPECT_EQ(list.getLast(), &c);
    EXPECT_EQ(list.removeReference(&a), &a);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.first(), nullptr);
}

TEST(RWIsvDlistTest, ClearAndDestroyDeletesTheItems)
{
    RWIsvDlist<DItem> list;
    // These items must come from new because the list will delete them.
    list.append(new DItem(1));
    list.append(new DItem(2));
    list.clearAndDestroy();  // the sanitizer build catches a leak here
    EXPECT_EQ(list.entries(), 0u);
}

TEST(RWPtrVectorTest, ReshapeKeepsLeadingItems)
{
    int x = 0;
    RWPtrVector v(2);
    v[1] = &x;
    v.reshape(3);
    EXPECT_EQ(v[1], &x);
    EXPECT_EQ(v[2], nullptr);
    v.reshape(1);
    EXPECT_EQ(v.length(), 1u);
    EXPECT_THROW(v[1], RWBoundsErr);
}

TEST(RWBTreeDictionaryTest, KeepsEntriesInKeyOrder)
{
    // The key again equals k1 by value but is a different object, so the results show whether the
    // stored key or the lookup key is returned.
    Number k3(3), k1(1), k2(2), v1(10), v2(20), v3(30), again(1);
    RWBTreeDictionary dictionary;
    EXPECT_EQ(dictionary.insertKeyAndValue(&k3, &v3), &k3);
    EXPECT_EQ(dictionary.insertKeyAndValue(&k1, &v1), &k1);
    EXPECT_EQ(dictionary.insertKeyAndValue(&k2, &v2), &k2);
    EXPECT_EQ(dictionary.insertKeyAndValue(&again, &v3), nullptr);  // an equal key is present
    EXPECT_EQ(dictionary.findValue(&again), &v1);

    std::vector<int> keys;
    // The callback captures nothing and receives the vector through the untyped user pointer.
    dictionary.applyToKeyAndValue(
        [](RWCollectable* key, RWCollectable*&, void* user) {
            static_cast<std::vector<int>*>(user)->push_back(static_cast<Number*>(key)->value);
        },
        &keys);
    EXPECT_EQ(keys, (std::vector<int> {1, 2, 3}));

    RWCollectable* value = nullptr;
    EXPECT_EQ(dictionary.removeKeyAndValue(&again, value), &k1);
    EXPECT_EQ(value, &v1);
    EXPECT_FALSE(dictionary.contains(&again));
    // A failed lookup also resets value, which still held &v1 from the removal.
    EXPECT_EQ(dictionary.findKeyAndValue(&again, value), nullptr);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(dictionary.entries(), 2u);
}

TEST(RWSlistCollectablesStackTest, PopsInReverseOrder)
{
    Number a(1), b(2);
    RWSlistCollectablesStack stack;
    stack.push(&a);
    stack.push(&b);
    EXPECT_EQ(stack.top(), &b);
    EXPECT_EQ(stack.pop(), &b);
    EXPECT_EQ(stack.pop(), &a);
    EXPECT_EQ(stack.pop(), nullptr);
    EXPECT_TRUE(stack.isEmpty());
}

}  // namespace

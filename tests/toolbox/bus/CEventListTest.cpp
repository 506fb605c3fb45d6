/*
 * Exercises CEventList against a trap list that records announcements instead of delivering them,
 * so a test can compare both what the list holds and what it announced. Operation 1 is an add, 2 a
 * removal and 3 a clear; persistent events go out as class 1 and transient ones as class 1024.
 * Records given to Add come from the heap: a result of 1 hands them to the list, 0 leaves them
 * with the caller. Many tests empty the recorded announcements after their set-up, so that only
 * the step under test is compared.
 */
#include "toolbox/bus/CEventList.h"

#include "toolbox/bus/BusRecords.h"
#include "toolbox/bus/CTrapList.h"

#include <gtest/gtest.h>

#include <array>

#include <cstring>
#include <vector>

namespace {

struct Announcement {
    uint32_t trapClass;
    int operation;
    uint32_t eventType;  // 0 when no record came with it
    bool operator==(const Announcement&) const = default;
};

// GoogleTest finds this operator through the argument's namespace and prints the fields when a
// comparison fails.
std::ostream& operator<<(std::ostream& out, const Announcement& a)
{
    return out << "{class " << a.trapClass << ", op " << a.operation << ", type " << a.eventType << "}";
}

class RecordingTrapList : public CTrapList {
public:
    // Copies the type instead of keeping the pointer, because a removed record may no longer exist
    // when the test compares.
    int DeliverClass1(int operation, const EventRecord* record) override
    {
        announcements.push_back({kTrapClassEvent, operation, record ? record->EventType : 0});
        return result;
    }
    int DeliverClass1024(int operation, const EventRecord* record) override
    {
        announcements.push_back({kTrapClassTransient, operation, record ? record->EventType : 0});
        return result;
    }
    std::vector<Announcement> announcements;
    // Both deliveries return this; a test sets it to 0 to see whether the list passes the
    // receiver's answer on.
    int result = 1;
};

// The record is allocated with new because the list takes it over and frees it later. After a
// refused Add the caller has to delete it.
EventRecord* newEvent(uint32_t type, uint32_t priority, bool persistent = true, uint32_t disposition = 1)
{
    auto* record = new EventRecord;
    InitEventRecord(record);
    SetEventInfo(*record, {type, priority, disposition, 0x10000000u | type, persistent ? 1u : 0u});
    return record;
}

// Serves as a key on the stack for Delete and Respond. Only the type and the persistent flag are
// set, so finding a stored event does not depend on its priority or disposition.
EventRecord eventOf(uint32_t type, bool persistent = true)
{
    EventRecord record;
    InitEventRecord(&record);
    record.EventType = type;
    record.Flags = persistent ? 1 : 0;
    return record;
}

class CEventListTest : public ::testing::Test {
protected:
    // Adds and expects the list to keep the record.
    void add(EventRecord* record) { ASSERT_EQ(events.Add(record), 1); }

    // Reads and deletes the head until the count reaches 0, which gives the types in list order.
    // The count covers persistent events only, so transient ones neither show up here nor keep the
    // loop running.
    std::vector<uint32_t> drainCurrentTypes()
    {
        std::vector<uint32_t> types;
        EventRecord current;
        while (events.Count() > 0) {
            events.GetCurrent(&current);
            types.push_back(current.EventType);
            events.Delete(&current);
        }
        return types;
    }

    // Must be declared before the list that points to it: members are destroyed in reverse order,
    // so the trap list outlives the event list.
    RecordingTrapList traps;
    CEventList events {&traps};
};

}  // namespace

TEST_F(CEventListTest, PersistentEventsAreOrderedByPriorityAndOnlyANewHeadIsAnnounced)
{
    // Type 10 heads the empty list, 11 overtakes it with priority 80, 12 has the same priority and
    // queues behind 11, and 13 goes last. Two of the four adds therefore change the head.
    add(newEvent(10, 50));
    add(newEvent(11, 80));
    add(newEvent(12, 80));
    add(newEvent(13, 10));
    EXPECT_EQ(traps.announcements, (std::vector<Announcement> {{1, 1, 10}, {1, 1, 11}}));
    EXPECT_EQ(events.Count(), 4);

    traps.announcements.clear();
    EXPECT_EQ(drainCurrentTypes(), (std::vector<uint32_t> {11, 12, 10, 13}));
    // Each drained event was the head when it was deleted.
    EXPECT_EQ(traps.announcements, (std::vector<Announcement> {{1, 2, 11}, {1, 2, 12}, {1, 2, 10}, {1, 2, 13}}));
}

TEST_F(CEventListTest, TransientEventsAreAnnouncedAsClass1024NewestFirst)
{
    add(newEvent(20, 0, false));
    add(newEvent(20, 0, false));
    add(newEvent(21, 0, false));
    EXPECT_EQ(traps.announcements, (std::vector<Announcement> {{1024, 1, 20}, {1024, 1, 20}, {1024, 1, 21}}));
    // Transient events are never current and not counted.
    EXPECT_EQ(events.Count(), 0);
    EventRecord current;
    events.GetCurrent(&current);
    EXPECT_EQ(current.EventType, 0u);

    traps.announcements.clear();
    EventRecord transient = eventOf(20, false);
    EXPECT_EQ(events.Delete(&transient), 1);
    EXPECT_EQ(events.Delete(&transient), 1);
    // Two records of type 20 were added and each Delete removes one. The third finds none, which
    // still returns 1 but announces nothing.
    EXPECT_EQ(events.Delete(&transient), 1);
    EXPECT_EQ(traps.announcements, (std::vector<Announcement> {{1024, 2, 20}, {1024, 2, 20}}));
}

TEST_F(CEventListTest, TransientEventsThatNobodyAnswersPushOutTheOldest)
{
    // Another machine's bus may forward transient announcements without end.
    for (uint32_t i = 0; i < 1000; ++i)
        add(newEvent(20 + i % 3, 0, false));
    EXPECT_EQ(events.TransientCount(), CEventList::kMaxTransient);
    // One announcement for each add makes 1000, so the records pushed out go without an operation
    // 2.
    EXPECT_EQ(traps.announcements.size(), 1000u);
    // The newest stay: the last added (type 20 + 999 % 3) is removed first.
    traps.announcements.clear();
    // 999 % 3 is 0, so the last record added has type 20.
    EventRecord newest = eventOf(20 + 999 % 3, false);
    EXPECT_EQ(events.Delete(&newest), 1);
    EXPECT_EQ(events.TransientCount(), CEventList::kMaxTransient - 1);
    EXPECT_EQ(traps.announcements, (std::vector<Announcement> {{1024, 2, 20 + 999 % 3}}));
}

TEST_F(CEventListTest, RefusedRecordsStayWithTheCaller)
{
    add(newEvent(30, 100));
    traps.announcements.clear();

    // Type 30 is already held as persistent, which bars a second record of that type of either
    // kind.
    struct Case {
        const char* what;
        EventRecord* record;
    } cases[] = {
        {"type already persistent", newEvent(30, 10)},
        {"transient of a persistent type", newEvent(30, 10, false)},
        {"type 0", newEvent(0, 10)},
        {"type 140", newEvent(140, 10)},
        {"priority 201", newEvent(31, 201)},
    };
    // Sets the field directly so that 201 is sure to reach Add, whatever SetEventInfo made of it.
    // The index relies on this case staying fifth in the table.
    cases[4].record->Priority = 201;
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(events.Add(c.record), 0);
        delete c.record;
    }
    // A record on the stack will do here because Add has to refuse it; the list would later free
    // one that it kept.
    EventRecord damaged = eventOf(32);
    damaged.TailTag = 0;
    EXPECT_EQ(events.Add(&damaged), 0);
    EXPECT_EQ(events.Add(nullptr), 0);
    EXPECT_TRUE(traps.announcements.empty());
    EXPECT_EQ(events.Count(), 1);
}

TEST_F(CEventListTest, DeletingBehindTheHeadIsSilent)
{
    add(newEvent(40, 90));
    add(newEvent(41, 20));
    traps.announcements.clear();
    EventRecord behind = eventOf(41);
    EXPECT_EQ(events.Delete(&behind), 1);
    EXPECT_TRUE(traps.announcements.empty());
    EventRecord missing = eventOf(99);
    // An absent type is no error to Delete or Respond: both return 1 and stay silent.
    EXPECT_EQ(events.Delete(&missing), 1);
    EXPECT_EQ(events.Respond(&missing), 1);
    EXPECT_TRUE(traps.announcements.empty());
    EventRecord current;
    events.GetCurrent(&current);
    EXPECT_EQ(current.EventType, 40u);
    EXPECT_EQ(events.Count(), 1);
}

TEST_F(CEventListTest, AnEventRemovedOnReadIsReportedOnce)
{
    add(newEvent(50, 120, true, kDispositionRemoveOnRead));
    add(newEvent(51, 60));
    traps.announcements.clear();
    EventRecord current;
    // The caller still receives the whole record, although this read also takes it off the list
    // and announces the removal.
    EXPECT_EQ(events.GetCurrent(&current), 1);
    EXPECT_EQ(current.EventType, 50u);
    EXPECT_EQ(current.Priority, 120u);
    EXPECT_EQ(traps.announcements, (std::vector<Announcement> {{1, 2, 50}}));
    events.GetCurrent(&current);
    EXPECT_EQ(current.EventType, 51u);
    // Event 51 has the default disposition 1, so reading it again leaves it in place.
    events.GetCurrent(&current);
    EXPECT_EQ(current.EventType, 51u);
}

TEST_F(CEventListTest, TheEmptyListReportsTheEmptyRecord)
{
    EventRecord current;
    // The fill pattern makes any byte that GetCurrent leaves unwritten show up in the memcmp
    // below.
    std::memset(&current, 0x77, sizeof current);
    events.GetCurrent(&current);
    EventRecord empty;
    InitEventRecord(&empty);
    EXPECT_EQ(std::memcmp(&current, &empty, sizeof empty), 0);
    EXPECT_EQ(events.Find(1), nullptr);
}

TEST_F(CEventListTest, RespondingRemovesTheAnsweredEvent)
{
    add(newEvent(60, 140, true, kDispositionAskUser));
    EventRecord current;
    events.GetCurrent(&current);
    EXPECT_EQ(current.Disposition, kDispositionAskUser);
    // Unlike an event removed on read, one that asks the user stays until Respond is called for
    // it.
    EXPECT_EQ(events.Count(), 1);
    EXPECT_EQ(events.Respond(&current), 1);
    EXPECT_EQ(events.Count(), 0);
    EXPECT_EQ(traps.announcements.back(), (Announcement {1, 2, 60}));
}

TEST_F(CEventListTest, ClearingAnnouncesOperation3EvenWhenEmpty)
{
    // The second argument selects the kind, 0 for persistent and 1 for transient events. The first
    // says whether to announce the clear.
    EXPECT_EQ(events.Clear(1, 0), 1);
    EXPECT_EQ(events.Clear(1, 1), 1);
    EXPECT_EQ(traps.announcements, (std::vector<Announcement> {{1, 3, 0}, {1024, 3, 0}}));

    add(newEvent(70, 10));
    add(newEvent(71, 0, false));
    traps.announcements.clear();
    traps.result = 0;
    EXPECT_EQ(events.Clear(1, 0), 0);  // the announcement's result
    EXPECT_EQ(events.Count(), 0);
    // With no announcement there is no receiver's answer to return, so the result is 1 although
    // traps.result is still 0.
    EXPECT_EQ(events.Clear(0, 1), 1);
    EXPECT_EQ(traps.announcements, (std::vector<Announcement> {{1, 3, 0}}));
}

TEST_F(CEventListTest, FindLooksAtPersistentEventsOnly)
{
    add(newEvent(80, 10));
    add(newEvent(81, 0, false));
    ASSERT_NE(events.Find(80), nullptr);
    EXPECT_EQ(events.Find(80)->Priority, 10u);
    // Type 81 is in the list but transient. Types 0 and 140 are ones that Add refuses, and looking
    // them up gives null.
    EXPECT_EQ(events.Find(81), nullptr);
    EXPECT_EQ(events.Find(0), nullptr);
    EXPECT_EQ(events.Find(140), nullptr);
}

TEST(CEventListLifetimeTest, DestructionFreesRecordsWithoutAnnouncing)
{
    RecordingTrapList traps;
    {
        // The list dies at the end of this inner scope while the trap list lives on to be checked.
        CEventList events(&traps);
        ASSERT_EQ(events.Add(newEvent(1, 10)), 1);
        ASSERT_EQ(events.Add(newEvent(2, 0, false)), 1);
        traps.announcements.clear();
    }
    EXPECT_TRUE(traps.announcements.empty());
}

// A receiver that reads the list back from inside the announcement, on the
// announcing thread, as a window procedure does when its message is sent.
class CallingBackTrapList : public CTrapList {
public:
    int DeliverClass1(int operation, const EventRecord*) override
    {
        if (!list) return 1;
        EventRecord current;
        list->GetCurrent(&current);
        seen.push_back({static_cast<uint32_t>(operation), current.EventType, list->Count()});
        // Type 32 has priority 10 and lands behind 31, so this nested add causes no further
        // announcement and the recursion ends here.
        if (operation == 1 && current.EventType == 31) list->Add(newEvent(32, 10));
        return 1;
    }
    CEventList* list = nullptr;
    std::vector<std::array<uint32_t, 3>> seen;  // operation, current type, count
};

TEST(CEventListCallbackTest, AReceiverMayCallBackIntoTheListOnTheSameThread)
{
    CallingBackTrapList traps;
    CEventList events(&traps);
    // The two objects refer to each other, so the receiver gets its pointer only once the list
    // exists.
    traps.list = &events;
    ASSERT_EQ(events.Add(newEvent(30, 50)), 1);
    ASSERT_EQ(events.Add(newEvent(31, 90)), 1);  // the receiver adds 32 behind it
    EventRecord head = eventOf(31);
    EXPECT_EQ(events.Delete(&head), 1);
    EXPECT_EQ(events.Clear(1, 0), 1);
    // {1, 31, 2} is seen before the receiver adds 32. {2, 30, 2} shows that 31 is already off the
    // list when its removal is announced, with 30 and 32 left, and {3, 0, 0} that a clear empties
    // the list before it announces.
    const std::vector<std::array<uint32_t, 3>> expected = {{1, 30, 1}, {1, 31, 2}, {2, 30, 2}, {3, 0, 0}};
    EXPECT_EQ(traps.seen, expected);
}

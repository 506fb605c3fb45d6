// The in-memory command lists: admission, the modified flag, searches,
// copies, stored forms and the device base's walk over them.
#include "engine/attributes/GValueAttribute.h"
#include "engine/commands/GCommandComposite.h"
#include "engine/commands/GDocumentComposite.h"
#include "engine/commands/GDocumentEnd.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GErrorCommand.h"
#include "engine/commands/GGraphicComposite.h"
#include "engine/commands/GJobAbort.h"
#include "engine/commands/GManualDuplexFirstHalf.h"
#include "engine/commands/GNoCommand.h"
#include "engine/commands/GNullCommand.h"
#include "engine/commands/GPageComposite.h"
#include "engine/commands/GPageEnd.h"
#include "engine/commands/GPageStart.h"
#include "engine/graphics/GGraphicBundle.h"
#include "engine/graphics/GState.h"
#include "tests/engine/commands/CommandTestSupport.h"
#include "tests/engine/foundation/ProbeObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace kv::test;

// A command of class T that counts how many are alive and how often its
// data was made its own.
template <class T>
class Counted : public T {
public:
    Counted() { ++alive; }
    // A copy has to be counted here too, since the destructor lowers the count for it as well. The
    // count is therefore back at 0 exactly when each counted object of this type has been
    // destroyed.
    Counted(const Counted& other) : T(other) { ++alive; }
    ~Counted() override { --alive; }
    // Does not call the base class: the tests want the number of calls, not the work.
    void ownData() override { ++owned; }
    // Each T has its own pair of counters. They last for the whole run, so a test that needs an
    // exact value sets it first.
    static inline int alive = 0;
    static inline int owned = 0;
};

using CountedAbort = Counted<GJobAbort>;

struct ListMaker {
    const char* name;
    std::function<GCommand*()> make;
};

// The order matters: the admission table and the kept counts in the clear test are indexed by
// position in this vector. A new list kind needs a column or an entry in both.
std::vector<ListMaker> everyList()
{
    return {
        {"command list", [] { return new GCommandComposite(0); }},
        {"graphic list", [] { return new GGraphicComposite(0); }},
        {"page list", [] { return new GPageComposite(0); }},
        {"document list", [] { return new GDocumentComposite(0); }},
    };
}

TEST(CommandCompositeTest, EachListAdmitsItsKindsAndDeletesTheRest)
{
    // Columns: command, graphic, page, document list.
    const struct {
        const char* name;
        std::function<MPersistentObject*()> make;
        // True means that insert() keeps the object. Page start, for example, has {true, false,
        // false, true}: the command list and the document list take it, the graphic list and the
        // page list do not.
        bool admitted[4];
    } objects[] = {
        {"document start", [] { return new Counted<GDocumentStart>; }, {true, false, false, false}},
        {"document end", [] { return new Counted<GDocumentEnd>; }, {true, false, false, false}},
        {"first half", [] { return new Counted<GManualDuplexFirstHalf>; }, {true, false, false, false}},
        {"page start", [] { return new Counted<GPageStart>; }, {true, false, false, true}},
        {"page end", [] { return new Counted<GPageEnd>; }, {true, false, false, true}},
        {"job abort", [] { return new Counted<GJobAbort>; }, {true, false, true, true}},
        {"page list", [] { return new Counted<GPageComposite>; }, {true, false, true, true}},
        {"document list", [] { return new Counted<GDocumentComposite>; }, {true, false, false, true}},
        {"drawing list", [] { return new Counted<GGraphicComposite>; }, {true, true, true, true}},
        {"an object that is no command", [] { return new Probe; }, {false, false, false, false}},
    };
    for (const auto& o : objects) {
        const auto lists = everyList();
        for (size_t i = 0; i < lists.size(); ++i) {
            SCOPED_TRACE(std::string(o.name) + " into " + lists[i].name);
            const MHandle<GCommand> list(lists[i].make());
            // insert() takes the object over in either case. An admitted one is freed with the
            // list at the end of this pass, a refused one at once, so the test deletes nothing
            // itself.
            list->insert(o.make());
            EXPECT_EQ(list->entries(), o.admitted[i] ? 1u : 0u);
        }
    }
    // By now all the lists are gone, so a refused object that was not deleted, or a list that did
    // not free its children, leaves a count above 0.
    EXPECT_EQ(Counted<GDocumentStart>::alive + Counted<GPageStart>::alive + Counted<GPageComposite>::alive +
            Counted<GGraphicComposite>::alive + Probe::alive + Counted<GJobAbort>::alive,
        0);
}

TEST(CommandCompositeTest, ARefusedDocumentStartLeavesTheChildrenAsTheyWere)
{
    const MHandle<GDocumentComposite> document(new GDocumentComposite(0));
    auto* page = new GPageComposite(0);
    document->insert(page);
    document->insert(new GDocumentStart(0));
    ASSERT_EQ(document->entries(), 1u);
    EXPECT_EQ(document->children().children().at(0).get(), page);
    // A null child is ignored: nothing is added and the page stays.
    document->insert(nullptr);
    EXPECT_EQ(document->entries(), 1u);
}

TEST(CommandCompositeTest, OnlyTheCommandListPrepends)
{
    const MHandle<GCommandComposite> list(new GCommandComposite(0));
    list->insert(new GPageEnd(0));
    auto* first = new GPageStart(0);
    // The page end is already in the list, so finding the page start at position 0 shows that it
    // went in front and not behind.
    list->prepend(first);
    ASSERT_EQ(list->entries(), 2u);
    EXPECT_EQ(list->children().children().at(0).get(), first);

    // The other lists neither insert nor delete what prepend is given.
    CountedAbort::alive = 0;
    const MHandle<GPageComposite> page(new GPageComposite(0));
    auto* abort = new CountedAbort;
    page->prepend(abort);
    EXPECT_EQ(page->entries(), 0u);
    EXPECT_EQ(CountedAbort::alive, 1);
    // Still the test's to delete, because prepend() on a page list does not take it over.
    delete abort;
}

TEST(CommandCompositeTest, TheModifiedFlagFollowsChangesOfTheChildren)
{
    FileForm file;
    const MHandle<GCommandComposite> list(new GCommandComposite(0));
    EXPECT_EQ(list->isModified(), 0);
    EXPECT_EQ(list->hasChangedChildren(), 0);
    list->insert(new GJobAbort(5));
    EXPECT_EQ(list->isModified(), 1);
    EXPECT_EQ(list->hasChangedChildren(), 1);

    // The list is saved with its flag set, and its child comes back, but the flag does not: a list
    // fresh from storage counts as unmodified.
    const auto restored = file.restore<GCommandComposite>(file.save(list.get()));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->isModified(), 0);
    EXPECT_EQ(restored->entries(), 1u);

    // A removal that finds nothing changes nothing; one that does sets it.
    EXPECT_EQ(restored->removeByKey(6), nullptr);
    EXPECT_EQ(restored->isModified(), 0);
    // The removed child passes to the caller, hence the unique_ptr. Its key is 5, which is why the
    // attempt with 6 found nothing.
    std::unique_ptr<MPersistentObject> removed(restored->removeByKey(5));
    EXPECT_NE(removed, nullptr);
    EXPECT_EQ(restored->isModified(), 1);
    restored->clearModified();
    EXPECT_EQ(restored->isModified(), 0);
    // A state is no command, so the list refuses and deletes it. A refused insert must not set the
    // flag that was just cleared.
    restored->insert(new GState);
    EXPECT_EQ(restored->isModified(), 0);

    // A copy takes the flag over; other lists never report one.
    const MHandle<GCommandComposite> copy(static_cast<GCommandComposite*>(list->copy()));
    EXPECT_EQ(copy->isModified(), 1);
    const MHandle<GPageComposite> page(new GPageComposite(0));
    page->insert(new GJobAbort(0));
    // The page list did take the job abort, so the 0 is no sign of an empty list.
    EXPECT_EQ(page->hasChangedChildren(), 0);
}

TEST(CommandCompositeTest, SearchesReachIntoNestedListsExceptAPageListsKindSearches)
{
    const MHandle<GCommandComposite> outer(new GCommandComposite(0));
    auto* inner = new GCommandComposite(0);
    auto* start = new GDocumentStart(0);
    // The document start lies two levels down, under outer and inner, so finding it from outer
    // requires a search that enters nested lists.
    inner->insert(start);
    outer->insert(new GPageStart(0));
    outer->insert(inner);
    EXPECT_EQ(outer->findByClassID(ClassID::GDocumentStart), start);
    // The list is a command itself, yet the search by kind answers with its first child. The page
    // list below answers the same question with itself.
    EXPECT_EQ(outer->findKindOf(ClassID::GCommand), outer->children().children().at(0).get());

    const MHandle<GPageComposite> page(new GPageComposite(0));
    page->insert(new GJobAbort(0));
    EXPECT_EQ(page->findKindOf(ClassID::GCommand), page.get());
    EXPECT_EQ(page->findByClassID(ClassID::GJobAbort), page->children().children().at(0).get());
    // Selecting by class yields nothing on a page list, although findByClassID() has just found a
    // job abort there. Code that needs the children of a page must not rely on this call.
    std::unique_ptr<MPersistentComposite> selected(page->selectByClassID(ClassID::GJobAbort));
    EXPECT_EQ(selected, nullptr);

    EXPECT_TRUE(outer->isComposite());
    EXPECT_EQ(outer->entries(), 2u);
    // Of the four objects in the tree, outer, page start, inner and document start, entries()
    // counts the two direct children, while nodeCount() also takes in what lies deeper.
    EXPECT_EQ(outer->nodeCount(), 4u);
}

TEST(CommandCompositeTest, ClearEmptiesOnlyTheGraphicAndDocumentLists)
{
    // One value per list in the order of everyList(): command and page lists keep their child
    // through clear(), graphic and document lists lose it.
    const size_t kept[] = {1, 0, 1, 0};
    const auto lists = everyList();
    for (size_t i = 0; i < lists.size(); ++i) {
        SCOPED_TRACE(lists[i].name);
        const MHandle<GCommand> list(lists[i].make());
        // A drawing list is the child because all four lists admit it, so each of them starts the
        // check with one entry.
        list->insert(new GGraphicComposite(0));
        ASSERT_EQ(list->entries(), 1u);
        list->clear();
        EXPECT_EQ(list->entries(), kept[i]);
    }
}

TEST(CommandCompositeTest, CopiesShareTheChildrenAndDeepCopiesDuplicateThem)
{
    const MHandle<GDocumentComposite> document(new GDocumentComposite(0));
    document->setDocumentName(u"Report");
    // Gives the state an entry, so that the deep copy's empty state below can be told from a
    // shared or duplicated one.
    document->state()->insert(new GValueAttribute(2, 247));
    auto* page = new GPageComposite(0);
    page->insert(new GJobAbort(3));
    document->insert(page);

    // A plain copy refers to the same page and the same state. A change made to either through one
    // document is therefore seen through the other.
    const MHandle<GDocumentComposite> copy(static_cast<GDocumentComposite*>(document->copy()));
    EXPECT_EQ(copy->children().children().at(0).get(), page);
    EXPECT_EQ(copy->state(), document->state());
    EXPECT_EQ(copy->documentName().str(), u"Report");
    // One reference from each document's children; the page is freed when the last of them lets
    // go.
    EXPECT_EQ(page->references(), 2u);

    const MHandle<GDocumentComposite> deep(static_cast<GDocumentComposite*>(document->deepCopy()));
    // A deep copy of a document takes neither the name nor the contents of the state. It has a
    // fresh state with key 246 and no entries, and only the children are duplicated.
    EXPECT_EQ(deep->documentName().str(), u"");
    ASSERT_NE(deep->state(), nullptr);
    EXPECT_NE(deep->state(), document->state());
    EXPECT_EQ(deep->state()->entries(), 0u);
    EXPECT_EQ(deep->state()->key(), 246);
    ASSERT_EQ(deep->entries(), 1u);
    auto* pageCopy = deep->children().children().at(0).get();
    EXPECT_NE(pageCopy, page);
    EXPECT_EQ(pageCopy->isA(), ClassID::GPageComposite);
    ASSERT_EQ(pageCopy->entries(), 1u);
    // A leaf's deep copy is its copy: a new command with key 0.
    MPersistentObject* abortCopy = pageCopy->findByClassID(ClassID::GJobAbort);
    ASSERT_NE(abortCopy, nullptr);
    EXPECT_NE(abortCopy, page->findByClassID(ClassID::GJobAbort));
    // The job abort was made with key 3, so the key is not carried into the copy.
    EXPECT_EQ(abortCopy->key(), 0);

    // Assignment shares the other list's children.
    GPageComposite target(0);
    target.insert(new GNoCommand(0));
    // Afterwards both lists refer to the same child objects, just as after copy(), so a later
    // change to a child shows in both.
    target = *page;
    EXPECT_EQ(target.children().children().at(0).get(), page->children().children().at(0).get());
}

TEST(CommandCompositeTest, EquivalenceComparesTheChildrenInOrderButNotTheFlag)
{
    // Builds lists that differ in their keys alone. {1, 2} and {2, 1} have the same classes and
    // the same count, so a mismatch can come from the order only.
    auto listOf = [](int32_t a, int32_t b) {
        auto* list = new GCommandComposite(0);
        list->insert(new GJobAbort(a));
        list->insert(new GJobAbort(b));
        return list;
    };
    const MHandle<GCommandComposite> one(listOf(1, 2)), same(listOf(1, 2)), swapped(listOf(2, 1));
    // Leaves one list flagged and the other not, so that the equality below shows the flag is
    // ignored.
    same->clearModified();
    EXPECT_TRUE(one->isEquivalent(same.get()));
    EXPECT_FALSE(one->isEquivalent(swapped.get()));
    const MHandle<GCommandComposite> shorter(new GCommandComposite(0));
    shorter->insert(new GJobAbort(1));
    // The single child matches the first of the other list, so the comparison must also notice
    // that the second is absent.
    EXPECT_FALSE(one->isEquivalent(shorter.get()));
    const MHandle<GPageComposite> page(new GPageComposite(0)), otherPage(new GPageComposite(0));
    EXPECT_TRUE(page->isEquivalent(otherPage.get()));
    EXPECT_FALSE(page->isEquivalent(shorter.get()));
}

TEST(CommandCompositeTest, OwnDataReachesEveryChildOfNestedLists)
{
    CountedAbort::owned = 0;
    const MHandle<GCommandComposite> outer(new GCommandComposite(0));
    auto* inner = new GPageComposite(0);
    inner->insert(new CountedAbort);
    inner->insert(new CountedAbort);
    outer->insert(new CountedAbort);
    outer->insert(inner);
    outer->ownData();
    // One command directly in outer and two in the nested page list make 3, each reached once. The
    // lists are not of the counted type and add nothing.
    EXPECT_EQ(CountedAbort::owned, 3);
}

TEST(CommandCompositeTest, ListsAreNeverDispatched)
{
    for (const auto& l : everyList()) {
        SCOPED_TRACE(l.name);
        // A new log for each list, so that calls recorded for one cannot be taken for those of the
        // next.
        HookLog device;
        const MHandle<GCommand> list(l.make());
        list->insert(new GPageStart(0));
        // The list holds a page start, a command the device has a hook for. An empty log therefore
        // means that accept() reaches neither the list nor its children; walking them is left to
        // the device's process().
        EXPECT_EQ(list->accept(&device), 0);
        EXPECT_TRUE(device.calls.empty());
    }
}

TEST(CommandCompositeTest, TheDeviceBaseWalksTheChildrenAndStopsAtAnError)
{
    HookLog device;
    // Makes the hook for page end answer 9, which the walk treats as an error code.
    device.answers["pageEnd"] = 9;
    const MHandle<GCommandComposite> list(new GCommandComposite(0));
    auto* start = new GPageStart(0);
    auto* end = new GPageEnd(0);
    list->insert(start);
    list->insert(end);
    list->insert(new GDocumentEnd(0));
    // The inserts set the flag; it is cleared so that the last check can show that the walk leaves
    // the list unmodified.
    list->clearModified();
    const MHandle<GCommand> result(device.process(list.get()));
    // Page start and page end were called, and the document end behind them was not, because the
    // walk stops at the error.
    ASSERT_EQ(device.calls.size(), 2u);
    EXPECT_EQ(device.calls[0].hook, "pageStart");
    EXPECT_EQ(device.calls[0].command, start);
    EXPECT_EQ(device.calls[1].hook, "pageEnd");
    // The failing child's error is the answer; the child stays in the list.
    const auto* error = dynamic_cast<const GErrorCommand*>(result.get());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->errorCode(), 9);
    // The error refers to the very object that failed, not to a copy.
    EXPECT_EQ(error->command(), end);
    EXPECT_EQ(list->children().children().at(1).get(), end);
    EXPECT_EQ(list->isModified(), 0);
}

// Golden bytes: each list with serial 7, its children list with serial 10,
// children from serial 11 on.
struct ListCase {
    const char* name;
    std::function<GCommand*()> make;
    // Together with body this is the expected stored form, written out by hand and not taken from
    // the code under test.
    uint16_t classID;
    std::string body;
};

template <class T>
T* numberedList(T* list)
{
    // Fixed serials keep the bytes the same in each run, however many objects were made before.
    // They must agree with the numbers in leaf(), childrenList() and storedCases().
    list->setSerialNumber(7);
    list->children().setSerialNumber(10);
    // The command list has no state at all, so there may be nothing to number.
    if (list->state() != nullptr) list->state()->setSerialNumber(8);
    uint32_t serial = 11;
    std::unique_ptr<MIterator> children(list->newIterator());
    // Children are numbered in list order from 11, so the second one gets 12, as in leaf(715, 12)
    // of the first case.
    while (++*children)
        children->key()->setSerialNumber(serial++);
    return list;
}

std::string leaf(uint16_t classID, uint32_t serial)
{
    // A leaf has no state, and kNil stands in the place where the page and document lists have
    // their emptyState().
    return object(classID, rootPart(0, serial) + u32(1) + kNil + u32(1));
}

std::string childrenList(uint32_t count, const std::string& children)
{
    // Serial 10 is the one numberedList() gives the children list. The count has to equal the
    // number of objects joined in children, down to 0 with an empty string.
    return object(752, rootPart(0, 10) + u32(1) + u32(count) + children);
}

std::vector<ListCase> storedCases()
{
    return {
        {"command list without state",
            [] {
                auto* list = new GCommandComposite(0);
                list->insert(new GJobAbort(0));
                list->insert(new GNoCommand(0));
                return numberedList(list);
            },
            605, rootPart(0, 7) + u32(1) + kNil + u32(1) + childrenList(2, leaf(713, 11) + leaf(715, 12))},
        {"empty graphic list with a bundle", [] { return numberedList(new GGraphicComposite(new GGraphicBundle, 0)); },
            607,
            rootPart(0, 7) + u32(1) + object(101, attributePart(244, 8, 1) + u32(1) + u32(0) + u32(1) + u32(1)) +
                u32(1) + u32(1) + childrenList(0, "")},
        {"page list",
            [] {
                // No state is passed in, yet the expected bytes hold one: a page list makes its
                // own, with key 256, and numberedList() gives it serial 8.
                auto* page = new GPageComposite(0);
                page->insert(new GJobAbort(0));
                return numberedList(page);
            },
            711, rootPart(0, 7) + u32(1) + emptyState(256, 8) + u32(1) + u32(1) + childrenList(1, leaf(713, 11))},
        {"document list",
            [] {
                auto* document = new GDocumentComposite(0);
                // The two names differ so that swapping them would change the bytes: the document
                // name comes first, then the output name, both between the state and the children.
                document->setDocumentName(u"D");
                document->setOutputName(u"O");
                document->insert(new GNoCommand(0));
                return numberedList(document);
            },
            707,
            rootPart(0, 7) + u32(1) + emptyState(246, 8) + u32(1) + wide(u"D") + wide(u"O") + u32(1) +
                childrenList(1, leaf(715, 11))},
    };
}

TEST(CommandCompositeTest, EveryListIsStoredByteForByteAndReadBackEquivalent)
{
    FileForm file;
    for (const ListCase& c : storedCases()) {
        SCOPED_TRACE(c.name);
        const MHandle<GCommand> original(c.make());
        const std::string bytes = checkStoredForm(file, *original, c.classID, c.body, true);
        // Tries each shorter beginning of the stored form, from no bytes to one byte short. All of
        // them must give null and not a partly filled list.
        for (size_t n = 0; n < bytes.size(); ++n)
            EXPECT_EQ(
                std::unique_ptr<RWCollectable>(recursiveRestoreFromFileBytes(bytes.substr(0, n), nullptr)), nullptr)
                << n;
    }
}

TEST(CommandCompositeTest, AListReadBackKeepsChildrenItsInsertWouldRefuse)
{
    FileForm file;
    // The bytes are put together by hand because insert() on a page list refuses a page start, so
    // such a list cannot be built through it. Reading fills the children without that check, and
    // lists stored this way keep their contents.
    const std::string stored = kFileMarker +
        object(711,
            rootPart(0, 7) + u32(1) + emptyState(256, 8) + u32(1) + u32(1) +
                childrenList(1, object(709, rootPart(0, 11) + u32(1) + kNil + u32(1) + u32(1))));
    const auto page = file.restore<GPageComposite>(stored);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->entries(), 1u);
    EXPECT_EQ(page->children().children().at(0).get()->isA(), ClassID::GPageStart);
}

}  // namespace

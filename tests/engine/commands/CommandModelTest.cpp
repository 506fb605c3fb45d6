// Attaching state, kinds, copies, equivalence and double dispatch of the
// command bases and the job and page brackets.
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/commands/GCellStart.h"
#include "engine/commands/GDocumentEnd.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GErrorCommand.h"
#include "engine/commands/GJobAbort.h"
#include "engine/commands/GManualDuplexFirstHalf.h"
#include "engine/commands/GNoCommand.h"
#include "engine/commands/GNullCommand.h"
#include "engine/commands/GPageEnd.h"
#include "engine/commands/GPageStart.h"
#include "engine/foundation/MIterator.h"
#include "engine/graphics/GGraphicBundle.h"
#include "engine/graphics/GState.h"
#include "tests/engine/commands/CommandTestSupport.h"
#include "tests/engine/device/DeviceTestSupport.h"
#include "tests/engine/foundation/ProbeObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace kv::test;

// The factory returns a new command that no handle holds yet, so a caller must wrap it in an
// MHandle at once to have it freed when an ASSERT leaves the test early.
struct Made {
    const char* name;
    std::function<GCommand*()> make;
};

// The order is part of the contract: the expected keys in the state test and the hook names in the
// accept test are matched to these entries by position. Adding or moving an entry means changing
// both of those arrays, or the loops compare a command with another one's values or read past an
// array's end.
std::vector<Made> everyBracket()
{
    return {
        {"document start", [] { return new GDocumentStart(0); }},
        {"document end", [] { return new GDocumentEnd(0); }},
        {"first half", [] { return new GManualDuplexFirstHalf(0); }},
        {"page start", [] { return new GPageStart(0); }},
        {"cell start", [] { return new GCellStart(0); }},
        {"page end", [] { return new GPageEnd(0); }},
        {"job abort", [] { return new GJobAbort(0); }},
        {"error", [] { return new GErrorCommand(0); }},
        {"no command", [] { return new GNoCommand(0); }},
        {"null command", [] { return new GNullCommand(0); }},
    };
}

TEST(CommandModelTest, CommandsMadeWithoutStateCarryTheStateOfTheirLevel)
{
    // Marks an entry whose command starts without a state. It cannot clash with a real
    // expectation, since the keys used here are 246 and 256.
    const int32_t none = -1;
    // Document-level commands expect 246, page-level ones 256. For example, index 4 is the cell
    // start, which sits at page level and so carries 256.
    const int32_t expected[] = {246, 246, 246, 256, 256, 256, none, none, none, none};
    const auto made = everyBracket();
    for (size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(made[i].name);
        const MHandle<GCommand> command(made[i].make());
        EXPECT_EQ(command->key(), 0);
        if (expected[i] == none) {
            EXPECT_EQ(command->state(), nullptr);
            // The checks below dereference the state, so a command without one must stop here.
            continue;
        }
        // A failed ASSERT leaves the whole test, not just this round of the loop, which keeps the
        // dereferences below away from null.
        ASSERT_NE(command->state(), nullptr);
        EXPECT_EQ(command->state()->isA(), ClassID::GState);
        EXPECT_EQ(command->state()->key(), expected[i]);
        EXPECT_EQ(command->state()->entries(), 0u);
    }
}

TEST(CommandModelTest, KindsFollowTheClassTreeOnly)
{
    const struct {
        const char* name;
        std::function<GCommand*()> make;
        // The command's own id and those of its ancestors. The ids are literal numbers, so
        // renumbering a class fails here. For a page start, 709 is its own id, 708 is shared with
        // the cell start, and 601 and 751 occur in all four cases.
        std::vector<RWClassID> kinds;
        // Ids from neighbouring branches. A cell start shares 708 with a page start but must not
        // answer to 709.
        std::vector<RWClassID> notKinds;
    } cases[] = {
        {"page start", [] { return new GPageStart(0); }, {709, 708, 601, 751}, {704, 710, 752, 602}},
        {"cell start", [] { return new GCellStart(0); }, {719, 708, 601, 751}, {709, 704, 710, 752}},
        {"document end", [] { return new GDocumentEnd(0); }, {706, 704, 601, 751}, {705, 708}},
        {"error", [] { return new GErrorCommand(0); }, {714, 601, 751}, {715, 704}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MHandle<GCommand> command(c.make());
        for (RWClassID id : c.kinds)
            EXPECT_TRUE(command->isKindOf(id)) << id;
        for (RWClassID id : c.notKinds)
            EXPECT_FALSE(command->isKindOf(id)) << id;
        EXPECT_EQ(command->isCommand(), 1);
        EXPECT_FALSE(command->isComposite());
        // A leaf counts itself, so both counts are 1 and not 0, although its iterator below has
        // nothing to give.
        EXPECT_EQ(command->entries(), 1u);
        EXPECT_EQ(command->nodeCount(), 1u);
        // The caller owns the iterator that newIterator returns. A leaf still answers a real
        // iterator, not null, and the first advance already reports the end.
        std::unique_ptr<MIterator> children(command->newIterator());
        ASSERT_NE(children, nullptr);
        EXPECT_FALSE(++*children);
    }
}

TEST(CommandModelTest, SetStateTakesOnlyTheKindTheLevelCarries)
{
    // The count of live probes is static and carries over from one test to the next, so it is
    // zeroed before the first probe is made.
    Probe::alive = 0;
    const MHandle<GPageStart> page(new GPageStart(0));
    // This is a bare address without a reference of its own. It stays good because the refused
    // setState below leaves the page holding the object.
    MPersistentObject* before = page->state();

    // A probe is no GState: deleted at once, the page state stays.
    page->setState(new Probe);
    EXPECT_EQ(Probe::alive, 0);
    EXPECT_EQ(page->state(), before);

    // A graphic bundle is a GState: taken, under the page key.
    auto* bundle = new GGraphicBundle;
    page->setState(bundle);
    EXPECT_EQ(page->state(), bundle);
    EXPECT_EQ(bundle->key(), eAttr_PageState);

    // The document level refuses a plain attribute the same way.
    const MHandle<GDocumentEnd> end(new GDocumentEnd(0));
    before = end->state();
    // Ownership passes to the command even when it refuses the object, so the test neither keeps
    // nor deletes the attribute.
    end->setState(new GValueAttribute(1, 291));
    EXPECT_EQ(end->state(), before);

    // Null leaves the command without a state.
    page->setState(nullptr);
    EXPECT_EQ(page->state(), nullptr);
}

TEST(CommandModelTest, SetStateWithTheAttachedStateKeepsItAlive)
{
    const MHandle<GPageEnd> page(new GPageEnd(0));
    MPersistentObject* state = page->state();
    // The page holds the only reference. Releasing the old state before taking the new one would
    // free the very object being attached.
    page->setState(state);
    EXPECT_EQ(page->state(), state);
    // Exactly one reference must remain: two would be a leak, and none would leave the page with a
    // dangling pointer.
    EXPECT_EQ(state->references(), 1u);
    EXPECT_EQ(state->key(), eAttr_PageState);
}

TEST(CommandModelTest, RefusedStateThatSomeoneHoldsIsNotDeleted)
{
    // A caller that breaks the hand-over rule loses nothing and crashes nothing.
    Probe::alive = 0;
    {
        // This handle's reference is what saves the probe. In
        // SetStateTakesOnlyTheKindTheLevelCarries the refused probe has no holder and dies inside
        // the call, while here the count is not zero and the probe must survive. The inner block
        // ends both handles before the final count is read.
        const MHandle<MPersistentObject> held(new Probe);
        const MHandle<GPageStart> page(new GPageStart(0));
        page->setState(held.get());
        EXPECT_EQ(Probe::alive, 1);
        EXPECT_NE(page->state(), held.get());
    }
    EXPECT_EQ(Probe::alive, 0);
}

TEST(CommandModelTest, AssignStateTakesAnyObjectAsItStands)
{
    const MHandle<MPersistentObject> probe(new Probe(77));
    const MHandle<GPageStart> page(new GPageStart(0));
    // Unlike setState, assignState neither tests the kind nor sets the key. The page would refuse
    // this probe through setState, but here it takes it and the key stays 77.
    page->assignState(probe);
    EXPECT_EQ(page->state(), probe.get());
    EXPECT_EQ(probe->key(), 77);
    // One reference belongs to the local handle and one to the page. Assigning the same object
    // again must leave the count at two.
    EXPECT_EQ(probe->references(), 2u);
    page->assignState(probe);
    EXPECT_EQ(probe->references(), 2u);
    const MHandle<MPersistentObject> got = page->getState();
    EXPECT_EQ(got.get(), probe.get());
    EXPECT_EQ(page->stateHandle().get(), probe.get());
}

TEST(CommandModelTest, ReleaseStateHandsTheLastReferenceToTheCaller)
{
    Probe::alive = 0;
    const MHandle<GNullCommand> command(new GNullCommand(new Probe(5), 0));
    // The unique_ptr deletes the object directly without asking the reference count. That is right
    // only because the command held the last reference and gave it up without deleting the probe.
    std::unique_ptr<MPersistentObject> released(command->releaseState());
    ASSERT_NE(released, nullptr);
    EXPECT_EQ(command->state(), nullptr);
    EXPECT_EQ(Probe::alive, 1);
    EXPECT_EQ(command->releaseState(), nullptr);

    // Still shared with a copy: the copy keeps it alive.
    const MHandle<GNullCommand> shared(new GNullCommand(new Probe(6), 0));
    const MHandle<GNullCommand> copy(static_cast<GNullCommand*>(shared->copy()));
    // Here the copy still holds a reference, so the returned pointer must not be deleted by the
    // caller. It goes into no owner and is only compared and asked for its count.
    MPersistentObject* state = shared->releaseState();
    EXPECT_EQ(copy->state(), state);
    EXPECT_EQ(state->references(), 1u);
}

TEST(CommandModelTest, ConstructorsKeyTheGivenStateWithoutTestingItsKind)
{
    // A setState call would delete this probe for being the wrong kind. The constructor takes it
    // and overwrites its key 3 with the page key.
    const MHandle<GPageStart> page(new GPageStart(new Probe(3), 0));
    EXPECT_EQ(page->state()->key(), eAttr_PageState);
    const MHandle<GDocumentStart> start(new GDocumentStart(u"doc", u"out", nullptr, new Probe(3), 0));
    EXPECT_EQ(start->state()->key(), eAttr_DocumentState);
    // A null command belongs to no level and so has no key to impose, which is why the 3 survives.
    const MHandle<GNullCommand> null(new GNullCommand(new Probe(3), 0));
    EXPECT_EQ(null->state()->key(), 3);
}

TEST(CommandModelTest, NoCommandNeverCarriesAState)
{
    Probe::alive = 0;
    const MHandle<GNoCommand> none(new GNoCommand(0));
    // The object is still consumed: the command stays without a state, and the unheld probe is
    // deleted so that it does not leak.
    none->setState(new Probe);
    EXPECT_EQ(Probe::alive, 0);
    EXPECT_EQ(none->state(), nullptr);
    const MHandle<MPersistentObject> probe(new Probe);
    // A held object is ignored instead. The count stays at the one reference of the local handle,
    // so no hidden reference was taken.
    none->assignState(probe);
    EXPECT_EQ(none->state(), nullptr);
    EXPECT_EQ(probe->references(), 1u);
}

TEST(CommandModelTest, ACopyHasARootPartOfItsOwnAndSharesTheState)
{
    const MHandle<GDocumentEnd> original(new GDocumentEnd(u"Report", u"LPT1:", 42));
    const MHandle<GDocumentEnd> copy(static_cast<GDocumentEnd*>(original->copy()));
    // Key and serial number make up the root part and are not copied. The original's 42 becomes 0,
    // and the copy gets a nonzero serial number of its own.
    EXPECT_EQ(copy->key(), 0);
    EXPECT_NE(copy->serialNumber(), original->serialNumber());
    EXPECT_NE(copy->serialNumber(), 0u);
    EXPECT_EQ(copy->state(), original->state());
    EXPECT_EQ(copy->documentName().str(), u"Report");
    EXPECT_EQ(copy->outputName().str(), u"LPT1:");

    // An attribute added through the copy is seen through the original.
    copy->state()->insert(new GValueAttribute(2, 247));
    EXPECT_NE(original->state()->findByKey(247), nullptr);

    // deepCopy of a leaf is copy: the state is still shared.
    const MHandle<MPersistentObject> deep(original->deepCopy());
    EXPECT_EQ(static_cast<GCommand*>(deep.get())->state(), original->state());
}

TEST(CommandModelTest, AssignmentKeepsTheTargetsRootPart)
{
    // Both commands live on the stack, so they must not be put into an MHandle, which would delete
    // them. Only their shared state is counted.
    GPageStart source(0);
    GPageStart target(9);
    const uint32_t serial = target.serialNumber();
    target = source;
    EXPECT_EQ(target.key(), 9);
    EXPECT_EQ(target.serialNumber(), serial);
    EXPECT_EQ(target.state(), source.state());
    // Source and target each hold one reference, and the target's former state is replaced.
    EXPECT_EQ(source.state()->references(), 2u);
    // Going through a reference makes this a self-assignment without the plain form that compilers
    // warn about. The count must still be two afterwards.
    const GPageStart& sameTarget = target;
    target = sameTarget;
    EXPECT_EQ(source.state()->references(), 2u);
}

TEST(CommandModelTest, EquivalenceComparesKeysStatesAndNames)
{
    // Each call builds a state and attribute of its own, so a and b can match only by value, never
    // by sharing an address.
    auto pageWith = [](int32_t value) {
        auto* state = new GState;
        state->insert(new GValueAttribute(value, 257));
        return new GPageStart(state, 0);
    };
    const MHandle<GCommand> a(pageWith(1)), b(pageWith(1)), c(pageWith(2));
    EXPECT_TRUE(a->isEquivalent(b.get()));
    EXPECT_FALSE(a->isEquivalent(c.get()));

    const MHandle<GPageStart> stateless(new GPageStart(0));
    stateless->setState(nullptr);
    // Both directions are tried because the missing state can be on either side, and neither
    // comparison may dereference it.
    EXPECT_FALSE(a->isEquivalent(stateless.get()));
    EXPECT_FALSE(stateless->isEquivalent(a.get()));

    // Same state but another class.
    const MHandle<GPageEnd> end(new GPageEnd(0));
    end->assignState(a->stateHandle());
    EXPECT_FALSE(end->isEquivalent(a.get()));

    const MHandle<GDocumentEnd> x(new GDocumentEnd(u"doc", u"out", 0)), y(new GDocumentEnd(u"doc", u"out", 0)),
        z(new GDocumentEnd(u"doc", u"out2", 0));
    EXPECT_TRUE(x->isEquivalent(y.get()));
    EXPECT_FALSE(x->isEquivalent(z.get()));

    // Commands that differ only in their output channel.
    NullChannel channel(u"out");
    // Locals are destroyed in reverse order, so this channel goes before y does. The command must
    // therefore neither delete nor use its channel on destruction.
    y->setOutputChannel(&channel);
    EXPECT_TRUE(x->isEquivalent(y.get()));

    const MHandle<GJobAbort> abort1(new GJobAbort(0)), abort2(new GJobAbort(0));
    const MHandle<GNoCommand> none(new GNoCommand(0));
    // Two commands without any state count as equal if their class matches. The no command below
    // has no state either, so the class alone tells it apart.
    EXPECT_TRUE(abort1->isEquivalent(abort2.get()));
    EXPECT_FALSE(abort1->isEquivalent(none.get()));
}

TEST(CommandModelTest, DocumentStartsCompareTheirJobContext)
{
    // The two static bytes merely supply distinct addresses. They are no job contexts, so the
    // command may store, copy and compare the pointers but must never follow them.
    static char contextA, contextB;
    auto* a = reinterpret_cast<GJobContext*>(&contextA);
    auto* b = reinterpret_cast<GJobContext*>(&contextB);
    const MHandle<GDocumentStart> one(new GDocumentStart(u"d", u"o", a, 0));
    const MHandle<GDocumentStart> same(new GDocumentStart(u"d", u"o", a, 0));
    const MHandle<GDocumentStart> other(new GDocumentStart(u"d", u"o", b, 0));
    EXPECT_EQ(one->jobContext(), a);
    EXPECT_TRUE(one->isEquivalent(same.get()));
    EXPECT_FALSE(one->isEquivalent(other.get()));
    const MHandle<GDocumentStart> copy(static_cast<GDocumentStart*>(one->copy()));
    EXPECT_EQ(copy->jobContext(), a);
}

TEST(CommandModelTest, ErrorCommandsCompareTheWrappedObjectItself)
{
    const MHandle<GPageStart> page(new GPageStart(0));
    const MHandle<GErrorCommand> a(new GErrorCommand(7, page.get(), 0));
    const MHandle<GErrorCommand> b(new GErrorCommand(7, page.get(), 0));
    EXPECT_TRUE(a->isEquivalent(b.get()));
    const MHandle<GErrorCommand> otherCode(new GErrorCommand(8, page.get(), 0));
    EXPECT_FALSE(a->isEquivalent(otherCode.get()));
    const MHandle<GPageStart> twin(static_cast<GPageStart*>(page->copy()));
    // The twin must be equivalent to the page for the last check to mean anything. It then shows
    // that wrapped commands are compared by address, not by content.
    ASSERT_TRUE(twin->isEquivalent(page.get()));
    const MHandle<GErrorCommand> wrapsTwin(new GErrorCommand(7, twin.get(), 0));
    EXPECT_FALSE(a->isEquivalent(wrapsTwin.get()));
}

TEST(CommandModelTest, ErrorCommandKeepsOneReferenceToTheWrappedCommand)
{
    const MHandle<GPageStart> page(new GPageStart(0));
    const MHandle<GErrorCommand> error(new GErrorCommand(601, page.get(), 0));
    EXPECT_EQ(error->command(), page.get());
    // One reference is the local handle's and one the error command's. Setting the same command
    // again further down must not add a third.
    EXPECT_EQ(page->references(), 2u);
    // The two setters answer differently: setErrorCode returns the code it replaced, here 601,
    // while assignErrorCode returns the command itself. The code ends up as 6.
    EXPECT_EQ(error->setErrorCode(5), 601);
    EXPECT_EQ(error->assignErrorCode(6), error.get());
    EXPECT_EQ(error->errorCode(), 6);
    error->setCommand(page.get());
    EXPECT_EQ(page->references(), 2u);
    const MHandle<GErrorCommand> copy(static_cast<GErrorCommand*>(error->copy()));
    EXPECT_EQ(copy->command(), page.get());
    EXPECT_EQ(page->references(), 3u);

    // The page's handle and the error's copy still hold references, so the caller gets a pointer
    // it must not delete. The count falls from three to two.
    GCommand* released = error->releaseCommand();
    EXPECT_EQ(released, page.get());
    EXPECT_EQ(error->command(), nullptr);
    EXPECT_EQ(page->references(), 2u);

    // The last reference goes to the caller.
    auto* lone = new GJobAbort(0);
    // The new command starts with no references, gets one here, and drops back to zero on release
    // without being deleted. That makes the unique_ptr below its sole owner.
    error->setCommand(lone);
    std::unique_ptr<GCommand> owned(error->releaseCommand());
    EXPECT_EQ(owned.get(), lone);
    EXPECT_EQ(lone->references(), 0u);
}

TEST(CommandModelTest, TheChannelStaysTheOpenersAcrossCopiesAndReplacement)
{
    // One channel is on the heap and one on the stack. A command that deleted its channel would
    // break the name check and the delete at the end for the first, and would free stack memory
    // for the second.
    auto* first = new NullChannel(u"first");
    NullChannel second(u"second");
    {
        const MHandle<GDocumentStart> start(new GDocumentStart(0));
        EXPECT_EQ(start->outputChannel(), nullptr);
        EXPECT_EQ(start->setOutputChannel(first), first);
        const MHandle<GDocumentStart> copy(static_cast<GDocumentStart*>(start->copy()));
        EXPECT_EQ(copy->outputChannel(), first);
        // Replacing forgets the old one; the opener still owns it.
        start->setOutputChannel(&second);
        // Taking returns the channel and clears the command's pointer in one step.
        EXPECT_EQ(start->takeOutputChannel(), &second);
        EXPECT_EQ(start->outputChannel(), nullptr);
    }
    // Neither the command nor its copy deleted the channel.
    EXPECT_EQ(first->channelName().str(), u"first");
    // The opener deletes its channel after the block, when the commands that pointed to it are
    // gone.
    delete first;
}

TEST(CommandModelTest, AcceptCallsTheHookOfTheCommandsClass)
{
    // Matched by position to everyBracket. The last two entries are null because those commands
    // call no hook and answer 0 by themselves.
    const char* hooks[] = {"documentStart", "documentEnd", "firstHalf", "pageStart", "cellStart", "pageEnd", "jobAbort",
        "error", nullptr, nullptr};
    const auto made = everyBracket();
    for (size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(made[i].name);
        // A fresh log for each command keeps the single-call check free of calls from earlier
        // rounds.
        HookLog device;
        const MHandle<GCommand> command(made[i].make());
        // Only the expected hook answers 33. Any other hook would answer the default 0, so the
        // returned status also shows that accept passes on the hook's own answer.
        if (hooks[i] != nullptr) device.answers[hooks[i]] = 33;
        const uint16_t status = command->accept(&device);
        if (hooks[i] == nullptr) {
            EXPECT_EQ(status, 0);
            EXPECT_TRUE(device.calls.empty());
            continue;
        }
        EXPECT_EQ(status, 33);
        ASSERT_EQ(device.calls.size(), 1u);
        EXPECT_EQ(device.calls[0].hook, hooks[i]);
        EXPECT_EQ(device.calls[0].command, command.get());
    }
}

TEST(CommandModelTest, AFailingHookBecomesAnErrorCommandCarryingItsStatus)
{
    HookLog device;
    device.answers["pageStart"] = 0x1234;
    MHandle<GCommand> page(new GPageStart(0));
    const MHandle<GCommand> result(device.process(page.get()));
    ASSERT_TRUE(result);
    // The kind must be settled before the static_cast below, which checks nothing at run time.
    ASSERT_EQ(result->isA(), ClassID::GErrorCommand);
    auto* error = static_cast<GErrorCommand*>(result.get());
    EXPECT_EQ(error->errorCode(), 0x1234);
    EXPECT_EQ(error->command(), page.get());

    // A hook that succeeds passes the command on unchanged.
    device.answers.clear();
    // With no scripted answers left, the log falls back to its status of 0, which counts as
    // success.
    const MHandle<GCommand> passed(device.process(page.get()));
    EXPECT_EQ(passed.get(), page.get());

    // An error command is passed on untouched, never dispatched.
    device.calls.clear();
    // The log has a hook for error commands, so a dispatch would show up in the calls. They were
    // cleared just before because the earlier process calls had filled them.
    const MHandle<GCommand> again(device.process(result.get()));
    EXPECT_EQ(again.get(), result.get());
    EXPECT_TRUE(device.calls.empty());
}

}  // namespace

/*
 * Checks a single peripheral: the job position its hooks keep, how process treats a command, and
 * who owns its states and output channel. A command given to an enabled device first files its
 * state and sends the attributes, then reaches the hook for its class; a status other than zero
 * turns into an error command around it. A disabled device hands the command back untouched. Lists
 * are walked child by child, and the first error ends the walk. The later tests cover sharing,
 * assignment, deep copies and refused restores.
 */
#include "engine/device/GPeripheral.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/commands/GCommandComposite.h"
#include "engine/device/GPeripheralComposite.h"
#include "engine/foundation/GOutputChannel.h"
#include "engine/graphics/GState.h"
#include "platform/rw/RWPersistence.h"
#include "tests/engine/attributes/AttributeTestSupport.h"
#include "tests/engine/device/DeviceTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using kv::test::RecordingPeripheral;

TEST(GPeripheralTest, BracketHooksKeepTheJobPosition)
{
    RecordingPeripheral peripheral;
    // The steps run in order on one peripheral, so each starts from the position the last one
    // left: 0 outside, 1 in a document, 2 in a page. The second page start goes from 0 straight to
    // 2, so the abort is tried from inside a page.
    const struct {
        const char* name;
        std::function<uint16_t(GPeripheral&)> hook;
        int32_t position;
    } steps[] = {
        {"document start", [](GPeripheral& p) { return p.visitDocumentStart(nullptr); }, 1},
        {"page start", [](GPeripheral& p) { return p.visitPageStart(nullptr); }, 2},
        {"manual duplex first half", [](GPeripheral& p) { return p.visitManualDuplexFirstHalf(nullptr); }, 2},
        {"page end", [](GPeripheral& p) { return p.visitPageEnd(nullptr); }, 1},
        {"document end", [](GPeripheral& p) { return p.visitDocumentEnd(nullptr); }, 0},
        {"page start again", [](GPeripheral& p) { return p.visitPageStart(nullptr); }, 2},
        {"job abort", [](GPeripheral& p) { return p.visitJobAbort(nullptr); }, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(step.hook(peripheral), 0);
        EXPECT_EQ(peripheral.jobPosition(), step.position);
        EXPECT_EQ(peripheral.isInDocument(), step.position == 1);
        EXPECT_EQ(peripheral.isInPage(), step.position == 2);
    }
}

TEST(GPeripheralTest, ACopyStartsOutsideADocument)
{
    RecordingPeripheral peripheral;
    peripheral.enterPage();
    const RecordingPeripheral copy(peripheral);
    EXPECT_EQ(copy.jobPosition(), GPeripheral::eJobPosition_Outside);
    EXPECT_TRUE(copy.isKindOf(760));
    EXPECT_TRUE(copy.isKindOf(753));
    EXPECT_FALSE(copy.isKindOf(757));
}

using kv::test::errorCodeOf;
using kv::test::LoggingLink;
using kv::test::TestCommand;

// An attribute that writes its name into a shared log when sent; a class ID
// of 103 makes it stand for a transform.
class SentAttribute : public GAttribute {
public:
    SentAttribute(const char* name, RWClassID id, std::vector<std::string>* log)
        : m_name(name), m_id(id), m_log(log) { }
    SentAttribute* newSpecies() const override { return new SentAttribute(m_name, m_id, m_log); }
    // The copy writes to the same log, as just the pointer is copied.
    SentAttribute* copy() const override { return new SentAttribute(*this); }
    RWClassID isA() const override { return m_id; }
    uint16_t sendTo(GVisitor*) override
    {
        m_log->push_back(m_name);
        return 0;
    }

private:
    // Not copied, so the text has to outlive the attribute; the tests pass string literals.
    const char* m_name;
    RWClassID m_id;
    std::vector<std::string>* m_log;
};

MHandle<GCommand> through(GPeripheral& device, GCommand* command)
{
    // Takes hold of a raw command for the call. A new command that the caller does not hold lives
    // on only through the answer, or through a handle elsewhere.
    MHandle<GCommand> held(command);
    return MHandle<GCommand>(device.process(held.get()));
}

TEST(GPeripheralTest, AHookStatusOtherThanZeroBecomesAnErrorCommand)
{
    std::vector<std::string> log;
    LoggingLink device("d", &log);
    auto* page = new TestCommand(ClassID::GPageStart);
    MHandle<GCommand> same = through(device, page);
    EXPECT_EQ(same.get(), page);

    device.failOn = ClassID::GPageStart;
    device.status = 7;
    auto* again = new TestCommand(ClassID::GPageStart);
    MHandle<GCommand> result = through(device, again);
    ASSERT_EQ(errorCodeOf(result.get()), 7);
    // The error command holds the command that failed, which keeps it alive for this comparison.
    EXPECT_EQ(static_cast<GErrorCommand*>(result.get())->command(), again);

    // An error or no-op command passes without reaching a hook.
    log.clear();
    EXPECT_EQ(through(device, result.get()).get(), result.get());
    MHandle<GCommand> none = through(device, new TestCommand(ClassID::GNoCommand));
    EXPECT_EQ(none->isA(), ClassID::GNoCommand);
    EXPECT_TRUE(log.empty());
}

// A drawing error inside a page used to stop the walk and vanish: the
// composite came back as if every child had printed.
TEST(GPeripheralTest, AChildsErrorIsTheCompositesAnswer)
{
    std::vector<std::string> log;
    LoggingLink device("d", &log);
    device.failOn = ClassID::GRectangleGraphic;
    device.status = 602;
    auto* composite = new GCommandComposite;
    composite->insert(new TestCommand(ClassID::GPageStart));
    auto* failing = new TestCommand(ClassID::GRectangleGraphic);
    composite->insert(failing);
    composite->insert(new TestCommand(ClassID::GPageStart));
    MHandle<GCommand> result = through(device, composite);
    ASSERT_EQ(errorCodeOf(result.get()), 602);
    // The error names the child that failed, not the list around it.
    EXPECT_EQ(static_cast<GErrorCommand*>(result.get())->command(), failing);
    // The third child is missing from the log: the walk ended at the error.
    EXPECT_EQ(log,
        (std::vector<std::string> {
            "d " + std::to_string(ClassID::GPageStart), "d " + std::to_string(ClassID::GRectangleGraphic)}));
}

// A link that answers each rectangle with a fresh page end.
class ReplacingLink : public LoggingLink {
public:
    ReplacingLink() : LoggingLink("r", nullptr) { }
    MHandle<GCommand> processCommand(const MHandle<GCommand>& command) override
    {
        // Caught ahead of the base class, so no hook sees a rectangle; the other classes are
        // handled there as usual.
        if (command->isA() != ClassID::GRectangleGraphic) return LoggingLink::processCommand(command);
        return MHandle<GCommand>(new TestCommand(ClassID::GPageEnd));
    }
};

std::vector<RWClassID> classesIn(const GCommandComposite& list)
{
    std::vector<RWClassID> classes;
    // Looks at the top level only: a nested list counts as one entry of its own class.
    const GCountedPtrVector& children = list.children().children();
    for (uint32_t i = 0; i < children.length(); ++i)
        classes.push_back(children.at(i).get()->isA());
    return classes;
}

// The replacement goes where the child was, in nested lists too, and the
// list itself is the answer.
TEST(GPeripheralTest, AChildTheDeviceReplacesTakesItsPlaceInTheList)
{
    ReplacingLink device;
    auto* inner = new GCommandComposite;
    inner->insert(new TestCommand(ClassID::GPageStart));
    inner->insert(new TestCommand(ClassID::GRectangleGraphic));
    auto* outer = new GCommandComposite;
    // Rectangles stand first, between two lists, last in the inner list and alone in a list, so a
    // replacement that shifted its neighbours would show.
    outer->insert(new TestCommand(ClassID::GRectangleGraphic));
    outer->insert(inner);
    outer->insert(new TestCommand(ClassID::GRectangleGraphic));
    auto* single = new GCommandComposite;
    single->insert(new TestCommand(ClassID::GRectangleGraphic));
    outer->insert(single);
    // Keeps the lists alive after the answer from through is released, since inner and single are
    // read through raw pointers.
    const MHandle<GCommand> held(outer);

    EXPECT_EQ(through(device, outer).get(), outer);
    EXPECT_EQ(classesIn(*outer),
        (std::vector<RWClassID> {
            ClassID::GPageEnd, ClassID::GCommandComposite, ClassID::GPageEnd, ClassID::GCommandComposite}));
    EXPECT_EQ(classesIn(*inner), (std::vector<RWClassID> {ClassID::GPageStart, ClassID::GPageEnd}));
    EXPECT_EQ(classesIn(*single), (std::vector<RWClassID> {ClassID::GPageEnd}));
}

TEST(GPeripheralTest, ADisabledDevicePassesCommandsAndFilesNoState)
{
    std::vector<std::string> log;
    LoggingLink device("d", &log);
    device.disable();
    auto* pageState = new GState(eAttr_PageState);
    pageState->insert(new SentAttribute("paper", 4001, &log));
    MHandle<GCommand> page(new TestCommand(ClassID::GPageStart, pageState));
    EXPECT_EQ(through(device, page.get()).get(), page.get());
    EXPECT_TRUE(log.empty());
    // Asked of the state itself, because stateComposite would create the missing page state and
    // hide the result.
    EXPECT_EQ(device.state()->entries(), 0u);

    device.enable();
    (void)through(device, page.get());
    // The page state is filed and its attributes sent before the page start hook runs.
    EXPECT_EQ(log, (std::vector<std::string> {"paper", "d 709"}));
    EXPECT_EQ(device.stateComposite(eAttr_PageState)->entries(), 1u);
}

TEST(GPeripheralTest, SubStatesAreMadeOnceAndSearchedAgainAfterANewState)
{
    LoggingLink device("d", nullptr);
    // The first request makes the sub-state and inserts it into the device's state; later ones
    // answer the same object.
    GState* page = device.stateComposite(eAttr_PageState);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->key(), eAttr_PageState);
    EXPECT_EQ(device.state()->findByKey(eAttr_PageState), page);
    EXPECT_EQ(device.stateComposite(eAttr_PageState), page);
    EXPECT_EQ(device.stateComposite(eAttr_PeripheralState), device.state());

    auto* replacement = new GState(0);
    auto* existing = new GState(eAttr_PageState);
    replacement->insert(existing);
    // setState gives the new state the peripheral key in place of 0 and drops the remembered
    // sub-states; otherwise the old page state would be answered instead of existing.
    device.setState(replacement);
    EXPECT_EQ(device.state()->key(), eAttr_PeripheralState);
    EXPECT_EQ(device.stateComposite(eAttr_PageState), existing);
}

TEST(GPeripheralTest, AChangedTransformResendsTheWholeGraphicStateAfterItself)
{
    std::vector<std::string> log;
    LoggingLink device("d", nullptr);
    GState* graphic = device.stateComposite(eAttr_GraphicState);
    auto* pen = new SentAttribute("pen", 4101, &log);
    auto* transform = new SentAttribute("transform", ClassID::GTransformAttribute, &log);
    auto* brush = new SentAttribute("brush", 4103, &log);
    graphic->insert(pen);
    graphic->insert(transform);
    graphic->insert(brush);
    // Leaves the transform as the one changed attribute. It is sent first although the pen stands
    // before it, and then the unchanged pen and brush are sent as well.
    pen->setChanged(0);
    brush->setChanged(0);
    device.sendState(eAttr_GraphicState);
    EXPECT_EQ(log, (std::vector<std::string> {"transform", "pen", "brush"}));
    EXPECT_EQ(transform->isChanged(), 0);

    log.clear();
    pen->setChanged(0);
    brush->setChanged(1);
    device.sendState(eAttr_GraphicState);
    // With the transform unchanged, only the attributes marked as changed go out.
    EXPECT_EQ(log, (std::vector<std::string> {"brush"}));
}

TEST(GPeripheralTest, TakingASharedStateAnswersACopy)
{
    LoggingLink a("a", nullptr), b("b", nullptr);
    auto* shared = new GState(0);
    a.setState(shared);
    b.setState(shared);
    // b still holds the state, so a has to answer a copy. Once a has let go, b is the last holder
    // and hands over the object itself.
    std::unique_ptr<GState> taken(a.takeState());
    EXPECT_NE(taken.get(), shared);
    EXPECT_EQ(b.state(), shared);
    std::unique_ptr<GState> own(b.takeState());
    EXPECT_EQ(own.get(), shared);
    EXPECT_NE(b.state(), nullptr);
}

// Counts its aborts and deletions.
class CountingChannel : public GOutputChannel {
public:
    explicit CountingChannel(int* deleted) : GOutputChannel(u"test"), m_deleted(deleted) { }
    ~CountingChannel() override { ++*m_deleted; }
    uint16_t write(const void*, uint32_t length, uint32_t& written) override
    {
        written = length;
        return 0;
    }
    uint16_t abort() override { return 33; }
    bool isGood() const override { return true; }

private:
    int* m_deleted;
};

TEST(GPeripheralTest, AnOwnedChannelIsAbortedByTheJobAbortAndDeletedWithTheDevice)
{
    int deleted = 0;
    {
        LoggingLink device("d", nullptr);
        // The second argument decides ownership: with 1 the device aborts and deletes the channel,
        // with 0 it does neither.
        device.setOutputChannel(new CountingChannel(&deleted), 1);
        EXPECT_EQ(device.visitJobAbort(nullptr), 33);
        EXPECT_NE(device.outputChannel(), nullptr);

        CountingChannel borrowed(&deleted);
        LoggingLink other("other", nullptr);
        other.setOutputChannel(&borrowed, 0);
        EXPECT_EQ(other.visitJobAbort(nullptr), 0);
        other.reset();
        EXPECT_EQ(other.outputChannel(), nullptr);
        EXPECT_EQ(deleted, 0);
    }
    EXPECT_EQ(deleted, 2);  // the owned one with its device, the borrowed one with its scope
}

TEST(GPeripheralTest, AssignmentTakesAnotherDeviceUnlessItIsEquivalent)
{
    // Declared ahead of the devices, as the channel destructors still count into it when those go
    // out of scope.
    int deleted = 0;
    LoggingLink source("source", nullptr);
    source.setName("source");
    source.setAddOnSettings(70, 1, 0);
    LoggingLink target("target", nullptr);
    target.setOutputChannel(new CountingChannel(&deleted), 1);
    target.enterPage();
    // The assignment deletes the owned channel, shares the source's state and puts the position
    // back from 2 to 0.
    target = source;
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(target.outputChannel(), nullptr);
    EXPECT_EQ(target.name(), RWCString("source"));
    EXPECT_EQ(target.addOnListKey(), 70);
    EXPECT_EQ(target.state(), source.state());
    EXPECT_EQ(target.jobPosition(), 0);
    EXPECT_TRUE(target.isEquivalent(&source));

    // An equivalent device changes nothing, not even the channel.
    target.setOutputChannel(new CountingChannel(&deleted), 1);
    // The two are equivalent although just one has a channel, so the channel plays no part in the
    // comparison and survives the assignment.
    target = source;
    EXPECT_NE(target.outputChannel(), nullptr);
    EXPECT_EQ(deleted, 1);

    // A deep copy has its own states and configuration.
    std::unique_ptr<MPersistentObject> deep(source.deepCopy());
    auto* copy = static_cast<GPeripheral*>(deep.get());
    EXPECT_NE(copy->state(), source.state());
    EXPECT_NE(copy->configuration(), source.configuration());
    EXPECT_TRUE(copy->isEquivalent(&source));
    // Dependents do count: one more on the source alone ends the equivalence.
    source.addDependent(&target);
    EXPECT_FALSE(copy->isEquivalent(&source));
}

TEST(GPeripheralTest, ADependentOutsideTheStoredTreeIsRefused)
{
    kv::test::FileForm form;
    MHandle<GPeripheralComposite> device(new GPeripheralComposite);
    MHandle<GPeripheralComposite> outsider(new GPeripheralComposite);
    device->addDependent(outsider.get());
    std::string reason;
    // Saving works, but the outsider is written nowhere in the tree, so the restore finds only a
    // reference to it and gives up with a reason.
    EXPECT_EQ(form.restore(form.save(device.get()), &reason), nullptr);
    EXPECT_NE(reason.find("only a pointer"), std::string::npos) << reason;
}

}  // namespace

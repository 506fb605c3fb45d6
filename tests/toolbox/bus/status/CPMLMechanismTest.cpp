// The PML mechanism over a port whose printer the test scripts: replies are
// matched to their requests, stale ones drained, traps kept apart from
// replies, and a printer that went away is reached again.
#include "toolbox/bus/status/CLocalPMLMechanism.h"

#include "tests/support/TempStateRoot.h"
#include "tests/toolbox/bus/queue/CFakeBusClock.h"
#include "tests/toolbox/bus/status/TestPeers.h"
#include "toolbox/bus/pml/CTrapNotifier.h"
#include "toolbox/bus/pml/PMLObjectRequest.h"
#include "toolbox/bus/pml/PMLTypes.h"
#include "toolbox/bus/queue/CBusRequest.h"
#include "toolbox/bus/queue/CStatusMechanism.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using kv::test::ExecuteObjectRequest;
using kv::test::PmlReply;
using kv::test::PmlTrap;

const Bytes kModel = {1, 1, 3, 2};
const Bytes kSerial = {1, 1, 3, 3};
const Bytes kTray = {1, 4, 1, 3, 2, 2};

Bytes Text(const std::string& text)
{
    Bytes value {0x01, 0x15};
    value.insert(value.end(), text.begin(), text.end());
    return value;
}

Bytes TextReply(const Bytes& identifier, const std::string& text, uint8_t command = ePMLCommand_Get)
{
    return PmlReply(command, identifier, 0x00, ePMLType_Text, Text(text));
}

// The object a request names (its identifier element's data).
Bytes ObjectOf(const Bytes& request)
{
    return request.size() > 3 ? Bytes(request.begin() + 3, request.end()) : Bytes {};
}

class CCountingNotifier final : public CTrapNotifier {
public:
    int IsPML() const override { return 1; }
    int OnTrap(const uint8_t*, uint32_t, uint32_t value, uint32_t) override
    {
        values.push_back(value);
        return 1;
    }
    std::vector<uint32_t> values;
};

// Every wait of the mechanism jumps to its end at once: a request the printer
// never answers fails after 20 s of the clock and no time of the test's.
class CPMLMechanismTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(printer->Running());
        clock.SetAutomatic(true);
        mechanism = std::make_unique<CLocalPMLMechanism>("LPT1:", clock);
        ASSERT_TRUE(mechanism->HasInterface());
    }

    // A get of an object's text: the text (symbol set included), or empty
    // with done false.
    kv::test::ObjectAnswer Get(const Bytes& object)
    {
        return ExecuteObjectRequest(*mechanism, ePMLCommand_Get, object, {}, ePMLType_Text, &notifier);
    }

    kv::test::TempStateRoot root;
    std::unique_ptr<kv::test::ScriptedPrinter> printer = std::make_unique<kv::test::ScriptedPrinter>();
    CFakeBusClock clock;
    CCountingNotifier notifier;
    std::unique_ptr<CLocalPMLMechanism> mechanism;
};

}  // namespace

TEST_F(CPMLMechanismTest, AReplyThatCameTooLateNeverAnswersTheNextRequest)
{
    // The model is answered after its request gave up; the serial at once.
    printer->OnRequest([](const Bytes& request) -> std::vector<Bytes> {
        if (ObjectOf(request) == kSerial) return {TextReply(kSerial, "SN12345")};
        return {};
    });
    const CBusClock::Duration start = clock.Now();
    EXPECT_FALSE(Get(kModel).done);
    EXPECT_GE(clock.Now() - start, CBusClock::Duration(CStatusMechanism::kDefaultTimeoutMs));
    printer->Send(TextReply(kModel, "Quillmark Q80"));

    kv::test::ObjectAnswer serial = Get(kSerial);
    ASSERT_TRUE(serial.done);
    EXPECT_EQ(serial.value, Text("SN12345"));
}

TEST_F(CPMLMechanismTest, RepliesAreTakenOnlyForTheirOwnRequest)
{
    const struct {
        const char* name;
        std::vector<Bytes> before;  // what the printer sends ahead of the serial's reply
    } cases[] = {
        {"a reply naming another object", {TextReply(kModel, "Quillmark Q80")}},
        {"a set's reply for the object", {TextReply(kSerial, "SN0", ePMLCommand_Set)}},
        {"a trap-registration reply for the object", {TextReply(kSerial, "SN0", ePMLCommand_EnableTrap)}},
        {"several of them and a trap",
            {TextReply(kModel, "Quillmark Q80"), PmlTrap(kTray, 32), TextReply(kSerial, "SN0", ePMLCommand_Set)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        printer->OnRequest([&](const Bytes&) {
            std::vector<Bytes> answer = c.before;
            answer.push_back(TextReply(kSerial, "SN12345"));
            return answer;
        });
        kv::test::ObjectAnswer serial = Get(kSerial);
        ASSERT_TRUE(serial.done);
        EXPECT_EQ(serial.value, Text("SN12345"));
        EXPECT_EQ(printer->Queued(), 0u);
    }

    // Without its own reply the request fails at its deadline.
    printer->OnRequest([](const Bytes&) { return std::vector<Bytes> {TextReply(kModel, "Quillmark Q80")}; });
    EXPECT_FALSE(Get(kSerial).done);
}

TEST_F(CPMLMechanismTest, AFailedRequestLeavesNothingForTheNextOne)
{
    // The first request about the model is not answered in time; its reply
    // comes before the second is sent, which the printer answers anew.
    int asked = 0;
    printer->OnRequest([&](const Bytes&) -> std::vector<Bytes> {
        if (++asked == 1) return {};
        return {TextReply(kModel, "Quillmark Q80")};
    });
    EXPECT_FALSE(Get(kModel).done);
    printer->Send(PmlTrap(kTray, 32));
    printer->Send(TextReply(kModel, "an earlier answer"));

    kv::test::ObjectAnswer model = Get(kModel);
    ASSERT_TRUE(model.done);
    EXPECT_EQ(model.value, Text("Quillmark Q80"));
    // The trap that waited was taken and acknowledged on the way.
    EXPECT_EQ(notifier.values, std::vector<uint32_t> {32});
    EXPECT_EQ(printer->Acknowledgements(), 1);
}

TEST_F(CPMLMechanismTest, ABurstOfTrapsBeforeTheReplyLosesNeitherTrapsNorReply)
{
    constexpr int kTraps = 300;
    printer->OnRequest([](const Bytes& request) {
        std::vector<Bytes> answer;
        for (int i = 0; i < kTraps; ++i)
            answer.push_back(PmlTrap(kTray, static_cast<uint8_t>(i)));
        answer.push_back(TextReply(ObjectOf(request), ObjectOf(request) == kModel ? "Quillmark Q80" : "SN12345"));
        return answer;
    });
    kv::test::ObjectAnswer model = Get(kModel);
    ASSERT_TRUE(model.done);
    EXPECT_EQ(model.value, Text("Quillmark Q80"));
    kv::test::ObjectAnswer serial = Get(kSerial);
    ASSERT_TRUE(serial.done);
    EXPECT_EQ(serial.value, Text("SN12345"));
    EXPECT_EQ(notifier.values.size(), 2u * kTraps);
    EXPECT_EQ(printer->Acknowledgements(), 2 * kTraps);
}

namespace {

// Takes each trap handed over and moves the clock on by `stepMs`.
class CClockNotifier final : public CTrapNotifier {
public:
    CClockNotifier(CFakeBusClock& clock, int64_t stepMs) : m_clock(clock), m_stepMs(stepMs) { }
    int IsPML() const override { return 1; }
    int OnTrap(const uint8_t*, uint32_t, uint32_t, uint32_t) override
    {
        m_clock.Advance(CBusClock::Duration(m_stepMs));
        ++traps;
        return 1;
    }
    int traps = 0;

private:
    CFakeBusClock& m_clock;
    int64_t m_stepMs;
};

}  // namespace

TEST_F(CPMLMechanismTest, TrapsThatKeepComingDoNotHoldARequestPastItsDeadline)
{
    // Each trap handed over moves the clock on by a second; the reply never comes.
    clock.SetAutomatic(false);
    CClockNotifier aging(clock, 1000);
    for (int i = 0; i < 100; ++i)
        printer->Send(PmlTrap(kTray, static_cast<uint8_t>(i)));
    EXPECT_FALSE(ExecuteObjectRequest(*mechanism, ePMLCommand_Get, kModel, {}, ePMLType_Text, &aging).done);
    EXPECT_EQ(aging.traps, static_cast<int>(CStatusMechanism::kDefaultTimeoutMs / 1000));
    EXPECT_EQ(printer->Queued(), 100u - aging.traps);
}

// A poll used to take at most 256 traps, so that a flood of them left the
// toolbox minutes behind; it takes what waits until its time is spent, and
// the next poll takes the rest.
TEST_F(CPMLMechanismTest, APollTakesTheTrapsThatWaitUntilItsTimeIsSpent)
{
    constexpr int kTraps = 1000;
    for (int i = 0; i < kTraps; ++i)
        printer->Send(PmlTrap(kTray, static_cast<uint8_t>(i)));
    EXPECT_EQ(mechanism->PollTraps(&notifier), 1);
    EXPECT_FALSE(mechanism->TrapsLeft());
    ASSERT_EQ(notifier.values.size(), static_cast<size_t>(kTraps));
    for (int i = 0; i < kTraps; ++i)
        EXPECT_EQ(notifier.values[i], static_cast<uint32_t>(i % 256));
    EXPECT_EQ(printer->Acknowledgements(), kTraps);

    // Each trap takes 10 ms of the clock here: a poll stops at its budget.
    clock.SetAutomatic(false);
    CClockNotifier slow(clock, 10);
    for (int i = 0; i < 100; ++i)
        printer->Send(PmlTrap(kTray, static_cast<uint8_t>(i)));
    EXPECT_EQ(mechanism->PollTraps(&slow), 1);
    EXPECT_EQ(slow.traps, static_cast<int>(CPMLMechanism::kTrapPollBudgetMs / 10));
    // It says that more may wait, so that its caller polls again at once.
    EXPECT_TRUE(mechanism->TrapsLeft());
    EXPECT_EQ(mechanism->PollTraps(&slow), 1);
    EXPECT_EQ(mechanism->PollTraps(&slow), 1);
    EXPECT_EQ(mechanism->PollTraps(&slow), 1);
    EXPECT_EQ(slow.traps, 100);
    // The fourth ended at its budget too; the next finds none waiting.
    EXPECT_TRUE(mechanism->TrapsLeft());
    EXPECT_EQ(mechanism->PollTraps(&slow), 1);
    EXPECT_FALSE(mechanism->TrapsLeft());
}

TEST_F(CPMLMechanismTest, APrinterThatWasRestartedAnswersTheNextRequest)
{
    const auto answerModel = [](const Bytes&) { return std::vector<Bytes> {TextReply(kModel, "Quillmark Q80")}; };
    printer->OnRequest(answerModel);
    ASSERT_TRUE(Get(kModel).done);

    printer.reset();
    printer = std::make_unique<kv::test::ScriptedPrinter>();
    ASSERT_TRUE(printer->Running());
    printer->OnRequest(answerModel);
    kv::test::ObjectAnswer model = Get(kModel);
    ASSERT_TRUE(model.done);
    EXPECT_EQ(model.value, Text("Quillmark Q80"));

    // While it is away, requests fail at once.
    printer.reset();
    const CBusClock::Duration start = clock.Now();
    EXPECT_FALSE(Get(kModel).done);
    EXPECT_EQ(clock.Now(), start);
}

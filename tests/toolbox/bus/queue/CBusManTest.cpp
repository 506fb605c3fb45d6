/*
 * Drives the bus request queue from several threads and checks order, time-outs, cancellation and
 * shutdown. Requests go to CBusMan::Submit, which blocks its caller, so most tests submit on
 * helper threads while a gate holds the mechanism's Execute. Waits inside the manager run on the
 * fake clock and elapse only when a test advances it or makes it automatic, while AwaitTrue polls
 * in real time. A test that blocks a request has to open the release gate and join its threads
 * before it ends, since these use the fixture's members and the test's locals.
 */
#include "toolbox/bus/queue/CBusMan.h"

#include "tests/toolbox/bus/queue/CFakeBusClock.h"
#include "toolbox/bus/queue/CBusRequest.h"
#include "toolbox/bus/queue/CStatusMechanism.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// A one-way gate between test threads.
class CGate {
public:
    // The flag is set under the lock and stays set, so a Wait that comes after Open returns at
    // once and no wake-up is lost.
    void Open()
    {
        std::lock_guard lock(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    void Wait()
    {
        std::unique_lock lock(m_lock);
        m_changed.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = false;
};

// Records the tag (first payload byte) of each request it performs and
// answers with the tag and tag + 100.
class CTestMechanism final : public CStatusMechanism {
public:
    // Optional hooks. Without onExecute a request succeeds; onTimeout runs on the submitting
    // thread, inside Submit.
    std::function<bool(CBusRequest&)> onExecute;
    std::function<void()> onTimeout;

    bool Execute(CBusRequest& request) override
    {
        {
            // The lock covers only the recording. onExecute may block on a gate while the test
            // calls Performed, or submit another request that enters Execute again, and either
            // would lock up if the mutex were still held.
            std::lock_guard lock(m_lock);
            m_performed.push_back(request.Payload()[0]);
        }
        // The tag stays the first byte of the answer, so onExecute can still branch on
        // Payload()[0]. Tag 12 is answered with 12 and 112.
        const uint8_t answer[] = {request.Payload()[0], static_cast<uint8_t>(request.Payload()[0] + 100)};
        if (!request.SetPayload(answer, 2)) return false;
        return onExecute ? onExecute(request) : true;
    }

    // Gives a test a point at which to hold a submitter in the middle of Submit.
    uint32_t GetTimeout() const override
    {
        if (onTimeout) onTimeout();
        return CStatusMechanism::GetTimeout();
    }

    Bytes Performed()
    {
        std::lock_guard lock(m_lock);
        return m_performed;
    }

private:
    std::mutex m_lock;
    Bytes m_performed;
};

std::unique_ptr<CBusRequest> MakeRequest(CStatusMechanism& mechanism, uint8_t tag)
{
    // The array ends with this function, so the tests that read the payload later depend on the
    // request having its own copy.
    const uint8_t payload[] = {tag};
    return std::make_unique<CBusRequest>(payload, 1, 16, &mechanism, nullptr, nullptr, eBusRequest_Object);
}

Bytes RequestPayload(const CBusRequest& request)
{
    return Bytes(request.Payload(), request.Payload() + request.PayloadLength());
}

// Polls a condition that another thread makes true soon.
void AwaitTrue(const std::function<bool()>& condition)
{
    // Gives up after 20000 sleeps of one millisecond, at least 20 seconds. A failed assertion
    // leaves only this helper, and the calling test goes on.
    for (int i = 0; i < 20000 && !condition(); ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(condition());
}

class CBusManTest : public testing::Test {
protected:
    // Submit returns 0 on a manager that has not been started.
    void SetUp() override { ASSERT_EQ(manager.Start(), 1); }

    // Submits on its own thread; the result lands in *result.
    std::thread SubmitAsync(CBusRequest& request, int* result)
    {
        // The thread keeps a reference to the request and the result pointer, so both must outlive
        // it. The result is a plain int and may be read only after the join.
        return std::thread([this, &request, result] { *result = manager.Submit(request); });
    }

    // Makes tag 0 block in Execute until release opens; entered opens once it does.
    void BlockFirstRequest()
    {
        mechanism.onExecute = [this](CBusRequest& request) {
            if (request.Payload()[0] == 0) {
                entered.Open();
                release.Wait();
            }
            return true;
        };
    }

    // Members are destroyed from the last to the first: the gates go before the manager, and the
    // manager before the clock and the mechanism. A worker still waiting at a gate during teardown
    // would use a destroyed object.
    CTestMechanism mechanism;
    CFakeBusClock clock;
    CBusMan manager {clock};
    CGate entered;
    CGate release;
};

}  // namespace

TEST_F(CBusManTest, PerformsRequestsOneAtATimeInSubmissionOrder)
{
    BlockFirstRequest();
    std::vector<std::unique_ptr<CBusRequest>> requests;
    // Sized up front, so the pointers given to the threads stay valid. The requests vector may
    // grow, because only the owning pointers move.
    std::vector<int> results(6, -1);
    std::vector<std::thread> submitters;
    for (uint8_t tag = 0; tag < 6; ++tag) {
        requests.push_back(MakeRequest(mechanism, tag));
        submitters.push_back(SubmitAsync(*requests.back(), &results[tag]));
        // Waiting for the queue to grow after each submission fixes the order; otherwise the
        // threads would race to enter. The request in progress is counted as well, hence tag + 1.
        if (tag == 0) entered.Wait();
        AwaitTrue([&] { return manager.QueuedCount() == tag + 1u; });
    }
    EXPECT_EQ(mechanism.Performed(), Bytes {0});
    release.Open();
    for (auto& submitter : submitters)
        submitter.join();
    EXPECT_EQ(mechanism.Performed(), (Bytes {0, 1, 2, 3, 4, 5}));
    for (uint8_t tag = 0; tag < 6; ++tag) {
        SCOPED_TRACE(int(tag));
        EXPECT_EQ(results[tag], 1);
        EXPECT_EQ(requests[tag]->Result(), 1);
        EXPECT_EQ(RequestPayload(*requests[tag]), (Bytes {tag, static_cast<uint8_t>(tag + 100)}));
    }
    EXPECT_EQ(manager.QueuedCount(), 0u);
}

TEST_F(CBusManTest, AStuckMechanismHoldsUpOnlyItsOwnRequests)
{
    // Tag 0 of the first mechanism never ends until the test lets it.
    BlockFirstRequest();
    auto stuck = MakeRequest(mechanism, 0);
    auto behind = MakeRequest(mechanism, 1);
    int stuckResult = -1;
    int behindResult = -1;
    std::thread first = SubmitAsync(*stuck, &stuckResult);
    entered.Wait();
    std::thread second = SubmitAsync(*behind, &behindResult);
    // A count of 2 shows that the second request is queued behind the stuck one before the other
    // mechanism begins.
    AwaitTrue([&] { return manager.QueuedCount() == 2; });

    // Another printer's requests are performed meanwhile, in their own order.
    CTestMechanism other;
    std::atomic<int> answered {0};
    std::thread others([&] {
        for (uint8_t tag = 10; tag < 13; ++tag) {
            auto request = MakeRequest(other, tag);
            if (manager.Submit(*request) == 1 &&
                RequestPayload(*request) == Bytes {tag, static_cast<uint8_t>(tag + 100)})
                ++answered;
        }
    });
    // Polls without an assertion, so that a failure still reaches the steps below that free and
    // join the threads. Destroying a thread that was not joined would end the process.
    for (int i = 0; i < 20000 && answered < 3; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(answered.load(), 3);
    EXPECT_EQ(other.Performed(), (Bytes {10, 11, 12}));
    EXPECT_EQ(mechanism.Performed(), Bytes {0});
    // Had they waited behind the stuck request, their waits would end now.
    if (answered < 3) clock.SetAutomatic(true);
    others.join();

    release.Open();
    first.join();
    second.join();
    EXPECT_EQ(stuckResult, 1);
    EXPECT_EQ(behindResult, 1);
    EXPECT_EQ(mechanism.Performed(), (Bytes {0, 1}));
}

TEST_F(CBusManTest, FailedRequestsCompleteWithResultZeroAndTheQueueGoesOn)
{
    // Tag 0 fails, tag 1 throws, tag 2 succeeds: all three are performed
    // without a further submission to wake the worker.
    mechanism.onExecute = [this](CBusRequest& request) -> bool {
        if (request.Payload()[0] == 0) {
            entered.Open();
            release.Wait();
            return false;
        }
        if (request.Payload()[0] == 1) throw std::runtime_error("transport lost");
        return true;
    };
    auto failing = MakeRequest(mechanism, 0);
    auto throwing = MakeRequest(mechanism, 1);
    auto succeeding = MakeRequest(mechanism, 2);
    int results[3] = {-1, -1, -1};
    std::thread first = SubmitAsync(*failing, &results[0]);
    entered.Wait();
    std::thread second = SubmitAsync(*throwing, &results[1]);
    AwaitTrue([&] { return manager.QueuedCount() == 2; });
    std::thread third = SubmitAsync(*succeeding, &results[2]);
    AwaitTrue([&] { return manager.QueuedCount() == 3; });
    release.Open();
    first.join();
    second.join();
    third.join();
    // Submit and Result answer different questions. Submit returns 1 once the request has been
    // performed, even if Execute returned false or threw, and Result tells whether Execute
    // succeeded.
    EXPECT_EQ(results[0], 1);
    EXPECT_EQ(failing->Result(), 0);
    EXPECT_EQ(results[1], 1);
    EXPECT_EQ(throwing->Result(), 0);
    EXPECT_EQ(results[2], 1);
    EXPECT_EQ(succeeding->Result(), 1);
}

TEST_F(CBusManTest, RefusesASubmissionWhenMoreThan500AreQueued)
{
    BlockFirstRequest();
    auto blocked = MakeRequest(mechanism, 0);
    int blockedResult = -1;
    std::thread first = SubmitAsync(*blocked, &blockedResult);
    entered.Wait();
    // From here every wait ends at its deadline at once: each submission
    // times out and leaves its cancelled copy behind the blocked request.
    clock.SetAutomatic(true);
    first.join();
    EXPECT_EQ(blockedResult, 0);

    // The blocked request already counts as one, so the last of the 500 submissions finds 500
    // queued, which is not yet more than 500, and is accepted as number 501.
    for (int i = 0; i < 500; ++i) {
        auto request = MakeRequest(mechanism, 1);
        const CBusClock::Duration before = clock.Now();
        ASSERT_EQ(manager.Submit(*request), 0);
        // The clock moves by exactly one time-out per submission, so each was queued and waited
        // its full time instead of being refused.
        ASSERT_EQ(clock.Now() - before, CBusClock::Duration(CStatusMechanism::kDefaultTimeoutMs));
        ASSERT_TRUE(request->IsCancelled());
    }
    EXPECT_EQ(manager.QueuedCount(), 501u);

    auto refused = MakeRequest(mechanism, 2);
    const CBusClock::Duration before = clock.Now();
    // Refused for the length of the queue alone: no time passes, the request is not marked
    // cancelled and the count stays the same.
    EXPECT_EQ(manager.Submit(*refused), 0);
    EXPECT_EQ(clock.Now(), before);
    EXPECT_FALSE(refused->IsCancelled());
    EXPECT_EQ(manager.QueuedCount(), 501u);

    release.Open();
    // The worker drops the 500 cancelled copies without performing them, so tag 0 remains the only
    // one recorded.
    AwaitTrue([&] { return manager.QueuedCount() == 0; });
    EXPECT_EQ(mechanism.Performed(), Bytes {0});
}

TEST_F(CBusManTest, SubmissionWaitsTenSecondsToEnterTheQueue)
{
    // The first submitter holds the queue while it asks for its time-out.
    std::atomic<bool> first {true};
    mechanism.onTimeout = [&] {
        // The exchange lets only the first caller block; a later call passes through.
        if (first.exchange(false)) {
            entered.Open();
            release.Wait();
        }
    };
    auto holder = MakeRequest(mechanism, 1);
    auto waiter = MakeRequest(mechanism, 2);
    int holderResult = -1;
    int waiterResult = -1;
    std::thread holding = SubmitAsync(*holder, &holderResult);
    entered.Wait();
    std::thread waiting = SubmitAsync(*waiter, &waiterResult);
    // The waiter must have set its deadline before time moves, or the advance would not count
    // towards it.
    clock.AwaitWaiter(CBusClock::Duration(CBusMan::kSubmitWaitMs));
    clock.Advance(CBusClock::Duration(CBusMan::kSubmitWaitMs));
    waiting.join();
    EXPECT_EQ(waiterResult, 0);
    // A request that never entered the queue is not cancelled either. The count is 0 because the
    // holder has not added its own request yet, and reading it must work while the holder still
    // has the queue.
    EXPECT_FALSE(waiter->IsCancelled());
    EXPECT_EQ(manager.QueuedCount(), 0u);

    release.Open();
    holding.join();
    EXPECT_EQ(holderResult, 1);
    EXPECT_EQ(mechanism.Performed(), Bytes {1});
}

TEST_F(CBusManTest, RequestTimesOutAfterTwentySecondsAndIsNeverCopiedBack)
{
    BlockFirstRequest();
    auto request = MakeRequest(mechanism, 0);
    int result = -1;
    std::thread submitter = SubmitAsync(*request, &result);
    entered.Wait();
    clock.AwaitWaiter(CBusClock::Duration(CStatusMechanism::kDefaultTimeoutMs));
    clock.Advance(CBusClock::Duration(CStatusMechanism::kDefaultTimeoutMs));
    submitter.join();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(request->IsCancelled());
    EXPECT_EQ(request->Result(), 0);

    release.Open();
    // An empty queue means that the late Execute has ended. Its answer of 0 and 100 went into the
    // manager's copy, so the caller's request still holds the single byte 0.
    AwaitTrue([&] { return manager.QueuedCount() == 0; });
    EXPECT_EQ(RequestPayload(*request), Bytes {0});
    EXPECT_EQ(request->Result(), 0);
}

TEST_F(CBusManTest, StopCancelsQueuedRequestsAndFinishesTheOneInProgress)
{
    BlockFirstRequest();
    auto inProgress = MakeRequest(mechanism, 0);
    auto queued1 = MakeRequest(mechanism, 1);
    auto queued2 = MakeRequest(mechanism, 2);
    int results[3] = {-1, -1, -1};
    std::thread t0 = SubmitAsync(*inProgress, &results[0]);
    entered.Wait();
    std::thread t1 = SubmitAsync(*queued1, &results[1]);
    std::thread t2 = SubmitAsync(*queued2, &results[2]);
    AwaitTrue([&] { return manager.QueuedCount() == 3; });

    // Stop waits for the worker, which is held at the gate, so it needs its own thread. The fake
    // clock does not move here, so that wait cannot run out.
    std::thread stopper([&] { EXPECT_EQ(manager.Stop(false), 1); });
    // The queued submitters are released while the worker is still busy.
    t1.join();
    t2.join();
    EXPECT_EQ(results[1], 0);
    EXPECT_EQ(results[2], 0);
    EXPECT_TRUE(queued1->IsCancelled());
    EXPECT_TRUE(queued2->IsCancelled());

    release.Open();
    stopper.join();
    t0.join();
    // The request in progress is not cancelled: its submitter gets the normal result although Stop
    // was called meanwhile.
    EXPECT_EQ(results[0], 1);
    EXPECT_EQ(inProgress->Result(), 1);
    EXPECT_EQ(mechanism.Performed(), Bytes {0});

    auto late = MakeRequest(mechanism, 3);
    EXPECT_EQ(manager.Submit(*late), 0);
}

TEST_F(CBusManTest, SecondStopReturnsAtOnceAndTheManagerStartsAgain)
{
    BlockFirstRequest();
    auto request = MakeRequest(mechanism, 0);
    int result = -1;
    std::thread submitter = SubmitAsync(*request, &result);
    entered.Wait();
    std::thread stopper([&] { EXPECT_EQ(manager.Stop(false), 1); });
    // Makes sure that the first Stop is already waiting for the worker. The second then returns 1
    // while the worker is still blocked.
    clock.AwaitWaiter(CBusClock::Duration(CBusMan::kStopWaitMs));
    EXPECT_EQ(manager.Stop(false), 1);
    release.Open();
    stopper.join();
    submitter.join();

    ASSERT_EQ(manager.Start(), 1);
    // Tag 7 passes the hook without blocking and shows that the restarted manager performs
    // requests again.
    auto again = MakeRequest(mechanism, 7);
    EXPECT_EQ(manager.Submit(*again), 1);
    EXPECT_EQ(mechanism.Performed(), (Bytes {0, 7}));
}

TEST_F(CBusManTest, StopLeavesAStuckWorkerBehindAfterFiveSeconds)
{
    BlockFirstRequest();
    auto request = MakeRequest(mechanism, 0);
    int result = -1;
    std::thread submitter = SubmitAsync(*request, &result);
    entered.Wait();
    std::thread stopper([&] { EXPECT_EQ(manager.Stop(false), 1); });
    clock.AwaitWaiter(CBusClock::Duration(CBusMan::kStopWaitMs));
    // Ends the wait of Stop while Execute is still blocked, so the join below returns before the
    // gate opens.
    clock.Advance(CBusClock::Duration(CBusMan::kStopWaitMs));
    stopper.join();
    auto late = MakeRequest(mechanism, 1);
    EXPECT_EQ(manager.Submit(*late), 0);

    // The worker it left still completes its request.
    release.Open();
    submitter.join();
    EXPECT_EQ(result, 1);
}

TEST_F(CBusManTest, SubmissionFromTheWorkerRunsDirectly)
{
    int innerSubmit = -1;
    int innerResult = -1;
    mechanism.onExecute = [&](CBusRequest& request) {
        if (request.Payload()[0] == 0) {
            // Runs on the worker thread. If this request were queued, the worker would wait for
            // itself, and as the fake clock stands still the wait would not end.
            auto inner = MakeRequest(mechanism, 1);
            innerSubmit = manager.Submit(*inner);
            innerResult = inner->Result();
        }
        return true;
    };
    auto outer = MakeRequest(mechanism, 0);
    EXPECT_EQ(manager.Submit(*outer), 1);
    EXPECT_EQ(innerSubmit, 1);
    EXPECT_EQ(innerResult, 1);
    EXPECT_EQ(mechanism.Performed(), (Bytes {0, 1}));
}

TEST(CBusManLifecycleTest, SubmitNeedsAStartedManager)
{
    CTestMechanism mechanism;
    // Uses the manager's default clock and skips Start. Submit then returns 0 without reaching the
    // mechanism, while Stop still reports 1.
    CBusMan manager;
    auto request = MakeRequest(mechanism, 0);
    EXPECT_EQ(manager.Submit(*request), 0);
    EXPECT_EQ(manager.Stop(false), 1);
    EXPECT_TRUE(mechanism.Performed().empty());
}

TEST(CBusManLifecycleTest, MechanismsSubmitThroughTheProcessManager)
{
    CTestMechanism mechanism;
    mechanism.onExecute = [](CBusRequest& request) { return request.Payload()[0] != 1; };
    ASSERT_EQ(&CBusMan::Instance(), &CBusMan::Instance());
    ASSERT_EQ(CBusMan::Instance().Start(), 1);
    auto succeeding = MakeRequest(mechanism, 0);
    auto failing = MakeRequest(mechanism, 1);
    // The mechanism's own Submit folds both answers into one: it is false for tag 1, which was
    // performed but failed, where the manager's Submit would return 1.
    EXPECT_TRUE(mechanism.Submit(*succeeding));
    EXPECT_FALSE(mechanism.Submit(*failing));
    // The instance is shared by the whole process, so it is stopped and deleted here, before the
    // local mechanism goes away and before another test could find it running.
    CBusMan::Instance().Stop(false);
    CBusMan::DeleteInstance();
    EXPECT_EQ(mechanism.Performed(), (Bytes {0, 1}));
}

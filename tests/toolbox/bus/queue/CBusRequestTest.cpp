/*
 * Checks how a bus request keeps its payload, its result and its completion event. The tests build
 * requests over a mechanism that does nothing, so results come only from explicit Complete calls
 * or from cancelling. Payloads are compared as byte vectors cut to PayloadLength, and waits run
 * against the fake clock, so a time-out of 20000 passes without real waiting.
 */
#include "toolbox/bus/queue/CBusRequest.h"

#include "tests/toolbox/bus/queue/CFakeBusClock.h"
#include "toolbox/bus/queue/CStatusMechanism.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

class CNullMechanism final : public CStatusMechanism {
public:
    bool Execute(CBusRequest&) override { return true; }
};

Bytes PayloadOf(const CBusRequest& request)
{
    return Bytes(request.Payload(), request.Payload() + request.PayloadLength());
}

}  // namespace

TEST(CBusRequestTest, ConstructionNeedsAMechanismAndCopiesAFittingPayload)
{
    CNullMechanism mechanism;
    const uint8_t bytes[] = {8, 8};
    const CBusRequest drain(bytes, 2, 1024, &mechanism, nullptr, nullptr, eBusRequest_TrapDrain);
    EXPECT_TRUE(drain.IsValid());
    EXPECT_EQ(PayloadOf(drain), (Bytes {8, 8}));
    EXPECT_EQ(drain.Capacity(), 1024u);
    EXPECT_EQ(drain.Kind(), eBusRequest_TrapDrain);

    // Two bytes do not fit a capacity of 1. The request is valid all the same, but its payload is
    // left empty, not cut to one byte.
    const CBusRequest tooLong(bytes, 2, 1, &mechanism, nullptr, nullptr, eBusRequest_Object);
    EXPECT_TRUE(tooLong.IsValid());
    EXPECT_EQ(tooLong.PayloadLength(), 0u);

    const CBusRequest orphan(bytes, 2, 16, nullptr, nullptr, nullptr, eBusRequest_Object);
    EXPECT_FALSE(orphan.IsValid());
}

TEST(CBusRequestTest, SetPayloadAcceptsDataThatFitsOrNothing)
{
    CNullMechanism mechanism;
    CBusRequest request(nullptr, 0, 4, &mechanism, nullptr, nullptr, eBusRequest_Object);
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    EXPECT_TRUE(request.SetPayload(bytes, 4));
    EXPECT_EQ(PayloadOf(request), (Bytes {1, 2, 3, 4}));
    // Three refusals in a row leave the earlier four bytes in place: five exceed the capacity of
    // 4, and a pointer and a length must come together or both be absent.
    EXPECT_FALSE(request.SetPayload(bytes, 5));
    EXPECT_FALSE(request.SetPayload(nullptr, 3));
    EXPECT_FALSE(request.SetPayload(bytes, 0));
    EXPECT_EQ(PayloadOf(request), (Bytes {1, 2, 3, 4}));
    EXPECT_TRUE(request.SetPayload(nullptr, 0));
    EXPECT_EQ(request.PayloadLength(), 0u);
    // Reading past the length of 0 but within the capacity of 4 shows that clearing also wipes the
    // old bytes.
    EXPECT_EQ(Bytes(request.Payload(), request.Payload() + 4), (Bytes {0, 0, 0, 0}));

    // With no capacity at all even the clearing call is refused.
    CBusRequest empty(nullptr, 0, 0, &mechanism, nullptr, nullptr, eBusRequest_Object);
    EXPECT_FALSE(empty.SetPayload(nullptr, 0));
}

TEST(CBusRequestTest, CopyResultTakesThePayloadOnlyFromAnEqualBuffer)
{
    CNullMechanism mechanism;
    const uint8_t answer[] = {9, 9, 9};
    const uint8_t original[] = {1, 2};
    CBusRequest source(answer, 3, 8, &mechanism, nullptr, nullptr, eBusRequest_Object);
    source.Complete(1);

    CBusRequest same(original, 2, 8, &mechanism, nullptr, nullptr, eBusRequest_Object);
    same.CopyResult(source);
    EXPECT_EQ(PayloadOf(same), (Bytes {9, 9, 9}));
    EXPECT_EQ(same.Result(), 1);

    // Three bytes would fit in 16, but the capacity differs from the source's 8, so the payload is
    // emptied while the result is still taken over.
    CBusRequest other(original, 2, 16, &mechanism, nullptr, nullptr, eBusRequest_Object);
    other.CopyResult(source);
    EXPECT_EQ(other.PayloadLength(), 0u);
    EXPECT_EQ(other.Payload()[0], 0);
    EXPECT_EQ(other.Result(), 1);
}

TEST(CBusRequestTest, CopyKeepsEverythingButTheEvent)
{
    CNullMechanism mechanism;
    const uint8_t bytes[] = {4, 5, 6};
    CBusRequest request(bytes, 3, 32, &mechanism, nullptr, nullptr, eBusRequest_TrapDrain);
    request.Complete(7);
    CBusRequest copy(request);
    EXPECT_EQ(PayloadOf(copy), PayloadOf(request));
    EXPECT_EQ(copy.Capacity(), 32u);
    EXPECT_EQ(copy.Mechanism(), &mechanism);
    EXPECT_EQ(copy.Kind(), eBusRequest_TrapDrain);
    EXPECT_EQ(copy.Result(), 7);
    CFakeBusClock clock;
    clock.SetAutomatic(true);
    EXPECT_FALSE(copy.WaitForCompletion(100, clock));  // the original's signal is not copied
}

TEST(CBusRequestTest, WaitEndsWithCompletionOrCancelsOnTimeOut)
{
    CNullMechanism mechanism;
    CFakeBusClock clock;
    CBusRequest request(nullptr, 0, 4, &mechanism, nullptr, nullptr, eBusRequest_Object);
    // Complete may run before or after the wait begins; the event keeps its signal, so both orders
    // end the wait with true. The clock must not be automatic yet, or the wait could jump to its
    // deadline first.
    std::thread worker([&] { request.Complete(1); });
    EXPECT_TRUE(request.WaitForCompletion(20000, clock));
    worker.join();
    EXPECT_EQ(request.Result(), 1);
    EXPECT_FALSE(request.IsCancelled());

    clock.SetAutomatic(true);
    const CBusClock::Duration start = clock.Now();
    EXPECT_FALSE(request.WaitForCompletion(20000, clock));  // the event resets itself
    EXPECT_EQ(clock.Now() - start, CBusClock::Duration(20000));
    EXPECT_TRUE(request.IsCancelled());
    EXPECT_EQ(request.Result(), 0);
}

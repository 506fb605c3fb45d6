// Calls to another machine's bus: the refusals before any call, one call at
// a time per machine called, and answers that are not whole records.
#include "toolbox/bus/remote/RemoteBusCall.h"

#include "platform/bytes/ByteWriter.h"
#include "platform/rpc/Rpc.h"
#include "tests/support/TempStateRoot.h"
#include "tests/toolbox/bus/remote/FakeBus.h"
#include "toolbox/bus/remote/ItbRecord.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Wraps a bus record of the given kind in the outer record that RemoteBusCall takes: the inner
// record is written to bytes first, and these become the outer payload.
std::unique_ptr<ItbRecord> busRequest(uint32_t kind)
{
    RemoteBusRecord record;
    record.kind = kind;
    std::vector<uint8_t> bytes;
    kv::platform::ByteWriter writer(bytes);
    PutRemoteBusRecord(record, writer);
    auto itb = std::make_unique<ItbRecord>();
    EXPECT_TRUE(BuildItbRecord(*itb, eItb_BusRequest, bytes.data(), static_cast<uint32_t>(bytes.size())));
    return itb;
}

class RemoteBusCallTest : public ::testing::Test {
protected:
    // The names have 16 and 14 characters and both lead to the loopback address, so when one is
    // refused the cause is not a failed lookup.
    void SetUp() override { setenv("KV_HOST_HOSTS", "SIXTEENCHARACTER=127.0.0.1,FOURTEENCHARAC=127.0.0.1", 1); }
    void TearDown() override { unsetenv("KV_HOST_HOSTS"); }

    kv::test::TempStateRoot m_root;
};

TEST_F(RemoteBusCallTest, TheAnswerReplacesTheRecord)
{
    kv::test::FakeBus bus("127.0.0.1", [](RemoteBusRecord& record) {
        record.result = 1;
        record.dataSize = 3;
        record.data[0] = 0x5A;
    });
    ASSERT_TRUE(bus.Running());
    std::unique_ptr<ItbRecord> record = busRequest(eRemoteBus_Query);
    int result = 0;
    ASSERT_EQ(RemoteBusCall(*record, "127.0.0.1", kProtseqIpTcp, "", &result, 0), 1);
    EXPECT_EQ(result, 1);
    // The length covers the whole inner record, although only 3 bytes of its data are in use.
    EXPECT_EQ(record->length, kRemoteBusRecordSize);
    EXPECT_EQ(record->payload[8], 1);      // result
    EXPECT_EQ(record->payload[12], 0x5A);  // data
    // The data area has a fixed size, so the field after it stands at 12 + 6000 = 6012 however
    // little data there is.
    EXPECT_EQ(record->payload[6012], 3);   // data size
    ASSERT_EQ(bus.Inputs().size(), 1u);
    EXPECT_EQ(bus.Inputs()[0].input.size(), kItbRecordSize);
}

TEST_F(RemoteBusCallTest, RefusedTargetsAreNeverCalled)
{
    kv::test::FakeBus bus("127.0.0.1");
    ASSERT_TRUE(bus.Running());
    const std::string tooLong(128, 'A');
    // The 16-character name appears with three protocols and is called only over TCP/IP, so there
    // the protocol decides and not the name.
    const struct {
        const char* target;
        const char* protocol;
        bool called;
    } cases[] = {
        {"KV_Network_Printers", kProtseqIpTcp, false},
        {"kv_network_printers", kProtseqIpTcp, false},
        {"SIXTEENCHARACTER", kProtseqNbNb, false},
        {"SIXTEENCHARACTER", kProtseqNbTcp, false},
        {"FOURTEENCHARAC", kProtseqNbNb, false},  // NetBIOS does not exist here
        {"", kProtseqIpTcp, false},
        {tooLong.c_str(), kProtseqIpTcp, false},
        {"SIXTEENCHARACTER", kProtseqIpTcp, true},
    };
    size_t calls = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " over " + c.protocol);
        std::unique_ptr<ItbRecord> record = busRequest(eRemoteBus_Query);
        // Starting from -1 shows that a refusal also writes the result, as 0.
        int result = -1;
        EXPECT_EQ(RemoteBusCall(*record, c.target, c.protocol, "", &result, 0), c.called ? 1 : 0);
        EXPECT_EQ(result, c.called ? 1 : 0);
        calls += c.called;
        // Counting after each case tells a call that was never made from one that was made and
        // failed.
        EXPECT_EQ(bus.Inputs().size(), calls);
    }
}

TEST_F(RemoteBusCallTest, ASecondCallToTheSameMachineFailsAtOnce)
{
    // These four are declared before the bus because its handler uses them until the listener
    // thread has been joined.
    std::mutex lock;
    std::condition_variable changed;
    bool inside = false;
    bool released = false;
    kv::test::FakeBus bus("127.0.0.1", [&](RemoteBusRecord& record) {
        std::unique_lock guard(lock);
        inside = true;
        changed.notify_all();
        // The wait gives up the mutex, so the test can see inside and later set released. The
        // limit of 8 seconds keeps a failed test from hanging.
        changed.wait_for(guard, std::chrono::seconds(8), [&] { return released; });
        record.result = 1;
    });
    ASSERT_TRUE(bus.Running());
    int firstAnswer = -1;
    // The first call needs a thread of its own, since it does not return until the handler does.
    std::thread first([&] {
        std::unique_ptr<ItbRecord> record = busRequest(eRemoteBus_Query);
        int result = 0;
        firstAnswer = RemoteBusCall(*record, "127.0.0.1", kProtseqIpTcp, "", &result, 0);
    });
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(8), [&] { return inside; }));
    }
    // The first call is held inside the other bus; the second does not wait for it.
    std::unique_ptr<ItbRecord> record = busRequest(eRemoteBus_Query);
    int result = -1;
    EXPECT_EQ(RemoteBusCall(*record, "127.0.0.1", kProtseqIpTcp, "", &result, 0), 0);
    EXPECT_EQ(result, 0);
    {
        std::lock_guard guard(lock);
        released = true;
        changed.notify_all();
    }
    // Joining also makes it valid to read firstAnswer, a plain int that the other thread writes.
    first.join();
    EXPECT_EQ(firstAnswer, 1);
    // Only the first call arrived; the second was turned away before it left.
    EXPECT_EQ(bus.Inputs().size(), 1u);
    // And afterwards calls go out again.
    EXPECT_EQ(RemoteBusCall(*record, "127.0.0.1", kProtseqIpTcp, "", &result, 0), 1);
}

TEST_F(RemoteBusCallTest, AnAnswerThatIsNoWholeRecordFails)
{
    // The fake answers nothing to a record of another kind than 2.
    kv::test::FakeBus bus("127.0.0.1");
    ASSERT_TRUE(bus.Running());
    auto record = std::make_unique<ItbRecord>();
    // Serve keeps this input but returns before it writes any output, so the caller gets an answer
    // of zero bytes.
    ASSERT_TRUE(BuildItbRecord(*record, 3, nullptr, 0));
    int result = -1;
    EXPECT_EQ(RemoteBusCall(*record, "127.0.0.1", kProtseqIpTcp, "", &result, 0), 0);
    EXPECT_EQ(result, 0);
    // The caller's record is replaced only by an answer that could be read, so its kind is still
    // 3.
    EXPECT_EQ(record->kind, 3u);
    // Unlike a refused target, this call did go out.
    EXPECT_EQ(bus.Inputs().size(), 1u);
}

TEST_F(RemoteBusCallTest, WithoutAServerOfItsOwnABusKnowsNoPortToCall)
{
    // No fake bus is created in this test, so the process has no listening port to take as the
    // other machine's. The call fails and the result goes from -1 to 0.
    std::unique_ptr<ItbRecord> record = busRequest(eRemoteBus_Query);
    int result = -1;
    EXPECT_EQ(RemoteBusCall(*record, "127.0.0.1", kProtseqIpTcp, "", &result, 0), 0);
    EXPECT_EQ(result, 0);
}

}  // namespace

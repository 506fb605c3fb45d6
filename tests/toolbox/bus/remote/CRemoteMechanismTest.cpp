// The remote mechanism and the inter-bus manager's queue against a fake bus
// of another machine in this process.
#include "toolbox/bus/remote/CRemoteMechanism.h"

#include "platform/bytes/ByteReader.h"
#include "platform/bytes/LittleEndian.h"
#include "platform/rpc/Rpc.h"
#include "tests/support/TempStateRoot.h"
#include "tests/toolbox/bus/queue/CFakeBusClock.h"
#include "tests/toolbox/bus/remote/FakeBus.h"
#include "toolbox/bus/BusEnums.h"
#include "toolbox/bus/remote/CInterBusMan.h"
#include "toolbox/bus/remote/RemoteBusCall.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;

// An RPC procedure that answers nothing: it sets the output length to 0 and leaves the output
// buffer alone.
void noProcedure(const uint8_t*, uint32_t, uint8_t*, uint32_t* outputLength) { *outputLength = 0; }

// Starts the shared inter-bus manager before each test and stops and deletes it afterwards, so no
// queued record or unanswered machine carries over to the next test. The temporary state root is a
// member and so outlasts both steps.
class CRemoteMechanismTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only the queue: the fake bus is this process's server.
        CInterBusMan::StartParameters parameters;
        parameters.procedure = noProcedure;
        // A result of 0 means that no server was started; the queue runs nevertheless, and the
        // tests depend on it.
        EXPECT_EQ(CInterBusMan::Instance().Start(parameters), 0);
    }
    void TearDown() override
    {
        CInterBusMan::Instance().Stop();
        CInterBusMan::DeleteInstance();
    }

    std::shared_ptr<CRemoteMechanism> Mechanism()
    {
        // The host is the loopback address, where the tests put their fake bus.
        return CreateRemoteMechanism(eStatus_Remote, "127.0.0.1", kProtseqIpTcp);
    }

    kv::test::TempStateRoot m_root;
};

TEST_F(CRemoteMechanismTest, MadeOnlyForTheRemoteTypeAndAHost)
{
    EXPECT_FALSE(CreateRemoteMechanism(eStatus_LocalPML, "BETA", kProtseqIpTcp));
    EXPECT_FALSE(CreateRemoteMechanism(eStatus_Remote, "", kProtseqIpTcp));
    EXPECT_FALSE(CreateRemoteMechanism(eStatus_Remote, nullptr, kProtseqIpTcp));
    std::shared_ptr<CRemoteMechanism> made = CreateRemoteMechanism(eStatus_Remote, "BETA", kProtseqIpTcp);
    ASSERT_TRUE(made);
    EXPECT_STREQ(made->GetName(), "BETA");
    EXPECT_STREQ(made->ProtocolSequence(), "ncacn_ip_tcp");
    EXPECT_EQ(made->GetTimeout(), 20000u);
    EXPECT_EQ(made->GetState(), 1u);
}

TEST_F(CRemoteMechanismTest, AQueryCarriesItsIdSizeAndShareAndAnswersTheResultRecord)
{
    // The answer numbers its 168 bytes from 0 to 167, so a copy that is shifted or cut short would
    // show in the comparison.
    kv::test::FakeBus bus("127.0.0.1", [](RemoteBusRecord& record) {
        for (uint32_t i = 0; i < 168; ++i)
            record.data[i] = static_cast<uint8_t>(i);
        record.dataSize = 168;
        record.result = 1;
    });
    ASSERT_TRUE(bus.Running());
    std::array<uint8_t, 168> result {};
    ASSERT_EQ(Mechanism()->RemoteQuery(101, result.data(), result.size(), "laser"), 1);
    for (uint32_t i = 0; i < 168; ++i)
        ASSERT_EQ(result[i], i);

    std::vector<RemoteBusRecord> sent = bus.Records();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, 0u);
    EXPECT_EQ(sent[0].value, 0u);
    EXPECT_EQ(sent[0].dataSize, 136u);
    // The query's data is a 4-byte id (101), a 4-byte size of the wanted result (168) and the
    // share name from byte 8, padded with zeros: 8 + 128 = 136 bytes.
    Bytes expected(136, 0);
    expected[0] = 101;
    expected[4] = 168;
    std::memcpy(expected.data() + 8, "laser", 5);
    EXPECT_EQ(Bytes(sent[0].data.begin(), sent[0].data.begin() + 136), expected);
}

TEST_F(CRemoteMechanismTest, AnswersThatDoNotFitLeaveTheResultAlone)
{
    // Each case spoils one condition and keeps the others right: 100 bytes where 168 were asked
    // for, a result of 0 with the right size, and a kind that is not the one sent.
    const struct {
        const char* what;
        kv::test::FakeBus::Answer answer;
    } cases[] = {
        {"another size",
            [](RemoteBusRecord& r) {
                r.result = 1;
                r.dataSize = 100;
            }},
        {"result 0",
            [](RemoteBusRecord& r) {
                r.result = 0;
                r.dataSize = 168;
            }},
        {"another kind of request",
            [](RemoteBusRecord& r) {
                r.kind = 7;
                r.result = 1;
                r.dataSize = 168;
            }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kv::test::FakeBus bus("127.0.0.1", c.answer);
        ASSERT_TRUE(bus.Running());
        std::array<uint8_t, 168> result;
        // The marker 0xEE reveals a write of any other value, including a buffer cleared on
        // failure.
        result.fill(0xEE);
        EXPECT_EQ(Mechanism()->RemoteQuery(101, result.data(), result.size(), "laser"), 0);
        for (uint8_t b : result)
            ASSERT_EQ(b, 0xEE);
    }
}

TEST_F(CRemoteMechanismTest, TheDeviceIdIsQuery136OfTheOtherBus)
{
    const std::string id = "MFG:Korvane;MDL:KV QUILLMARK Q30;";
    uint16_t length = static_cast<uint16_t>(id.size());
    // The id starts at byte 1 of the answer and its length stands at byte 258 as a little-endian
    // 16-bit number, in 262 bytes altogether. The handler holds length by reference, so a later
    // assignment in the test changes the next answer.
    kv::test::FakeBus bus("127.0.0.1", [&](RemoteBusRecord& record) {
        record.data.fill(0);
        std::memcpy(record.data.data() + 1, id.data(), id.size());
        kv::platform::StoreLittleEndian16(record.data.data() + 258, length);
        record.dataSize = 262;
        record.result = 1;
    });
    ASSERT_TRUE(bus.Running());
    char buffer[256];
    uint32_t read = 99;
    ASSERT_EQ(Mechanism()->GetDeviceID(buffer, sizeof buffer, &read, "laser"), 1);
    EXPECT_EQ(std::string(buffer, read), id);
    EXPECT_EQ(bus.Records().back().data[0], 136);
    // A length the caller's buffer cannot hold, or none, reads nothing.
    EXPECT_EQ(Mechanism()->GetDeviceID(buffer, static_cast<uint32_t>(id.size()), &read, "laser"), 0);
    // The buffer was exactly as long as the id, 33 bytes, and that is already too short. The count
    // falls back from 33 to 0, so a caller does not see the length of the earlier answer.
    EXPECT_EQ(read, 0u);
    length = 0;
    EXPECT_EQ(Mechanism()->GetDeviceID(buffer, sizeof buffer, &read, "laser"), 0);
}

namespace {

// Holds a call in the fake bus's handler until the test releases it (8 s at
// most), and lets the test wait until the call is held.
class CallGate {
public:
    // Reports the call as held before it waits, so WaitHeld returns while the handler is still
    // inside.
    void Hold()
    {
        std::unique_lock guard(m_lock);
        m_held = true;
        m_changed.notify_all();
        // The wait gives up the mutex, which lets WaitHeld and Release take it. Because the
        // condition is tested first, a Release that came earlier makes this return at once.
        m_changed.wait_for(guard, std::chrono::seconds(8), [&] { return m_released; });
    }
    // Gives false if no call arrives within 8 seconds, so a broken test fails instead of hanging.
    bool WaitHeld()
    {
        std::unique_lock guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::seconds(8), [&] { return m_held; });
    }
    void Release()
    {
        std::lock_guard guard(m_lock);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    // Both flags are guarded by m_lock and are never set back, so one gate holds up calls only
    // until its first Release.
    bool m_held = false;
    bool m_released = false;
};

}  // namespace

TEST_F(CRemoteMechanismTest, PostedRecordsLeaveInOrderAndHoldTheirMechanism)
{
    // The gate is declared before the bus because the handler refers to it: the bus is destroyed
    // first, and its destructor joins the listener thread.
    CallGate gate;
    kv::test::FakeBus bus("127.0.0.1", [&](RemoteBusRecord& record) {
        if (record.value == 1) gate.Hold();
        record.result = 1;
    });
    ASSERT_TRUE(bus.Running());
    std::shared_ptr<CRemoteMechanism> first = Mechanism();
    RemoteBusRecord record;
    record.kind = eRemoteBus_Event;
    record.value = 1;
    ASSERT_TRUE(first->Send(record, false));
    // Only when record 1 is inside the handler is it certain that records 2 to 5 have to queue up
    // behind it.
    ASSERT_TRUE(gate.WaitHeld());
    // Queued behind the held one; their mechanisms go before they leave.
    for (uint32_t value = 2; value <= 5; ++value) {
        std::shared_ptr<CRemoteMechanism> other = Mechanism();
        record.value = value;
        ASSERT_TRUE(other->Send(record, false));
    }
    // A lower bound is enough: the four waiting records must be counted, whether or not the held
    // one is.
    EXPECT_GE(CInterBusMan::Instance().QueueCount(), 4u);
    first.reset();
    gate.Release();
    // Posted records report no arrival to the test, so it polls the fake bus for up to 10 seconds
    // and stops as soon as all five are there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (bus.Records().size() < 5 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<RemoteBusRecord> sent = bus.Records();
    ASSERT_EQ(sent.size(), 5u);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(sent[i].value, i + 1);
}

TEST_F(CRemoteMechanismTest, AMechanismNotHeldBySharedPointersCannotPost)
{
    // A posted record has to keep its mechanism alive until it leaves. An object on the stack has
    // no shared owner that could do so, and Send refuses it.
    CRemoteMechanism alone("127.0.0.1", kProtseqIpTcp);
    RemoteBusRecord record;
    EXPECT_FALSE(alone.Send(record, false));
}

// Two names of one host are two machines to the queue: a call that the first
// holds up does not hold up the second's.
TEST_F(CRemoteMechanismTest, AMachineThatHoldsItsCallHoldsUpOnlyItsOwn)
{
    ::setenv("KV_HOST_HOSTS", "OTHER=127.0.0.1", 1);
    CallGate gate;
    // Turns true only after the gate has let record 1 go, so finding it false later proves that
    // the second call did not wait for the first.
    std::atomic<bool> heldAnswered {false};
    kv::test::FakeBus bus("127.0.0.1", [&](RemoteBusRecord& record) {
        record.result = 1;
        // Records other than 1 are answered at once and never reach the gate.
        if (record.value != 1) return;
        gate.Hold();
        heldAnswered = true;
    });
    ASSERT_TRUE(bus.Running());
    std::shared_ptr<CRemoteMechanism> silent = Mechanism();
    RemoteBusRecord record;
    record.kind = eRemoteBus_Event;
    record.value = 1;
    ASSERT_TRUE(silent->Send(record, false));
    ASSERT_TRUE(gate.WaitHeld());
    std::shared_ptr<CRemoteMechanism> other = CreateRemoteMechanism(eStatus_Remote, "OTHER", kProtseqIpTcp);
    record.value = 2;
    EXPECT_TRUE(other->Send(record, true));
    // This has to be checked before Release; afterwards the flag may turn true at any moment.
    EXPECT_FALSE(heldAnswered);
    gate.Release();
    ::unsetenv("KV_HOST_HOSTS");
}

namespace {

// A TCP port on 127.0.0.1 that nothing listens on just now.
std::string freePort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in where {};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof where;
    uint16_t port = 0;
    // The port in the zeroed address is 0, which asks the system to choose one; getsockname then
    // tells which. If either call fails, the port remains 0 and the text is "0".
    if (::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &size) == 0)
        port = ntohs(where.sin_port);
    ::close(fd);
    return std::to_string(port);
}

void doNothing(const uint8_t*, uint32_t, uint8_t*, uint32_t* outputLength) { *outputLength = 0; }

}  // namespace

// A machine that did not answer is not called again until its next try is
// due, and once it answers it is called as before; one that answers nothing
// for the expiry time has expired.
TEST(CInterBusManTest, AMachineThatDoesNotAnswerIsSkippedUntilItAnswers)
{
    kv::test::TempStateRoot root;
    CFakeBusClock clock;
    clock.SetAutomatic(false);
    // The manager gets the fake clock, so retry and expiry times pass only when the test advances
    // it. It is deleted at the end of the test, before the local clock goes out of scope.
    CInterBusMan& manager = CInterBusMan::Instance(clock);
    const std::string port = freePort();
    CInterBusMan::StartParameters parameters;
    parameters.procedure = doNothing;
    parameters.port = static_cast<uint16_t>(std::stoi(port));
    ASSERT_EQ(manager.Start(parameters), 0);  // no protocol: only the queue runs
    EXPECT_EQ(manager.CallPort(), port);

    std::shared_ptr<CRemoteMechanism> mechanism = CreateRemoteMechanism(eStatus_Remote, "127.0.0.1", kProtseqIpTcp);
    std::array<uint8_t, 168> result {};
    // Nothing listens yet: the call is not answered.
    EXPECT_EQ(mechanism->RemoteQuery(101, result.data(), result.size(), "laser"), 0);
    // One unanswered call is not enough to expire a machine; the silence has to last for
    // kExpiryTime.
    EXPECT_FALSE(mechanism->Expired());

    // The bus now listens on the very port the manager calls, so a further failure can only come
    // from the manager holding the call back.
    kv::test::FakeBus bus(
        "127.0.0.1",
        [](RemoteBusRecord& record) {
            record.result = 1;
            record.dataSize = 168;
        },
        port.c_str());
    ASSERT_TRUE(bus.Running());
    EXPECT_EQ(mechanism->RemoteQuery(101, result.data(), result.size(), "laser"), 0);
    clock.Advance(CInterBusMan::kRetryInterval - CBusClock::Duration(1));
    EXPECT_EQ(mechanism->RemoteQuery(101, result.data(), result.size(), "laser"), 0);
    // No input at all, even one unit before the retry is due, shows that the two calls were
    // skipped and not sent and lost.
    EXPECT_TRUE(bus.Inputs().empty());

    clock.Advance(CBusClock::Duration(1));
    // Exactly at kRetryInterval the machine is tried again. Its answer ends the holding back, so
    // the second call follows without any advance of the clock, which makes two inputs.
    EXPECT_EQ(mechanism->RemoteQuery(101, result.data(), result.size(), "laser"), 1);
    EXPECT_EQ(mechanism->RemoteQuery(101, result.data(), result.size(), "laser"), 1);
    EXPECT_EQ(bus.Inputs().size(), 2u);

    // Silence that lasts the expiry time.
    manager.Unanswered("127.0.0.1");
    // The limit is inclusive: one unit short of kExpiryTime the machine has not expired, and at
    // kExpiryTime it has.
    clock.Advance(CInterBusMan::kExpiryTime - CBusClock::Duration(1));
    EXPECT_FALSE(mechanism->Expired());
    clock.Advance(CBusClock::Duration(1));
    EXPECT_TRUE(mechanism->Expired());
    // A single answer lifts the expiry at once, without time passing.
    manager.Answered("127.0.0.1");
    EXPECT_FALSE(mechanism->Expired());

    manager.Stop();
    CInterBusMan::DeleteInstance();
}

TEST(CInterBusManTest, TheSettingsGiveTheProtocolMask)
{
    kv::test::TempStateRoot root;  // no runtime file whose version excludes NetBIOS
    // The first argument switches on the IP bit and the second the NetBIOS bit, independently of
    // each other. A value of 5 acts like 1.
    EXPECT_EQ(ItbProtocolMask(1, 1), eItbProtocol_IpTcp | eItbProtocol_NbNb);
    EXPECT_EQ(ItbProtocolMask(1, 0), eItbProtocol_IpTcp);
    EXPECT_EQ(ItbProtocolMask(0, 5), eItbProtocol_NbNb);
    EXPECT_EQ(ItbProtocolMask(0, 0), 0u);
}

TEST(CInterBusManTest, TheServerStartsWhenAProtocolRegisters)
{
    kv::test::TempStateRoot root;
    // This manager is a local object, apart from the shared instance the other tests use.
    CInterBusMan manager;
    CInterBusMan::StartParameters parameters;
    parameters.address = "127.0.0.1";
    parameters.procedure = noProcedure;
    parameters.protocols = eItbProtocol_NbNb | eItbProtocol_Spx;
    // Neither of these two protocols can be registered here, so Start gives 0 and no port is
    // opened.
    EXPECT_EQ(manager.Start(parameters), 0);
    EXPECT_FALSE(manager.IsRunning());
    EXPECT_EQ(kv::rpc::listeningPort(), 0);

    parameters.protocols = eItbProtocol_IpTcp | eItbProtocol_NbNb;
    ASSERT_EQ(manager.Start(parameters), 1);
    // One protocol that registers is enough for the server to run, and the mask reports only that
    // one, not everything that was asked for.
    EXPECT_EQ(manager.RegisteredProtocols(), eItbProtocol_IpTcp);
    EXPECT_EQ(kv::rpc::registeredProtocolSequences(), std::vector<std::string> {"ncacn_ip_tcp"});
    EXPECT_NE(kv::rpc::listeningPort(), 0);
    EXPECT_EQ(manager.Start(parameters), 1);  // already running
    EXPECT_EQ(manager.Stop(), 1);
    EXPECT_EQ(kv::rpc::listeningPort(), 0);
    // Stopping a manager that is already stopped also gives 1.
    EXPECT_EQ(manager.Stop(), 1);
}

}  // namespace

/*
 * Runs the local PML mechanism against a simulated printer port and checks device IDs, gets and
 * sets, traps, error codes, resets, timeouts and ports that do not open. The usual path is to
 * start a PrinterSimulator, build the mechanism on the port, send a request, and then compare both
 * the answer and the simulator's log of writes and controls. Control lines change the printer's
 * behaviour in mid-test, and the log keeps growing, so a check that something was not sent must
 * come before the step that sends it. The last test takes the same requests through the Windows 98
 * port driver.
 */
#include "toolbox/bus/status/CLocalPMLMechanism.h"

#include "tests/support/TempStateRoot.h"
#include "tests/toolbox/bus/status/TestPeers.h"
#include "toolbox/bus/BusEnums.h"
#include "toolbox/bus/pml/CTrapNotifier.h"
#include "toolbox/bus/pml/PMLObjectRequest.h"
#include "toolbox/bus/pml/PMLTypes.h"
#include "toolbox/bus/queue/CBusRequest.h"
#include "toolbox/bus/status/StatusMechanisms.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// Copies the identifier bytes along with the value, so the checks made after the call do not
// depend on the caller's buffer.
class CRecordingNotifier final : public CTrapNotifier {
public:
    int IsPML() const override { return 1; }
    int OnTrap(const uint8_t* identifier, uint32_t identifierLength, uint32_t value, uint32_t) override
    {
        traps.push_back({std::vector<uint8_t>(identifier, identifier + identifierLength), value});
        return 1;
    }
    std::vector<std::pair<std::vector<uint8_t>, uint32_t>> traps;
};

// A local mechanism whose requests may take 200 ms.
class CQuickLocalMechanism final : public CLocalPMLMechanism {
public:
    using CLocalPMLMechanism::CLocalPMLMechanism;
    // The waiting read test relies on this override to end well inside its bound of 5 s.
    uint32_t GetTimeout() const override { return 200; }
};

using kv::test::ExecuteObjectRequest;

class CLocalPMLMechanismTest : public ::testing::Test {
protected:
    void SetUp() override { m_fixture = kv::test::WritePrinterFixture(m_root.path()); }

    kv::test::TempStateRoot m_root;
    std::filesystem::path m_fixture;
};

}  // namespace

TEST_F(CLocalPMLMechanismTest, ReadsTheDeviceIdAndTheModelOfAPrinterOnLPT1)
{
    kv::test::PrinterSimulator printer(m_fixture);
    ASSERT_TRUE(printer.Running());
    // The factory returns the base type, and the calls below need nothing more than that
    // interface.
    std::unique_ptr<CStatusMechanism> mechanism = CreateStatusMechanism(eStatus_LocalPML, "LPT1:", "", "", 0);
    ASSERT_NE(mechanism, nullptr);
    EXPECT_EQ(mechanism->GetState(), eBidi_Level_Full);
    char id[256];
    uint32_t length = 0;
    ASSERT_EQ(mechanism->GetDeviceID(id, sizeof id, &length, nullptr), 1);
    EXPECT_EQ(std::string(id, length), "MFG:Korvane;MDL:Quillmark Q80;CMD:PJL,PML;");

    kv::test::ObjectAnswer model = ExecuteObjectRequest(*mechanism, ePMLCommand_Get, {1, 1, 3, 2}, {}, ePMLType_Text);
    ASSERT_TRUE(model.done);
    EXPECT_EQ(std::string(model.value.begin(), model.value.end()), "\x01\x15Quillmark Q80");
    // The request went out as a PML get of that object.
    EXPECT_NE(printer.Received().find("write 00 00 04 01 01 03 02"), std::string::npos);
}

TEST_F(CLocalPMLMechanismTest, SetsAnObjectAndReadsItBack)
{
    kv::test::PrinterSimulator printer(m_fixture);
    CLocalPMLMechanism mechanism("LPT1:");
    kv::test::ObjectAnswer set =
        ExecuteObjectRequest(mechanism, ePMLCommand_Set, {1, 1, 2, 6}, {9, 0, 0, 0}, ePMLType_Enumeration);
    ASSERT_TRUE(set.done);
    EXPECT_EQ(set.status, 1);
    EXPECT_NE(printer.Received().find("write 04 00 04 01 01 02 06 04 01 09"), std::string::npos);
    kv::test::ObjectAnswer get =
        ExecuteObjectRequest(mechanism, ePMLCommand_Get, {1, 1, 2, 6}, {}, ePMLType_Enumeration);
    ASSERT_TRUE(get.done);
    EXPECT_EQ(get.value, (std::vector<uint8_t> {9, 0, 0, 0}));

    // A set answered with an error outcome still counts as done.
    ASSERT_TRUE(printer.Control("outcome 1.1.2.6 84"));
    // A get treats the same outcome differently: it is not done and leaves -9 in its status, as
    // the error outcome test shows.
    EXPECT_TRUE(
        ExecuteObjectRequest(mechanism, ePMLCommand_Set, {1, 1, 2, 6}, {3, 0, 0, 0}, ePMLType_Enumeration).done);
}

TEST_F(CLocalPMLMechanismTest, TrapsAreEnabledPushedAndDrained)
{
    kv::test::PrinterSimulator printer(m_fixture);
    CLocalPMLMechanism mechanism("LPT1:");
    CRecordingNotifier notifier;
    kv::test::ObjectAnswer enabled = ExecuteObjectRequest(
        mechanism, ePMLCommand_EnableTrap, {1, 4, 1, 5, 1, 1}, {}, ePMLType_Enumeration, &notifier);
    ASSERT_TRUE(enabled.done);
    // The reply to the registration carries a value too, which comes back in the same four-byte
    // form as that of a get.
    EXPECT_EQ(enabled.value, (std::vector<uint8_t> {2, 0, 0, 0}));

    ASSERT_TRUE(printer.Control("trap 1.4.1.5.1.1 7"));
    // A drain is an ordinary bus request run through Execute. It names no object and only hands
    // waiting traps to the notifier it carries.
    CBusRequest drain(kTrapDrainPayload, 2, 2, &mechanism, nullptr, &notifier, eBusRequest_TrapDrain);
    EXPECT_TRUE(mechanism.Execute(drain));
    ASSERT_EQ(notifier.traps.size(), 1u);
    EXPECT_EQ(notifier.traps[0].first, (std::vector<uint8_t> {1, 4, 1, 5, 1, 1}));
    EXPECT_EQ(notifier.traps[0].second, 7u);
    // Each trap is acknowledged.
    EXPECT_NE(printer.Received().find("write 87 00"), std::string::npos);

    // A trap that arrives before a reply reaches the notifier on the way.
    ASSERT_TRUE(printer.Control("trap 1.4.1.5.1.1 8"));
    EXPECT_TRUE(
        ExecuteObjectRequest(mechanism, ePMLCommand_Get, {1, 1, 2, 6}, {}, ePMLType_Enumeration, &notifier).done);
    // The notifier was not cleared after the drain, so the second trap adds to the first.
    ASSERT_EQ(notifier.traps.size(), 2u);
    EXPECT_EQ(notifier.traps[1].second, 8u);
    EXPECT_TRUE(
        ExecuteObjectRequest(mechanism, ePMLCommand_DisableTrap, {1, 4, 1, 5, 1, 1}, {}, ePMLType_Enumeration).done);
}

// Each outcome the printer reports has its own code from Transact, while a get run as a request
// reduces them all to -9. Since outcome 89 and a malformed reply give -9 in Transact as well, that
// code alone does not tell which of them happened.
TEST_F(CLocalPMLMechanismTest, ErrorOutcomesMapToTheirCodes)
{
    kv::test::PrinterSimulator printer(m_fixture);
    CLocalPMLMechanism mechanism("LPT1:");
    const struct {
        const char* outcome;
        int32_t error;
    } cases[] = {
        {"80", -14},
        {"81", -15},
        {"82", -16},
        {"83", -6},
        {"84", -13},
        {"85", -17},
        {"86", -18},
        {"87", -12},
        {"88", -19},
        {"89", -9},
    };
    // Transact takes the finished message, so it is spelled out here: the command, type 0, length
    // 4, then the object 1.1.2.6.
    const std::vector<uint8_t> get = {ePMLCommand_Get, 0x00, 0x04, 1, 1, 2, 6};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outcome);
        // The outcome stays in force until it is replaced, so it covers both requests of this
        // round: the direct Transact and the object request after it.
        ASSERT_TRUE(printer.Control(std::string("outcome 1.1.2.6 ") + c.outcome));
        uint8_t reply[1024];
        uint8_t type = 0;
        EXPECT_EQ(mechanism.Transact(nullptr, get, sizeof reply, reply, &type), c.error);
        // A failed get leaves the general failure in the request.
        kv::test::ObjectAnswer answer =
            ExecuteObjectRequest(mechanism, ePMLCommand_Get, {1, 1, 2, 6}, {}, ePMLType_Enumeration);
        EXPECT_FALSE(answer.done);
        EXPECT_EQ(answer.status, -9);
    }
    // Clears outcome 89 left by the last round. That outcome also maps to -9, so without this step
    // the malformed reply would not be what the check below measures.
    ASSERT_TRUE(printer.Control("outcome 1.1.2.6 0"));
    ASSERT_TRUE(printer.Control("malformed"));
    uint8_t reply[1024];
    uint8_t type = 0;
    EXPECT_EQ(mechanism.Transact(nullptr, get, sizeof reply, reply, &type), -9);
    // Objects outside the printer's MIB table are refused by the printer.
    EXPECT_FALSE(ExecuteObjectRequest(mechanism, ePMLCommand_Get, {1, 9, 9}, {}, ePMLType_Enumeration).done);
}

TEST_F(CLocalPMLMechanismTest, APortWithoutBidirectionalStatusGivesNoDeviceId)
{
    // The last argument starts the printer with status 1, for which the mechanism reports no
    // bidirectional level.
    kv::test::PrinterSimulator printer(m_fixture, "KVProtocol0", 1);
    CLocalPMLMechanism mechanism("LPT1:");
    EXPECT_EQ(mechanism.GetState(), eBidi_Level_None);
    char id[256];
    // Starts at 5 so that the check for 0 shows the failed call clearing the length and not just
    // leaving it alone.
    uint32_t length = 5;
    EXPECT_EQ(mechanism.GetDeviceID(id, sizeof id, &length, nullptr), 0);
    EXPECT_EQ(length, 0u);
    // In state 0 a reset succeeds without the reset control.
    EXPECT_EQ(mechanism.ResetIO(), 1);
    // Must stand before the second reset: the log is cumulative, and that reset writes this
    // control into it.
    EXPECT_EQ(printer.Received().find("control 182010"), std::string::npos);

    ASSERT_TRUE(printer.Control("status 3"));
    // The mechanism was built under the former status, yet this reset and the level after it
    // follow the new one, so the status is not fixed at construction.
    EXPECT_EQ(mechanism.ResetIO(), 1);
    EXPECT_EQ(mechanism.GetState(), eBidi_Level_Moderate);
    EXPECT_NE(printer.Received().find("control 182010"), std::string::npos);
}

TEST_F(CLocalPMLMechanismTest, AWaitingReadEndsAtTheRequestsTimeout)
{
    kv::test::PrinterSimulator printer(m_fixture);
    CQuickLocalMechanism mechanism("LPT1:");
    uint8_t buffer[64];
    uint32_t length = 9;
    auto start = std::chrono::steady_clock::now();
    // Running out of time counts as success with no data: the result is 1, and the length goes
    // from 9 to 0.
    EXPECT_EQ(mechanism.Read(buffer, sizeof buffer, &length, true), 1);
    EXPECT_EQ(length, 0u);
    // Leaves wide room above the 200 ms timeout, so that a slow machine does not fail the test.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(CLocalPMLMechanismTest, APortThatDoesNotOpenFailsEveryOperation)
{
    // No simulator runs, so the port cannot be opened. Construction still completes, and the
    // failure shows in HasInterface, in the unknown level and in the 0 that reads and writes
    // return.
    CLocalPMLMechanism mechanism("LPT1:");
    EXPECT_FALSE(mechanism.HasInterface());
    EXPECT_EQ(mechanism.GetState(), eBidi_Level_Unknown);
    uint8_t buffer[16];
    uint32_t length = 0;
    EXPECT_EQ(mechanism.Read(buffer, sizeof buffer, &length, false), 0);
    EXPECT_EQ(mechanism.Write(buffer, sizeof buffer, &length), 0);
    EXPECT_FALSE(ExecuteObjectRequest(mechanism, ePMLCommand_Get, {1, 1, 2, 6}, {}, ePMLType_Enumeration).done);
    // Port names that would leave the device folder get no interface.
    EXPECT_FALSE(CLocalPMLMechanism("USB..\\x").HasInterface());
    // A status type that is none or unknown gives a null pointer. A known type whose port does not
    // open still gives an object, as the refused port in the Windows 98 test shows, so callers
    // have to handle both cases.
    EXPECT_EQ(CreateStatusMechanism(eStatus_None, "LPT1:", "", "", 0), nullptr);
    EXPECT_EQ(CreateStatusMechanism(8, "LPT1:", "", "", 0), nullptr);
}

TEST_F(CLocalPMLMechanismTest, OnWindows98AnLptPortGoesThroughThePortVxd)
{
    ::setenv("KV_HOST_PLATFORM", "9x", 1);
    // On this platform the requests go to the port driver's device, so the simulator takes that
    // name in place of the printer port's.
    kv::test::PrinterSimulator vxd(m_fixture, "KVPIOVXD");
    ASSERT_TRUE(vxd.Running());
    std::unique_ptr<CStatusMechanism> mechanism = CreateStatusMechanism(eStatus_LocalPML, "lpt1:", "", "", 0);
    ASSERT_NE(mechanism, nullptr);
    EXPECT_EQ(mechanism->GetState(), eBidi_Level_Full);
    char id[256];
    uint32_t length = 0;
    ASSERT_EQ(mechanism->GetDeviceID(id, sizeof id, &length, nullptr), 1);
    EXPECT_EQ(std::string(id, length), "MFG:Korvane;MDL:Quillmark Q80;CMD:PJL,PML;");
    kv::test::ObjectAnswer model = ExecuteObjectRequest(*mechanism, ePMLCommand_Get, {1, 1, 3, 2}, {}, ePMLType_Text);
    EXPECT_TRUE(model.done);
    EXPECT_EQ(std::string(model.value.begin(), model.value.end()), "\x01\x15Quillmark Q80");
    // The driver opened the port by its name as given without the colon, and every
    // request carried the port handle 1.
    std::string received = vxd.Received();
    // The bytes 6C 70 74 31 00 are "lpt1" and a zero: the lower case is kept and the colon is
    // gone.
    EXPECT_NE(received.find("control 182028 6C 70 74 31 00"), std::string::npos) << received;
    // The handle travels as four bytes, lowest first, so 1 appears as 01 00 00 00.
    EXPECT_NE(received.find("control 182000 01 00 00 00"), std::string::npos) << received;
    EXPECT_NE(received.find("write 00 00 04 01 01 03 02"), std::string::npos) << received;
    // Destroying the mechanism closes the port: control 18202C with the same handle appears only
    // now. The log is therefore fetched again, because the copy above was taken earlier.
    mechanism.reset();
    EXPECT_NE(vxd.Received().find("control 18202C 01 00 00 00"), std::string::npos);

    // A port the driver answers with port handle 0 gets no interface.
    std::unique_ptr<CStatusMechanism> refused = CreateStatusMechanism(eStatus_LocalPML, "LPTX:", "", "", 0);
    // The object exists although its port was refused; the failure shows only when it is used.
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->GetDeviceID(id, sizeof id, &length, nullptr), 0);
    ::unsetenv("KV_HOST_PLATFORM");
}

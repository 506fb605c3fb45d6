/*
 * Resolves port names to printer addresses and SNMP communities from registry keys the tests
 * write, then exchanges values with a test agent on the loopback address. writePort and find are
 * the pair behind the lookup tests: one stores what a port monitor would keep, the other runs the
 * search and gathers its three results. SnmpAgentTest adds an agent that accepts one community, so
 * a lookup result can be fed straight into the SNMP calls and CNetworkMechanism. Keys must be
 * written before the lookup that needs them.
 */
#include "toolbox/bus/status/NetworkPrinter.h"

#include "platform/registry/Registry.h"
#include "tests/support/TempStateRoot.h"
#include "tests/toolbox/bus/status/TestPeers.h"
#include "toolbox/bus/pml/PMLTypes.h"
#include "toolbox/bus/status/CNetworkMechanism.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kMonitors = "System\\CurrentControlSet\\Control\\Print\\Monitors\\";

// One registry value. The text pointer selects the type: a non-null text, even an empty one, is
// stored as a string and the number is ignored.
struct Value {
    const char* name;
    const char* text;  // null for a number
    uint32_t number;
};

// Creates the key with any missing parents and stores the values in it. A failed assertion leaves
// only this helper, so the calling test runs on, though it is marked as failed.
void writeKey(const std::string& path, std::initializer_list<Value> values)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    for (const Value& v : values) {
        // A registry string is stored with its terminating zero, hence the length plus one; a
        // number is stored as its 4 bytes.
        if (v.text)
            ASSERT_EQ(RegSetValueExA(key, v.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.text),
                          static_cast<DWORD>(std::strlen(v.text) + 1)),
                ERROR_SUCCESS);
        else
            ASSERT_EQ(
                RegSetValueExA(key, v.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v.number), 4), ERROR_SUCCESS);
    }
    RegCloseKey(key);
}

void writePort(const char* monitor, const char* port, std::initializer_list<Value> values)
{
    writeKey(std::string(kMonitors) + monitor + "\\Ports\\" + port, values);
}

struct Answer {
    uint32_t kind;
    std::string address;
    std::string community;
};

// The buffers start zeroed, so a port that is not found gives two empty strings rather than
// leftovers, and the tables can compare all three parts for refused ports too.
Answer find(const char* port)
{
    char address[kNetworkAddressSize] = {};
    char community[kCommunitySize] = {};
    uint32_t kind = FindNetworkPrinter(port, address, community);
    return {kind, address, community};
}

class NetworkPrinterTest : public ::testing::Test {
protected:
    // gtest builds a new fixture object for each test, so each one starts with its own root.
    kv::test::TempStateRoot m_root;
};

}  // namespace

TEST_F(NetworkPrinterTest, PortsResolveThroughTheirMonitorsKeys)
{
    // PortNumber selects the community's suffix: 1 gives "marble.1" here, while the 4 of the next
    // port gives plain "marble".
    writePort(
        "KV Linkwarde Port", "LW_1", {{"KVNetworkPrinterID", "TCPIP,10.1.1.1,LW", 0}, {"PortNumber", nullptr, 1}});
    writePort("KV Linkwarde Port", "LW_IPX",
        {{"KVNetworkPrinterID", "IPX,0000ABCD:0060B0123456", 0}, {"PortNumber", nullptr, 4}});
    // The empty HostName makes the lookup fall back to IPAddress. Port 9101 gives the suffix .2,
    // as 9100 gives .1 for the next port.
    writePort("KV Standard TCP/IP Port", "IP_10.0.0.5",
        {{"HostName", "", 0}, {"IPAddress", "10.0.0.5", 0}, {"PortNumber", nullptr, 9101}});
    writePort("KV Standard TCP/IP Port", "IP_HOST", {{"HostName", "quill.example", 0}, {"PortNumber", nullptr, 9100}});
    // The network number and the hardware address are joined with a dot, whereas the Linkwarde
    // identifier above keeps its own colon.
    writePort("KV Standard IPX/SPX Port", "IPX_1",
        {{"NetNum", "0000ABCD", 0}, {"HWAddress", "0060B0123456", 0}, {"PortNumber", nullptr, 0x400C}});
    // Port 515 gives no suffix, so the community is plain "marble".
    writePort("Standard TCP/IP Port", "STD_1", {{"IPAddress", "10.0.0.7", 0}, {"PortNumber", nullptr, 515}});
    // This monitor keeps its ports as values of one key instead of a subkey for each. The value
    // must be 12 hexadecimal digits, which come back in pairs split by colons; ZZ or a shorter
    // text finds nothing.
    writeKey(std::string(kMonitors) + "Korvane Network Port\\Portnames",
        {{"NP_1", "0060B0123456", 0}, {"NP_BAD", "0060B01234ZZ", 0}, {"NP_SHORT", "0060B0", 0}});
    // The last part of the URL decides the community: "port2" gives "marble.2", "ipp" gives
    // "marble", and any other path, such as "printers/a", leaves it empty. The host is taken from
    // the URL in all three cases.
    writePort("KV Internet Printer Connection Port", "IPP_2", {{"URL", "http://quill.example/ipp/port2", 0}});
    writePort("KV Internet Printer Connection Port", "IPP_0", {{"URL", "http://quill.example/ipp", 0}});
    writePort("KV Internet Printer Connection Port", "IPP_X", {{"URL", "http://quill.example/printers/a", 0}});
    // The port name itself carries the answer, so the key needs no values: "printer1:raw3" splits
    // into the host "printer1" and the suffix .3. A queue without such a number leaves the
    // community empty.
    writePort("LPR Port", "printer1:raw3", {});
    writePort("LPR Port", "printer2:queue", {});

    const struct {
        const char* port;
        Answer expected;
    } cases[] = {
        {"LW_1", {eAddress_Ip, "10.1.1.1", "marble.1"}},
        {"LW_IPX", {eAddress_Ipx, "0000ABCD:0060B0123456", "marble"}},
        {"IP_10.0.0.5", {eAddress_Ip, "10.0.0.5", "marble.2"}},
        {"IP_HOST", {eAddress_Host, "quill.example", "marble.1"}},
        {"IPX_1", {eAddress_Ipx, "0000ABCD.0060B0123456", "marble.1"}},
        {"STD_1", {eAddress_Ip, "10.0.0.7", "marble"}},
        {"NP_1", {eAddress_Mac, "00:60:B0:12:34:56", ""}},
        {"NP_BAD", {eAddress_None, "", ""}},
        {"NP_SHORT", {eAddress_None, "", ""}},
        {"IPP_2", {eAddress_Ip, "quill.example", "marble.2"}},
        {"IPP_0", {eAddress_Ip, "quill.example", "marble"}},
        {"IPP_X", {eAddress_Ip, "quill.example", ""}},
        {"printer1:raw3", {eAddress_Ip, "printer1", "marble.3"}},
        {"printer2:queue", {eAddress_Ip, "printer2", ""}},
        {"UNKNOWN_1", {eAddress_None, "", ""}},
        // Novell ports: the Novell client is not installed.
        {"LPT1", {eAddress_None, "", ""}},
        {"\\\\server\\queue", {eAddress_None, "", ""}},
        // A port name must not walk the registry.
        {"..\\Ports\\IP_10.0.0.5", {eAddress_None, "", ""}},
        {"IP_10.0.0.5/x", {eAddress_None, "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        Answer answer = find(c.port);
        EXPECT_EQ(answer.kind, c.expected.kind);
        EXPECT_EQ(answer.address, c.expected.address);
        EXPECT_EQ(answer.community, c.expected.community);
    }
}

TEST_F(NetworkPrinterTest, StopsWhereAMonitorKeyIsIncomplete)
{
    // The TCP/IP key without an address, and the IPX key without a hardware
    // address, end the search although a later monitor knows the port.
    writePort("KV Standard TCP/IP Port", "P1", {{"HostName", "", 0}});
    writePort("LPR Port", "P1", {});
    writePort("KV Standard IPX/SPX Port", "P2", {{"NetNum", "0000ABCD", 0}});
    writePort("LPR Port", "P2", {});
    // A Linkwarde port whose identifier names no protocol lets the search go on.
    writePort("KV Linkwarde Port", "P3", {{"KVNetworkPrinterID", "APPLETALK,x", 0}, {"PortNumber", nullptr, 1}});
    // P3 also serves as the control for P1 and P2: it shows that an LPR key for a name without a
    // colon does give an address, so their failures come from the search ending early.
    writePort("LPR Port", "P3", {});
    EXPECT_EQ(find("P1").kind, eAddress_None);
    EXPECT_EQ(find("P2").kind, eAddress_None);
    EXPECT_EQ(find("P3").kind, eAddress_Ip);
}

TEST_F(NetworkPrinterTest, CommunitiesAreSettings)
{
    EXPECT_EQ(SnmpReadCommunity(), "marble");
    EXPECT_EQ(SnmpWriteCommunity(), "tangerow");
    ::setenv("KV_HOST_SNMP_READ_COMMUNITY", "quartz", 1);
    ::setenv("KV_HOST_SNMP_WRITE_COMMUNITY", "slate", 1);
    // The variables are set after the defaults were already read once, so this also shows that the
    // communities are not kept from the first call. The suffix goes on the new base: "quartz" and
    // raw2 give "quartz.2".
    writePort("LPR Port", "host:raw2", {});
    EXPECT_EQ(find("host:raw2").community, "quartz.2");
    EXPECT_EQ(SnmpWriteCommunity(), "slate");
    ::unsetenv("KV_HOST_SNMP_READ_COMMUNITY");
    ::unsetenv("KV_HOST_SNMP_WRITE_COMMUNITY");
}

TEST_F(NetworkPrinterTest, RefusesWhatItCannotSendWithoutTraffic)
{
    char value[256];
    // The outputs start at 9 so that the zero length checked below must have been written by a
    // call.
    uint32_t length = 9, kind = 9;
    int32_t integer = 9;
    std::string longId(65, '1');
    EXPECT_EQ(SnmpGetValue(
                  "127.0.0.1", "marble", eAddress_Ip, longId.c_str(), 0, value, sizeof value, &length, &integer, &kind),
        0);
    EXPECT_EQ(
        SnmpGetValue("127.0.0.1", "marble", eAddress_None, "1.1.1", 0, value, sizeof value, &length, &integer, &kind),
        0);
    EXPECT_EQ(length, 0u);
    // One byte over the limit must fail for both the short and the full form of the identifier.
    std::vector<uint8_t> big(kMaxSnmpSetValue + 1, 'A');
    for (int fullId : {0, 1})
        EXPECT_EQ(SnmpSetValue("127.0.0.1", "marble", eAddress_Ip, "1.1.1", fullId, big.data(),
                      static_cast<uint32_t>(big.size()), 0, eSnmpValue_Text),
            0);
    // A value type of 7 is refused even though there is no data to send.
    EXPECT_EQ(SnmpSetValue("127.0.0.1", "marble", eAddress_Ip, "1.1.1", 0, nullptr, 0, 0, 7), 0);
}

// Adds a running agent and a port that leads to it. The agent's directory lies under the root, and
// the agent is destroyed first because a derived class's members go before those of its base.
class SnmpAgentTest : public NetworkPrinterTest {
protected:
    void SetUp() override
    {
        // The agent's community has to match the one the lookup derives from port 9101 below,
        // which is "marble.2".
        m_agent = std::make_unique<kv::test::SnmpAgent>(m_root.path() / "agent", "marble.2");
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against an
        // agent that did not start.
        ASSERT_EQ(m_agent->Error(), "");
        writePort("KV Standard TCP/IP Port", "IP_127.0.0.1",
            {{"HostName", "", 0}, {"IPAddress", "127.0.0.1", 0}, {"PortNumber", nullptr, 9101}});
    }

    std::unique_ptr<kv::test::SnmpAgent> m_agent;
};

TEST_F(SnmpAgentTest, APortResolvesToTheAgentAndItsCommunity)
{
    Answer answer = find("IP_127.0.0.1");
    ASSERT_EQ(answer.kind, eAddress_Ip);
    EXPECT_EQ(answer.address, "127.0.0.1");
    ASSERT_EQ(answer.community, "marble.2");

    // The agent answers only that community: the text comes without its
    // symbol-set bytes.
    char value[256];
    uint32_t length = 0, kind = 0;
    int32_t integer = 0;
    ASSERT_EQ(SnmpGetValue(answer.address.c_str(), answer.community.c_str(), answer.kind, "1.1.3.2", 0, value,
                  sizeof value, &length, &integer, &kind),
        1);
    EXPECT_EQ(kind, eSnmpValue_Text);
    EXPECT_EQ(std::string(value, length), "Quillmark Q80");
    // The same request under the bare community fails, so the suffix found by the lookup matters
    // to the agent.
    EXPECT_EQ(SnmpGetValue(answer.address.c_str(), "marble", answer.kind, "1.1.3.2", 0, value, sizeof value, &length,
                  &integer, &kind),
        0);

    // An integer comes back twice, as a number and as decimal text in the value buffer.
    ASSERT_EQ(SnmpGetValue(answer.address.c_str(), answer.community.c_str(), answer.kind, "1.1.2.6", 0, value,
                  sizeof value, &length, &integer, &kind),
        1);
    EXPECT_EQ(kind, eSnmpValue_Integer);
    EXPECT_EQ(integer, 4);
    EXPECT_STREQ(value, "4");

    // Raw bytes without the symbol set, and the device ID by its full identifier.
    ASSERT_EQ(SnmpGetValue(answer.address.c_str(), answer.community.c_str(), answer.kind, "1.4.1.2.19", 0, value,
                  sizeof value, &length, &integer, &kind),
        1);
    EXPECT_EQ(kind, eSnmpValue_Bytes);
    // The expected bytes begin with a zero, so the string is built with an explicit length of 4;
    // without it, it would be empty.
    EXPECT_EQ(std::string(value, length), std::string("\x00\x01\x02\x80", 4));
    // The flag after the identifier says that it is complete and must be sent as given.
    ASSERT_EQ(SnmpGetValue(answer.address.c_str(), answer.community.c_str(), answer.kind,
                  "1.3.6.1.4.1.11.2.3.9.1.1.7.0", 1, value, sizeof value, &length, &integer, &kind),
        1);
    EXPECT_EQ(std::string(value, length), "MFG:Korvane;MDL:Quillmark Q80;CMD:PJL,PML;");

    // A value longer than the caller's buffer fails instead of overflowing it.
    char small[8];
    // The 13 characters of the name do not fit in 8 bytes.
    EXPECT_EQ(SnmpGetValue(answer.address.c_str(), answer.community.c_str(), answer.kind, "1.1.3.2", 0, small,
                  sizeof small, &length, &integer, &kind),
        0);
}

TEST_F(SnmpAgentTest, ATextSetReachesTheAgentWithItsSymbolSet)
{
    const uint8_t ready[] = {'R', 'E', 'A', 'D', 'Y'};
    ASSERT_EQ(
        SnmpSetValue("127.0.0.1", "marble.2", eAddress_Ip, "1.1.3.2", 0, ready, sizeof ready, 0, eSnmpValue_Text), 1);
    EXPECT_EQ(m_agent->SetsLog(), ".1.3.6.1.4.1.11.2.3.9.4.2.1.1.3.2.0 octet 01 15 52 45 41 44 59\n");
    char value[256];
    uint32_t length = 0, kind = 0;
    int32_t integer = 0;
    ASSERT_EQ(
        SnmpGetValue("127.0.0.1", "marble.2", eAddress_Ip, "1.1.3.2", 0, value, sizeof value, &length, &integer, &kind),
        1);
    EXPECT_EQ(std::string(value, length), "READY");

    // An integer travels in its own argument, so the data pointer may be null and its size 0.
    ASSERT_EQ(SnmpSetValue("127.0.0.1", "marble.2", eAddress_Ip, "1.1.2.6", 0, nullptr, 0, 9, eSnmpValue_Integer), 1);
    ASSERT_EQ(
        SnmpGetValue("127.0.0.1", "marble.2", eAddress_Ip, "1.1.2.6", 0, value, sizeof value, &length, &integer, &kind),
        1);
    EXPECT_EQ(integer, 9);
}

TEST_F(SnmpAgentTest, TheNetworkMechanismReadsAndWritesObjects)
{
    CNetworkMechanism mechanism("IP_127.0.0.1", "marble.2", "127.0.0.1", eAddress_Ip);
    char id[256];
    uint32_t idLength = 0;
    ASSERT_EQ(mechanism.GetDeviceID(id, sizeof id, &idLength, nullptr), 1);
    EXPECT_EQ(std::string(id, idLength), "MFG:Korvane;MDL:Quillmark Q80;CMD:PJL,PML;");
    // The same request fails with 10 bytes of room, since the ID is longer than that.
    EXPECT_EQ(mechanism.GetDeviceID(id, 10, &idLength, nullptr), 0);

    // Sends one object request through the mechanism. The answer is copied only on success, so
    // after a failure the caller's vector still holds the previous value.
    auto run = [&](uint8_t command, std::vector<uint8_t> identifier, std::vector<uint8_t> value, uint8_t type,
                   std::vector<uint8_t>* answer) {
        kv::test::ObjectAnswer done = kv::test::ExecuteObjectRequest(mechanism, command, identifier, value, type);
        if (done.done && answer) *answer = done.value;
        return done.done;
    };
    std::vector<uint8_t> value;
    // A text keeps two zero bytes where the symbol set was.
    ASSERT_TRUE(run(ePMLCommand_Get, {1, 1, 3, 2}, {}, ePMLType_Text, &value));
    EXPECT_EQ(value, (std::vector<uint8_t> {0, 0, 'Q', 'u', 'i', 'l', 'l', 'm', 'a', 'r', 'k', ' ', 'Q', '8', '0'}));
    // Enumerations and bit sets arrive from the agent as integers and are handed on as 4
    // little-endian bytes, so 4 becomes 4, 0, 0, 0.
    ASSERT_TRUE(run(ePMLCommand_Get, {1, 1, 2, 6}, {}, ePMLType_Enumeration, &value));
    EXPECT_EQ(value, (std::vector<uint8_t> {4, 0, 0, 0}));
    ASSERT_TRUE(run(ePMLCommand_Get, {1, 1, 2, 4}, {}, ePMLType_BitSet, &value));
    EXPECT_EQ(value, (std::vector<uint8_t> {5, 0, 0, 0}));
    ASSERT_TRUE(run(ePMLCommand_Get, {1, 4, 1, 2, 19}, {}, ePMLType_Binary, &value));
    EXPECT_EQ(value, (std::vector<uint8_t> {0, 1, 2, 0x80}));
    // A text read for a bit set is not converted.
    EXPECT_FALSE(run(ePMLCommand_Get, {1, 1, 3, 2}, {}, ePMLType_BitSet, nullptr));

    ASSERT_TRUE(run(ePMLCommand_Set, {1, 1, 2, 6}, {6, 0, 0, 0}, ePMLType_Enumeration, nullptr));
    // Reading the object back shows that the 4 bytes reached the agent as the integer 6.
    ASSERT_TRUE(run(ePMLCommand_Get, {1, 1, 2, 6}, {}, ePMLType_Enumeration, &value));
    EXPECT_EQ(value, (std::vector<uint8_t> {6, 0, 0, 0}));
    // Texts, and integers not 4 bytes long, are not set over SNMP: nothing is sent.
    std::string before = m_agent->SetsLog();
    EXPECT_FALSE(run(ePMLCommand_Set, {1, 1, 3, 2}, {'A', 'B'}, ePMLType_Text, nullptr));
    EXPECT_FALSE(run(ePMLCommand_Set, {1, 1, 2, 6}, {6, 0}, ePMLType_Enumeration, nullptr));
    // An unchanged log shows that the two sets were refused before anything reached the agent, not
    // by the agent.
    EXPECT_EQ(m_agent->SetsLog(), before);
    EXPECT_FALSE(run(ePMLCommand_EnableTrap, {1, 1, 2, 6}, {}, ePMLType_Enumeration, nullptr));
}

// The port list of the simulated spooler's printers and the port types.
#include "platform/kvcommon/CISStringList.h"
#include "platform/kvcommon/CSList.h"
#include "platform/registry/Registry.h"
#include "platform/spooler/SpoolerControl.h"
#include "platform/spooler/Winspool.h"
#include "tests/support/TempStateRoot.h"
#include "toolbox/bus/Bus.h"
#include "toolbox/bus/BusEnums.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {

using kv::platform::SpoolerControl;
namespace spooler = kv::platform::spooler;

// Ends in a backslash so that installDriver can append a version and a driver name directly, as in
// Drivers\Version-3\Acme Laser 5.
constexpr const char* kDrivers = "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers\\";

// Creates the key when it is absent and, if a name is given, stores one text value in it; a null
// name leaves just the key. The fatal assertions return from this helper alone, so a test goes on
// after a failed write with the failure recorded.
void writeValue(HKEY root, const std::string& path, const char* name, const char* text)
{
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    if (name) {
        // The length counts the terminating zero, as REG_SZ data expects: "QS" is stored as three
        // bytes.
        ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                      static_cast<DWORD>(std::strlen(text) + 1)),
            ERROR_SUCCESS);
    }
    RegCloseKey(key);
}

// An installed driver is nothing more than a key named after it under its version; no value is
// needed for the bus to find it.
void installDriver(const char* version, const char* name)
{
    writeValue(HKEY_LOCAL_MACHINE, kDrivers + std::string(version) + "\\" + name, nullptr, nullptr);
}

void putPrinter(const std::u16string& name, const std::u16string& driver, const std::u16string& port,
    const std::u16string& share = u"", const std::u16string& server = u"")
{
    spooler::PrinterRecord printer;
    printer.name = name;
    printer.driverName = driver;
    printer.portName = port;
    printer.shareName = share;
    printer.serverName = server;
    // A share without a server is one this machine offers, so the printer gets the shared
    // attribute. With a server the share belongs to the other machine: "laser" on \\srv leaves the
    // attribute unset.
    if (!share.empty() && server.empty()) printer.attributes = PRINTER_ATTRIBUTE_SHARED;
    SpoolerControl::putPrinter(printer);
}

// One port-list entry as the fields a test compares.
using Entry = std::tuple<std::string, std::string, std::string, std::string, std::string, std::string, uint16_t>;

class BusDiscoveryTest : public ::testing::Test {
protected:
    // The temporary state root is a member, so it is in place before this makes the bus. A fatal
    // failure here also keeps the test body from running with a null bus.
    void SetUp() override
    {
        bus = Bus::Instance();
        ASSERT_NE(bus, nullptr);
    }
    void TearDown() override
    {
        // The bus goes while the state root still exists, since members are destroyed after
        // TearDown. The platform variable is process-wide and would otherwise carry over into the
        // next test.
        Bus::DeleteInstance();
        ::unsetenv("KV_HOST_PLATFORM");
    }

    // Runs one full cycle of enumerating, copying and destroying the list, and returns the copies.
    // It checks on the way that the returned count equals the list's own, that both tags of an
    // entry are intact and that nothing stays in the list.
    std::vector<Entry> PortList()
    {
        CSList list;
        CSListIterator iterator(list);
        uint32_t count = bus->EnumPrinterPortList(list, iterator);
        EXPECT_EQ(count, list.Count());
        std::vector<Entry> entries;
        for (iterator.Head(); iterator.IsValid(); iterator.GetNext()) {
            auto* e = static_cast<PrinterPortInfo*>(iterator.Peek());
            EXPECT_EQ(e->HeadTag, kPortInfoHeadTag);
            EXPECT_EQ(e->TailTag, kPortInfoTailTag);
            // The tuple copies the text into strings, so the entries stay usable after the list's
            // records are destroyed below.
            entries.emplace_back(e->FriendlyName, e->RealName, e->PortName, e->ShareName, e->RemoteHostName,
                e->RemoteSharedName, e->Shared);
        }
        bus->DestroyPrinterPortList(list, iterator);
        EXPECT_EQ(list.Count(), 0u);
        // Sorting makes the comparison independent of enumeration order. Expected lists must
        // therefore be written in tuple order: friendly name first, then real name, then port, so
        // the pool's LPT2: comes before its LPT3:.
        std::sort(entries.begin(), entries.end());
        return entries;
    }

    kv::test::TempStateRoot m_root;
    Bus* bus = nullptr;
};

}  // namespace

// Sets up one printer for each way a port can appear in the list, then compares the whole list.
// Acme has an installed driver but an unsupported model, and Quill Case differs from its driver's
// name in case; neither may show up.
TEST_F(BusDiscoveryTest, ListsThePortsOfThePrintersOfSupportedModels)
{
    installDriver("Version-3", "KV Quillmark Q30/Q80");
    installDriver("Version-2", "KV Quillmark Q80 PS");
    installDriver("Version-3", "KV Quillmark Q80 PCL 5C");
    installDriver("Version-3", "Acme Laser 5");
    SpoolerControl::putPort({u"IP_10.0.0.5", u"KV Standard TCP/IP Port", u"KV Standard TCP/IP Port", PORT_TYPE_WRITE});

    putPrinter(u"Quill Local", u"KV Quillmark Q30/Q80", u"LPT1:");
    putPrinter(u"Quill Net", u"KV Quillmark Q80 PS", u"IP_10.0.0.5");
    putPrinter(u"Quill Shared", u"KV Quillmark Q80 PCL 5C", u"USB001", u"QUILLS");
    putPrinter(u"Quill Pool", u"KV Quillmark Q30/Q80", u"LPT2:,LPT3:");
    putPrinter(u"Quill Remote", u"KV Quillmark Q30/Q80", u"LPT9:", u"laser", u"\\\\srv");
    putPrinter(u"Quill Mapped", u"KV Quillmark Q30/Q80", u"LPT4");
    putPrinter(u"Acme", u"Acme Laser 5", u"LPT1:");
    putPrinter(u"Quill Case", u"KV QUILLMARK Q30/Q80", u"COM1:");  // not the driver's exact name
    // The user's persistent connection behind LPT4.
    writeValue(HKEY_CURRENT_USER, "Network\\Persistent\\LPT4", "RemotePath", "\\\\srv2\\mapped");
    // A near miss: LPT33 begins like the pool's LPT3:, whose remote fields must stay empty, so the
    // lookup may not settle for a matching prefix.
    writeValue(HKEY_CURRENT_USER, "Network\\Persistent\\LPT33", "RemotePath", "\\\\srv3\\other");

    CISStringList installed;
    // Four drivers are installed, under two version keys, and three are counted; the Acme driver
    // is left out.
    EXPECT_EQ(bus->GetAllInstalledRealNames(&installed), 3);
    EXPECT_EQ(bus->GetAllInstalledRealNames(nullptr), 0);

    // A pooled printer gives one entry for each port. A remote printer's port is replaced by
    // \\server\share and its share moves to the remote fields, while a mapped port keeps its name
    // and takes host and share from the RemotePath value. The 8 in the last field is the shared
    // attribute of the printer shared here.
    const std::vector<Entry> expected = {
        {"Quill Local", "KV Quillmark Q30/Q80", "LPT1:", "", "", "", 0},
        {"Quill Mapped", "KV Quillmark Q30/Q80", "LPT4", "", "srv2", "mapped", 0},
        {"Quill Net", "KV Quillmark Q80 PS", "IP_10.0.0.5", "", "", "", 0},
        {"Quill Pool", "KV Quillmark Q30/Q80", "LPT2:", "", "", "", 0},
        {"Quill Pool", "KV Quillmark Q30/Q80", "LPT3:", "", "", "", 0},
        {"Quill Remote", "KV Quillmark Q30/Q80", "\\\\srv\\laser", "", "srv", "laser", 0},
        {"Quill Shared", "KV Quillmark Q80 PCL 5C", "USB001", "QUILLS", "", "", 8},
    };
    EXPECT_EQ(PortList(), expected);

    // LPT4 stays a local port although a connection lies behind it, and XYZ:, which nothing here
    // defines, falls through to ePort_LShared.
    const struct {
        const char* port;
        uint32_t type;
    } types[] = {
        {"LPT1:", ePort_LocalLPT},
        {"IP_10.0.0.5", ePort_SNMP},
        {"USB001", ePort_LocalUSB},
        {"LPT2:", ePort_LocalLPT},
        {"\\\\srv\\laser", ePort_LShared},
        {"LPT4", ePort_LocalLPT},
        {"COM1:", ePort_LocalCOM},
        {"FILE:", ePort_FILE},
        {"XYZ:", ePort_LShared},
        {"DOT4_001", ePort_Dot4},
    };
    for (const auto& t : types) {
        SCOPED_TRACE(t.port);
        EXPECT_EQ(bus->GetPrinterPortType(nullptr, t.port), t.type);
    }
}

// Covers the sources of a port's type: its monitor, registry keys kept by monitors, the infrared
// port names, and lastly the port's own name.
TEST_F(BusDiscoveryTest, PortsAreClassifiedByMonitorRegistryAndName)
{
    SpoolerControl::putPort({u"NETLPT", u"Local Port", u"Local Port", PORT_TYPE_WRITE | PORT_TYPE_REDIRECTED});
    SpoolerControl::putPort({u"LPRPORT", u"LPR Port", u"LPR Port", PORT_TYPE_WRITE});
    SpoolerControl::putPort({u"NP_1", u"Korvane Network Port", u"Korvane Network Port", PORT_TYPE_WRITE});
    SpoolerControl::putPort({u"OTHERMON", u"Other Port", u"Other Port", PORT_TYPE_WRITE});
    // One of the two monitor texts is in lower case, and the port must still be classed as
    // ePort_SNMP.
    SpoolerControl::putPort({u"STDIP", u"Standard TCP/IP Port", u"standard tcp/ip port", PORT_TYPE_WRITE});
    writeValue(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\LPR Port\\Ports\\LPRPORT",
        "Server Name", "srv");
    // Here the port is a value name under PortNames, whereas LPRPORT above is a key of its own
    // under Ports.
    writeValue(HKEY_LOCAL_MACHINE,
        "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Korvane Network Port\\PortNames", "NP_1", "0060B0123456");
    // The names are stored without a colon but asked for with one: COM3: must match COM3 and
    // become infrared, while COM2: stays an ordinary serial port.
    writeValue(HKEY_LOCAL_MACHINE, "Enum\\INFRARED\\VirtualPorts", "VirtualComPortName", "COM3");
    writeValue(HKEY_LOCAL_MACHINE, "Enum\\INFRARED\\VirtualPorts", "VirtualLptPortName", "LPT1");

    const struct {
        const char* port;
        uint32_t type;
    } types[] = {
        {"NETLPT", ePort_LShared}, {"LPRPORT", ePort_SNMP}, {"NP_1", ePort_SNMP},
        {"OTHERMON", ePort_LShared},  // neither monitor key knows it: the name decides
        {"STDIP", ePort_SNMP}, {"COM3:", ePort_LocalIR}, {"COM2:", ePort_LocalCOM},
        {"LPT1:", ePort_LocalLPT},  // LPT1 is never infrared
        {"lpt2", ePort_LocalLPT},   // the enumerated LPT2: matches without its colon
    };
    for (const auto& t : types) {
        SCOPED_TRACE(t.port);
        EXPECT_EQ(bus->GetPrinterPortType(nullptr, t.port), t.type);
    }
}

TEST_F(BusDiscoveryTest, TheNinetyFiveFamilyKeepsSharesInTheRegistry)
{
    ::setenv("KV_HOST_PLATFORM", "9x", 1);
    // The first test gets ePort_Dot4 for the same name. The variable is set after SetUp has made
    // the bus, so the platform has to be looked up later than at creation.
    EXPECT_EQ(bus->GetPrinterPortType(nullptr, "DOT4_001"), ePort_LocalLPT);

    // The old text shows that a printer without a share clears the buffer instead of leaving it as
    // it was.
    char share[128] = "old";
    EXPECT_EQ(bus->IsSharedPrinter("Quill", share, sizeof share), 0);
    EXPECT_STREQ(share, "");
    writeValue(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Quill", "Share Name", "QS");
    EXPECT_EQ(bus->IsSharedPrinter("Quill", share, sizeof share), 1);
    EXPECT_STREQ(share, "QS");
    // This key works the other way round: the key's name is the share and its Path value names the
    // printer. The case differs between "quill two" and "Quill Two", and LANQ must still be found.
    writeValue(
        HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Network\\LanMan\\LANQ", "Path", "quill two");
    EXPECT_EQ(bus->IsSharedPrinter("Quill Two", share, sizeof share), 1);
    EXPECT_STREQ(share, "LANQ");
}

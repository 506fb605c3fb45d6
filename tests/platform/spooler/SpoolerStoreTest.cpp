#include "platform/host/StateRoot.h"
#include "platform/spooler/SpoolerStore.h"
#include "platform/text/TextConversion.h"
#include "tests/platform/spooler/SpoolerTestSupport.h"
#include "tests/support/ChildProcesses.h"

#include <fstream>
#include <sstream>
#include <tuple>

namespace kv::test {
namespace {

using namespace kv::platform::spooler;

auto fields(const PrinterRecord& r)
{
    return std::tie(r.name, r.serverName, r.shareName, r.portName, r.driverName, r.comment, r.location, r.sepFile,
        r.printProcessor, r.dataType, r.parameters, r.devMode, r.attributes, r.priority, r.defaultPriority, r.startTime,
        r.untilTime, r.status, r.notSelectedTimeout, r.retryTimeout);
}

auto fields(const DriverRecord& r)
{
    return std::tie(r.name, r.environment, r.version, r.driverPath, r.dataFile, r.configFile, r.helpFile,
        r.dependentFiles, r.monitorName, r.defaultDataType);
}

std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class SpoolerStoreTest : public ::testing::Test {
protected:
    TempStateRoot m_root;
};

TEST_F(SpoolerStoreTest, EveryFieldSurvivesTheStateFile)
{
    PrinterRecord printer;
    printer.name = u"Caf\u00E9 \u4E2D";
    printer.serverName = u"\\\\srv";
    printer.shareName = u"share";
    printer.portName = u"\\\\srv\\laser";
    printer.driverName = u"KV Laser 9";
    printer.comment = std::u16string(u"line one\nline two\\ end\r") + u'\0' + u"after NUL";
    printer.location = u"";
    printer.sepFile = u"sep.sep";
    printer.dataType = u"TEXT";
    printer.parameters = u"a=b c";
    for (int i = 0; i < 256; ++i)
        printer.devMode.push_back(static_cast<uint8_t>(i));
    printer.attributes = 0x80000808;
    printer.priority = 99;
    printer.defaultPriority = 7;
    printer.startTime = 60;
    printer.untilTime = 1439;
    printer.status = PRINTER_STATUS_PAUSED;
    printer.notSelectedTimeout = 0;
    printer.retryTimeout = 0xFFFFFFFF;
    DriverRecord driver {u"KV Laser 9", u"Windows 4.0", 0, u"/d/a.drv", u"/d/b.dat", u"/d/c.dll", u"",
        {u"x.dll", u"y z.hlp"}, u"Mon", u"RAW"};
    FormRecord form {u"Odd", FORM_PRINTER, {1, 2147483647}, {-5, 0, 1, -2147483647 - 1}};

    ASSERT_TRUE(updateState([&](SpoolerState& s) {
        s.printers.push_back(printer);
        s.drivers.push_back(driver);
        s.ports.push_back({u"IP_1.2.3.4", u"Standard TCP/IP Port", u"desc", 9});
        s.monitors.push_back({u"Standard TCP/IP Port", u"Windows NT x86", u"tcpmon.dll"});
        s.forms.push_back(form);
        s.defaultPrinter = printer.name;
        s.nextJobId = 4242;
        return true;
    }));

    SpoolerState read = loadState();
    ASSERT_EQ(read.printers.size(), 1u);
    EXPECT_TRUE(fields(read.printers[0]) == fields(printer));
    ASSERT_EQ(read.drivers.size(), 1u);
    EXPECT_TRUE(fields(read.drivers[0]) == fields(driver));
    EXPECT_EQ(read.ports.back().description, u"desc");
    EXPECT_EQ(read.ports.back().type, 9u);
    EXPECT_EQ(read.monitors.back().dllName, u"tcpmon.dll");
    ASSERT_EQ(read.forms.size(), 1u);
    EXPECT_EQ(read.forms[0].size.cy, form.size.cy);
    EXPECT_EQ(read.forms[0].imageableArea.left, -5);
    EXPECT_EQ(read.forms[0].imageableArea.bottom, form.imageableArea.bottom);
    EXPECT_EQ(read.defaultPrinter, printer.name);
    EXPECT_EQ(read.nextJobId, 4242u);
}

TEST_F(SpoolerStoreTest, DamagedStateIsReadAsFreshButNeverOverwritten)
{
    std::filesystem::path file = kv::platform::statePath("spooler/state");
    std::ofstream(file) << "not a spooler state\nprinter\nname Lost\n";
    std::string before = fileText(file);

    EXPECT_TRUE(loadState().printers.empty());
    EXPECT_FALSE(loadState().ports.empty());
    std::string name = "New";
    MONITOR_INFO_2A monitor {name.data(), nullptr, name.data()};
    EXPECT_FALSE(AddMonitorA(nullptr, 2, reinterpret_cast<LPBYTE>(&monitor)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BADDB));
    EXPECT_EQ(fileText(file), before);
}

TEST_F(SpoolerStoreTest, UnreadableLinesAreSkipped)
{
    std::ofstream(kv::platform::statePath("spooler/state"))
        << "kv-spooler 1\nnextjob twelve\nstray-line-without-value\nprinter\nname Office\nattributes 0x10\n"
           "devmode 0g1\nunknown-key value\nport\nname LPT9:\ntype 99999999999\n";
    SpoolerState state = loadState();
    ASSERT_EQ(state.printers.size(), 1u);
    EXPECT_EQ(state.printers[0].name, u"Office");
    EXPECT_EQ(state.printers[0].attributes, 0u);
    EXPECT_EQ(state.nextJobId, 1u);
    ASSERT_EQ(state.ports.size(), 1u);
    EXPECT_EQ(state.ports[0].type, 0u);
}

// Writers killed at random points: every change a writer saw stored stays,
// and what killed writers left beside the state goes when it is next read.
TEST_F(SpoolerStoreTest, WritersKilledAtRandomLoseNoStoredChange)
{
    const std::filesystem::path dir = kv::platform::statePath("spooler/state").parent_path();
    const std::string planted = "state.tmp." + std::to_string(endedProcessId()) + ".0badf00d";
    std::ofstream(dir / planted) << "left by a killed writer";
    auto portName = [](uint32_t i) { return u"KILL" + kv::platform::utf8ToUtf16(std::to_string(i)) + u":"; };
    const std::u16string description(2000, u'd');
    const std::vector<uint32_t> stored = killAtRandom(
        12,
        [&](uint32_t i, const Reporter& report) {
            if (updateState([&](SpoolerState& state) {
                    state.ports.push_back(PortRecord {portName(i), u"Local Port", description, 1});
                    return true;
                }))
                report(i);
        },
        [&](const std::vector<uint32_t>& stored) {
            SpoolerState state = loadState();
            EXPECT_EQ(filesNamed(dir.string(), ".tmp."), std::vector<std::string>());
            for (uint32_t i : stored)
                EXPECT_TRUE(state.findPort(portName(i))) << i;
        });
    EXPECT_FALSE(stored.empty());
}

}  // namespace
}  // namespace kv::test

#include "platform/host/StateRoot.h"
#include "platform/spooler/SpoolerStore.h"
#include "platform/text/TextConversion.h"
#include "tests/platform/spooler/SpoolerTestSupport.h"
#include "tests/support/ChildProcesses.h"

#include <fstream>
#include <iterator>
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

// Each read answers what the file holds now: a state another process wrote
// in between, one written back as before, and a damaged one in between.
TEST_F(SpoolerStoreTest, EachReadAnswersTheFileAsItIsNow)
{
    const std::filesystem::path file = kv::platform::statePath("spooler/state");
    SpoolerState first;
    first.nextJobId = 5;
    first.ports.push_back({u"LPT1:", u"Local Port", u"Local Port", 3});
    SpoolerState second = first;
    second.nextJobId = 9;
    second.defaultPrinter = u"Office";
    const std::string texts[] = {serialiseState(first), serialiseState(second), "not a spooler state\n",
        serialiseState(first), serialiseState(first)};
    const uint32_t nextJobs[] = {5, 9, 1, 5, 5};
    for (size_t i = 0; i < std::size(texts); ++i) {
        SCOPED_TRACE(i);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << texts[i];
        bool damaged = false;
        const SpoolerState read = loadState(&damaged);
        EXPECT_EQ(damaged, i == 2);
        EXPECT_EQ(read.nextJobId, nextJobs[i]);
        EXPECT_EQ(read.defaultPrinter, std::u16string(i == 1 ? u"Office" : u""));
        EXPECT_TRUE(read.notices.empty());
    }
}

// A process keeps the state it wrote to read it again without parsing: it
// reads as the file does for any process, a lone surrogate half included,
// and another process's change to the file, of the same length too, is seen
// by the next read.
TEST_F(SpoolerStoreTest, AStateWrittenHereReadsAsTheFileForEveryProcess)
{
    const std::filesystem::path file = kv::platform::statePath("spooler/state");
    PrinterRecord printer;
    printer.name = u"Office";
    printer.comment = std::u16string(u"half ") + char16_t(0xD83D) + u" pair \U0001F5A8";
    ASSERT_TRUE(updateState([&](SpoolerState& s) {
        s.printers.push_back(printer);
        s.nextJobId = 5;
        return true;
    }));
    SpoolerState stored;
    ASSERT_TRUE(parseState(fileText(file), stored));
    ASSERT_EQ(stored.printers.size(), 1u);
    EXPECT_NE(stored.printers[0].comment, printer.comment);  // the file cannot hold the lone half
    const SpoolerState read = loadState();
    ASSERT_EQ(read.printers.size(), 1u);
    EXPECT_EQ(fields(read.printers[0]), fields(stored.printers[0]));

    for (const uint32_t next : {6u, 7u}) {
        SCOPED_TRACE(next);
        ASSERT_TRUE(runInChild([&] {
            return updateState([&](SpoolerState& s) {
                s.nextJobId = next;
                s.printers[0].location = next == 7 ? u"Hall" : u"";
                return true;
            }) == TRUE;
        }));
        const SpoolerState changed = loadState();
        EXPECT_EQ(changed.nextJobId, next);
        ASSERT_EQ(changed.printers.size(), 1u);
        EXPECT_EQ(changed.printers[0].location, std::u16string(next == 7 ? u"Hall" : u""));
        // This process's next change starts from the other's state.
        ASSERT_TRUE(updateState([](SpoolerState& s) {
            ++s.nextJobId;
            return true;
        }));
        EXPECT_EQ(loadState().nextJobId, next + 1);
        ASSERT_TRUE(updateState([&](SpoolerState& s) {
            s.nextJobId = next;
            return true;
        }));
    }
}

// The state file's text: a field per line, records in order, and an end
// record with the number of records and the CRC-32 of every byte before it.
TEST_F(SpoolerStoreTest, TheStateEndsWithARecordThatCountsAndSumsIt)
{
    SpoolerState state;
    state.nextJobId = 7;
    state.changeCount = 2;
    state.ports.push_back({u"LPT1:", u"Local Port", u"Local Port", 3});
    state.forms.push_back({u"Card", FORM_USER, {100000, 150000}, {0, 0, 100000, 150000}});
    EXPECT_EQ(serialiseState(state),
        "kv-spooler 2\ndefault \nnextjob 7\nchanges 2\n"
        "port\nname LPT1:\nmonitor Local Port\ndescription Local Port\ntype 3\n"
        "form\nname Card\nflags 0\ncx 100000\ncy 150000\nleft 0\ntop 0\nright 100000\nbottom 150000\n"
        "end 2 a501d273\n");
}

// A state cut anywhere, with a byte changed, or with anything after its end
// record reads as damaged; the whole one reads as written.
TEST_F(SpoolerStoreTest, EveryCutOrChangeOfAStateIsDamaged)
{
    SpoolerState state;
    PrinterRecord printer;
    printer.name = u"Office";
    printer.portName = u"LPT1:";
    printer.devMode = {1, 2, 3};
    state.printers.push_back(printer);
    state.drivers.push_back({u"KV Laser", u"Windows NT x86", 3, u"a.so", u"b.kvm", u"c.so", u"", {u"d"}, u"", u""});
    state.ports.push_back({u"LPT1:", u"Local Port", u"Local Port", 3});
    state.monitors.push_back({u"Local Port", u"Windows NT x86", u"localspl.dll"});
    state.forms.push_back({u"Card", FORM_USER, {1, 2}, {0, 0, 1, 2}});
    const std::string text = serialiseState(state);
    SpoolerState read;
    ASSERT_TRUE(parseState(text, read));
    EXPECT_EQ(serialiseState(read), text);

    for (size_t length = 0; length < text.size(); ++length)
        EXPECT_FALSE(parseState(text.substr(0, length), read)) << length;
    for (size_t at = 0; at < text.size(); ++at) {
        std::string changed = text;
        changed[at] = static_cast<char>(changed[at] ^ 0x20);
        EXPECT_FALSE(parseState(changed, read)) << at;
    }
    for (const std::string& more : {std::string("\n"), std::string("printer\n"), text})
        EXPECT_FALSE(parseState(text + more, read)) << more;
}

// A state written before the end record was kept is read whole, and the
// first change writes every record's lines as they were, now with the end
// record. One cut inside a line (it no longer ends with a line end) reads as
// damaged.
TEST_F(SpoolerStoreTest, StatesWrittenBeforeTheEndRecordAreStillRead)
{
    const std::string records =
        "default Office\nnextjob 5\nchanges 3\n"
        "printer\nname Office\nserver \nshare \nport LPT1:\ndriver KV Laser\ncomment \nlocation \nsepfile \n"
        "processor WinPrint\ndatatype RAW\nparameters \ndevmode 0102\nattributes 0\npriority 1\n"
        "defaultpriority 0\nstarttime 0\nuntiltime 0\nstatus 0\nnotselected 15000\nretry 45000\n"
        "port\nname LPT1:\nmonitor Local Port\ndescription Local Port\ntype 3\n"
        "monitor\nname Local Port\nenvironment Windows NT x86\ndll localspl.dll\n";
    const std::filesystem::path file = kv::platform::statePath("spooler/state");
    std::ofstream(file, std::ios::binary) << "kv-spooler 1\n" << records;

    SpoolerState state = loadState();
    ASSERT_EQ(state.printers.size(), 1u);
    EXPECT_EQ(state.printers[0].devMode, (std::vector<uint8_t> {1, 2}));
    EXPECT_EQ(state.ports.size(), 1u);
    EXPECT_EQ(state.monitors.size(), 1u);
    EXPECT_EQ(state.defaultPrinter, u"Office");

    ASSERT_TRUE(updateState([](SpoolerState& s) { return s.findPrinter(u"Office") != nullptr; }));
    const std::string stored = fileText(file);
    EXPECT_EQ(stored.rfind("kv-spooler 2\n" + records + "end 3 ", 0), 0u) << stored;

    std::ofstream(file, std::ios::binary | std::ios::trunc) << "kv-spooler 1\n" << records.substr(0, 100);
    bool damaged = false;
    EXPECT_TRUE(loadState(&damaged).printers.empty());
    EXPECT_TRUE(damaged);
}

// A state cut to a third by a crash keeps its header but lost most of its
// records: it is not used, not written over, and a printer in it is told to
// be in a damaged state rather than unknown.
TEST_F(SpoolerStoreTest, ACutStateIsNeitherUsedNorOverwritten)
{
    ASSERT_TRUE(updateState([](SpoolerState& s) {
        PrinterRecord printer;
        printer.name = u"Office";
        printer.portName = u"LPT1:";
        s.printers.push_back(printer);
        s.forms.push_back({u"Card", FORM_USER, {1, 2}, {0, 0, 1, 2}});
        return true;
    }));
    const std::filesystem::path file = kv::platform::statePath("spooler/state");
    const std::string whole = fileText(file);
    const std::string cut = whole.substr(0, whole.size() / 3);
    ASSERT_NE(cut.find("printer\nname Office\n"), std::string::npos);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << cut;

    bool damaged = false;
    EXPECT_TRUE(loadState(&damaged).printers.empty());
    EXPECT_TRUE(damaged);
    std::string name = "Office";
    HANDLE printer = nullptr;
    EXPECT_FALSE(OpenPrinterA(name.data(), &printer, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BADDB));
    EXPECT_FALSE(updateState([](SpoolerState& s) {
        s.ports.push_back({u"LPT9:", u"Local Port", u"Local Port", 1});
        return true;
    }));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BADDB));
    EXPECT_EQ(fileText(file), cut);

    // With no state stored at all, an unknown printer is just unknown.
    std::filesystem::remove(file);
    EXPECT_FALSE(OpenPrinterA(name.data(), &printer, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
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

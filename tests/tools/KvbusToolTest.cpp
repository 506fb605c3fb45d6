// Runs the kvbus program and checks what it prints.
#include "platform/bytes/ByteReader.h"
#include "platform/bytes/ByteWriter.h"
#include "platform/registry/Registry.h"
#include "platform/rpc/Rpc.h"
#include "platform/spooler/SpoolerControl.h"
#include "platform/spooler/Winspool.h"
#include "platform/ui/WinUser.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempStateRoot.h"
#include "tests/toolbox/bus/status/TestPeers.h"
#include "toolbox/bus/BusRecords.h"
#include "toolbox/bus/pml/RemoteBusRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <span>
#include <utility>
#include <vector>
#include <memory>
#include <csignal>
#include <optional>
#include <filesystem>
#include <fstream>
#include <string>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::string run(const std::string& arguments, int* status)
{
    return kv::test::runProgram(std::string(KVBUS_TOOL_PATH) + " " + arguments, status);
}

}  // namespace

TEST(KvbusToolTest, PrintsTheRecordSizes)
{
    int status = -1;
    std::string output = run("sizes", &status);
    EXPECT_EQ(status, 0);
    for (const char* line :
        {"PrinterPortInfo   774\n", "DiscoverInfo     1140\n", "EventInfo          20\n", "EventRecord       296\n",
            "JobTime            12\n", "MachineData       250\n", "_EventDataInfo      8\n"})
        EXPECT_NE(output.find(line), std::string::npos) << line;
}

// Output to a full device used to end with status 0.
TEST(KvbusToolTest, OutputThatCannotBeWrittenFailsTheCommand)
{
    int status = 0;
    std::string output = kv::test::runProgram("{ " + std::string(KVBUS_TOOL_PATH) + " sizes >/dev/full; }", &status);
    EXPECT_EQ(output, "kvbus: cannot write the output\n");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

TEST(KvbusToolTest, ListsTheRealNamesWithTheirCapabilityData)
{
    int status = -1;
    std::string output = run("realnames", &status);
    EXPECT_EQ(status, 0);
    for (const char* text : {"4 supported real names\n", "KV Quillmark Q30/Q80\n", "KV Quillmark Q80 PCL 5C\n",
             "KV Quillmark Q80 Colour\n", "KV Quillmark Q80 PS\n", "  MIB type: 2048\n",
             "  capability record: 0x63F 2 163 187 0 0 0 1536 1729 0 0 0 2165 0x1 1 5 8 2752 10000 2048\n",
             "  event table: 78 rows", "      2 160 3 0x20000038 1  EVENT_MEDIA_JAM\n"})
        EXPECT_NE(output.find(text), std::string::npos) << text;
}

TEST(KvbusToolTest, RefusesUnknownCommands)
{
    int status = 0;
    std::string output = run("frobnicate", &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(output.find("usage: kvbus"), std::string::npos);
}

TEST(KvbusToolTest, ProbesAPrinterOnALocalPort)
{
    kv::test::TempStateRoot root;
    kv::test::PrinterSimulator printer(kv::test::WritePrinterFixture(root.path()));
    ASSERT_TRUE(printer.Running());
    int status = -1;
    std::string output = run("probe local LPT1:", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output,
        "link state: 4\n"
        "device ID: MFG:Korvane;MDL:Quillmark Q80;CMD:PJL,PML;\n"
        "model: Quillmark Q80\n");
    EXPECT_EQ(run("probe set LPT1: 1.1.2.6 enum 7", &status), "done\n");
    EXPECT_EQ(run("probe get LPT1: 1.1.2.6 enum", &status), "7\n");
    EXPECT_NE(run("probe get LPT1: 1.x enum", &status).find("kvbus: not an object"), std::string::npos);
    EXPECT_NE(status, 0);
}

// A printer's device ID and values, and names from the spooler, used to
// reach the terminal as they were, escape sequences and all.
TEST(KvbusToolTest, TextFromPrintersAndTheSpoolerIsShownEscaped)
{
    kv::test::TempStateRoot root;
    const std::filesystem::path fixture = root.path() / "hostile.fixture";
    {
        std::ofstream out(fixture);
        out << "deviceid MFG:Korvane;MDL:Quill\x1b]0;owned\x07;CMD:PJL,PML;\n"
               "1.1.3.2 text Q80\x1b[2J\\\n";
    }
    kv::test::PrinterSimulator printer(fixture);
    ASSERT_TRUE(printer.Running());
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                  "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers\\Version-3\\"
                  "KV Quillmark Q30/Q80",
                  0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    RegCloseKey(key);
    kv::platform::spooler::PrinterRecord record;
    record.name = u"Quill\x1b[31m";
    record.driverName = u"KV Quillmark Q30/Q80";
    record.portName = u"LPT1:";
    kv::platform::SpoolerControl::putPrinter(record);

    int status = -1;
    EXPECT_EQ(run("probe local LPT1:", &status),
        "link state: 4\n"
        "device ID: MFG:Korvane;MDL:Quill\\x1B]0;owned\\x07;CMD:PJL,PML;\n"
        "model: Q80\\x1B[2J\\\n");
    EXPECT_EQ(run("ports", &status),
        "1 ports of printers of supported models\n"
        "Quill\\x1B[31m\n"
        "  real name: KV Quillmark Q30/Q80\n"
        "  port: LPT1: (LPT)\n");
    std::string output = run("query 'Quill\x1b[31m' 117", &status);
    EXPECT_NE(
        output.find("Quill\\x1B[31m on LPT1:: CONNECT_FAIL_UNSUPPORTED_MODEL (model Quill\\x1B]0,"), std::string::npos)
        << output;
    EXPECT_EQ(output.find('\x1b'), std::string::npos);
}

TEST(KvbusToolTest, ProbesANetworkPrinterThroughItsPort)
{
    kv::test::TempStateRoot root;
    kv::test::SnmpAgent agent(root.path() / "agent", "marble.2");
    ASSERT_EQ(agent.Error(), "");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                  "System\\CurrentControlSet\\Control\\Print\\Monitors\\LPR Port\\Ports\\127.0.0.1:raw2", 0, nullptr, 0,
                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    RegCloseKey(key);
    int status = -1;
    EXPECT_EQ(run("probe network 127.0.0.1:raw2", &status),
        "address: 127.0.0.1\n"
        "kind: 2\n"
        "community: marble.2\n"
        "device ID: MFG:Korvane;MDL:Quillmark Q80;CMD:PJL,PML;\n"
        "model: Quillmark Q80\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(run("probe snmpset 127.0.0.1:raw2 1.1.3.2 READY", &status), "done\n");
    EXPECT_EQ(agent.SetsLog(), ".1.3.6.1.4.1.11.2.3.9.4.2.1.1.3.2.0 octet 01 15 52 45 41 44 59\n");
}

TEST(KvbusToolTest, ListsQueriesAndWatchesAPrinterOfTheSimulator)
{
    kv::test::TempStateRoot root;
    kv::test::PrinterSimulator printer(
        kv::test::WriteQuillmarkFixture(root.path() / "q30", "MFG:Korvane;MDL:KV QUILLMARK Q30;", 1), "KVProtocol0", 4,
        2048);
    ASSERT_TRUE(printer.Running());
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                  "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers\\Version-3\\"
                  "KV Quillmark Q30/Q80",
                  0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    RegCloseKey(key);
    kv::platform::spooler::PrinterRecord record;
    record.name = u"Quill";
    record.driverName = u"KV Quillmark Q30/Q80";
    record.portName = u"LPT1:";
    kv::platform::SpoolerControl::putPrinter(record);

    int status = -1;
    EXPECT_EQ(run("ports", &status),
        "1 ports of printers of supported models\n"
        "Quill\n"
        "  real name: KV Quillmark Q30/Q80\n"
        "  port: LPT1: (LPT)\n");
    EXPECT_EQ(status, 0);

    std::string output = run("query Quill 117", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(output.find("Quill on LPT1:: CONNECT_OK (model KV QUILLMARK Q30, mechanism 3)\n"), std::string::npos)
        << output;
    EXPECT_NE(output.find("query 117: 200 bytes\n0000  00 00 00 00 67 12 00 00"), std::string::npos) << output;
    EXPECT_NE(run("query Quill 300", &status).find("no status query has the id 300"), std::string::npos);
    EXPECT_NE(status, 0);
    EXPECT_NE(
        run("query Nobody 117", &status).find("no printer of a supported model is called Nobody"), std::string::npos);
    EXPECT_NE(status, 0);

    // The watch prints the current event, then each change.
    std::string watched;
    // It watches for five seconds from the moment its traps are registered
    // at the printer.
    std::thread watch([&] { watched = run("watch Quill 5", &status); });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (printer.Received().find("write 05 ") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(printer.Control("trap 1.4.1.3.2.2 32"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_TRUE(printer.Control("trap 1.4.1.3.2.2 0"));
    watch.join();
    EXPECT_EQ(status, 0);
    size_t none = watched.find("  0 EVENT_NO_EVENTS");
    size_t out = watched.find("  1 EVENT_MEDIA_OUT");
    size_t back = watched.find("  0 EVENT_NO_EVENTS", out == std::string::npos ? 0 : out);
    EXPECT_NE(none, std::string::npos) << watched;
    EXPECT_NE(out, std::string::npos) << watched;
    EXPECT_NE(back, std::string::npos) << watched;
    EXPECT_LT(none, out);
}

namespace {

// The simulated Quillmark on LPT1: as the spooler's printer "Quill".
void putQuillOnLpt1()
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                  "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers\\Version-3\\"
                  "KV Quillmark Q30/Q80",
                  0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    RegCloseKey(key);
    kv::platform::spooler::PrinterRecord record;
    record.name = u"Quill";
    record.driverName = u"KV Quillmark Q30/Q80";
    record.portName = u"LPT1:";
    kv::platform::SpoolerControl::putPrinter(record);
}

}  // namespace

TEST(KvbusToolTest, TheDebugWindowLogsTheCommandsChosenFromItsMenu)
{
    kv::test::TempStateRoot root;
    kv::test::PrinterSimulator printer(
        kv::test::WriteQuillmarkFixture(root.path() / "q30", "MFG:Korvane;MDL:KV QUILLMARK Q30;", 1), "KVProtocol0", 4,
        2048);
    ASSERT_TRUE(printer.Running());
    putQuillOnLpt1();
    const std::string picture = (root.path() / "debug.png").string();

    int status = -1;
    // 44 before 42: polling needs the traps enabled first.
    std::string log = run("debug --png " + picture + " 27 31 100 40 40 44 42 51 57", &status);
    EXPECT_EQ(status, 0) << log;
    const char* expected[] = {
        "EnumPrinterPortList: ",
        " millsecs",
        " GetTickets: ",
        "Connect results: CONNECT_OK",
        "Connect already done",
        "Need to Enable Traps first",
        "Query failed",
    };
    size_t from = 0;
    for (const char* line : expected) {
        size_t at = log.find(line, from);
        EXPECT_NE(at, std::string::npos) << "\"" << line << "\" in order in:\n" << log;
        if (at != std::string::npos) from = at;
    }
    // The ticket count stands before the label.
    EXPECT_NE(log.find("1 GetTickets: "), std::string::npos) << log;
    // The hardware dump names the model the fixture serves, without the
    // status system started first (it used to be empty then); the model
    // name also stands in the printer's menu, so the dump's line is looked for.
    EXPECT_NE(log.find("HardwareInfo info: "), std::string::npos) << log;
    EXPECT_NE(log.find("PrintModel:     \tQuillmark Q30"), std::string::npos) << log;
    std::ifstream png(picture, std::ios::binary);
    char signature[8] = {};
    ASSERT_TRUE(png.read(signature, sizeof signature));
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
}

TEST(KvbusToolTest, TheDebugWindowsCommandWordsActOnAWindowOfAnotherProcess)
{
    kv::test::TempStateRoot root;
    int status = -1;
    // No window is open: the word returns at once.
    EXPECT_EQ(run("debug showall", &status), "");
    EXPECT_EQ(status, 0);

    // A window without commands stays open until another process closes it;
    // the shell's time limit ends it should the word not arrive.
    std::string log;
    int openStatus = -1;
    std::thread open(
        [&] { log = kv::test::runProgram("timeout 30 " + std::string(KVBUS_TOOL_PATH) + " debug", &openStatus); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!FindWindowA("DBWindow_WndClass", nullptr) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(FindWindowA("DBWindow_WndClass", nullptr), nullptr);
    EXPECT_EQ(run("debug hideall", &status), "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(run("debug killall", &status), "");
    EXPECT_EQ(status, 0);
    // The window goes first, then its program ends: a failure says which
    // did not happen.
    const auto closing = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (FindWindowA("DBWindow_WndClass", nullptr) && std::chrono::steady_clock::now() < closing)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const bool closed = FindWindowA("DBWindow_WndClass", nullptr) == nullptr;
    EXPECT_TRUE(closed) << "the window is still open after killall";
    open.join();
    EXPECT_TRUE(WIFEXITED(openStatus) && WEXITSTATUS(openStatus) == 0)
        << openStatus << (closed ? ", its window closed" : "") << "\n"
        << log;
}

namespace {

// A free TCP port on the address, for a server to take after us.
uint16_t freePort(const char* address)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in where {};
    where.sin_family = AF_INET;
    inet_pton(AF_INET, address, &where.sin_addr);
    socklen_t size = sizeof where;
    uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &size) == 0)
        port = ntohs(where.sin_port);
    ::close(fd);
    return port;
}

// The toolbox settings of the user "tester" under root: where the inter-bus
// server listens.
void writeItbSettings(
    const std::filesystem::path& root, const char* address, uint16_t port, const std::string& more = {})
{
    std::filesystem::create_directories(root / "kvcommon" / "toolbox");
    std::ofstream(root / "kvcommon" / "toolbox" / "tester.settings")
        << "S\titb_address\t" << address << "\nW\titb_port\t" << port << "\n"
        << more;
}

void putDriver()
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                  "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers\\Version-3\\"
                  "KV Quillmark Q30/Q80",
                  0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    RegCloseKey(key);
}

// Two machines on one host: BETA (127.0.0.3) shares the printer on its LPT1:
// as "laser"; ALPHA (127.0.0.2) has a printer on the port \\BETA\laser, which
// it watches over BETA's bus. Each has a state root of its own; BETA's is
// the current one.
class TwoMachines {
public:
    struct Options {
        bool shared = true;                             // BETA shares its printer as "laser"
        std::u16string alphaPort = u"\\\\BETA\\laser";  // the port of ALPHA's printer
        std::string alphaSettings;                      // more lines of ALPHA's settings
    };

    TwoMachines() : TwoMachines(Options {}) { }
    explicit TwoMachines(const Options& options)
    {
        putDriver();
        kv::platform::spooler::PrinterRecord watched;
        watched.name = u"Quill";
        watched.driverName = u"KV Quillmark Q30/Q80";
        watched.portName = options.alphaPort;
        kv::platform::SpoolerControl::putPrinter(watched);
        writeItbSettings(m_alpha.path(), "127.0.0.2", m_port, options.alphaSettings);

        m_beta = std::make_unique<kv::test::TempStateRoot>();
        putDriver();
        kv::platform::spooler::PrinterRecord shared;
        shared.name = u"Quill";
        shared.driverName = u"KV Quillmark Q30/Q80";
        shared.portName = u"LPT1:";
        if (options.shared) {
            shared.shareName = u"laser";
            shared.attributes = PRINTER_ATTRIBUTE_SHARED;
        }
        kv::platform::SpoolerControl::putPrinter(shared);
        writeItbSettings(m_beta->path(), "127.0.0.3", m_port);
        m_printer = std::make_unique<kv::test::PrinterSimulator>(
            kv::test::WriteQuillmarkFixture(m_beta->path() / "q30", "MFG:Korvane;MDL:KV QUILLMARK Q30;", 1),
            "KVProtocol0", 4, 2048);
    }

    bool ready() const { return m_port != 0 && m_printer->Running(); }
    uint16_t port() const { return m_port; }
    kv::test::PrinterSimulator& printer() { return *m_printer; }
    const std::filesystem::path& root(const char* machine) const
    {
        return std::string(machine) == "ALPHA" ? m_alpha.path() : m_beta->path();
    }
    // kvbus on `machine`, with the time limit `limit` when it is not empty.
    std::string on(const char* machine, const std::string& arguments, const std::string& limit = "timeout 60 ") const
    {
        return std::string("KV_HOST_USERNAME=tester KV_HOST_HOSTS=ALPHA=127.0.0.2,BETA=127.0.0.3,GAMMA=127.0.0.4 "
                           "KV_HOST_COMPUTERNAME=") +
            machine + " KV_ROOT=" + root(machine).string() + " " + limit + KVBUS_TOOL_PATH + " " + arguments;
    }
    // Waits (30 s at most) until BETA's bus holds its connection to the printer.
    bool betaConnected() const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (m_printer->Received().find("write 05 ") == std::string::npos) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

private:
    uint16_t m_port = freePort("127.0.0.3");
    kv::test::TempStateRoot m_alpha;
    std::unique_ptr<kv::test::TempStateRoot> m_beta;
    std::unique_ptr<kv::test::PrinterSimulator> m_printer;
};

// A program running in the background, its lines in a file; stopped,
// resumed and ended by its process number.
class BackgroundProgram {
public:
    BackgroundProgram(const std::string& command, std::filesystem::path log) : m_log(std::move(log))
    {
        int status = -1;
        const std::string pid =
            kv::test::runProgram("sh -c '" + command + " > " + m_log.string() + " 2>&1 & echo $!'", &status);
        m_pid = static_cast<pid_t>(std::atoi(pid.c_str()));
    }
    ~BackgroundProgram()
    {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGCONT);
        ::kill(m_pid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (::kill(m_pid, 0) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_t pid() const { return m_pid; }
    std::string lines() const
    {
        std::ifstream in(m_log);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Waits until the log holds `text` at or after `from`; answers how long
    // that took, or nothing past `limit`.
    std::optional<std::chrono::milliseconds> waitFor(
        const std::string& text, std::chrono::milliseconds limit, size_t from = 0) const
    {
        const auto start = std::chrono::steady_clock::now();
        while (lines().find(text, from) == std::string::npos) {
            if (std::chrono::steady_clock::now() - start > limit) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    }

private:
    std::filesystem::path m_log;
    pid_t m_pid = 0;
};

// Starts BETA's watch of its shared printer in the background (`watch Quill
// <seconds>`, its lines in beta.log) and fails the test unless BETA's bus
// comes to hold its connection to the printer and, with `firstEvent`, the
// watch shows the printer's current event within 30 s.
void watchOnBeta(
    TwoMachines& machines, std::optional<BackgroundProgram>& beta, bool firstEvent = true, int seconds = 60)
{
    beta.emplace(machines.on("BETA", "watch Quill " + std::to_string(seconds), ""), machines.root("BETA") / "beta.log");
    ASSERT_GT(beta->pid(), 0);
    ASSERT_TRUE(machines.betaConnected());
    if (firstEvent) {
        ASSERT_TRUE(beta->waitFor("EVENT_", std::chrono::seconds(30))) << beta->lines();
    }
}

}  // namespace

TEST(KvbusToolTest, AMachineWatchesThePrinterAnotherShares)
{
    TwoMachines machines;
    ASSERT_TRUE(machines.ready());

    int status = -1;
    std::string own = kv::test::runProgram(machines.on("BETA", "query Quill 101"), &status);
    EXPECT_EQ(status, 0) << own;

    // BETA holds a connected ticket (and serves) while it watches.
    std::string betaWatch;
    int betaStatus = -1;
    std::thread betaThread(
        [&] { betaWatch = kv::test::runProgram(machines.on("BETA", "watch Quill 30"), &betaStatus); });
    machines.betaConnected();

    std::string remote = kv::test::runProgram(machines.on("ALPHA", "query Quill 101"), &status);
    EXPECT_EQ(status, 0) << remote;
    EXPECT_NE(remote.find("Quill on \\\\BETA\\laser: CONNECT_OK (model KV QUILLMARK Q30, mechanism 6, "
                          "protocol ncacn_ip_tcp)"),
        std::string::npos)
        << remote;
    // The same record bytes as BETA's own client reads.
    EXPECT_EQ(remote.substr(remote.find("query 101")), own.substr(own.find("query 101"))) << remote << own;

    std::string alphaWatch;
    int alphaStatus = -1;
    std::thread alphaThread(
        [&] { alphaWatch = kv::test::runProgram(machines.on("ALPHA", "watch Quill 14"), &alphaStatus); });
    // Room for ALPHA to connect and register on a loaded host.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    EXPECT_TRUE(machines.printer().Control("trap 1.4.1.3.2.2 32"));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_TRUE(machines.printer().Control("trap 1.4.1.3.2.2 0"));
    alphaThread.join();
    betaThread.join();
    EXPECT_EQ(alphaStatus, 0) << alphaWatch;
    EXPECT_EQ(betaStatus, 0) << betaWatch;
    size_t out = alphaWatch.find("  1 EVENT_MEDIA_OUT");
    EXPECT_NE(out, std::string::npos) << alphaWatch << "\nBETA:\n" << betaWatch;
    EXPECT_NE(alphaWatch.find("  0 EVENT_NO_EVENTS", out == std::string::npos ? 0 : out), std::string::npos)
        << alphaWatch;
}

// A watching machine that stops answering (SIGSTOP) while registered for the
// shared printer's traps holds up nothing on the sharing machine: BETA's own
// watch still sees each trap within a second.
TEST(KvbusToolTest, AStoppedWatcherDoesNotHoldUpTheSharingMachine)
{
    TwoMachines machines;
    ASSERT_TRUE(machines.ready());
    const std::filesystem::path logs = machines.root("BETA");
    std::optional<BackgroundProgram> beta;
    ASSERT_NO_FATAL_FAILURE(watchOnBeta(machines, beta));

    BackgroundProgram alpha(machines.on("ALPHA", "watch Quill 60", ""), logs / "alpha.log");
    ASSERT_GT(alpha.pid(), 0);
    // ALPHA prints the current event once it is registered with BETA.
    ASSERT_TRUE(alpha.waitFor("EVENT_", std::chrono::seconds(30))) << alpha.lines();
    ASSERT_EQ(::kill(alpha.pid(), SIGSTOP), 0);

    for (const auto& [value, event] : {std::pair {"32", "  1 EVENT_MEDIA_OUT"}, {"0", "  0 EVENT_NO_EVENTS"}}) {
        SCOPED_TRACE(event);
        const size_t before = beta->lines().size();
        ASSERT_TRUE(machines.printer().Control(std::string("trap 1.4.1.3.2.2 ") + value));
        // The watch polls twice a second; a trap forwarded to a stopped
        // machine must not add its time-out to that.
        EXPECT_TRUE(beta->waitFor(event, std::chrono::seconds(1), before)) << beta->lines();
    }
}

// The toolbox on the watching machine, with the delivered capability data,
// lists the shared printer, shows its status page, and opens and closes the
// alert card as the printer's trap comes and goes on the sharing machine.
TEST(KvbusToolTest, TheToolboxOfTheWatchingMachineShowsTheSharedPrintersStatusAndAlert)
{
    TwoMachines machines;
    ASSERT_TRUE(machines.ready());
    const std::filesystem::path logs = machines.root("BETA");
    // Both programs outlive every wait below (30 + 40 + 30 + 30 s), so that on
    // a loaded host none of them ends for want of the other; they are stopped
    // once the test is done.
    std::optional<BackgroundProgram> beta;
    ASSERT_NO_FATAL_FAILURE(watchOnBeta(machines, beta, false, 180));

    const std::string toolbox = std::string(KVTOOLBOX_PATH) + " --headless --snapshot " + (logs / "pictures").string() +
        " --for 150 --browser true";
    const std::string alphaRoot = machines.root("ALPHA").string();
    BackgroundProgram alpha("KV_HOST_USERNAME=tester KV_HOST_HOSTS=ALPHA=127.0.0.2,BETA=127.0.0.3,GAMMA=127.0.0.4 "
                            "KV_HOST_COMPUTERNAME=ALPHA KV_ROOT=" +
            alphaRoot + " " + toolbox,
        logs / "toolbox.log");
    ASSERT_GT(alpha.pid(), 0);
    ASSERT_TRUE(alpha.waitFor("status: Quillmark Q30 | Ready to print.", std::chrono::seconds(40))) << alpha.lines();
    ASSERT_TRUE(machines.printer().Control("trap 1.4.1.3.2.2 1"));
    ASSERT_TRUE(alpha.waitFor("card: opened", std::chrono::seconds(30))) << alpha.lines();
    ASSERT_TRUE(machines.printer().Control("trap 1.4.1.3.2.2 0"));
    ASSERT_TRUE(alpha.waitFor("card: closed", std::chrono::seconds(30))) << alpha.lines();
    const std::string lines = alpha.lines();
    for (const char* seen : {"printer: Quill on \\\\BETA\\laser", "page: Printer Status",
             "status: Quillmark Q30 | The printer cannot find the paper"}) {
        SCOPED_TRACE(seen);
        EXPECT_NE(lines.find(seen), std::string::npos) << lines;
    }
}

namespace {

// This test process as a third machine, GAMMA (127.0.0.4): its own inter-bus
// server on the site's port keeps the event operations other buses send it,
// answering each with result 1, or, while silent, holding it without an
// answer (20 s at most); and it sends bus records of its own, which leave
// from its address.
class PeerBus {
public:
    explicit PeerBus(uint16_t port) : m_port(port)
    {
        s_peer = this;
        const std::string endpoint = std::to_string(port);
        if (RpcServerUseProtseqEpA("ncacn_ip_tcp", 20, "127.0.0.4", endpoint.c_str()) != RPC_S_OK) return;
        const RPC_INTERFACE iface = Interface(Serve);
        if (RpcServerRegisterIf(&iface) != RPC_S_OK) {
            RpcMgmtStopServerListening();
            return;
        }
        m_listener = std::thread([] { RpcServerListen(1, 20); });
    }
    ~PeerBus()
    {
        SetSilent(false);
        if (m_listener.joinable()) {
            RpcMgmtStopServerListening();
            m_listener.join();
            const RPC_INTERFACE iface = Interface(Serve);
            RpcServerUnregisterIf(&iface);
        }
        s_peer = nullptr;
    }
    PeerBus(const PeerBus&) = delete;
    PeerBus& operator=(const PeerBus&) = delete;

    bool Running() const { return m_listener.joinable(); }
    void SetSilent(bool silent)
    {
        std::lock_guard guard(m_lock);
        m_silent = silent;
        m_changed.notify_all();
    }
    // The event operations received: operation and event type.
    std::vector<std::pair<uint32_t, uint32_t>> Events() const
    {
        std::lock_guard guard(m_lock);
        return m_events;
    }

    // Sends the record to the bus at the address; the answer, or nothing.
    std::optional<RemoteBusRecord> Ask(const char* address, const RemoteBusRecord& record) const
    {
        std::vector<uint8_t> input;
        kv::platform::ByteWriter writer(input);
        writer.writeU32(2);
        writer.writeU32(static_cast<uint32_t>(kRemoteBusRecordSize));
        PutRemoteBusRecord(record, writer);
        input.resize(10008, 0);
        const std::string binding = std::string("ncacn_ip_tcp:") + address + "[" + std::to_string(m_port) + "]";
        RPC_BINDING_HANDLE handle = nullptr;
        if (RpcBindingFromStringBindingA(binding.c_str(), &handle) != RPC_S_OK) return std::nullopt;
        std::vector<uint8_t> output(20000);
        uint32_t length = 0;
        const RPC_INTERFACE iface = Interface(nullptr);
        RPC_STATUS status = RpcCallProcedure(handle, &iface, input.data(), static_cast<uint32_t>(input.size()),
            output.data(), static_cast<uint32_t>(output.size()), &length);
        RpcBindingFree(&handle);
        if (status != RPC_S_OK || length != 10008) return std::nullopt;
        kv::platform::ByteReader reader(std::span<const uint8_t>(output.data() + 8, kRemoteBusRecordSize));
        RemoteBusRecord answer;
        if (!GetRemoteBusRecord(reader, answer)) return std::nullopt;
        return answer;
    }

private:
    static RPC_INTERFACE Interface(RPC_PROCEDURE procedure)
    {
        return RPC_INTERFACE {
            {0x75, 0x41, 0xfc, 0x90, 0xb0, 0xbc, 0x11, 0xd1, 0xb2, 0x91, 0x08, 0x00, 0x09, 0x9b, 0x09, 0x41}, 1, 0,
            procedure};
    }

    static void Serve(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t* outputLength)
    {
        const uint32_t room = *outputLength;
        *outputLength = 0;
        PeerBus* peer = s_peer;
        if (!peer || inputLength != 10008 || room < 10008) return;
        kv::platform::ByteReader reader(std::span<const uint8_t>(input + 8, kRemoteBusRecordSize));
        RemoteBusRecord record;
        if (!GetRemoteBusRecord(reader, record)) return;
        {
            std::unique_lock guard(peer->m_lock);
            if (peer->m_silent) {
                peer->m_changed.wait_for(guard, std::chrono::seconds(20), [&] { return !peer->m_silent; });
                return;
            }
            RemoteEventData data;
            kv::platform::ByteReader dataReader(std::span<const uint8_t>(record.data.data(), kRemoteEventDataSize));
            if (record.kind == 1 && GetRemoteEventData(dataReader, data)) {
                EventRecord event {};
                kv::platform::ByteReader eventReader {std::span<const uint8_t>(data.eventRecord)};
                if (!ReadRecord(eventReader, event)) event.EventType = 0;
                peer->m_events.emplace_back(data.operation, event.EventType);
            }
        }
        record.result = 1;
        record.dataSize = 0;
        std::memcpy(output, input, 8);
        std::vector<uint8_t> bytes;
        kv::platform::ByteWriter writer(bytes);
        PutRemoteBusRecord(record, writer);
        bytes.resize(10000, 0);
        std::memcpy(output + 8, bytes.data(), bytes.size());
        *outputLength = 10008;
    }

    static inline PeerBus* s_peer = nullptr;
    uint16_t m_port;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_silent = false;
    std::vector<std::pair<uint32_t, uint32_t>> m_events;
    std::thread m_listener;
};

template <size_t N>
void putName(std::array<char, N>& field, const std::string& name)
{
    field.fill(0);
    std::memcpy(field.data(), name.data(), std::min(name.size(), N - 1));
}

RemoteBusRecord queryRecord(const std::string& share)
{
    RemoteQueryData query;
    query.queryId = 101;
    query.resultSize = 168;
    putName(query.shareName, share);
    std::vector<uint8_t> bytes;
    kv::platform::ByteWriter writer(bytes);
    PutRemoteQueryData(query, writer);
    RemoteBusRecord record;
    record.kind = 0;
    std::copy(bytes.begin(), bytes.end(), record.data.begin());
    record.dataSize = static_cast<uint32_t>(bytes.size());
    return record;
}

// GAMMA's trap registration (class 1) for the share.
RemoteBusRecord registrationRecord(const std::string& share)
{
    RemoteTrapData trap;
    trap.flag = 1;
    trap.constant = 1;
    putName(trap.shareName, share);
    putName(trap.computerName, "GAMMA");
    putName(trap.protocolSequence, "ncacn_ip_tcp");
    std::vector<uint8_t> bytes;
    kv::platform::ByteWriter writer(bytes);
    PutRemoteTrapData(trap, writer);
    RemoteBusRecord record;
    record.kind = 7;
    std::copy(bytes.begin(), bytes.end(), record.data.begin());
    record.dataSize = static_cast<uint32_t>(bytes.size());
    return record;
}

}  // namespace

// A peer that names the empty share reaches no printer: BETA's printer is not
// shared, so its share name is empty, and neither a query nor a trap
// registration is answered from it.
TEST(KvbusToolTest, AnEmptyShareNameReachesNoPrinterThatIsNotShared)
{
    TwoMachines::Options options;
    options.shared = false;
    TwoMachines machines(options);
    ASSERT_TRUE(machines.ready());
    PeerBus gamma(machines.port());
    ASSERT_TRUE(gamma.Running());
    std::optional<BackgroundProgram> beta;
    ASSERT_NO_FATAL_FAILURE(watchOnBeta(machines, beta));

    for (const RemoteBusRecord& record : {queryRecord(""), registrationRecord(""), queryRecord("Quill")}) {
        SCOPED_TRACE(record.kind);
        std::optional<RemoteBusRecord> answer = gamma.Ask("127.0.0.3", record);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->result, 0u);
        EXPECT_EQ(answer->dataSize, 0u);
    }
}

// A watcher that registered with BETA and then stopped answering (GAMMA,
// silent) holds up no other machine's events: ALPHA's watch sees each trap
// within a few seconds, not after GAMMA's calls have timed out.
TEST(KvbusToolTest, ASilentWatcherDoesNotDelayTheEventsOfOtherMachines)
{
    TwoMachines machines;
    ASSERT_TRUE(machines.ready());
    PeerBus gamma(machines.port());
    ASSERT_TRUE(gamma.Running());
    const std::filesystem::path logs = machines.root("BETA");
    std::optional<BackgroundProgram> beta;
    ASSERT_NO_FATAL_FAILURE(watchOnBeta(machines, beta));

    std::optional<RemoteBusRecord> registered = gamma.Ask("127.0.0.3", registrationRecord("laser"));
    ASSERT_TRUE(registered);
    ASSERT_EQ(registered->result, 1u);
    gamma.SetSilent(true);

    BackgroundProgram alpha(machines.on("ALPHA", "watch Quill 60", ""), logs / "alpha.log");
    ASSERT_GT(alpha.pid(), 0);
    ASSERT_TRUE(alpha.waitFor("EVENT_", std::chrono::seconds(30))) << alpha.lines();
    for (const auto& [value, event] : {std::pair {"32", "  1 EVENT_MEDIA_OUT"}, {"0", "  0 EVENT_NO_EVENTS"}}) {
        SCOPED_TRACE(event);
        const size_t before = alpha.lines().size();
        ASSERT_TRUE(machines.printer().Control(std::string("trap 1.4.1.3.2.2 ") + value));
        EXPECT_TRUE(alpha.waitFor(event, std::chrono::seconds(5), before)) << alpha.lines();
    }
}

// A watcher whose bus restarts registers again with the same names: BETA
// keeps one registration for it, so it is never refused and each change
// reaches it once.
TEST(KvbusToolTest, ARegistrationMadeAgainReplacesTheOneHeld)
{
    TwoMachines machines;
    ASSERT_TRUE(machines.ready());
    PeerBus gamma(machines.port());
    ASSERT_TRUE(gamma.Running());
    std::optional<BackgroundProgram> beta;
    ASSERT_NO_FATAL_FAILURE(watchOnBeta(machines, beta));

    for (int i = 0; i < 12; ++i) {
        std::optional<RemoteBusRecord> registered = gamma.Ask("127.0.0.3", registrationRecord("laser"));
        ASSERT_TRUE(registered) << i;
        EXPECT_EQ(registered->result, 1u) << i;
    }
    ASSERT_TRUE(machines.printer().Control("trap 1.4.1.3.2.2 32"));
    const auto added = [&] {
        const auto events = gamma.Events();
        return std::count(events.begin(), events.end(), std::pair<uint32_t, uint32_t> {1, 1});
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (added() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Room for more copies to arrive, had there been any.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(added(), 1);
}

// ALPHA watches the printer by the sharing machine's address
// (\\127.0.0.3\laser); BETA's forwarded events name it BETA, which resolves
// to that address.
TEST(KvbusToolTest, APrinterReachedByTheSharersAddressGetsItsEvents)
{
    TwoMachines::Options options;
    options.alphaPort = u"\\\\127.0.0.3\\laser";
    TwoMachines machines(options);
    ASSERT_TRUE(machines.ready());
    const std::filesystem::path logs = machines.root("BETA");
    std::optional<BackgroundProgram> beta;
    ASSERT_NO_FATAL_FAILURE(watchOnBeta(machines, beta, false));
    BackgroundProgram alpha(machines.on("ALPHA", "watch Quill 60", ""), logs / "alpha.log");
    ASSERT_GT(alpha.pid(), 0);
    ASSERT_TRUE(alpha.waitFor("EVENT_", std::chrono::seconds(30))) << alpha.lines();
    const size_t before = alpha.lines().size();
    ASSERT_TRUE(machines.printer().Control("trap 1.4.1.3.2.2 32"));
    EXPECT_TRUE(alpha.waitFor("  1 EVENT_MEDIA_OUT", std::chrono::seconds(10), before)) << alpha.lines();
}

// ALPHA's own inter-bus server cannot listen (its protocol switched off); it
// still calls BETA on the site's port from its settings.
TEST(KvbusToolTest, AMachineThatCannotBeCalledStillReachesThePrinterAnotherShares)
{
    TwoMachines::Options options;
    options.alphaSettings = "W\titb_ip_tcp\t0\n";
    TwoMachines machines(options);
    ASSERT_TRUE(machines.ready());
    std::optional<BackgroundProgram> beta;
    ASSERT_NO_FATAL_FAILURE(watchOnBeta(machines, beta, false));
    int status = -1;
    const std::string remote = kv::test::runProgram(machines.on("ALPHA", "query Quill 101"), &status);
    EXPECT_EQ(status, 0) << remote;
    EXPECT_NE(remote.find("Quill on \\\\BETA\\laser: CONNECT_OK"), std::string::npos) << remote;
}

// 150 connections from one address that send nothing (a hostile peer on
// 127.0.0.7) leave BETA's bus free to answer ALPHA's query at once.
TEST(KvbusToolTest, IdleConnectionsOfAPeerDoNotStarveTheQueriesOfOthers)
{
    TwoMachines machines;
    ASSERT_TRUE(machines.ready());
    std::optional<BackgroundProgram> beta;
    ASSERT_NO_FATAL_FAILURE(watchOnBeta(machines, beta));

    std::vector<int> idle;
    for (int i = 0; i < 150; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in from {};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.7", &from.sin_addr);
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(machines.port());
        inet_pton(AF_INET, "127.0.0.3", &to.sin_addr);
        if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) == 0)
            ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        idle.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Without the bounds, every call slot waits ten seconds for its request.
    int status = -1;
    const std::string remote = kv::test::runProgram(machines.on("ALPHA", "query Quill 101", "timeout 8 "), &status);
    EXPECT_EQ(status, 0) << remote;
    EXPECT_NE(remote.find("CONNECT_OK"), std::string::npos) << remote;
    for (int fd : idle)
        if (fd >= 0) ::close(fd);
}

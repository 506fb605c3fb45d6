// kvzeldar as the Zeldar agent in a process of its own: a printer's
// configuration query (kvdrvui config, another process) wakes it through its
// window, and it answers into the printer's data, from its answers file or,
// for a printer on a network port, from the printer over SNMP (snmpd on
// loopback); a printer's initialisation stores what the agent reported; an
// agent that hangs or refuses, and no agent, give 602 within the time-out.
#include "tools/kvdrvui/KvdrvuiCommand.h"

#include "engine/attributes/AttributeKeys.h"
#include "platform/host/HostConfig.h"
#include "platform/spooler/SpoolerControl.h"
#include "platform/spooler/Winspool.h"
#include "platform/text/TextConversion.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempStateRoot.h"
#include "tests/toolbox/bus/status/TestPeers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class KvzeldarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(kvdrvui::installPrinter(u"Q", KV_TEST_MODEL_PATH, fs::path(KVDRVUI_TOOL_PATH).parent_path(), error))
            << error;
    }

    void TearDown() override { StopAgent(); }

    // Starts "kvzeldar run" with the options; true once it shows "ready".
    bool StartAgent(const std::vector<std::string>& options)
    {
        std::vector<std::string> arguments {KVZELDAR_TOOL_PATH, "run"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        m_agent = std::make_unique<kv::test::ChildProgram>(arguments);
        return m_agent->WaitForLine("ready", std::chrono::seconds(20));
    }

    void StopAgent()
    {
        if (m_agent) m_agent->Terminate();
        m_agent.reset();
    }

    std::string AgentLog() { return m_agent ? m_agent->OutputNow() : std::string(); }

    fs::path WriteAnswers(const std::string& text)
    {
        fs::path file = m_root.path() / "answers.txt";
        std::ofstream(file) << text;
        return file;
    }

    // The printer's answers for the simulated SNMP agent: its device ID, 32768
    // KB of memory, disks of types 3, 5, 3 and a duplex path, then `more`.
    fs::path WriteNetworkFixture(const std::string& more)
    {
        fs::path file = m_root.path() / "network.fixture";
        std::ofstream(file) << "deviceid MFG:Korvane;MDL:KV Quillmark Q80;CMD:PJL,PML;\n"
                               "snmp .1.3.6.1.2.1.25.2.2.0 integer 32768\n"
                               "snmp .1.3.6.1.2.1.25.3.6.1.2.1 integer 3\n"
                               "snmp .1.3.6.1.2.1.25.3.6.1.2.2 integer 5\n"
                               "snmp .1.3.6.1.2.1.25.3.6.1.2.3 integer 3\n"
                               "snmp .1.3.6.1.2.1.43.13.4.1.9.1.2 integer 4\n"
                            << more;
        return file;
    }

    static std::string Run(const std::string& commandLine, int* status = nullptr)
    {
        int ignored = 0;
        return kv::test::runProgram(commandLine, status ? status : &ignored);
    }

    static std::string Config(const char* timeoutMs = "5000")
    {
        return Run("KV_HOST_ZELDAR_TIMEOUT=" + std::string(timeoutMs) + " " + KVDRVUI_TOOL_PATH + " config Q");
    }

    static std::string Watch(const std::string& printer = "Q")
    {
        return Run(std::string(KVZELDAR_TOOL_PATH) + " watch " + printer);
    }

    // Builds the Quillmark model with each text replaced by its replacement
    // and installs it as the printer's driver data (a new printer when the
    // name is new).
    void InstallModelWith(
        const std::vector<std::pair<std::string, std::string>>& edits, const std::u16string& printer = u"Q")
    {
        std::string model = kv::test::fileBytes(KV_TEST_MODEL_SOURCE);
        for (const auto& [text, replacement] : edits) {
            const size_t at = model.find(text);
            ASSERT_NE(at, std::string::npos) << text;
            model.replace(at, text.size(), replacement);
        }
        const fs::path source = m_root.path() / "variant.kvmodel", built = m_root.path() / "variant.kvm";
        std::ofstream(source) << model;
        int status = 0;
        const std::string output =
            Run(std::string(KVMODEL_TOOL_PATH) + " " + source.string() + " " + built.string(), &status);
        ASSERT_EQ(WEXITSTATUS(status), 0) << output;
        std::string error;
        ASSERT_TRUE(kvdrvui::installPrinter(printer, built, fs::path(KVDRVUI_TOOL_PATH).parent_path(), error)) << error;
    }

    // Puts printer Q on a network port of the loopback host.
    static void PutOnNetworkPort()
    {
        kv::platform::SpoolerControl::putPort(
            {u"127.0.0.1:raw1", u"Standard TCP/IP Port", u"Standard TCP/IP Port", PORT_TYPE_WRITE});
        auto state = kv::platform::SpoolerControl::state();
        for (auto printer : state.printers)
            if (printer.name == u"Q") {
                printer.portName = u"127.0.0.1:raw1";
                kv::platform::SpoolerControl::putPrinter(printer);
            }
    }

    kv::test::TempStateRoot m_root;
    std::unique_ptr<kv::test::ChildProgram> m_agent;
};

TEST_F(KvzeldarTest, TheAgentOfAnotherProcessAnswersTheQueryIntoThePrintersData)
{
    ASSERT_TRUE(StartAgent({"--answers",
        WriteAnswers("# a Quillmark Q80 with two disks\n"
                     "MODEL_NAME sz KV Quillmark Q80\n"
                     "hrMemorySize dword 32768\n"
                     "hrDiskStorageMedia1 dword 3\n"
                     "hrDiskStorageMedia2 dword 5\n"
                     "PHD1-DEVICE-MEMORY binary 010200\n")
            .string()}))
        << AgentLog();
    EXPECT_EQ(Config().substr(0, 9), "status 0\n");
    // An update request, then a read request, each answered 0.
    EXPECT_EQ(AgentLog(), "ready\nrequest 3 6: 0\nrequest 3 1: 0\n");
    const std::string data = Watch();
    for (const char* line :
        {"KvrdbUpdateRequest dword 1\n", "MODEL_NAME sz KV Quillmark Q80\n", "hrDiskStorageMedia1 dword 3\n",
            "hrDiskStorageMedia2 dword 5\n", "hrDiskStorageMedia3 dword 6400\n", "PHD1-DEVICE-MEMORY binary 010200\n"})
        EXPECT_NE(data.find(line), std::string::npos) << line << data;
    // The Quillmark's configuration holds no printer memory, so its request
    // marks no "hrMemorySize": only marked values are answered.
    EXPECT_EQ(data.find("hrMemorySize"), std::string::npos) << data;

    // kvzeldar query wakes the same agent by hand.
    int status = 0;
    EXPECT_EQ(Run(std::string(KVZELDAR_TOOL_PATH) + " query --read", &status), "answer 0\n");
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The value of a setting in printer Q's stored group, read from the group's
// stored form in the printer's data (as "kvzeldar watch" shows its bytes):
// the last field of the setting's record, a text without its quotes and
// escapes; empty when the group or the setting is missing.
std::string StoredSetting(const std::string& data, const std::string& group, int key)
{
    const std::string heading = group + ":0 binary ";
    const size_t at = data.find(heading);
    if (at == std::string::npos) return std::string();
    const size_t first = at + heading.size(), end = data.find('\n', first);
    std::string text;
    for (size_t i = first; i + 1 < end && i + 1 < data.size(); i += 2)
        text += static_cast<char>(std::stoi(data.substr(i, 2), nullptr, 16));
    const std::string record = "\\[1\n" + std::to_string(key) + "\n";
    const size_t setting = text.find(record);
    const size_t close = setting == std::string::npos ? std::string::npos : text.find("\\]", setting);
    if (close == std::string::npos) return std::string();
    std::string body = text.substr(setting, close - setting);
    if (body.ends_with('\n')) body.pop_back();
    std::string field = body.substr(body.rfind('\n') + 1);
    if (field.size() < 2 || field.front() != '"' || field.back() != '"') return field;
    // A text keeps its spaces as "\x20".
    std::string shown;
    for (size_t i = 1; i + 1 < field.size(); ++i) {
        if (field.compare(i, 2, "\\x") == 0 && i + 4 < field.size()) {
            shown += static_cast<char>(std::stoi(field.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            shown += field[i];
        }
    }
    return shown;
}

TEST_F(KvzeldarTest, InitialisingAPrinterWhoseJobSettingsAskForItsConfigurationStoresWhatTheAgentReported)
{
    // The settings plug-in, in the driver folder as the product installs
    // it: its configuration pass copies what the agent reported into the
    // printer options group.
    fs::copy_file(KV_TEST_SETTINGS_PLUGIN_PATH, kv::platform::HostConfig::driverDirectory() / "libKVUIPLG.so",
        fs::copy_options::overwrite_existing);
    // A Q80 that makes no copies itself, holds 300 units of memory, keeps
    // held jobs and has the optional "Tray 3" fitted.
    ASSERT_TRUE(StartAgent({"--answers",
        WriteAnswers("MODEL_NAME sz KV Quillmark Q80\n"
                     "MOPY_MODE dword 2\n"
                     "HOST-APPLICATION-AVAILABLE-MEMORY dword 3145800\n"
                     "HELD-JOB-ENABLE dword 2\n"
                     "PHD1-MODEL sz kv tray 3 unit\n")
            .string()}))
        << AgentLog();
    const auto initialise = [&](const std::string& printer) {
        const size_t before = AgentLog().size();
        EXPECT_EQ(
            Run("KV_HOST_PRINTER_INIT_WAIT=0 " + std::string(KVDRVUI_TOOL_PATH) + " event " + printer + " initialize"),
            "DrvPrinterEvent initialize (3): 1\n");
        return AgentLog().substr(before);
    };
    // The options the plug-in fills in, beside the model's own, and whether
    // the printer is asked for its configuration (job setting 306).
    const std::string options = "[group printer.DefaultSettings.PrinterOptions]\n";
    const std::string askedOptions = options +
        "InputDeviceName = string \"\"\nHeldJobEnable = value 0\n"
        "DeviceQueriesAvailable = value 0\n";
    const std::string jobSettings = "[group printer.DefaultSettings.JobSettings]\n";
    const std::string modelInfo = "[group printer.ModelInfo]\n";
    const struct {
        const char* printer;  // a new printer of the driver's model
        int ask;
        std::string agent;  // what initialisation asked of the agent
        // The printer options group's values: copy handling, memory, held
        // jobs, the installed input device.
        std::string collation, memory, held, inputDevice;
    } cases[] = {
        {"Q", 0, "", "1", "0", "0", ""},
        {"Asking", 1, "request 3 6: 0\nrequest 3 1: 0\n", "0", "300", "1", "Tray 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printer);
        InstallModelWith(
            {{jobSettings, jobSettings + "AskPrinterConfiguration = value " + std::to_string(c.ask) + "\n"},
                {modelInfo, modelInfo + "DeviceQueriesAvailable = value 0\n"}, {options, askedOptions},
                {"InstalledMemory = value 414", "InstalledMemory = value 0"}},
            kv::platform::utf8ToUtf16(c.printer));
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(initialise(c.printer), c.agent);
        // Later loads of the printer's settings, as an application's or the
        // settings pages' would be, keep what initialisation stored.
        for (int load = 0; load < 2; ++load) {
            int status = 0;
            (void)Run(std::string(KVDRVUI_TOOL_PATH) + " settings " + c.printer, &status);
            EXPECT_EQ(WEXITSTATUS(status), 0);
        }
        const std::string data = Watch(c.printer);
        for (const char* group : {"365:0 ", "366:0 ", "368:0 "})
            EXPECT_NE(data.find(group), std::string::npos) << group << data;
        EXPECT_EQ(StoredSetting(data, "365", eAttr_CollationAvailable), c.collation) << data;
        EXPECT_EQ(StoredSetting(data, "365", eAttr_InstalledMemory), c.memory) << data;
        EXPECT_EQ(StoredSetting(data, "365", eAttr_HeldJobEnable), c.held) << data;
        EXPECT_EQ(StoredSetting(data, "365", eAttr_InputDeviceName), c.inputDevice) << data;
    }
}

TEST_F(KvzeldarTest, APrinterOnANetworkPortIsAskedOverSnmpForTheStandardObjects)
{
    kv::test::SnmpAgent snmp(m_root.path() / "snmpd", "marble.2",
        WriteNetworkFixture("snmp .1.3.6.1.2.1.43.8.2.1.15.1.2 string Envelope Feeder\n"));
    ASSERT_EQ(snmp.Error(), "");
    PutOnNetworkPort();

    // The answers file serves what no standard object carries; its
    // "hrDiskStorageMedia2" gives way to the printer's.
    ASSERT_TRUE(StartAgent({"--community", "marble.2", "--answers",
        WriteAnswers("hrDiskStorageMedia2 dword 9\nMOPY_MODE dword 4\n").string()}))
        << AgentLog();
    EXPECT_EQ(Config().substr(0, 9), "status 0\n");
    const std::string data = Watch();
    for (const char* line : {"MODEL_NAME sz KV Quillmark Q80\n", "hrDiskStorageMedia1 dword 3\n",
             "hrDiskStorageMedia2 dword 5\n", "hrDiskStorageMedia3 dword 3\n", "prtMediaPathType2 dword 4\n",
             "prtInputModel2 sz Envelope Feeder\n", "MOPY_MODE dword 4\n",
             // Nothing answers for the first input: its mark stays.
             "prtInputModel1 sz \n", "KvrdbUpdateRequest dword 1\n"})
        EXPECT_NE(data.find(line), std::string::npos) << line << data;
}

// The lines "kvdrvui config" shows as changed, without their "+ " or "- "
// and the tree's indentation: "PrinterMemory = 32".
std::vector<std::string> changedLines(const std::string& output, char sign)
{
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line.size() < 2 || line[0] != sign || line[1] != ' ') continue;
        const size_t start = line.find_first_not_of(" |", 2);
        lines.push_back(start == std::string::npos ? std::string() : line.substr(start));
    }
    return lines;
}

bool hasLineEndingWith(const std::vector<std::string>& lines, const std::string& end)
{
    for (const std::string& line : lines)
        if (line == end || (line.size() > end.size() && line.ends_with(" " + end))) return true;
    return false;
}

TEST_F(KvzeldarTest, TheConfigurationMadeOfTheAgentsSnmpAnswersHoldsTheMappedValues)
{
    // The printer answers the standard objects over SNMP: 32768 KB of
    // memory, disks of types 3, 5, 3, a duplex path, 1500 sheets in input 3
    // and the first output's name; the answers file tells what no standard
    // object carries.
    kv::test::SnmpAgent snmp(m_root.path() / "snmpd", "marble.2",
        WriteNetworkFixture("snmp .1.3.6.1.2.1.43.8.2.1.9.1.3 integer 1500\n"
                            "snmp .1.3.6.1.2.1.43.9.2.1.7.1.1 string Upper\n"));
    ASSERT_EQ(snmp.Error(), "");

    // The model with what the agent's answers fill in: printer memory, the
    // queries' mark, memory counted from 0, and three optional devices
    // beside the model's "Tray 3" (found within a reported name): a feeder
    // told by its trays' capacities, an envelope feeder named alike whose
    // entry the memory bytes choose, and "Lower Tray", which wants its name
    // equal.
    const std::string devices = "[device printer.ModelInfo.PaperHandlingDevices]\n"
                                "name = \"High Capacity Feeder\"\nkind = input\noptional = yes\ndetection = 3\n"
                                "entry = 1\ntray = 3 \"Feeder tray\" 500\nentry = 2\ntray = 3 \"Feeder tray\" 1500\n\n"
                                "[device printer.ModelInfo.PaperHandlingDevices]\n"
                                "name = \"Envelope Feeder\"\nkind = input\noptional = yes\ndetection = 2\n"
                                "entry-rule = 1\nentry = 1\ntray = 5 \"Envelope tray\" 10\n"
                                "entry = 3\ntray = 5 \"Envelope tray\" 75\n\n"
                                "[device printer.ModelInfo.PaperHandlingDevices]\n"
                                "name = \"Lower Tray\"\nkind = input\noptional = yes\ndetection = 2\n"
                                "entry = 1\ntray = 6 \"Lower tray\" 250\n\n";
    const std::string mappings = "[mappings ResourceMappings]";
    const struct {
        const char* name;
        std::string mopy, held;  // the model's own MopyMode and HeldJobEnable
        std::string answers;
        std::vector<std::string> added, removed;
        std::vector<std::string> unchanged;  // no line of these changes
    } cases[] = {
        {"every mapping", "0", "0",
            "HOST-APPLICATION-AVAILABLE-MEMORY dword 104860\n"
            "MOPY_MODE dword 4\n"
            "HELD-JOB-ENABLE dword 2\n"
            "PHD1-MODEL sz kv tray 3 unit\n"
            "PHD2-MODEL sz ENVELOPE FEEDER\n"
            "PHD2-DEVICE-MEMORY binary 010200\n"
            "PHD3-MODEL sz kv lower tray unit\n",
            {"ModelName = \"KV Quillmark Q80\"", "PrinterMemory = 32", "AvailableMemory = 10", "MopyMode = 1",
                "DiskStorage = 2", "HeldJobEnable = 1", "DeviceQueriesAvailable = 2",
                "\"High Capacity Feeder\" installed 1 entry 2", "\"Envelope Feeder\" installed 1 entry 3",
                "\"Tray 3\" installed 1 entry 1", "\"Upper\""},
            {"PrinterMemory = 0", "AvailableMemory = 800", "MopyMode = 0", "DiskStorage = 0", "HeldJobEnable = 0",
                "\"High Capacity Feeder\" installed 0 entry 1", "\"Envelope Feeder\" installed 0 entry 1"},
            {"\"Lower Tray\""}},
        {"copies by the driver, held jobs left marked", "1", "1", "MOPY_MODE dword 2\n", {"MopyMode = 0"},
            {"MopyMode = 1"}, {"HeldJobEnable", "AvailableMemory", "\"Tray 3\"", "\"Envelope Feeder\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstallModelWith({{"AvailableMemory = range 100 3200 100 800\n",
                              "AvailableMemory = range 0 3200 100 800\nPrinterMemory = value 0\n"
                              "DeviceQueriesAvailable = value 0\n"},
            {"MopyMode = value 0", "MopyMode = value " + c.mopy},
            {"HeldJobEnable = value 0", "HeldJobEnable = value " + c.held}, {mappings, devices + mappings}});
        ASSERT_FALSE(HasFatalFailure());
        PutOnNetworkPort();
        ASSERT_TRUE(StartAgent({"--community", "marble.2", "--answers", WriteAnswers(c.answers).string()}))
            << AgentLog();

        const std::string output = Config();
        EXPECT_EQ(output.substr(0, 9), "status 0\n") << output;
        const auto added = changedLines(output, '+'), removed = changedLines(output, '-');
        for (const std::string& line : c.added)
            EXPECT_TRUE(hasLineEndingWith(added, line)) << line << "\n" << output;
        for (const std::string& line : c.removed)
            EXPECT_TRUE(hasLineEndingWith(removed, line)) << line << "\n" << output;
        for (const std::string& name : c.unchanged)
            for (const auto* lines : {&added, &removed})
                for (const std::string& line : *lines)
                    EXPECT_EQ(line.find(name), std::string::npos) << line << "\n" << output;
        EXPECT_NE(Watch().find("KvrdbUpdateRequest dword 1\n"), std::string::npos);
        StopAgent();
    }
}

TEST_F(KvzeldarTest, AModelTheConfigurationDoesNotListGivesEight)
{
    ASSERT_TRUE(StartAgent({"--answers", WriteAnswers("MODEL_NAME sz KV Quillmark Q99\n").string()})) << AgentLog();
    EXPECT_EQ(Config(), "status 8\nno change\n");
}

TEST_F(KvzeldarTest, AnAgentThatHangsRefusesOrIsAbsentGives602WithinTheTimeOut)
{
    const struct {
        const char* name;
        std::vector<std::string> options;  // none: no agent runs
        bool runs;
    } cases[] = {
        {"hangs", {"--hang"}, true},
        {"refuses", {"--refuse"}, true},
        {"absent", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.runs) {
            ASSERT_TRUE(StartAgent(c.options)) << AgentLog();
        }
        const auto before = Clock::now();
        EXPECT_EQ(Config("500"), "status 602\nno change\n");
        EXPECT_LT(Clock::now() - before, std::chrono::seconds(10));
        const std::string data = Watch();
        EXPECT_NE(data.find("KvrdbUpdateRequest dword 0\n"), std::string::npos) << data;
        EXPECT_NE(data.find("MODEL_NAME sz \n"), std::string::npos) << data;
        StopAgent();
    }
    int status = 0;
    EXPECT_EQ(Run(std::string(KVZELDAR_TOOL_PATH) + " query --timeout 300", &status), "no agent\n");
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST_F(KvzeldarTest, ABadAnswersFileIsNamedWithItsLine)
{
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"MODEL_NAME sz KV Quillmark Q80\nMOPY_MODE dwrd 4\n", ":2: not \"NAME dword|sz|binary VALUE\""},
        {"MOPY_MODE dword four\n", ":1: not"},
        {"PHD1-DEVICE-MEMORY binary 0102f\n", ":1: not"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int status = 0;
        const std::string output =
            Run(std::string(KVZELDAR_TOOL_PATH) + " run --answers " + WriteAnswers(c.text).string(), &status);
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_NE(output.find(c.error), std::string::npos) << output;
    }
    int status = 0;
    (void)Run(std::string(KVZELDAR_TOOL_PATH) + " run --sideways", &status);
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace

// Every model of models/ installed as a person runs the installer's calls:
// `kvsetup` adds its driver and a printer on a local and on a network port,
// `kvbus ports` then lists both printers under the model's real name, and
// `kvbus query` answers for the local one through the printer simulator.
// The first model, "KV Quillmark Q30/Q80", used to be refused for the '/'
// in its name.
#include "tests/support/RunProgram.h"
#include "tests/support/TempStateRoot.h"
#include "tests/toolbox/bus/status/TestPeers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A model description's file stem and the name of its [model] section.
struct Model {
    std::string stem, name;
};

std::vector<Model> modelsOfTheTree()
{
    std::vector<Model> models;
    for (const auto& entry : fs::directory_iterator(KV_MODELS_DIR)) {
        if (entry.path().extension() != ".kvmodel") continue;
        std::ifstream in(entry.path());
        std::string line;
        bool inModel = false;
        while (std::getline(in, line)) {
            if (line.starts_with("[")) inModel = line == "[model]";
            const size_t open = line.find('"'), close = line.rfind('"');
            if (inModel && line.starts_with("name") && open != std::string::npos && close > open) {
                models.push_back({entry.path().stem().string(), line.substr(open + 1, close - open - 1)});
                break;
            }
        }
    }
    std::sort(models.begin(), models.end(), [](const Model& a, const Model& b) { return a.name < b.name; });
    return models;
}

// One argument for the shell, as it is.
std::string quoted(const std::string& argument) { return "'" + argument + "'"; }

std::string run(const char* program, const std::string& arguments, int* status)
{
    return kv::test::runProgram(std::string(program) + " " + arguments, status);
}

TEST(KvsetupModelsTest, EveryModelIsInstalledOnALocalAndANetworkPortAndAnswersThroughTheBus)
{
    kv::test::TempStateRoot root;
    kv::test::PrinterSimulator printer(
        kv::test::WriteQuillmarkFixture(root.path() / "q30", "MFG:Korvane;MDL:KV QUILLMARK Q30;", 1), "KVProtocol0", 4,
        2048);
    ASSERT_TRUE(printer.Running());
    const std::vector<Model> models = modelsOfTheTree();
    ASSERT_FALSE(models.empty());

    std::string expectedPorts;
    for (size_t i = 0; i < models.size(); ++i) {
        const Model& model = models[i];
        SCOPED_TRACE(model.name);
        const std::string network = "\\\\printhost\\queue" + std::to_string(i);
        const std::string networkPrinter = model.name + " on printhost";
        int status = -1;
        EXPECT_EQ(run(KVSETUP_TOOL_PATH,
                      "KVAddPrinterDriver " + quoted(model.name) + " - KVRNDR.DLL " + quoted(model.stem + ".kvm") +
                          " KVDRVUI.DLL '' RAW NULL" + " + KVGetFriendlyName " + quoted(model.name) + " LPT1: 0" +
                          " + KVAddPrinter " + quoted(model.name) + " LPT1: " + quoted(model.name) +
                          " WinPrint RAW - - 0 0 0" + " + KVAddPrinter " + quoted(networkPrinter) + " " +
                          quoted(network) + " " + quoted(model.name) + " WinPrint RAW - - 0 0 0",
                      &status),
            "1\n"
            "1\nname=" +
                model.name + "\nprinter=" + model.name +
                "\nshare= \nshared=0\n"
                "1\n"
                "1\n");
        EXPECT_EQ(status, 0);
        expectedPorts += model.name + "\n  real name: " + model.name + "\n  port: LPT1: (LPT)\n" + networkPrinter +
            "\n  real name: " + model.name + "\n  port: " + network + " (shared)\n  remote: " + network + "\n";
    }

    int status = -1;
    EXPECT_EQ(run(KVBUS_TOOL_PATH, "ports", &status),
        std::to_string(2 * models.size()) + " ports of printers of supported models\n" + expectedPorts);
    EXPECT_EQ(status, 0);

    for (const Model& model : models) {
        SCOPED_TRACE(model.name);
        const std::string output = run(KVBUS_TOOL_PATH, "query " + quoted(model.name) + " 117", &status);
        EXPECT_EQ(status, 0) << output;
        EXPECT_NE(output.find(model.name + " on LPT1:: CONNECT_OK"), std::string::npos) << output;
        EXPECT_NE(output.find("query 117: 200 bytes\n0000  00 00 00 00 67 12 00 00"), std::string::npos) << output;
    }
}

}  // namespace

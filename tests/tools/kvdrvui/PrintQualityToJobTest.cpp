// The print-quality radios of the paper page on the shipped PCL 5C printer,
// followed into the job: the DEVMODE the document sheet returns is printed
// by kvprint and, through the rendering driver, by gdisim, and both PCL 5e
// jobs send the printer the quality the radio stands for. The sheet writes
// the quality at the top of the settings; the generator reads it in the
// job's document group.
#include "tools/kvdrvui/KvdrvuiCommand.h"

#include "tests/support/FileBytes.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class PrintQualityToJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::ostringstream out, err;
        ASSERT_EQ(runKvdrvui({"install", "P", "--model", KV_TEST_PCL5C_MODEL_PATH}, out, err), 0) << err.str();
    }

    // Plays the steps on the document sheet of P and presses OK; the DEVMODE
    // it returns is dm.bin in the state root, where gdisim's script takes it
    // from.
    std::string sheet(const std::string& steps)
    {
        const fs::path script = m_root.path() / "steps.txt";
        kv::test::writeFileBytes(script, steps + "ok\n");
        std::ostringstream out, err;
        const int status = runKvdrvui(
            {"sheet", "P", "--document", "--script", script.string(), "--out", devMode().string()}, out, err);
        EXPECT_EQ(status, 0) << err.str() << out.str();
        EXPECT_NE(out.str().find("DrvDocumentProperties: result 1,"), std::string::npos) << out.str();
        EXPECT_EQ(out.str().find("script: no control"), std::string::npos) << out.str();
        return out.str();
    }

    fs::path devMode() const { return m_root.path() / "dm.bin"; }

    std::string kvprintJob()
    {
        const fs::path job = m_root.path() / "kvprint.pcl";
        int status = 0;
        const std::string out =
            kv::test::runProgram(std::string(KVPRINT_TOOL_PATH) + " --language pcl5e --pages 1 --devmode '" +
                    devMode().string() + "' --output '" + job.string() + "' 2>&1",
                &status);
        EXPECT_EQ(status, 0) << out;
        return kv::test::fileBytes(job);
    }

    std::string gdisimJob()
    {
        int status = 0;
        const std::string out = kv::test::runProgram("cd '" + m_root.path().string() + "' && " + GDISIM_TOOL_PATH +
                " --driver KVRNDR --output rendered.pcl '" + KV_GDISIM_SCRIPTS_DIR + "/devmode.gdi' 2>&1",
            &status);
        EXPECT_EQ(status, 0) << out;
        return kv::test::fileBytes(m_root.path() / "rendered.pcl");
    }

    kv::test::TempStateRoot m_root;
};

TEST_F(PrintQualityToJobTest, EachRadioSendsItsQualityInTheJob)
{
    const struct {
        const char* radio;
        const char* steps;
        const char* setting;  // the sheet's report of the change, none for the default
        const char* sent;
    } cases[] = {
        {"best", "page 2000\npress 3031\n", nullptr, "\x1b*o1M"},
        {"normal", "page 2000\npress 3036\n", "\n901 PclPrintQuality: 1 -> 0\n", "\x1b*o0M"},
        {"draft", "page 2000\npress 3032\n", "\n901 PclPrintQuality: 1 -> -1\n", "\x1b*o-1M"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radio);
        const std::string report = sheet(c.steps);
        if (c.setting) {
            EXPECT_NE(report.find(c.setting), std::string::npos) << report;
        }
        const std::string printed = kvprintJob();
        EXPECT_NE(printed.find(c.sent), std::string::npos) << printed.substr(0, 200);
        const std::string rendered = gdisimJob();
        EXPECT_NE(rendered.find(c.sent), std::string::npos) << rendered.substr(0, 200);
    }
}

}  // namespace

// The bridges to the web-update and network-install modules, with the test
// suite's stand-in modules: the web-update module asks a loopback HTTP server
// through Wininet.dll, the wizard plays scripted answers into a journal.
#include "setup/KVSetup.h"

#include "platform/modules/Modules.h"
#include "setup/BridgeRecords.h"
#include "tests/setup/SetupTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kv::test {
namespace {

constexpr const char* kWebUpdate = "kvtestwebupdate.dll";
constexpr const char* kWizard = "kvtestnetinstall.dll";
constexpr const char* kDriverPackage = "Quill driver 3.0 package";
// This digest belongs to the text of kDriverPackage. Change both together, or the download test's
// good package is refused as well.
constexpr const char* kDriverPackageSha256 = "acd38049dd2fed4745c178dbe7fd80b7201a1123a7f5350322b716c52f568bfb";

// Sets environment variables for the lifetime of the object.
class Environment {
public:
    void set(const char* name, const std::string& value)
    {
        setenv(name, value.c_str(), 1);
        m_names.push_back(name);
    }
    // The variables are removed, not put back to an earlier value. A name set twice is listed
    // twice, which does no harm because unsetting a missing variable succeeds.
    ~Environment()
    {
        for (const char* name : m_names)
            unsetenv(name);
    }

private:
    // Only the pointers are kept, so a name must outlive this object. The tests pass string
    // literals.
    std::vector<const char*> m_names;
};

// The records the server received, decoded from the query paths.
std::vector<std::vector<uint8_t>> receivedRecords(const LoopbackHttpServer& server)
{
    std::vector<std::vector<uint8_t>> records;
    for (const auto& request : server.requests()) {
        const std::string prefix = "/query?record=";
        // Requests for other paths, such as the package download, are passed over, so the result
        // counts queries alone.
        if (request.target.rfind(prefix, 0) != 0) continue;
        std::vector<uint8_t> record;
        // Two hex digits make one byte, up to the next parameter: "0400&lang=1033" would give the
        // bytes 4 and 0. The bound i + 1 keeps a lone last digit from being read as a pair.
        for (size_t i = prefix.size(); i + 1 < request.target.size() && request.target[i] != '&'; i += 2)
            record.push_back(static_cast<uint8_t>(std::stoi(request.target.substr(i, 2), nullptr, 16)));
        records.push_back(record);
    }
    return records;
}

class WebUpdateBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The port is taken from the running server, so the server must exist before the module is
        // told its address.
        m_env.set("KV_TEST_WEBUPDATE_SERVER", "127.0.0.1:" + std::to_string(m_server.port()));
        m_env.set("KV_TEST_WEBUPDATE_SHA256", kDriverPackageSha256);
        m_env.set("KV_TEST_WEBUPDATE_TARGET", (m_root.path() / "driver.bin").string());
        // Every path without its own answer, the queries included, gets "newer", which the bridge
        // reports as 1. A test that wants 0 replaces it with "same".
        m_server.serveOthers({200, "newer"});
        m_server.serve("/driver.bin", {200, kDriverPackage});
    }
    // This runs even when an assertion ends a test early, so a module loaded by InitInetDll does
    // not stay for the next test.
    void TearDown() override { UninitializeInetDll(); }

    TempStateRoot m_root;
    LoopbackHttpServer m_server;
    Environment m_env;
};

TEST_F(WebUpdateBridgeTest, EachListItemBecomesARecordTheServerReceives)
{
    uint16_t language = 1033;
    // The B list stands before the A list in the call, although textA comes first in the record.
    // The last argument is the number of items to ask about, and the 9 before it arrives as value
    // in both records.
    EXPECT_EQ(
        IsNewerVersionOnWeb(kWebUpdate, &language, "win2000", "2.1,3.0,", "B one,B two,", "A one,A two,", 7, 9, 2), 1);
    std::vector<std::vector<uint8_t>> records = receivedRecords(m_server);
    ASSERT_EQ(records.size(), 2u);
    const struct {
        const char* textA;
        const char* textB;
        double version;
    } expected[] = {{"A one", "B one", 2.1}, {"A two", "B two", 3.0}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(records[i].size(), 1168u);
        kv::setup::DriverQuery q = kv::setup::DecodeDriverQuery(records[i].data());
        EXPECT_EQ(q.osCode, 4);
        EXPECT_EQ(q.language, 1033);
        EXPECT_EQ(q.textA, expected[i].textA);
        EXPECT_EQ(q.textB, expected[i].textB);
        EXPECT_EQ(q.value, 9);
        double version = 0;
        // The version is read straight from byte 320 instead of through the decoder, which checks
        // the offset itself.
        std::memcpy(&version, records[i].data() + 320, sizeof version);
        EXPECT_EQ(version, expected[i].version);
    }
    // Force_Lang had the language before the query.
    EXPECT_NE(m_server.requests()[0].target.find("&lang=1033"), std::string::npos);
    // The module went with the call: the slot stays empty.
    EXPECT_EQ(GetModuleHandleA(kWebUpdate), nullptr);
    // This call names no module and depends on one that is already loaded, so it gives 0 here.
    EXPECT_EQ(IsNewerVersionOnWebA(&language, "win2000", "2.1", "B", "A", 9), 0);
}

TEST_F(WebUpdateBridgeTest, TextAfterTheLastCommaIsNotAnItem)
{
    uint16_t language = 7;
    m_server.serveOthers({200, "same"});
    // The version list has only one finished item, "2.1", yet the count of 2 still sends two
    // records. The second one has version 0.0 and empty texts.
    EXPECT_EQ(IsNewerVersionOnWeb(kWebUpdate, &language, "WINNT4", "2.1,3.0", "b,", "a,", 0, 0, 2), 0);
    std::vector<std::vector<uint8_t>> records = receivedRecords(m_server);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(kv::setup::DecodeDriverQuery(records[0].data()).version, 2.1);
    EXPECT_EQ(kv::setup::DecodeDriverQuery(records[1].data()).version, 0.0);
    EXPECT_EQ(kv::setup::DecodeDriverQuery(records[1].data()).textA, "");
    EXPECT_EQ(kv::setup::DecodeDriverQuery(records[0].data()).osCode, 1);
    // The caller's lists are left as they were.
    std::string versions = "2.1,3.0,";
    EXPECT_EQ(IsNewerVersionOnWeb(kWebUpdate, &language, "WINNT4", versions.c_str(), "", "", 0, 0, 2), 0);
    EXPECT_EQ(versions, "2.1,3.0,");
}

TEST_F(WebUpdateBridgeTest, DownloadsNeedTheModuleOfInitInetDll)
{
    uint16_t language = 1033;
    // Without a loaded module the download fails before it contacts the server, and it does not
    // load a module by itself.
    EXPECT_EQ(DownloadNewerDrv(&language, "win2000", "3.0", "B", "A", 0, 9), 0);
    EXPECT_TRUE(m_server.requests().empty());
    EXPECT_EQ(GetModuleHandleA(kWebUpdate), nullptr);

    ASSERT_EQ(InitInetDll(kWebUpdate), 1);
    // Because InitInetDll loaded the module first, this call leaves it in place. In the first test
    // the same call had to load it and also let it go.
    EXPECT_EQ(IsNewerVersionOnWeb(kWebUpdate, &language, "win2000", "2.1,", "B,", "A,", 0, 9, 1), 1);
    EXPECT_EQ(IsNewerVersionOnWebA(&language, "win2000", "2.1", "B", "A", 9), 1);  // still loaded
    EXPECT_EQ(DownloadNewerDrv(&language, "win2000", "3.0", "B", "A", 0, 9), 1);
    std::ifstream in(m_root.path() / "driver.bin", std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), kDriverPackage);

    // A package whose digest differs is not taken.
    std::filesystem::remove(m_root.path() / "driver.bin");
    // The good file was removed just before, so a file found after this call could only come from
    // the refused package. The expected digest is still that of kDriverPackage.
    m_server.serve("/driver.bin", {200, "tampered package"});
    EXPECT_EQ(DownloadNewerDrv(&language, "win2000", "3.0", "B", "A", 0, 9), 0);
    EXPECT_FALSE(std::filesystem::exists(m_root.path() / "driver.bin"));

    UninitializeInetDll();
    EXPECT_EQ(IsNewerVersionOnWebA(&language, "win2000", "2.1", "B", "A", 9), 0);
    // The module can be loaded here but says it is not ready, and InitInetDll fails just as it
    // does for a module that does not exist.
    m_env.set("KV_TEST_WEBUPDATE_READY", "0");
    EXPECT_EQ(InitInetDll(kWebUpdate), 0);
    EXPECT_EQ(InitInetDll("kvnosuchmodule.dll"), 0);
}

class WizardBridgeTest : public ::testing::Test {
protected:
    void SetUp() override { m_env.set("KV_TEST_WIZARD_JOURNAL", (m_root.path() / "journal").string()); }
    // Ends a run that a test left open, while the journal's variable is still set. Without a run
    // it only returns 3.
    void TearDown() override { DDCleanup(m_port); }
    std::vector<std::string> journal()
    {
        std::vector<std::string> lines;
        std::ifstream in(m_root.path() / "journal");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        // Reading uses the journal up, so each call returns just the lines written since the one
        // before.
        std::filesystem::remove(m_root.path() / "journal");
        return lines;
    }
    int32_t obtain(int32_t back = 0, uint32_t languageId = 3082)
    {
        // The buffer is cleared so that a port name from an earlier case cannot pass for the
        // result of this one.
        std::memset(m_port, 0, sizeof m_port);
        return ObtainDDPort(m_port, kWizard, "Quill Q80", "QUILL", 5, back, languageId, 1);
    }

    TempStateRoot m_root;
    Environment m_env;
    char m_port[256] = {};
};

TEST_F(WizardBridgeTest, TheWizardsAnswersBecomeTheResults)
{
    EXPECT_EQ(DDCleanup(m_port), 3);  // nothing was run
    // Answers 11 and 12 have results of their own, 2 and 3. Answer 7 gives 1 like a success but
    // leaves the port empty, so a caller must look at the port text as well as the result. Kinds 0
    // and 1 give an IP port, 2 and 3 a network share.
    const struct {
        const char* answer;
        const char* kind;
        int32_t result;
        const char* port;
    } cases[] = {
        {"0", "0", 1, "IP_10.1.2.3"},
        {"0", "1", 1, "IP_10.1.2.3"},
        {"0", "2", 1, "\\\\server\\quill"},
        {"0", "3", 1, "\\\\server\\quill"},
        {"11", "0", 2, ""},
        {"12", "0", 3, ""},
        {"7", "0", 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.answer) + " " + c.kind);
        m_env.set("KV_TEST_WIZARD_ANSWER", c.answer);
        m_env.set("KV_TEST_WIZARD_KIND", c.kind);
        EXPECT_EQ(obtain(), c.result);
        EXPECT_STREQ(m_port, c.port);
    }
    std::vector<std::string> lines = journal();
    // The journal holds the lines of all seven cases, and only the first run is compared. The
    // assertion keeps begin() + 8 inside the vector. Language 16 is the index for the default id
    // 3082, and 256 is the size of m_port.
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 8),
        (std::vector<std::string> {"getState 0", "reset", "setBitmap Quill Q80 5",
            "setModelStringFilter Quill Q80 QUILL 1", "setLanguage 16", "gather", "getSelectedPrintPath 0",
            "getPortName 256"}));
    EXPECT_EQ(ObtainDDPort(m_port, nullptr, "Quill Q80", "QUILL", 5, 0, 1033, 1), 1);
    EXPECT_EQ(ObtainDDPort(m_port, "kvnosuchmodule.dll", "Quill Q80", "QUILL", 5, 0, 1033, 1), 1);  // keeps its module
}

TEST_F(WizardBridgeTest, TheBackFlagResumesAndCleanupFinishesTheRun)
{
    m_env.set("KV_TEST_WIZARD_STATE", "3");
    // When resuming, the wizard keeps its state: there is no reset, none of the settings is sent
    // again, not even language 1028, and gatherBack takes the place of gather.
    EXPECT_EQ(obtain(1, 1028), 1);
    EXPECT_EQ(journal(),
        (std::vector<std::string> {"getState 3", "gatherBack", "getSelectedPrintPath 0", "getPortName 256"}));

    // When finishing succeeds, the kind decides the result: 0 gives 2, 1 gives 1 and 3 gives 3. A
    // failed finish also gives 3, so only the empty port tells it from kind 3.
    const struct {
        const char* finish;
        const char* kind;
        int32_t result;
        const char* port;
    } cases[] = {
        {"0", "0", 2, "IP_10.1.2.3"},
        {"0", "1", 1, "IP_10.1.2.3"},
        {"0", "3", 3, "\\\\server\\quill"},
        {"1", "0", 3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.finish) + " " + c.kind);
        m_env.set("KV_TEST_WIZARD_FINISH", c.finish);
        m_env.set("KV_TEST_WIZARD_KIND", c.kind);
        obtain();
        // obtain has already filled in a port, so the buffer is cleared to show that DDCleanup
        // writes the name itself.
        std::memset(m_port, 0, sizeof m_port);
        EXPECT_EQ(DDCleanup(m_port), c.result);
        EXPECT_STREQ(m_port, c.port);
        EXPECT_EQ(journal().back(), "cleanup");
        EXPECT_EQ(GetModuleHandleA(kWizard), nullptr);
        // The first cleanup ended the run and unloaded the module, so a second one finds nothing
        // to finish.
        EXPECT_EQ(DDCleanup(m_port), 3);
    }
}

}  // namespace
}  // namespace kv::test

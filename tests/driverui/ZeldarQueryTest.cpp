// The configuration query through the Zeldar agent: the request marks
// written into the printer's data, an agent (a window of this process, or
// one that never answers) woken through its registered message, and the
// answers turned into the configuration's values.
#include "driverui/GZeldarProvider.h"
#include "driverui/GZeldarQuery.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/device/GBin.h"
#include "engine/device/GPaperHandlingDevice.h"
#include "engine/device/GTray.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/MIterator.h"
#include "platform/printerdata/PrinterData.h"
#include "platform/registry/Registry.h"
#include "platform/ui/WinUser.h"
#include "tests/driverui/DriverObjectHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace {

using Answer = std::variant<uint32_t, std::u16string, std::vector<uint8_t>>;
using Answers = std::map<std::u16string, Answer>;

// What the agent of this process writes when asked to publish.
struct AgentScript {
    std::u16string printer;
    Answers answers;
    // Counts each request message that arrives, not only those that make the agent publish.
    int asked = 0;
};
// The window procedure gets no pointer to the fixture, so the script is reached through this
// global. It is null outside a running test, and the procedure then treats a request like any
// other message.
AgentScript* g_agent = nullptr;

// Plays the agent's part: opens the printer by name with a handle of its own and writes each
// answer under its value name, over whatever the query left there. If the printer cannot be
// opened, nothing is written.
void writeAnswers(const AgentScript& script)
{
    // OpenPrinterW takes a pointer to characters that are not const, hence the copy.
    std::u16string name = script.printer;
    PRINTER_DEFAULTSW access {nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, &access)) return;
    for (const auto& [value, answer] : script.answers) {
        std::vector<uint8_t> bytes;
        DWORD type = REG_BINARY;
        if (const auto* number = std::get_if<uint32_t>(&answer)) {
            type = REG_DWORD;
            // Low byte first: 32768 is 0x8000 and becomes 00 80 00 00. printerNumber() puts such
            // bytes together in the same order.
            bytes = {uint8_t(*number), uint8_t(*number >> 8), uint8_t(*number >> 16), uint8_t(*number >> 24)};
        } else if (const auto* text = std::get_if<std::u16string>(&answer)) {
            type = REG_SZ;
            // Each character becomes two bytes, low byte first, and no terminating zero is added,
            // so "Bond" gives 8 bytes.
            for (char16_t c : *text) {
                bytes.push_back(uint8_t(c));
                bytes.push_back(uint8_t(c >> 8));
            }
        } else {
            bytes = std::get<std::vector<uint8_t>>(answer);
        }
        (void)SetPrinterDataW(printer, value.c_str(), type, bytes.data(), static_cast<DWORD>(bytes.size()));
    }
    ClosePrinter(printer);
}

LRESULT agentProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == RegisterWindowMessageW(u"KVZELDAR_CLIENT_REQUEST") && g_agent != nullptr) {
        ++g_agent->asked;
        // Only the pair 3 and 1 makes the agent write its answers. Other requests are counted and
        // answered with 0 just the same.
        if (wParam == 3 && lParam == 1) writeAnswers(*g_agent);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The calling thread owns the window. A message sent from that same thread calls the procedure
// directly, so tests that create the window on their own thread need no message loop.
HWND makeAgentWindow()
{
    static const ATOM registered = [] {
        WNDCLASSW agentClass {};
        agentClass.lpfnWndProc = agentProcedure;
        agentClass.lpszClassName = u"kvzeldar";
        return RegisterClassW(&agentClass);
    }();
    (void)registered;
    // The class may have been registered first by another test of this
    // process with its own procedure: the window takes this one.
    HWND window = CreateWindowExW(0, u"kvzeldar", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (window != nullptr) SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(agentProcedure));
    return window;
}

GAttributeComposite* entryWithTray(int16_t code, int32_t capacity)
{
    auto* entry = new GAttributeComposite(0);
    entry->insert(new GTray("Feeder tray", code, 0, 0, capacity, 0, nullptr, 0));
    return entry;
}

class ZeldarQueryTest : public kv::test::AcquiredDriverHarness {
protected:
    void SetUp() override
    {
        AcquiredDriverHarness::SetUp();
        // A fatal assertion in the base class returns only from its own SetUp, so without this
        // check the code would go on to use a driver that may not be there.
        if (HasFatalFailure()) return;
        m_config = m_driver->configuration();
        ASSERT_NE(m_config, nullptr);
        m_model = dynamic_cast<GAttributeComposite*>(m_config->findByKey(eAttr_ModelInfo));
        ASSERT_NE(m_model, nullptr);
        // What the configuration's model information holds beside the
        // model's own: installed memory, media names, and two devices the
        // agent can tell apart.
        m_model->insert(new GValueAttribute(0, eAttr_PrinterMemory));
        m_model->insert(new GAttributeComposite(eAttr_MediaNames));
        // Starts at 0. The tests expect 1 after a query that stopped at an unknown model and 2
        // after one that was completed.
        m_model->insert(new GValueAttribute(0, eAttr_DeviceQueriesAvailable));
        dynamic_cast<GRangeAttribute*>(m_model->findByKey(eAttr_AvailableMemory))->setMinimum(0);
        auto* devices = dynamic_cast<GAttributeComposite*>(m_model->findByKey(eAttr_PaperHandlingDevices));
        ASSERT_NE(devices, nullptr);
        // Both entries hold a tray of code 3 and differ only in capacity, so the capacity the
        // agent reports decides between them: 1500 means entry 2.
        auto* feeder = new GPaperHandlingDevice("High Capacity Feeder", 0, 1, 0, 3, 0, 0);
        feeder->addEntry(1, entryWithTray(3, 500));
        feeder->addEntry(2, entryWithTray(3, 1500));
        devices->insert(feeder);
        // The entries are numbered 0 and 3 and have no neighbours between, so choosing 3 must go
        // by entry number and not by position.
        auto* envelopes = new GPaperHandlingDevice("Envelope Feeder", 0, 1, 0, 2, 1, 0);
        envelopes->addEntry(0, entryWithTray(5, 10));
        envelopes->addEntry(3, entryWithTray(5, 75));
        devices->insert(envelopes);
        m_agent.printer = kPrinter;
        g_agent = &m_agent;
    }

    void TearDown() override
    {
        // Cleared before the window goes, so messages sent during its destruction no longer reach
        // the script.
        g_agent = nullptr;
        if (m_window) DestroyWindow(m_window);
        AcquiredDriverHarness::TearDown();
    }

    // Each run uses a new query object on the same provider and configuration. With flag 1 the
    // reported model must be one the configuration lists; with 0 any model is accepted.
    uint16_t runQuery(uint32_t flag = 1)
    {
        GZeldarQuery query(&m_provider, GZeldarProvider::kRegisteredName, m_driver, m_driver->printerName());
        return query.run(m_config, flag);
    }

    // An empty result means the value is missing or has another type, so a comparison with 0
    // passes only for a number that was really stored.
    std::optional<uint32_t> printerNumber(const char16_t* name)
    {
        DWORD type = 0, needed = 0;
        uint8_t bytes[4] = {};
        if (GetPrinterDataW(m_printer, name, &type, bytes, 4, &needed) != ERROR_SUCCESS || type != REG_DWORD)
            return std::nullopt;
        return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    }

    // Reads the key from either of the two attribute kinds that hold a number. For anything else
    // it records a test failure and returns -1.
    int16_t valueOf(int32_t key)
    {
        const MPersistentObject* found = m_model->findByKey(key);
        if (const auto* value = dynamic_cast<const GValueAttribute*>(found)) return value->value();
        if (const auto* range = dynamic_cast<const GRangeAttribute*>(found)) return range->value();
        ADD_FAILURE() << "no value " << key;
        return -1;
    }

    // Finds a device by its exact name. Callers use the result without checking it, so the name
    // must be one the configuration holds.
    GPaperHandlingDevice* device(const char* name)
    {
        auto* devices = dynamic_cast<GAttributeComposite*>(m_model->findByKey(eAttr_PaperHandlingDevices));
        for (uint32_t i = 0; devices && i < devices->entries(); ++i)
            if (auto* d = dynamic_cast<GPaperHandlingDevice*>(devices->childAt(i)); d && d->name() == name) return d;
        ADD_FAILURE() << "no device " << name;
        return nullptr;
    }

    GConfiguration* m_config = nullptr;
    GAttributeComposite* m_model = nullptr;
    GZeldarProvider m_provider;
    AgentScript m_agent;
    HWND m_window = nullptr;
};

TEST_F(ZeldarQueryTest, TheAgentsAnswersBecomeTheInstalledOptions)
{
    m_agent.answers = {
        {u"MODEL_NAME", u"KV Quillmark Q80"},
        {u"hrMemorySize", 32768u},
        {u"HOST-APPLICATION-AVAILABLE-MEMORY", 10u * 10486u},
        {u"MOPY_MODE", 4u},
        {u"prtMediaPathType2", 1u},
        {u"hrDiskStorageMedia1", 3u},
        {u"hrDiskStorageMedia2", 5u},
        {u"hrDiskStorageMedia3", 3u},
        {u"HELD-JOB-ENABLE", 2u},
        // The feeder's second entry has these trays; the first does not.
        {u"prtInputMaxCapacity3", 1500u},
        {u"PHD1-MODEL", u"kv tray 3 unit"},
        {u"PHD2-MODEL", u"ENVELOPE FEEDER"},
        {u"PHD2-DEVICE-MEMORY", std::vector<uint8_t> {1, 2, 0}},
        {u"prtOutputName1", u"Upper"},
        {u"MEDIA1-NAME", u"Bond"},
        {u"MEDIA3-NAME", u"Glossy"},
    };
    m_window = makeAgentWindow();
    ASSERT_NE(m_window, nullptr);
    // Under rule 1 "Tray 3" is found inside "kv tray 3 unit". The next test sets rule 2 for the
    // same device, and there "KV Tray 3" does not match.
    device("Tray 3")->setDetectionRule(1);

    EXPECT_EQ(runQuery(), GZeldarQuery::kDone);
    EXPECT_EQ(m_agent.asked, 2);
    // The mark stays at 1 after a query that succeeded; the tests without a working agent expect
    // 0.
    EXPECT_EQ(printerNumber(u"KvrdbUpdateRequest"), 1u);
    // The agent reported 32768, and 32768 / 1024 = 32.
    EXPECT_EQ(valueOf(eAttr_PrinterMemory), 32);
    // The answer was 10 * 10486 = 104860, which becomes 10.
    EXPECT_EQ(valueOf(eAttr_AvailableMemory), 10);
    // An answer of 4 gives 1, while the 2 in the next test gives 0.
    EXPECT_EQ(valueOf(eAttr_MopyMode), 1);
    EXPECT_EQ(valueOf(eAttr_DuplexUnit), 1);
    EXPECT_EQ(valueOf(eAttr_DiskStorage), 2);
    EXPECT_EQ(valueOf(eAttr_HeldJobEnable), 1);
    EXPECT_EQ(valueOf(eAttr_DeviceQueriesAvailable), 2);
    // Before the query the name covers two models, "KV Quillmark Q30/Q80"; the reported one
    // replaces it.
    EXPECT_EQ(dynamic_cast<GStringAttribute*>(m_model->findByKey(eAttr_ModelName))->value(), "KV Quillmark Q80");

    GPaperHandlingDevice* feeder = device("High Capacity Feeder");
    EXPECT_EQ(feeder->isInstalled(), 1);
    EXPECT_EQ(feeder->selectedEntry(), 2);
    // Its name within the reported model's, in another case.
    EXPECT_EQ(device("Tray 3")->isInstalled(), 1);
    // Named alike under match mode 2, its memory bytes 01 02 00 choose entry 3.
    GPaperHandlingDevice* envelopes = device("Envelope Feeder");
    EXPECT_EQ(envelopes->isInstalled(), 1);
    EXPECT_EQ(envelopes->selectedEntry(), 3);
    // Nothing in the answers names this device.
    EXPECT_EQ(device("Rear Output Bin")->isInstalled(), 0);

    std::unique_ptr<MIterator> bins(device("Top Output Bin")->newIterator());
    // The iterator has to be advanced once before key() refers to the first element.
    ASSERT_TRUE(bins && ++*bins);
    ASSERT_NE(dynamic_cast<GBin*>(bins->key()), nullptr);
    EXPECT_EQ(dynamic_cast<GBin*>(bins->key())->name(), "Upper");
    const auto* media = dynamic_cast<GAttributeComposite*>(m_model->findByKey(eAttr_MediaNames));
    // No MEDIA2-NAME was answered. The list closes the gap, so "Glossy" is at index 1.
    ASSERT_EQ(media->entries(), 2u);
    EXPECT_EQ(dynamic_cast<GStringAttribute*>(media->childAt(0))->value(), "Bond");
    EXPECT_EQ(dynamic_cast<GStringAttribute*>(media->childAt(1))->value(), "Glossy");
}

TEST_F(ZeldarQueryTest, MarksLeftInPlaceAreNoAnswers)
{
    // Only three values are answered. The others still hold the request marks the query wrote
    // before asking, and those must not be read as data.
    m_agent.answers = {{u"MODEL_NAME", u"KV Quillmark Q30"}, {u"MOPY_MODE", 2u}, {u"PHD1-MODEL", u"KV Tray 3"}};
    m_window = makeAgentWindow();
    device("Tray 3")->setDetectionRule(2);
    // Presets other than 0 make a value that was left alone distinct from one that was reset.
    dynamic_cast<GValueAttribute*>(m_model->findByKey(eAttr_PrinterMemory))->setValue(16);
    dynamic_cast<GValueAttribute*>(m_model->findByKey(eAttr_HeldJobEnable))->setValue(1);

    EXPECT_EQ(runQuery(), GZeldarQuery::kDone);
    EXPECT_EQ(valueOf(eAttr_PrinterMemory), 16);
    EXPECT_EQ(valueOf(eAttr_HeldJobEnable), 1);
    EXPECT_EQ(valueOf(eAttr_MopyMode), 0);
    EXPECT_EQ(valueOf(eAttr_DuplexUnit), 0);
    // Match mode 2 wants the names equal.
    EXPECT_EQ(device("Tray 3")->isInstalled(), 0);
    // No capacities answered: the feeder keeps its first entry, uninstalled.
    EXPECT_EQ(device("High Capacity Feeder")->isInstalled(), 0);
    EXPECT_EQ(device("High Capacity Feeder")->selectedEntry(), 1);
}

TEST_F(ZeldarQueryTest, AModelTheConfigurationDoesNotListChangesNothing)
{
    m_agent.answers = {{u"MODEL_NAME", u"Other Printer 9"}, {u"hrMemorySize", 32768u}};
    m_window = makeAgentWindow();
    EXPECT_EQ(runQuery(), GZeldarQuery::kUnknownModel);
    // The agent did report a memory size, so the 0 shows that the model is checked before any
    // answer is applied.
    EXPECT_EQ(valueOf(eAttr_PrinterMemory), 0);
    EXPECT_EQ(valueOf(eAttr_DeviceQueriesAvailable), 1);
    EXPECT_EQ(dynamic_cast<GStringAttribute*>(m_model->findByKey(eAttr_ModelName))->value(), "KV Quillmark Q30/Q80");
    // Without the flag any model is taken.
    EXPECT_EQ(runQuery(0), GZeldarQuery::kDone);
    EXPECT_EQ(valueOf(eAttr_PrinterMemory), 32);
}

TEST_F(ZeldarQueryTest, AnAbsentOrHangingAgentGives602AndChangesNothing)
{
    // Keeps the wait for the hanging agent short.
    setenv("KV_HOST_ZELDAR_TIMEOUT", "200", 1);
    m_agent.answers = {{u"MODEL_NAME", u"KV Quillmark Q80"}, {u"hrMemorySize", 32768u}};
    // Absent.
    EXPECT_EQ(runQuery(), GZeldarQuery::kNoAgent);
    // The mark is still there and is 0, not absent, so the request was withdrawn when no agent
    // could be reached.
    EXPECT_EQ(printerNumber(u"KvrdbUpdateRequest"), 0u);
    EXPECT_EQ(valueOf(eAttr_PrinterMemory), 0);

    // A window of another thread that never takes its messages.
    std::atomic<HWND> hung {nullptr};
    std::atomic<bool> release {false};
    std::thread agent([&] {
        hung = makeAgentWindow();
        // The thread sleeps without fetching messages, so a message sent from another thread is
        // not handled and the sender runs into its time limit.
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Only the thread that created the window may destroy it.
        DestroyWindow(hung);
    });
    // Without this wait the query might run before the window exists and test the absent agent a
    // second time.
    while (hung == nullptr)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // An EXPECT, since an early return here would destroy a thread that is still joinable, which
    // ends the process.
    EXPECT_EQ(runQuery(), GZeldarQuery::kNoAgent);
    // Must come before the join, or the agent's loop would never end.
    release = true;
    agent.join();
    EXPECT_EQ(printerNumber(u"KvrdbUpdateRequest"), 0u);
    EXPECT_EQ(valueOf(eAttr_PrinterMemory), 0);
    EXPECT_EQ(m_agent.asked, 0);
    unsetenv("KV_HOST_ZELDAR_TIMEOUT");
}

TEST_F(ZeldarQueryTest, APrinterThatCannotBeWrittenFailsWithoutAskingTheAgent)
{
    // The agent is present and would answer, so the count of 0 below shows that the query gave up
    // before asking.
    m_window = makeAgentWindow();
    // No printer to open: every write fails.
    GZeldarQuery closed(&m_provider, GZeldarProvider::kRegisteredName, nullptr, RWWString(u"Nobody"));
    EXPECT_EQ(closed.printer(), nullptr);
    EXPECT_EQ(closed.run(m_config, 1), GZeldarQuery::kFailed);
    EXPECT_EQ(m_agent.asked, 0);
}

TEST_F(ZeldarQueryTest, MemoryBytesAndTrayCodesMapAsTheAgentReports)
{
    // The accepted cases have three bytes and begin with 1; the second byte picks the entry, 1 to
    // 4, 2 to 3, 3 to 5 and 4 to 2. A 9 in the third byte does not prevent a match, but leaving
    // that byte out does.
    const struct {
        std::vector<uint8_t> bytes;
        std::optional<uint16_t> entry;
    } memory[] = {
        {{1, 1, 0}, 4},
        {{1, 2, 0}, 3},
        {{1, 3, 9}, 5},
        {{1, 4, 0}, 2},
        {{1, 5, 0}, std::nullopt},
        {{1, 2}, std::nullopt},
        {{2, 2, 0}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : memory)
        EXPECT_EQ(GZeldarQuery::entryForMemory(c.bytes), c.entry);
    // Several codes can share an input: 1 and 2 both give 2, and 4 and 13 both give 5. The cases
    // from 20 to 26 give the code less 14, so 26 becomes 12. Code 3 gives input 3, which is why
    // prtInputMaxCapacity3 decides the feeder's entry in the first test.
    const struct {
        int16_t code;
        std::optional<int> input;
    } trays[] = {{1, 2}, {2, 2}, {3, 3}, {4, 5}, {13, 5}, {5, 4}, {6, 1}, {20, 6}, {21, 7}, {26, 12}, {7, std::nullopt},
        {27, std::nullopt}};
    for (const auto& c : trays)
        EXPECT_EQ(GZeldarQuery::inputForTray(c.code), c.input) << c.code;
}

}  // namespace

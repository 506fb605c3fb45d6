// The Zeldar agent's provider: its stored form, its answers to the provider
// list, and the request descriptors it writes into the registry.
#include "driverui/GZeldarProvider.h"

#include "engine/foundation/GPMLDescriptor.h"
#include "engine/foundation/GProviderList.h"
#include "engine/foundation/GSpoolerProvider.h"
#include "platform/registry/Registry.h"
#include "platform/rw/RWbistream.h"
#include "platform/rw/RWFactory.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWbostream.h"
#include "platform/ui/WinUser.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Returns only what saveGuts() writes, without the marker and class ID that go ahead of the guts
// in a file.
std::string storedForm(const MPersistentObject& provider)
{
    std::ostringstream bytes;
    {
        // The inner block ends the binary stream's life before the bytes are read, so nothing it
        // might still hold is missed.
        RWbostream out(bytes);
        provider.saveGuts(out);
    }
    return bytes.str();
}

// Gives two requests and one spare. Of the two requests hrMemorySize carries a value and
// MODEL_NAME an empty one, and the registry test depends on that difference.
GZeldarProvider withRequests()
{
    GZeldarProvider provider;
    provider.requests().insert(new GPMLDescriptor(RWWString(u"hrMemorySize"), 4, RWCString("\x01\x02", 2)));
    provider.requests().insert(new GPMLDescriptor(RWWString(u"MODEL_NAME"), 1, RWCString()));
    provider.spareRequests().insert(new GPMLDescriptor(RWWString(u"spare"), 3, RWCString("x")));
    return provider;
}

TEST(ZeldarProviderTest, TheStoredFormRoundTripsAndAnotherVersionKeepsTheDefaults)
{
    const GZeldarProvider provider = withRequests();
    EXPECT_EQ(provider.isA(), 957);
    EXPECT_TRUE(provider.isKindOf(952));
    const std::string stored = storedForm(provider);
    // The stored size is a file's: its marker, the class ID, then the guts.
    std::string filed;
    ASSERT_TRUE(recursiveSaveToFileBytes(provider, filed));
    EXPECT_EQ(filed.size(), 6 + size_t(provider.binaryStoreSize()));

    std::istringstream in(stored);
    RWbistream source(in);
    GZeldarProvider back;
    back.restoreGuts(source);
    EXPECT_TRUE(source.good());
    EXPECT_TRUE(back.isEquivalent(&provider));
    EXPECT_EQ(back.requests().entries(), 2u);
    EXPECT_EQ(back.spareRequests().entries(), 1u);
    // Saving the restored object again must give the same bytes, which checks the whole content
    // without relying on isEquivalent().
    EXPECT_EQ(storedForm(back), stored);

    // The version word follows the provider's own part (the spooler
    // provider's form less its version word): 2 is not ours.
    const size_t versionAt = storedForm(GSpoolerProvider()).size() - 4;
    std::string other = stored;
    // Only the first byte of the version word changes. The descriptors after it stay intact, so
    // the empty lists below come from the version check and not from damaged data.
    other[versionAt] = 2;
    std::istringstream otherIn(other);
    RWbistream otherSource(otherIn);
    GZeldarProvider defaults;
    defaults.restoreGuts(otherSource);
    EXPECT_EQ(defaults.requests().entries(), 0u);
    EXPECT_EQ(defaults.spareRequests().entries(), 0u);
}

TEST(ZeldarProviderTest, ATruncatedFormChangesNothing)
{
    const std::string stored = storedForm(withRequests());
    const size_t versionAt = storedForm(GSpoolerProvider()).size() - 4;
    // The first cut drops the whole version word and the last drops a single byte, so each form
    // tried here is incomplete and must leave the stream failed.
    for (size_t cut = versionAt; cut < stored.size(); ++cut) {
        SCOPED_TRACE(cut);
        std::istringstream in(stored.substr(0, cut));
        RWbistream source(in);
        GZeldarProvider target;
        // The target starts with one spare entry and no requests, so a restore that emptied the
        // lists or filled in the requests before failing would show in the counts.
        target.spareRequests().insert(new GPMLDescriptor(RWWString(u"kept"), 1, RWCString("k")));
        target.restoreGuts(source);
        EXPECT_FALSE(source.good());
        EXPECT_EQ(target.requests().entries(), 0u);
        EXPECT_EQ(target.spareRequests().entries(), 1u);
    }
}

TEST(ZeldarProviderTest, OnlyDeviceQueriesConnectAndRequestsWithValuesAreWritten)
{
    kv::test::TempStateRoot root;
    GZeldarProvider provider = withRequests();
    EXPECT_EQ(provider.capabilities(), 0x10000u);
    // 3 shares no bit with the 0x10000 that capabilities() reports.
    EXPECT_EQ(provider.connect(3), 0);
    // No agent runs.
    EXPECT_EQ(provider.connect(0x10000), 0);
    EXPECT_EQ(provider.isConnected(), 0);

    // Writing the requests needs no connection: it succeeds although no agent was found.
    EXPECT_EQ(provider.writeRequests(), 1);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Korvane\\KV Zeldar\\KvrdbObjects", 0, KEY_READ, &key),
        ERROR_SUCCESS);
    // The size goes in as the buffer's capacity and comes back as the number of bytes stored, so
    // it is set to 8 again before the second query.
    DWORD type = 0, size = 8;
    BYTE bytes[8] = {};
    EXPECT_EQ(RegQueryValueExW(key, u"hrMemorySize", nullptr, &type, bytes, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    // The string is built with the returned size, so a wrong length fails as well as wrong bytes.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), size), std::string("\x01\x02", 2));
    size = 8;
    // This descriptor's value is empty, so no registry value of its name may exist.
    EXPECT_NE(RegQueryValueExW(key, u"MODEL_NAME", nullptr, &type, bytes, &size), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST(ZeldarProviderTest, TheExtractionOperatorsRestoreOneProviderFromAStreamOrAFile)
{
    kv::test::TempStateRoot root;
    const GZeldarProvider provider = withRequests();
    const GSpoolerProvider other;
    const std::string path = (root.path() / "provider.rw").string();
    // Three things are stored in turn: a provider, an object of another class and a null pointer.
    // Only the first may come back as an object. The null pointer is read without error, while the
    // other class leaves the stream or file in error. The casts give the braced list one element
    // type.
    for (const MPersistentObject* stored : {static_cast<const MPersistentObject*>(&provider),
             static_cast<const MPersistentObject*>(&other), static_cast<const MPersistentObject*>(nullptr)}) {
        SCOPED_TRACE(stored == nullptr ? 0 : stored->isA());
        const bool isProvider = stored == &provider;
        std::ostringstream bytes;
        {
            RWbostream out(bytes);
            out << stored;
        }
        std::istringstream in(bytes.str());
        RWbistream source(in);
        GZeldarProvider* streamed = nullptr;
        source >> streamed;
        // The extraction creates the object and the caller owns it, so it is taken over before any
        // check.
        const std::unique_ptr<GZeldarProvider> ownStreamed(streamed);
        EXPECT_EQ(streamed != nullptr, isProvider);
        EXPECT_EQ(source.good(), stored != &other);
        if (isProvider) {
            EXPECT_TRUE(streamed->isEquivalent(&provider));
        }

        {
            // The block closes the file, so all its bytes are on disk before the size is taken and
            // the file is opened again. The mode truncates, so each round starts from an empty
            // file at the same path.
            RWFile file(path.c_str(), "wb+");
            file << stored;
        }
        // The size a file save takes is what it writes: the descriptors'
        // narrow strings used to be counted as a binary stream writes them.
        EXPECT_EQ(std::filesystem::file_size(path), recursiveStoreSize(stored));
        RWFile file(path.c_str(), "rb");
        GZeldarProvider* filed = nullptr;
        file >> filed;
        const std::unique_ptr<GZeldarProvider> ownFiled(filed);
        EXPECT_EQ(filed != nullptr, isProvider);
        EXPECT_EQ(file.Error(), stored == &other);
        if (isProvider) {
            EXPECT_EQ(filed->requests().entries(), 2u);
        }
    }
}

TEST(ZeldarProviderTest, TheFactoryRegistrationIsRemovedAndMadeAgainOnDemand)
{
    // A registration can be looked up by class number and by name, and both ways have to agree.
    const auto registered = [] {
        return getRWFactory()->getFunction(957) != nullptr &&
            getRWFactory()->getFunction(RWStringID("GZeldarProvider")) != nullptr;
    };
    ASSERT_TRUE(registered());
    RemoveZeldarProviderFromFactory();
    EXPECT_EQ(getRWFactory()->getFunction(957), nullptr);
    EXPECT_EQ(getRWFactory()->getFunction(RWStringID("GZeldarProvider")), nullptr);
    // Removing a class that is already gone must do no harm, and the same holds for adding it
    // twice below.
    RemoveZeldarProviderFromFactory();

    // Without the registration a stored provider cannot be restored.
    std::ostringstream bytes;
    {
        // Saving does not need the registration; only restoring has to create an object from the
        // class ID.
        RWbostream out(bytes);
        const GZeldarProvider provider;
        out << provider;
    }
    std::istringstream in(bytes.str());
    RWbistream source(in);
    GZeldarProvider* restored = nullptr;
    source >> restored;
    EXPECT_EQ(restored, nullptr);
    EXPECT_TRUE(source.fail());

    // The factory is shared by the whole process, so other tests need the registration back. The
    // checks since the removal are EXPECTs, which do not return early and skip this.
    AddZeldarProviderToFactory();
    AddZeldarProviderToFactory();
    EXPECT_TRUE(registered());
    EXPECT_EQ(getRWFactory()->classID(RWStringID("GZeldarProvider")), 957);
    const std::unique_ptr<RWCollectable> made(getRWFactory()->create(957));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->isA(), 957);
}

// An agent on a thread of its own, answering 0 to every request until told
// to close.
class AgentThread {
public:
    // The window is created on the thread that runs its message loop, because a window's messages
    // are handled by the thread that created it. The constructor returns only once the window
    // exists.
    AgentThread()
    {
        m_thread = std::thread([this] {
            static const ATOM registered = [] {
                WNDCLASSW agentClass {};
                agentClass.lpfnWndProc = procedure;
                agentClass.lpszClassName = u"kvzeldar";
                return RegisterClassW(&agentClass);
            }();
            (void)registered;
            // The class may have been registered first by another test of
            // this process with its own procedure: the window takes this one.
            HWND window = CreateWindowExW(0, u"kvzeldar", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
            // Published after the procedure is set, so whoever sees the handle finds a window that
            // already answers with this procedure.
            m_window = window;
            MSG message {};
            // GetMessageW gives 0 for the quit message and -1 on an error; the comparison ends the
            // loop for both.
            while (GetMessageW(&message, nullptr, 0, 0) > 0)
                DispatchMessageW(&message);
        });
        while (m_window == nullptr)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Only the creating thread may destroy a window, so the close is posted to it and the join
    // waits for its loop to end.
    ~AgentThread()
    {
        PostMessageW(m_window, WM_CLOSE, 0, 0);
        m_thread.join();
    }

    // Static because the window procedure has no object to work on. Every agent adds to it, so a
    // test sets it to 0 first, and it is atomic because the agent's thread counts while the test's
    // thread reads.
    static std::atomic<int> asked;

private:
    static LRESULT procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // The same string gives the same message number throughout the session, so provider and
        // agent agree without a shared constant.
        if (message == RegisterWindowMessageW(u"KVZELDAR_CLIENT_REQUEST")) {
            ++asked;
            return 0;
        }
        if (message == WM_CLOSE) {
            DestroyWindow(window);
            // Ends the message loop, which lets the thread finish and the destructor's join
            // return.
            PostQuitMessage(0);
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    std::atomic<HWND> m_window {nullptr};
    std::thread m_thread;
};
std::atomic<int> AgentThread::asked {0};

// The library's provider is one for the process: threads that find the agent
// and ask it at once must each reach it, with the window and message they
// read whole.
TEST(ZeldarProviderTest, ThreadsAskingOneProviderAtOnceEachReachTheAgent)
{
    kv::test::TempStateRoot root;
    // A single agent thread serves the requests of all eight threads in turn, so the limit has to
    // leave room for waiting.
    setenv("KV_HOST_ZELDAR_TIMEOUT", "5000", 1);
    GZeldarProvider provider;
    AgentThread agent;
    AgentThread::asked = 0;
    constexpr int kThreads = 8;
    constexpr int kRounds = 40;
    std::atomic<int> answered {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                // For a given round number four of the eight threads look for the agent again and
                // four do not, so lookups run beside requests that use the result of an earlier
                // one.
                if ((t + round) % 2 == 0) (void)provider.findAgent();
                // Even threads ask to read and odd ones to update. Each answered request adds 1,
                // so 8 threads with 40 rounds must reach 320, both here and in the agent's own
                // count.
                answered += t % 2 == 0 ? provider.askRead() : provider.askUpdate();
                (void)provider.isConnected();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    unsetenv("KV_HOST_ZELDAR_TIMEOUT");
    EXPECT_EQ(answered, kThreads * kRounds);
    EXPECT_EQ(AgentThread::asked, kThreads * kRounds);
    EXPECT_EQ(provider.isConnected(), 1);
}

}  // namespace

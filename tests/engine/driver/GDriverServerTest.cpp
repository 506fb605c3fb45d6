/*
 * Follows driver instances through the server: acquire makes one for a key, loads its stored
 * objects from disk and registers it under a handle, and release moves it to a cache that holds
 * one instance for reuse. Job contexts go through a similar path with a table of their own. The
 * fixture installs a factory whose probes record deletions, drops and invalidations in one shared
 * log, and writes a good data file before each test. The tests then compare handles, log counts
 * and the text on standard error. The factory has to be installed before the server is built and
 * must outlive it.
 */
#include "engine/driver/GDriverServer.h"

#include "engine/fonts/GFontContextHooks.h"
#include "engine/fonts/GTTFilePool.h"
#include "engine/foundation/GDriverServerHooks.h"
#include "engine/foundation/GLock.h"
#include "engine/foundation/GOutputStreamWrapper.h"
#include "engine/foundation/ReportError.h"
#include "engine/foundation/gbnewhnd.h"
#include "engine/foundation/newhndlr.h"
#include "engine/host/HostOSFactory.h"
#include "engine/host/HostServerKey.h"
#include "engine/host/HostUIDriver.h"
#include "platform/rw/RWvostream.h"
#include "tests/engine/driver/DriverTestSupport.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <new>

namespace {

using namespace kv::test;

// A lock that can be told to refuse.
class SwitchLock : public GLock {
public:
    // Holds a pointer to the flag and not a copy, so a test can make locks refuse after the server
    // has already created them.
    explicit SwitchLock(const bool* refuse) : m_refuse(refuse) { }
    int lock() override
    {
        // A refusal answers non-zero without taking the mutex, so the caller must not unlock
        // afterwards.
        if (*m_refuse) return 1;
        m_mutex.lock();
        return 0;
    }
    int unlock() override
    {
        m_mutex.unlock();
        return 0;
    }

private:
    const bool* m_refuse;
    std::mutex m_mutex;
};

// The host's services making probe instances for test keys: driver objects
// are ProbeDrivers, device objects ProbeContexts, all sharing one log.
class ProbeFactory : public kv::host::HostOSFactory {
public:
    GDriver* createDriverObject(const GServerKey& key) override { return make<ProbeDriver>(key); }
    GDriver* createDeviceObject(const GServerKey& key) override { return make<ProbeContext>(key); }
    // The lock points at this factory's flag, so the factory has to outlive the locks it makes.
    GLock* createLock() override { return new SwitchLock(&refuseLocks); }

    // Kept in the factory so that the counts can still be read after a probe is deleted.
    DriverProbeLog log;
    // Counts instances made. One that comes back from the cache doesn't add to it.
    int created = 0;
    bool refuseLocks = false;

private:
    template <class Probe>
    GDriver* make(const GServerKey& key)
    {
        const auto* test = dynamic_cast<const TestServerKey*>(&key);
        // A key of another class gives no instance and isn't counted.
        if (test == nullptr) return nullptr;
        ++created;
        return new Probe(test->driverName, &log);
    }
};

// A pool record that counts its deletion, so a cleared pool shows.
class CountedRecord : public GTTPoolRecord {
public:
    explicit CountedRecord(int* deleted) : GTTPoolRecord(1), m_deleted(deleted) { }
    ~CountedRecord() override { ++*m_deleted; }

private:
    int* m_deleted;
};

// Gives access to addRecord, so that a test can put in a record that reports its own deletion.
class RecordPool : public GTTFilePool {
public:
    GTTFontFile* openSource(int32_t) override { return nullptr; }
    void addCounted(int* deleted) { addRecord(std::make_unique<CountedRecord>(deleted)); }
};

class GDriverServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_factory = new ProbeFactory;
        ASSERT_TRUE(GOSFactory::install(m_factory));
        server = std::make_unique<GDriverServer>();
        writeDriverData(testDriverData());
    }
    // The server goes first, because the probes and locks it uses point into the factory.
    void TearDown() override
    {
        server.reset();
        delete m_factory;
    }

public:
    // The stored objects of the test printer, as the platform names them.
    std::filesystem::path dataPath()
    {
        // The driver name "any" is enough: instances named Q80 and Q30 find the same file, and all
        // the probes share one printer name.
        ProbeDriver named(u"any");
        RWWString name;
        m_factory->objectName(name, &named);
        // Copies each 16-bit unit into one char, so the name has to be plain ASCII.
        return std::filesystem::path(std::string(name.str().begin(), name.str().end()));
    }

    // Takes ownership of root and replaces the earlier file. This and dataPath are public because
    // the damage functions below call them through a GDriverServerTest reference, which C++
    // doesn't allow a derived test for protected members.
    void writeDriverData(MPersistentObject* root)
    {
        std::unique_ptr<MPersistentObject> owned(root);
        ProbeDriver named(u"any");
        RWWString name;
        m_factory->objectName(name, &named);
        std::filesystem::create_directories(dataPath().parent_path());
        std::unique_ptr<GOutputStreamWrapper> out(m_factory->newOutputStream(name, 1));
        ASSERT_TRUE(out && out->stream());
        *out->stream() << static_cast<const RWCollectable*>(root);
        // The bytes must be in the file before the next acquire reads it.
        out->stream()->flush();
    }

protected:
    // The key is handed over to the server, which deletes it whether acquire succeeds or fails.
    static GServerKey* key(const std::u16string& driverName, int* deleted = nullptr)
    {
        return new TestServerKey(driverName, deleted);
    }

    // Gives null when the server hands out nothing, and also when the instance isn't a probe.
    ProbeDriver* acquire(const std::u16string& driverName, uint32_t& handle)
    {
        return dynamic_cast<ProbeDriver*>(server->acquire(key(driverName), &handle));
    }

    TempStateRoot m_root;
    ProbeFactory* m_factory = nullptr;
    std::unique_ptr<GDriverServer> server;
};

// The expected counts come from testDriverData: two resource mappings (1 and 9), three tray
// mappings (15, 16 and 17) and one custom form (300).
TEST_F(GDriverServerTest, AcquireLoadsTheStoredObjectsAndRegistersTheInstance)
{
    uint32_t handle = 0;
    int keyDeleted = 0;
    auto* driver = dynamic_cast<ProbeDriver*>(server->acquire(key(u"Q80", &keyDeleted), &handle));
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(keyDeleted, 1);
    EXPECT_NE(handle, 0u);
    ASSERT_NE(driver->printer(), nullptr);
    EXPECT_EQ(driver->resourceMappings()->entries(), 2u);
    EXPECT_EQ(driver->trayMappings()->entries(), 3u);
    EXPECT_EQ(driver->customMappings()->entries(), 1u);
    EXPECT_EQ(server->lookup(handle), driver);
    uint32_t found = 0;
    // The reverse search, from instance to handle, must agree with lookup.
    EXPECT_EQ(server->findDriverHandle(&found, driver), 1);
    EXPECT_EQ(found, handle);
    EXPECT_EQ(server->lookupContext(handle), nullptr);  // a separate handle space
    EXPECT_EQ(server->release(handle), 0);
}

TEST_F(GDriverServerTest, StoredObjectsWithoutCustomFormsGiveAnEmptyList)
{
    writeDriverData(testDriverData(false));
    uint32_t handle = 0;
    ProbeDriver* driver = acquire(u"Q80", handle);
    ASSERT_NE(driver, nullptr);
    // A missing list is replaced by an empty one under the same key, so users of the driver
    // needn't test for null.
    ASSERT_NE(driver->customMappings(), nullptr);
    EXPECT_EQ(driver->customMappings()->key(), eAttr_CustomFormMappings);
    EXPECT_EQ(driver->customMappings()->entries(), 0u);
    EXPECT_EQ(server->release(handle), 0);
}

TEST_F(GDriverServerTest, AnInstanceWithoutUsableStoredObjectsIsNotHandedOut)
{
    const auto withoutModel = [] {
        auto* root = testDriverData();
        // removeByKey only detaches the child, so the caller has to delete it.
        delete root->removeByKey(eAttr_DeviceModel);
        return root;
    };
    const auto wrongList = [] {
        auto* root = testDriverData();
        delete root->removeByKey(eAttr_ResourceMappings);
        // The key is right but the class is a plain composite. This shows that finding something
        // under the key isn't enough for the server.
        root->insert(compositeOf(eAttr_ResourceMappings, {}));
        return root;
    };
    const struct {
        const char* name;
        std::function<void(GDriverServerTest&)> damage;
    } cases[] = {
        {"no file", [](GDriverServerTest& t) { std::filesystem::remove(t.dataPath()); }},
        {"empty file", [](GDriverServerTest& t) { std::ofstream(t.dataPath(), std::ios::trunc); }},
        {"truncated",
            [](GDriverServerTest& t) {
                std::filesystem::resize_file(t.dataPath(), std::filesystem::file_size(t.dataPath()) / 2);
            }},
        {"no device model", [&](GDriverServerTest& t) { t.writeDriverData(withoutModel()); }},
        {"mappings of another class", [&](GDriverServerTest& t) { t.writeDriverData(wrongList()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from a good file, so that only the damage named in the row is present.
        writeDriverData(testDriverData());
        c.damage(*this);
        m_factory->log = {};
        // A value that would stand out: a failed acquire must leave the caller's handle as it was.
        uint32_t handle = 0xABCD;
        int keyDeleted = 0;
        EXPECT_EQ(server->acquire(key(u"Q80", &keyDeleted), &handle), nullptr);
        EXPECT_EQ(handle, 0xABCDu);
        EXPECT_EQ(keyDeleted, 1);
        EXPECT_EQ(m_factory->log.deleted, 1);  // the half-made instance
        EXPECT_EQ(server->driverCount(), 0u);
    }
}

TEST_F(GDriverServerTest, AcquireWithoutAnInstanceFromThePlatformFails)
{
    uint32_t handle = 7;
    // Not a TestServerKey, so the factory answers null and acquire fails before any file matters.
    auto* foreign = new kv::host::HostServerKey(u"P", u"D", u"LPT1:");  // the probe factory makes nothing
    EXPECT_EQ(server->acquire(foreign, &handle), nullptr);
    EXPECT_EQ(handle, 7u);
    EXPECT_EQ(server->acquire(nullptr, &handle), nullptr);
}

// Release keeps the instance alive but takes its handle away. The next acquire for the same driver
// name gives the same object under a new registration.
TEST_F(GDriverServerTest, TheCachedInstanceIsReusedForTheSameDriverName)
{
    uint32_t first = 0, second = 0;
    ProbeDriver* driver = acquire(u"Q80", first);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(server->release(first), 0);
    // Job resources are dropped on the way into the cache, while the instance itself stays.
    EXPECT_EQ(m_factory->log.dropped, 1);
    EXPECT_EQ(m_factory->log.deleted, 0);
    EXPECT_EQ(server->lookup(first), nullptr);

    EXPECT_EQ(acquire(u"Q80", second), driver);
    EXPECT_EQ(m_factory->created, 1);
    // Reuse passes the new key to invalidate, which leaves the instance stale, so what it held for
    // the previous user isn't taken as current.
    EXPECT_EQ(m_factory->log.invalidated, 1);
    EXPECT_EQ(m_factory->log.lastInvalidateKeyDriver, u"Q80");
    EXPECT_EQ(driver->isStale(), 1);
    EXPECT_EQ(server->lookup(second), driver);
    EXPECT_EQ(server->dropCached(), 0u);  // the cache is empty
    EXPECT_EQ(server->release(second), 0);
}

// The key is compared with the cached instance by driver name. Q30 doesn't match Q80, so a second
// instance is made and the cached one is neither used nor given up.
TEST_F(GDriverServerTest, AnotherDriverNameLeavesTheCachedInstanceCached)
{
    uint32_t first = 0, second = 0;
    ASSERT_NE(acquire(u"Q80", first), nullptr);
    EXPECT_EQ(server->release(first), 0);
    ProbeDriver* other = acquire(u"Q30", second);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(m_factory->created, 2);
    EXPECT_EQ(m_factory->log.invalidated, 0);
    EXPECT_EQ(server->dropCached(), 1u);
    EXPECT_EQ(m_factory->log.deleted, 1);
    EXPECT_EQ(server->release(second), 0);
}

TEST_F(GDriverServerTest, ReleasingTwoInstancesKeepsOnlyTheSecond)
{
    uint32_t first = 0, second = 0;
    ProbeDriver* a = acquire(u"Q80", first);
    // The first instance is registered and not in the cache, so the same name makes a second one.
    ProbeDriver* b = acquire(u"Q80", second);
    ASSERT_TRUE(a && b);
    EXPECT_NE(first, second);
    EXPECT_EQ(server->release(first), 0);
    EXPECT_EQ(server->release(second), 0);
    EXPECT_EQ(m_factory->log.deleted, 1);  // the first, displaced from the cache
    uint32_t third = 0;
    EXPECT_EQ(acquire(u"Q80", third), b);
    EXPECT_EQ(server->release(third), 0);
}

TEST_F(GDriverServerTest, LookupOfZeroOrOfAReleasedHandleIsNull)
{
    uint32_t handle = 0;
    ASSERT_NE(acquire(u"Q80", handle), nullptr);
    EXPECT_EQ(server->lookup(0), nullptr);
    EXPECT_EQ(server->release(handle), 0);
    EXPECT_EQ(server->lookup(handle), nullptr);
}

// In normal running an unknown handle gives an error code and a trace on standard error, but it
// doesn't put the server into its failing state.
TEST_F(GDriverServerTest, ReleasingAnUnregisteredHandleIsTracedAndIgnored)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(server->release(12345), kErrorUnknownHandle);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Error id = 501"), std::string::npos);
    EXPECT_EQ(server->isFailing(), 0);
}

// While the server is failing, the cache is emptied and stays empty. The deletions go from 1, for
// the cached instance, to 2 when the registered one is released.
TEST_F(GDriverServerTest, AfterAFatalShutdownReleasedInstancesAreDeleted)
{
    uint32_t first = 0, second = 0;
    ASSERT_NE(acquire(u"Q80", first), nullptr);
    ASSERT_NE(acquire(u"Q80", second), nullptr);
    EXPECT_EQ(server->release(first), 0);  // cached
    server->fatalShutdown();
    EXPECT_EQ(server->isFailing(), 1);
    EXPECT_EQ(m_factory->log.deleted, 1);        // the cached one went
    EXPECT_NE(server->lookup(second), nullptr);  // registered instances stay
    EXPECT_EQ(server->release(second), 0);
    EXPECT_EQ(m_factory->log.deleted, 2);
    EXPECT_EQ(server->dropCached(), 0u);

    // The same error code as in normal running, but without the trace.
    testing::internal::CaptureStderr();
    EXPECT_EQ(server->release(second), kErrorUnknownHandle);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(GDriverServerTest, ContextsHaveTheirOwnTableAndAnswerTheHooks)
{
    uint32_t handle = 0;
    GJobContext* context = server->registerContext(key(u"Q80"), &handle);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(server->lookupContext(handle), context);
    EXPECT_EQ(server->lookup(handle), nullptr);
    EXPECT_EQ(server->contextHandle(context), handle);
    // The hooks are how other code reaches the context table without knowing the server, so they
    // have to agree with it in both directions.
    EXPECT_EQ(GFontContextHooks::handleOf(context), handle);
    EXPECT_EQ(GFontContextHooks::contextOf(handle), context);
    EXPECT_EQ(GDriverServerHooks::current().lookupContext(handle), context);

    // The context reaches its printer through the instance it is.
    auto* instance = dynamic_cast<GDriver*>(HostContextOf(context));
    // A probe's job context is only the address of a member, so it can't be used as an object.
    // HostContextOf leads from that address back to the instance.
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->jobContext(), context);
    uint32_t found = 0;
    EXPECT_EQ(server->findContextHandle(&found, instance), 1);
    EXPECT_EQ(found, handle);

    EXPECT_EQ(server->unregisterContext(handle), 0);
    EXPECT_EQ(server->lookupContext(handle), nullptr);
    EXPECT_EQ(HostContextOf(context), nullptr);
    // 0 stands for no handle, as the tables don't give it out.
    EXPECT_EQ(GFontContextHooks::handleOf(context), 0u);
}

TEST_F(GDriverServerTest, TheLastUnregisterClearsTheTrueTypePoolAndEndsFailing)
{
    auto* pool = new RecordPool;
    ASSERT_TRUE(InstallTTFilePool(pool));
    int cleared = 0;
    // The record raises cleared when it is deleted, which shows the moment the pool is emptied.
    pool->addCounted(&cleared);

    uint32_t first = 0, second = 0;
    ASSERT_NE(server->registerContext(key(u"Q80"), &first), nullptr);
    ASSERT_NE(server->registerContext(key(u"Q80"), &second), nullptr);
    // Puts the server into its failing state, so that the test can see when it ends.
    server->fatalShutdown();
    EXPECT_EQ(server->unregisterContext(first), 0);
    // One context is still registered, so neither the failing state nor the pool may change yet.
    // Both go when the count reaches zero.
    EXPECT_EQ(server->isFailing(), 1);
    EXPECT_EQ(cleared, 0);
    EXPECT_EQ(server->unregisterContext(second), 0);
    EXPECT_EQ(server->isFailing(), 0);
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(m_factory->log.deleted, 2);  // neither was cached while failing
    // The pool is shared by the whole process, so it is taken down before other tests run.
    DestroyTTFilePool();
}

TEST_F(GDriverServerTest, PurgeGivesUpTheCacheBeforeAskingRegisteredInstances)
{
    uint32_t cachedHandle = 0, kept = 0;
    ASSERT_NE(acquire(u"Q80", cachedHandle), nullptr);
    ProbeDriver* registered = acquire(u"Q30", kept);
    ASSERT_NE(registered, nullptr);
    // Now both the cache and the registered instance could give memory. The deletion after the
    // first purge shows that the cache went first; only the second purge, with the cache empty,
    // reaches this instance.
    registered->freesMemory = 1;
    EXPECT_EQ(server->release(cachedHandle), 0);

    EXPECT_EQ(server->purgeMemory(), 1u);
    EXPECT_EQ(m_factory->log.deleted, 1);
    EXPECT_EQ(server->purgeMemory(), 1u);  // now the registered one gives memory back
    registered->freesMemory = 0;
    EXPECT_EQ(server->purgeMemory(), 0u);
    EXPECT_EQ(server->release(kept), 0);
}

TEST_F(GDriverServerTest, TheOutOfMemoryHandlerFreesTheCachedInstances)
{
    uint32_t handle = 0;
    ASSERT_NE(acquire(u"Q80", handle), nullptr);
    EXPECT_EQ(server->release(handle), 0);
    InstallNewHandler(0);
    std::new_handler handler = std::get_new_handler();
    ASSERT_NE(handler, nullptr);
    // Called directly instead of using up the memory. It has to return, as operator new expects of
    // a handler that has freed something.
    handler();
    RemoveNewHandler();
    EXPECT_EQ(m_factory->log.deleted, 1);

    ASSERT_NE(acquire(u"Q80", handle), nullptr);
    EXPECT_EQ(server->release(handle), 0);
    // The free function reaches the server through its hooks and gives up the newly cached
    // instance, the second deletion.
    EXPECT_EQ(PurgeMemory(), 1u);
    EXPECT_EQ(m_factory->log.deleted, 2);
}

TEST_F(GDriverServerTest, ACriticalErrorShutsTheServerDownBeforeTheProcessEnds)
{
    // In this style the child process runs the test again from its start, so it makes and caches
    // an instance of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    uint32_t handle = 0;
    ASSERT_NE(acquire(u"Q80", handle), nullptr);
    EXPECT_EQ(server->release(handle), 0);
    // The child's log can't be read from here, so the probe reports its deletion on standard
    // error, where EXPECT_DEATH looks for the text.
    m_factory->log.announce = true;
    EXPECT_DEATH(ReportError(2, kErrorOutOfMemory, "test", 1, ""), "probe deleted");
    m_factory->log.announce = false;
}

TEST_F(GDriverServerTest, ALockThatCannotBeTakenFailsTheOperation)
{
    uint32_t handle = 0;
    ASSERT_NE(acquire(u"Q80", handle), nullptr);
    // Set only after the first acquire, so that there is a registered instance for the refused
    // calls to miss.
    m_factory->refuseLocks = true;
    testing::internal::CaptureStderr();
    uint32_t other = 5;
    int keyDeleted = 0;
    EXPECT_EQ(server->acquire(key(u"Q80", &keyDeleted), &other), nullptr);
    EXPECT_EQ(other, 5u);
    EXPECT_EQ(keyDeleted, 1);
    EXPECT_EQ(server->lookup(handle), nullptr);
    // Release has its own code for a lock it couldn't take, so a caller can tell this from an
    // unknown handle.
    EXPECT_EQ(server->release(handle), kErrorLockAcquire);
    EXPECT_EQ(server->purgeMemory(), 0u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Error id = 301"), std::string::npos);
    m_factory->refuseLocks = false;
    EXPECT_NE(server->lookup(handle), nullptr);  // still registered
    EXPECT_EQ(server->release(handle), 0);
}

// Instance a is cached, b is registered and c is a context, so releaseAll deletes two, b and c,
// and leaves a for dropCached.
TEST_F(GDriverServerTest, ReleaseAllDeletesRegisteredInstancesButNotTheCache)
{
    uint32_t a = 0, b = 0, c = 0;
    ASSERT_NE(acquire(u"Q80", a), nullptr);
    ASSERT_NE(acquire(u"Q80", b), nullptr);
    ASSERT_NE(server->registerContext(key(u"Q80"), &c), nullptr);
    EXPECT_EQ(server->release(a), 0);
    // Clears the drop already counted when a was released, so the counts below belong to
    // releaseAll alone.
    m_factory->log = {};
    server->releaseAll();
    EXPECT_EQ(m_factory->log.dropped, 1);  // the context, before it went
    EXPECT_EQ(m_factory->log.deleted, 2);
    EXPECT_EQ(server->driverCount() + server->contextCount(), 0u);
    EXPECT_EQ(server->dropCached(), 1u);
}

TEST_F(GDriverServerTest, CreateMakesOneServerAndANewServerTakesTheHooks)
{
    // The fixture's own server has to go first, or create would not start from empty hooks.
    server.reset();
    EXPECT_EQ(GDriverServer::instance(), nullptr);
    EXPECT_EQ(GDriverServerHooks::current().purgeMemory, nullptr);
    GDriverServer::create();
    GDriverServer* made = GDriverServer::instance();
    ASSERT_NE(made, nullptr);
    GDriverServer::create();
    // A second create changes nothing while a created server exists.
    EXPECT_EQ(GDriverServer::instance(), made);
    EXPECT_EQ(GDriverServer::current(), made);
    // A later construction replaces (and deletes) the earlier server.
    server = std::make_unique<GDriverServer>();
    // instance answers only a server made by create, while current answers the one in charge. The
    // created server has been deleted, so made must not be used from here on.
    EXPECT_EQ(GDriverServer::instance(), nullptr);
    EXPECT_EQ(GDriverServer::current(), server.get());
    EXPECT_NE(GDriverServerHooks::current().purgeMemory, nullptr);
}

TEST_F(GDriverServerTest, TheHostMakesItsOwnDriverForAHostKey)
{
    kv::host::HostOSFactory& host = *m_factory;
    const std::u16string office = u"Office", port = u"LPT1:";
    const kv::host::HostServerKey printer(office, std::u16string(u"KV Quillmark Q80"), port);
    // The qualified call bypasses the probe factory's override and runs the host's own version.
    std::unique_ptr<GDriver> made(host.kv::host::HostOSFactory::createDriverObject(printer));
    auto* driver = dynamic_cast<kv::host::HostUIDriver*>(made.get());
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->printerName().str(), u"Office");
    EXPECT_EQ(driver->portName().str(), u"LPT1:");
    EXPECT_EQ(driver->uiDriver(), driver);
    EXPECT_EQ(driver->jobContext(), nullptr);
    std::unique_ptr<GServerKey> again(driver->key());
    // The key the driver gives back must match the one it was made from. The other key below
    // differs only in its driver name, and that is enough to make sameDriver answer 0.
    EXPECT_EQ(again->sameDriver(printer), 1);
    EXPECT_EQ(again->matches(printer), 1);
    const kv::host::HostServerKey other(office, std::u16string(u"KV Quillmark Q30"), port);
    EXPECT_EQ(again->sameDriver(other), 0);
    EXPECT_EQ(host.kv::host::HostOSFactory::createDeviceObject(printer), nullptr);
}

}  // namespace

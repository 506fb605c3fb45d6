// The driver server on the printer interface's path: every call acquires and
// releases an instance, so reusing the cached instance must cost far less
// than making and loading a new one, and a lookup must not grow with the
// number of registered instances.
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/device/GPrinter.h"
#include "engine/driver/GDriverServer.h"
#include "engine/driver/GUIDriver.h"
#include "engine/foundation/GInputStream.h"
#include "engine/foundation/GOutputStream.h"
#include "engine/foundation/GResourceMappingList.h"
#include "engine/foundation/GServerKey.h"
#include "engine/foundation/MPersistentComposite.h"
#include "engine/host/HostOSFactory.h"
#include "platform/rw/RWvostream.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A key that is just a driver number, so a benchmark decides by the number it passes whether two
// requests mean the same driver.
class BenchKey : public GServerKey {
public:
    explicit BenchKey(int driver) : m_driver(driver) { }
    int sameDriver(const GServerKey& other) const override
    {
        // The pointer form of the cast gives null for a key of another class, which then counts as
        // a different driver instead of throwing.
        const auto* that = dynamic_cast<const BenchKey*>(&other);
        return that && that->m_driver == m_driver ? 1 : 0;
    }
    int driver() const { return m_driver; }

private:
    int m_driver;
};

// The least a driver needs to be made and loaded: it has no settings of its own, and its hooks do
// nothing, so little of the measured time is the driver's.
class BenchDriver : public GUIDriver {
public:
    explicit BenchDriver(int driver) : m_driver(driver) { setPrinterName(RWWString(u"Bench")); }
    void refreshApplicationFlags() override { }
    void updateMediaSettings() override { }
    GAttributeComposite* newSettings() override { return nullptr; }
    // Carries the number the driver was made with, so it compares equal to the key that asked for
    // the driver.
    GServerKey* key() override { return new BenchKey(m_driver); }
    GAttributeComposite* documentSettings() override { return nullptr; }

private:
    int m_driver;
};

// Stored objects come from memory, so the figures show the server and the
// restore, not the disk.
class BenchFactory : public kv::host::HostOSFactory {
public:
    // Writes the stored object once, in memory: a root holding a device model with one printer,
    // then two resource mapping lists. The streams opened later read these bytes.
    BenchFactory()
    {
        MPersistentComposite root;
        auto* model = new GAttributeComposite(eAttr_DeviceModel);
        model->insert(new GPrinter("Bench", nullptr, nullptr, eAttr_Printer));
        root.insert(model);
        root.insert(new GResourceMappingList(eAttr_ResourceMappings));
        root.insert(new GResourceMappingList(eAttr_DriverStoredObject));
        // The stream writes into this fixed block of 64 KiB, so it must have its size before the
        // stream is made; it is cut to the length really written afterwards.
        m_bytes.resize(1 << 16);
        GOutputStream out(m_bytes.data(), m_bytes.size(), 1);
        *out.stream() << static_cast<const RWCollectable*>(&root);
        // Flushed before the position is read, so that the length covers bytes still held in the
        // stream's buffer.
        out.stream()->flush();
        m_bytes.resize(static_cast<size_t>(out.position()));
    }
    GDriver* createDriverObject(const GServerKey& key) override { return make(key); }
    GDriver* createDeviceObject(const GServerKey& key) override { return make(key); }
    RWWString& objectName(RWWString& name, GHostContext*) override { return name = RWWString(u"bench"); }
    // The name is ignored: whatever object is asked for, the same stored bytes are read from their
    // start.
    GInputStreamWrapper* newInputStream(const RWWString&, int kind) override
    {
        return new GInputStream(m_bytes.data(), m_bytes.size(), kind);
    }
    using HostOSFactory::newInputStream;

private:
    // Turns a key back into a driver with the same number; a key of another class gives null.
    static GDriver* make(const GServerKey& key)
    {
        const auto* bench = dynamic_cast<const BenchKey*>(&key);
        return bench ? new BenchDriver(bench->driver()) : nullptr;
    }
    std::vector<char> m_bytes;
};

// Ties the server to the factory it works through: the factory is installed before the server is
// made, and outlives it.
struct BenchServer {
    BenchServer()
    {
        factory = new BenchFactory;
        (void)GOSFactory::install(factory);
        server = std::make_unique<GDriverServer>();
    }
    ~BenchServer()
    {
        // The server goes first, while the factory it may still call exists; left to the member's
        // own destructor, it would go after the factory was deleted.
        server.reset();
        delete factory;
    }
    BenchFactory* factory;
    std::unique_ptr<GDriverServer> server;
};

// The same driver each time: the cached instance comes back.
void BM_AcquireReleaseCached(benchmark::State& state)
{
    BenchServer bench;
    for (auto _ : state) {
        uint32_t handle = 0;
        // The key is equal on each pass, and the release below comes before the next acquire, so
        // one instance can serve them all.
        if (bench.server->acquire(new BenchKey(1), &handle) == nullptr) state.SkipWithError("not acquired");
        (void)bench.server->release(handle);
    }
}
BENCHMARK(BM_AcquireReleaseCached);

// Two drivers in turn: the cache never matches, so each acquire makes and
// loads an instance.
void BM_AcquireReleaseFresh(benchmark::State& state)
{
    BenchServer bench;
    int driver = 0;
    for (auto _ : state) {
        uint32_t handle = 0;
        // The exclusive-or flips the number between 1 and 0, so the keys run 1, 0, 1, 0 and each
        // differs from the one just released.
        if (bench.server->acquire(new BenchKey(driver ^= 1), &handle) == nullptr) state.SkipWithError("not acquired");
        (void)bench.server->release(handle);
    }
}
BENCHMARK(BM_AcquireReleaseFresh);

// Times finding an instance by its handle while many handles are held; acquiring and releasing
// them lies outside the timed loop.
void BM_Lookup(benchmark::State& state)
{
    BenchServer bench;
    std::vector<uint32_t> handles(static_cast<size_t>(state.range(0)));
    // Taken by reference, so that acquire writes each handle straight into the vector.
    for (uint32_t& handle : handles)
        if (bench.server->acquire(new BenchKey(1), &handle) == nullptr) state.SkipWithError("not acquired");
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench.server->lookup(handles[next]));
        // Steps through the handles in turn and wraps at the end, so the figure is an average over
        // the table and not the cost of one lucky position.
        next = (next + 1) % handles.size();
    }
    for (uint32_t handle : handles)
        (void)bench.server->release(handle);
}
// With 64 times as many handles, the time should stay about the same if a lookup does not search
// through them.
BENCHMARK(BM_Lookup)->Arg(16)->Arg(1024);

}  // namespace

/*
 * Creates driver instances and job contexts, gives them handles and recycles them, keeping one
 * parallel set of table, lock and cache slot per kind. The public methods are thin: they pick the
 * set and pass it to obtain, remove, find or findHandle, which hold the shared logic. An instance
 * moves from factory or cache slot into a table, and on release back into the slot, pushing out
 * the one before it. Locks are held for table and slot changes, while loading, dropping job
 * resources and deleting cached instances happen outside them. Plain functions registered as hooks
 * forward to the current server.
 */
#include "engine/driver/GDriverServer.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/driver/GDriver.h"
#include "engine/driver/GJobContext.h"
#include "engine/fonts/GFontContextHooks.h"
#include "engine/fonts/GTTFilePool.h"
#include "engine/foundation/GDriverServerHooks.h"
#include "engine/foundation/GInputStreamWrapper.h"
#include "engine/foundation/GLock.h"
#include "engine/foundation/GResourceMappingList.h"
#include "engine/foundation/GServerKey.h"
#include "engine/foundation/MPersistentObject.h"
#include "engine/foundation/ReportError.h"
#include "engine/foundation/osfactry.h"
#include "platform/rw/RWvistream.h"

#include <vector>
#include <memory>

namespace {

constexpr const char* kServerSource = "drvrsrvr";
// Stored objects: the named-file input stream in binary form.
constexpr int kServerStreamKind = 1;

// Two pointers because a server can be constructed without create(). If create() makes A and B is
// then constructed directly, A is deleted, B is current and instance() answers null; a later
// create() makes C, which deletes B in turn.
GDriverServer* gServerInstance = nullptr;
GDriverServer* gServerCurrent = nullptr;

// The hook functions look up the current server at each call instead of remembering one, so they
// stay valid while one server replaces another and do nothing, or answer 0 or null, when there is
// none.
void serverFatalShutdown()
{
    if (GDriverServer* server = GDriverServer::current()) server->fatalShutdown();
}

uint32_t serverPurgeMemory()
{
    GDriverServer* server = GDriverServer::current();
    return server ? server->purgeMemory() : 0;
}

uint32_t serverContextHandle(const GJobContext* context)
{
    GDriverServer* server = GDriverServer::current();
    return server ? server->contextHandle(context) : 0;
}

// Same lookup with a non-const parameter: a function pointer's type includes its parameter types,
// so the const version cannot be assigned to a hook that takes GJobContext*.
uint32_t serverFontContextHandle(GJobContext* context) { return serverContextHandle(context); }

GJobContext* serverLookupContext(uint32_t handle)
{
    GDriverServer* server = GDriverServer::current();
    return server ? server->lookupContext(handle) : nullptr;
}

uint32_t serverApplicationFlags(const GJobContext* context) { return context ? context->applicationFlags() : 0; }

int32_t serverPostScriptLayout(const GJobContext* context) { return context ? context->postScriptOption() : 0; }

// Installs this source's operations in the engine's hooks, or takes them out.
void serverSetHooks(bool installed)
{
    // Both hook tables are global and are overwritten without a look at who filled them. Only the
    // current server may therefore call this with false, or it would disconnect its successor.
    GDriverServerHooks& hooks = GDriverServerHooks::current();
    hooks.fatalShutdown = installed ? serverFatalShutdown : nullptr;
    hooks.purgeMemory = installed ? serverPurgeMemory : nullptr;
    hooks.contextHandle = installed ? serverContextHandle : nullptr;
    hooks.lookupContext = installed ? serverLookupContext : nullptr;
    hooks.hostContextOf = installed ? HostContextOf : nullptr;
    hooks.applicationFlagsOf = installed ? serverApplicationFlags : nullptr;
    hooks.postScriptLayoutOf = installed ? serverPostScriptLayout : nullptr;
    GFontContextHooks& fonts = GFontContextHooks::current();
    fonts.contextHandle = installed ? serverFontContextHandle : nullptr;
    fonts.lookupContext = installed ? serverLookupContext : nullptr;
}

// A removed child that nothing else holds is the caller's to delete.
void serverDiscard(MPersistentObject* object)
{
    if (object && object->references() == 0) delete object;
}

// Library unload deletes the current server.
struct ServerUnload {
    // Runs with the destruction of static objects. The server's destructor clears gServerCurrent,
    // so a server deleted earlier leaves null here, and deleting null does nothing.
    ~ServerUnload() { delete gServerCurrent; }
};
const ServerUnload kServerUnload;

}  // namespace

GDriverServer::GDriverServer()
{
    GDriverServer* previous = gServerCurrent;
    gServerCurrent = this;
    // The old server is deleted while gServerCurrent is null. Its destructor then sees that it is
    // not the current one and skips serverSetHooks(false), and hooks called meanwhile find no
    // server instead of one that is half destroyed or half built.
    if (previous) {
        if (gServerInstance == previous) gServerInstance = nullptr;
        // The previous server must not take the hooks away from this one.
        gServerCurrent = nullptr;
        delete previous;
        gServerCurrent = this;
    }
    serverSetHooks(true);
    // Without a factory the locks stay null here; lockTable tries to make them again on first use.
    if (GOSFactory* factory = GOSFactory::instance()) {
        factory->ensureLock(m_driverLock);
        factory->ensureLock(m_contextLock);
    }
}

GDriverServer::~GDriverServer()
{
    // Order matters: both steps take the locks, so the locks are deleted after them. Unless a new
    // server is replacing this one, it also remains current until then, so fonts dropped along
    // with a context can still reach it through the hooks.
    releaseAll();
    dropCached();
    delete m_driverLock;
    delete m_contextLock;
    m_driverLock = nullptr;
    m_contextLock = nullptr;
    if (gServerCurrent == this) {
        gServerCurrent = nullptr;
        serverSetHooks(false);
    }
    if (gServerInstance == this) gServerInstance = nullptr;
}

void GDriverServer::create()
{
    if (gServerInstance == nullptr) gServerInstance = new GDriverServer;
}

GDriverServer* GDriverServer::instance() { return gServerInstance; }

GDriverServer* GDriverServer::current() { return gServerCurrent; }

GUIDriver* GDriverServer::acquire(GServerKey* key, uint32_t* handle)
{
    GDriver* driver = obtain(key, handle, false);
    return driver ? driver->uiDriver() : nullptr;
}

GUIDriver* GDriverServer::lookup(uint32_t handle)
{
    GDriver* driver = find(handle, m_drivers, m_driverLock);
    return driver ? driver->uiDriver() : nullptr;
}

uint16_t GDriverServer::release(uint32_t handle) { return remove(handle, m_drivers, m_driverLock, m_cachedDriver); }

int32_t GDriverServer::findDriverHandle(uint32_t* handle, GDriver* driver)
{
    return findHandle(handle, driver, m_drivers, m_driverLock);
}

GJobContext* GDriverServer::registerContext(GServerKey* key, uint32_t* handle)
{
    GDriver* context = obtain(key, handle, true);
    return context ? context->jobContext() : nullptr;
}

GJobContext* GDriverServer::lookupContext(uint32_t handle)
{
    GDriver* context = find(handle, m_contexts, m_contextLock);
    return context ? context->jobContext() : nullptr;
}

uint16_t GDriverServer::unregisterContext(uint32_t handle)
{
    // remove runs before the failing state is ended below, so the last context released after a
    // fatal error is still deleted and not cached. The table is locked anew because remove has
    // already given its lock back.
    const uint16_t status = remove(handle, m_contexts, m_contextLock, m_cachedContext);
    if (!lockTable(m_contextLock, __LINE__)) return kErrorLockAcquire;
    // Tested whatever the status was: even an unknown handle clears the pool and the failing state
    // if the table is empty.
    if (m_contexts.entries() == 0) {
        if (GTTFilePool* pool = TTFilePool()) pool->clear();
        m_failing = 0;
    }
    unlockTable(m_contextLock, __LINE__);
    return status;
}

int32_t GDriverServer::findContextHandle(uint32_t* handle, GDriver* driver)
{
    return findHandle(handle, driver, m_contexts, m_contextLock);
}

uint32_t GDriverServer::contextHandle(const GJobContext* context)
{
    if (context == nullptr || !lockTable(m_contextLock, __LINE__)) return 0;
    // Contexts are matched by the job context they expose, not by their own address, so this is a
    // linear search over all buckets, unlike the search by handle.
    const GDriverHandleTable::Entry* entry =
        m_contexts.findIf([&](const GDriverHandleTable::Entry& e) { return e.object->jobContext() == context; });
    const uint32_t handle = entry ? entry->handle : 0;
    unlockTable(m_contextLock, __LINE__);
    return handle;
}

GHostContext* GDriverServer::hostContextOf(const GJobContext* context)
{
    if (context == nullptr || !lockTable(m_contextLock, __LINE__)) return nullptr;
    const GDriverHandleTable::Entry* entry =
        m_contexts.findIf([&](const GDriverHandleTable::Entry& e) { return e.object->jobContext() == context; });
    // The entry lies inside a bucket's vector, which another thread may change once the lock is
    // released, so the pointer is copied out first.
    GDriver* found = entry ? entry->object : nullptr;
    unlockTable(m_contextLock, __LINE__);
    return found;
}

uint32_t GDriverServer::dropCached()
{
    // Both results are stored before they are combined. Joining the calls directly with || would
    // skip the context slot whenever a driver had been cached.
    const bool driver = deleteCached(m_cachedDriver, m_driverLock);
    const bool context = deleteCached(m_cachedContext, m_contextLock);
    return driver || context ? 1 : 0;
}

void GDriverServer::releaseAll()
{
    // Driver instances are deleted while their lock is held, so their destructors must not call
    // back into an operation that takes the driver lock.
    if (lockTable(m_driverLock, __LINE__)) {
        m_drivers.clear([](GDriver* driver) { delete driver; });
        unlockTable(m_driverLock, __LINE__);
    }
    // Contexts are taken out under the lock and dropped after it: dropping a
    // context's fonts asks this server for the context's handle.
    std::vector<GDriver*> contexts;
    if (lockTable(m_contextLock, __LINE__)) {
        m_contexts.clear([&](GDriver* context) { contexts.push_back(context); });
        unlockTable(m_contextLock, __LINE__);
    }
    // The contexts are no longer in the table at this point, so a handle lookup for one of them
    // answers 0. Job resources go first, while the instance is still whole.
    for (GDriver* context : contexts) {
        context->dropJobResources();
        delete context;
    }
}

void GDriverServer::fatalShutdown()
{
    // Set before the slots are emptied, so that a release arriving after this does not fill them
    // again.
    m_failing = 1;
    dropCached();
}

uint32_t GDriverServer::purgeMemory()
{
    if (dropCached() != 0) return 1;
    // The test does the work: findIf calls freeMemory on one entry after another and stops at the
    // first that reports success, so the remaining instances keep their memory until a later call.
    const auto freesMemory = [](const GDriverHandleTable::Entry& e) { return e.object->freeMemory() != 0; };
    if (lockTable(m_driverLock, __LINE__)) {
        const bool freed = m_drivers.findIf(freesMemory) != nullptr;
        unlockTable(m_driverLock, __LINE__);
        if (freed) return 1;
    }
    if (lockTable(m_contextLock, __LINE__)) {
        const bool freed = m_contexts.findIf(freesMemory) != nullptr;
        unlockTable(m_contextLock, __LINE__);
        if (freed) return 1;
    }
    return 0;
}

// Everything is checked before the instance is given anything, so a damaged
// file leaves it as it was.
int32_t GDriverServer::loadDriver(GDriver* driver)
{
    GOSFactory* factory = GOSFactory::instance();
    if (factory == nullptr || driver == nullptr) return 0;
    RWWString name;
    factory->objectName(name, driver);
    if (name.length() == 0) return 0;
    std::unique_ptr<GInputStreamWrapper> input(factory->newInputStream(name, kServerStreamKind));
    RWvistream* stream = input ? input->stream() : nullptr;
    if (stream == nullptr || !stream->good()) return 0;
    MPersistentObject* restored = nullptr;
    *stream >> restored;
    // Takes ownership at once, so every early return below also deletes what was read. The stream
    // state is saved before the input is closed, because the stream belongs to the input.
    std::unique_ptr<MPersistentObject> stored(restored);
    const bool good = stream->good();
    input.reset();
    if (!stored || !good) return 0;

    // Each part is detached from the stored object and owned separately, so a failed check deletes
    // all of them and the driver has not been touched.
    std::unique_ptr<MPersistentObject> model(stored->removeByKey(eAttr_DeviceModel));
    std::unique_ptr<MPersistentObject> resources(stored->removeByKey(eAttr_ResourceMappings));
    std::unique_ptr<MPersistentObject> trays(stored->removeByKey(eAttr_DriverStoredObject));
    std::unique_ptr<MPersistentObject> forms(stored->removeByKey(eAttr_CustomFormMappings));
    // dynamic_cast checks the real class of what was stored, which is what makes the static_casts
    // below valid. Null passes, since a list may be absent.
    const auto isList = [](const std::unique_ptr<MPersistentObject>& o) {
        return o == nullptr || dynamic_cast<GResourceMappingList*>(o.get()) != nullptr;
    };
    if (!model || !isList(resources) || !isList(trays) || !isList(forms)) return 0;
    if (!forms) forms = std::make_unique<GResourceMappingList>(eAttr_CustomFormMappings);

    // All checks are done. release() gives up ownership, so the smart pointers do not delete
    // objects that now belong to the driver.
    driver->setDeviceModel(model.release());
    driver->setResourceMappings(static_cast<GResourceMappingList*>(resources.release()));
    driver->setTrayMappings(static_cast<GResourceMappingList*>(trays.release()));
    driver->setCustomMappings(static_cast<GResourceMappingList*>(forms.release()));
    serverDiscard(stored.release());
    return 1;
}

GDriver* GDriverServer::obtain(GServerKey* key, uint32_t* handle, bool context)
{
    // Owning the key from the first line is what deletes it on every return path, including the
    // one for a null handle pointer.
    std::unique_ptr<GServerKey> callerKey(key);
    if (!callerKey || handle == nullptr) return nullptr;
    GDriverHandleTable& table = context ? m_contexts : m_drivers;
    GLock*& lock = context ? m_contextLock : m_driverLock;
    GDriver*& cache = context ? m_cachedContext : m_cachedDriver;

    GDriver* instance = nullptr;
    if (!lockTable(lock, __LINE__)) return nullptr;
    // On a match the instance leaves the slot under the lock, so two callers cannot both receive
    // it. Without a match the slot is left alone and a new instance is made beside it.
    if (cache) {
        const std::unique_ptr<GServerKey> cachedKey(cache->key());
        if (cachedKey && cachedKey->sameDriver(*callerKey) == 1) {
            instance = cache;
            cache = nullptr;
            instance->invalidate(callerKey.get());
        }
    }
    unlockTable(lock, __LINE__);

    // Creation and file reading run without the lock. A reused instance skips loadDriver and keeps
    // the objects it was loaded with.
    if (instance == nullptr) {
        GOSFactory* factory = GOSFactory::instance();
        if (factory)
            instance = context ? factory->createDeviceObject(*callerKey) : factory->createDriverObject(*callerKey);
        if (instance == nullptr || loadDriver(instance) == 0) {
            delete instance;
            return nullptr;
        }
    }
    callerKey.reset();

    // Until insert succeeds no table or slot refers to the instance, so deleting it on failure is
    // enough. 0 can mean failure because it is never a valid handle.
    const uint32_t issued = insert(instance, table, lock);
    if (issued == 0) {
        delete instance;
        return nullptr;
    }
    *handle = issued;
    return instance;
}

uint32_t GDriverServer::insert(GDriver* object, GDriverHandleTable& table, GLock*& lock)
{
    // The seed is only a starting point: with seed 5 and handles 5 and 6 taken, the table issues
    // 7.
    const uint32_t seed = object->handleSeed();
    if (!lockTable(lock, __LINE__)) return 0;
    const uint32_t handle = table.add(object, seed);
    unlockTable(lock, __LINE__);
    return handle;
}

// The displaced cached instance is deleted after the lock is given back.
uint16_t GDriverServer::remove(uint32_t handle, GDriverHandleTable& table, GLock*& lock, GDriver*& cacheSlot)
{
    // The instance's job resources are dropped and the doomed one deleted
    // outside the lock: both reach fonts that ask this server for handles.
    if (!lockTable(lock, __LINE__)) return kErrorLockAcquire;
    GDriver* object = table.take(handle);
    unlockTable(lock, __LINE__);
    // While failing, or when the handle was unknown and object is null, the block below is skipped
    // and doomed stays the object itself. Otherwise it becomes the former slot content: releasing
    // A and then B leaves B cached and deletes A.
    GDriver* doomed = object;
    if (object && !m_failing) {
        object->dropJobResources();
        // The object has already left the table, so if the slot cannot be reached nothing else
        // would ever delete it.
        if (!lockTable(lock, __LINE__)) {
            delete object;
            return kErrorLockAcquire;
        }
        doomed = cacheSlot;
        cacheSlot = object;
        unlockTable(lock, __LINE__);
    }
    delete doomed;
    if (object) return 0;
    if (!m_failing) ReportError(0, kErrorUnknownHandle, kServerSource, __LINE__, "");
    return kErrorUnknownHandle;
}

int32_t GDriverServer::findHandle(uint32_t* handle, GDriver* object, GDriverHandleTable& table, GLock*& lock)
{
    if (handle == nullptr || object == nullptr || !lockTable(lock, __LINE__)) return 0;
    // Searches by address through all buckets, since the handle that would select a bucket is what
    // is being asked for.
    const GDriverHandleTable::Entry* entry =
        table.findIf([&](const GDriverHandleTable::Entry& e) { return e.object == object; });
    if (entry) *handle = entry->handle;
    unlockTable(lock, __LINE__);
    return entry ? 1 : 0;
}

// The lock covers the search only. The answered pointer is good until its handle is released,
// after which the instance may be cached, reused or deleted.
GDriver* GDriverServer::find(uint32_t handle, GDriverHandleTable& table, GLock*& lock)
{
    if (!lockTable(lock, __LINE__)) return nullptr;
    GDriver* object = table.find(handle);
    unlockTable(lock, __LINE__);
    return object;
}

bool GDriverServer::lockTable(GLock*& lock, int line)
{
    // The lock is passed by reference, so one made here is stored in the server's member and used
    // by later calls.
    if (lock == nullptr)
        if (GOSFactory* factory = GOSFactory::instance()) factory->ensureLock(lock);
    if (lock != nullptr && lock->lock() == 0) return true;
    ReportError(0, kErrorLockAcquire, kServerSource, line, "");
    return false;
}

void GDriverServer::unlockTable(GLock* lock, int line)
{
    // Only the result -2 is traced, and the caller carries on either way because its work on the
    // table is done.
    if (lock->unlock() == -2) ReportError(0, kErrorLockRelease, kServerSource, line, "");
}

bool GDriverServer::deleteCached(GDriver*& cacheSlot, GLock*& lock)
{
    if (!lockTable(lock, __LINE__)) return false;
    // The slot is emptied under the lock and the instance deleted after it, since its destructor
    // may ask this server for a handle.
    GDriver* cached = cacheSlot;
    cacheSlot = nullptr;
    unlockTable(lock, __LINE__);
    delete cached;
    return cached != nullptr;
}

GHostContext* HostContextOf(const GJobContext* context)
{
    GDriverServer* server = GDriverServer::current();
    return server ? server->hostContextOf(context) : nullptr;
}

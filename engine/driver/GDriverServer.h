#pragma once
#include "engine/driver/GDriverHandleTable.h"

#include <cstdint>

class GDriver;
class GHostContext;
class GJobContext;
class GLock;
class GServerKey;
class GUIDriver;

// The one process-wide object through which the other libraries reach
// per-printer engine objects. It creates driver instances (printer interface)
// and job contexts (rendering driver) through the platform services, loads
// their stored objects, hands them out under non-zero 32-bit handles and
// keeps the most recently released one of each kind for reuse by the same
// driver. Each kind has its own handle table, lock and cache slot; no
// operation holds both locks.
//
// A lock that cannot be taken fails the operation: acquiring answers null,
// releasing answers kErrorLockAcquire, lookups answer null, and maintenance
// leaves that table alone. The failure is traced, not fatal.
//
// While it is the current server, it answers the foundation's fatal-error
// and out-of-memory hooks and the fonts' handle hooks.
class GDriverServer {
public:
    // Becomes the current server, deleting the one an earlier construction
    // left there, installs the hooks and makes both locks.
    GDriverServer();
    // Releases every registered and cached instance, deletes the locks and
    // removes the hooks when it is the current server.
    virtual ~GDriverServer();
    GDriverServer(const GDriverServer&) = delete;
    GDriverServer& operator=(const GDriverServer&) = delete;

    // Makes the process's server unless there is one.
    static void create();
    // The server made by create, or null.
    static GDriverServer* instance();
    // The server that answers the hooks: the most recently constructed one
    // still alive, or null.
    static GDriverServer* current();

    // Takes `key` (deleted in every outcome). A driver instance for it,
    // reusing the cached one when it serves the same driver; the handle is
    // stored on success. Null, with the handle unchanged, when no instance
    // can be made or loaded.
    [[nodiscard]] GUIDriver* acquire(GServerKey* key, uint32_t* handle);
    // The instance registered under the handle, or null. Nothing is reported.
    GUIDriver* lookup(uint32_t handle);
    // Unregisters the handle and caches the instance (deletes it while
    // failing). 0, kErrorUnknownHandle for a handle that is not registered
    // (traced unless failing, and otherwise ignored), or kErrorLockAcquire.
    [[nodiscard]] uint16_t release(uint32_t handle);
    // 1 with the handle of `driver` stored, or 0 with it unchanged.
    int32_t findDriverHandle(uint32_t* handle, GDriver* driver);

    // As acquire, for job contexts made by the platform's device objects.
    [[nodiscard]] GJobContext* registerContext(GServerKey* key, uint32_t* handle);
    GJobContext* lookupContext(uint32_t handle);
    // As release; when the context table becomes empty, the TrueType source
    // pool is cleared and the failing state ends.
    [[nodiscard]] uint16_t unregisterContext(uint32_t handle);
    int32_t findContextHandle(uint32_t* handle, GDriver* driver);
    // The handle of the registered instance whose job context is `context`;
    // 0 for none.
    uint32_t contextHandle(const GJobContext* context);
    // The host context of a registered job context (the instance itself);
    // null for none.
    GHostContext* hostContextOf(const GJobContext* context);

    // Deletes the cached instances: 1 when there was one, else 0.
    uint32_t dropCached();
    // Deletes every registered instance (contexts first drop their job
    // resources); the cached ones stay.
    void releaseAll();
    // After a fatal engine error: marks the server failing and drops the
    // cached instances. Released instances are then deleted, not cached.
    void fatalShutdown();
    // Gives memory back: the cached instances first, else the first
    // registered instance that frees some. 1 when memory was given back.
    uint32_t purgeMemory();

    // Reads the instance's stored objects and hands it the device model,
    // the resource, tray and custom form mappings (an empty list with key 194
    // when none is stored). 0, with the instance unchanged, when the objects
    // cannot be read, lack a device model or hold a list of the wrong class.
    int32_t loadDriver(GDriver* driver);

    int32_t isFailing() const { return m_failing; }
    uint32_t driverCount() const { return m_drivers.entries(); }
    uint32_t contextCount() const { return m_contexts.entries(); }

private:
    GDriver* obtain(GServerKey* key, uint32_t* handle, bool context);
    uint32_t insert(GDriver* object, GDriverHandleTable& table, GLock*& lock);
    uint16_t remove(uint32_t handle, GDriverHandleTable& table, GLock*& lock, GDriver*& cacheSlot);
    int32_t findHandle(uint32_t* handle, GDriver* object, GDriverHandleTable& table, GLock*& lock);
    GDriver* find(uint32_t handle, GDriverHandleTable& table, GLock*& lock);
    // Takes the lock, making it first when the platform can: false (traced)
    // when it cannot be taken.
    // `line` names the call in the trace.
    [[nodiscard]] static bool lockTable(GLock*& lock, int line);
    static void unlockTable(GLock* lock, int line);
    static bool deleteCached(GDriver*& cacheSlot, GLock*& lock);

    GDriverHandleTable m_drivers;
    GDriverHandleTable m_contexts;
    GLock* m_driverLock = nullptr;
    GLock* m_contextLock = nullptr;
    int32_t m_failing = 0;
    GDriver* m_cachedContext = nullptr;
    GDriver* m_cachedDriver = nullptr;
};

// The host context through which the platform services reach the printer of
// a job context: the driver instance that the context is, while it is
// registered with the current driver server; null otherwise.
GHostContext* HostContextOf(const GJobContext* context);

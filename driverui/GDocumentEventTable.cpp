/*
 * Routes each document event to the driver object that serves its printer handle. CREATEDCPRE
 * acquires the object from the driver server and stores its handle, later events look it up, and
 * DELETEDC or a failed creation drops it again. The lock covers just the bucket, count and
 * self-reference changes; the operation and the server calls run outside it, so a slow driver
 * object does not hold up other contexts.
 */
#include "driverui/GDocumentEventTable.h"

#include "driverui/GNTPrinterInterface.h"
#include "driverui/GPrinterKey.h"
#include "engine/driver/GDriverServer.h"
#include "engine/foundation/GLock.h"
#include "engine/foundation/ReportError.h"
#include "engine/foundation/osfactry.h"
#include "platform/modules/Modules.h"
#include "platform/spooler/Winddiui.h"

#include <algorithm>

namespace {

constexpr const char* kTableSource = "GDocumentEventTable";

}  // namespace

GDocumentEventTable::GDocumentEventTable(HMODULE module) : m_module(module)
{
    // The lock comes from the active factory, so a factory must be installed before the table is
    // built; with a null m_lock, lock() reports an error.
    if (GOSFactory* factory = GOSFactory::instance()) factory->ensureLock(m_lock);
}

GDocumentEventTable::~GDocumentEventTable()
{
    if (m_selfReference) FreeLibrary(m_selfReference);
    delete m_lock;
}

int GDocumentEventTable::dispatch(HANDLE printer, int event, const Operation& operation)
{
    GDriverServer* server = GDriverServer::instance();
    if (server == nullptr) return DOCUMENTEVENT_FAILURE;
    // The high word is dropped before comparing: 0x00010005 is handled as event 5.
    const int code = event & 0xFFFF;
    uint32_t handle = 0;
    GNTPrinterInterface* driver = nullptr;
    if (code == DOCUMENTEVENT_CREATEDCPRE) {
        GUIDriver* found = server->acquire(new GPrinterKey(printer, RWWString()), &handle);
        driver = dynamic_cast<GNTPrinterInterface*>(found);
        if (driver == nullptr) {
            // The server answered an object of another type, so the reference just acquired is
            // given back before failing.
            if (found) (void)server->release(handle);
            return DOCUMENTEVENT_FAILURE;
        }
        lock();
        // Tracked before the operation runs; the block at the end takes the entry out again if the
        // creation fails.
        const uint32_t replaced = store(printer, handle);
        if (m_selfReference == nullptr) {
            char16_t path[MAX_PATH] = {};
            const DWORD length = m_module ? GetModuleFileNameW(m_module, path, MAX_PATH) : 0;
            // GetModuleFileNameW answers MAX_PATH when the path was cut short, and a cut path must
            // not be loaded. Loading the same file again raises its reference count instead of
            // mapping a second copy.
            if (length > 0 && length < MAX_PATH) m_selfReference = LoadLibraryW(path);
        }
        unlock();
        // The context gave up the object it was tracked with.
        if (replaced != 0 && replaced != handle) (void)server->release(replaced);
    } else {
        lock();
        handle = find(printer);
        unlock();
        // 0 is what find answers for an untracked printer, so events without an earlier successful
        // CREATEDCPRE end here.
        if (handle == 0) return DOCUMENTEVENT_FAILURE;
        driver = dynamic_cast<GNTPrinterInterface*>(server->lookup(handle));
        if (driver == nullptr) return DOCUMENTEVENT_FAILURE;
    }

    int result = DOCUMENTEVENT_FAILURE;
    bool failed = false;
    // An exception stops here instead of crossing into the caller; result still holds
    // DOCUMENTEVENT_FAILURE and becomes the answer.
    try {
        result = operation(*driver);
    } catch (...) {
        // A context whose creation failed is not tracked.
        failed = true;
    }

    // DELETEDC ends the tracking whatever its operation answered. For the events between, a
    // failure leaves the entry in place, so the context can go on.
    if (code == DOCUMENTEVENT_DELETEDC ||
        (code == DOCUMENTEVENT_CREATEDCPRE &&
            (failed || result == DOCUMENTEVENT_UNSUPPORTED || result == DOCUMENTEVENT_FAILURE))) {
        lock();
        remove(printer);
        // The self-reference goes with the last entry, tested under the same lock that guards
        // store, so a context being added cannot lose it.
        if (m_selfReference && m_count == 0) {
            FreeLibrary(m_selfReference);
            m_selfReference = nullptr;
        }
        unlock();
        (void)server->release(handle);
    }
    return result;
}

uint32_t GDocumentEventTable::store(HANDLE printer, uint32_t driverHandle)
{
    Bucket& bucket = bucketOf(printer);
    for (Entry& entry : bucket) {
        if (entry.printer != printer) continue;
        // A known printer keeps its entry and count; the old handle goes back to dispatch, which
        // releases it after unlocking.
        const uint32_t before = entry.driverHandle;
        entry.driverHandle = driverHandle;
        return before;
    }
    bucket.push_front({printer, driverHandle});
    ++m_count;
    return 0;
}

uint32_t GDocumentEventTable::find(HANDLE printer) const
{
    const Bucket& bucket = bucketOf(printer);
    const auto found = std::find_if(bucket.begin(), bucket.end(), [&](const Entry& e) { return e.printer == printer; });
    return found == bucket.end() ? 0 : found->driverHandle;
}

void GDocumentEventTable::remove(HANDLE printer)
{
    Bucket& bucket = bucketOf(printer);
    const auto before = std::distance(bucket.begin(), bucket.end());
    bucket.remove_if([&](const Entry& e) { return e.printer == printer; });
    // The count falls by what was really removed, so removing an untracked printer changes
    // nothing.
    m_count -= static_cast<uint32_t>(before - std::distance(bucket.begin(), bucket.end()));
}

GDocumentEventTable::Bucket& GDocumentEventTable::bucketOf(HANDLE printer)
{
    // The handle's numeric value picks the bucket: 0x25 is 37, and 37 % 16 is 5. Both overloads
    // must use the same formula, or find would miss what store added.
    return m_buckets[reinterpret_cast<uintptr_t>(printer) % kBuckets];
}

const GDocumentEventTable::Bucket& GDocumentEventTable::bucketOf(HANDLE printer) const
{
    return m_buckets[reinterpret_cast<uintptr_t>(printer) % kBuckets];
}

// A lock that cannot be taken or given back is fatal.
void GDocumentEventTable::lock()
{
    if (m_lock == nullptr || m_lock->lock() != 0) ReportError(2, kErrorLockAcquire, kTableSource, __LINE__, "");
}

void GDocumentEventTable::unlock()
{
    // Only -2 counts as failure here, whereas lock() takes any nonzero answer as one.
    if (m_lock == nullptr || m_lock->unlock() == -2) ReportError(2, kErrorLockRelease, kTableSource, __LINE__, "");
}

/*
 * Starts and stops the driver for the graphics engine. DrvEnableDriver checks the engine's version
 * and record, hands over the function table, then brings up the shared services one after another,
 * giving up when the factory, the server or the file pool is absent. DrvDisableDriver takes them
 * down again, beginning with the server's cached and held objects and ending with the new handler
 * and the runtime. Both stop exceptions at the engine's boundary.
 */
#include "render/DriverEntry.h"

#include "engine/driver/GDriverServer.h"
#include "engine/fonts/GFontDatabase.h"
#include "engine/fonts/GTTFilePool.h"
#include "engine/foundation/GProviderList.h"
#include "engine/foundation/GSpoolerProvider.h"
#include "engine/foundation/newhndlr.h"
#include "engine/foundation/osfactry.h"
#include "render/DdiEntries.h"
#include "render/GOSFactoryNT.h"
#include "render/GTTFilePoolNT.h"
#include "render/KMRuntime.h"
#include "render/winnt/GFontKeyTableNT.h"
#include "render/winnt/ntfntmtr.h"

#include <new>

namespace {

constexpr ULONG kOldestEngine = 0x20000;
constexpr uint32_t kMemoryReserve = 1024;

// A DDI entry as the table holds it.
template <class F>
void (*tableEntry(F entry))()
{
    // The cast only stores the address under one common type; a call has to go through the entry's
    // real signature, which the index beside it identifies.
    return reinterpret_cast<void (*)()>(entry);
}

// The engine receives this array's address, not a copy, so it needs static lifetime. Keep
// kDriverFunctionCount equal to the number of rows: a spare row would be zero-filled, and index 0
// is INDEX_DrvEnablePDEV with a null function.
DRVFN gDriverFunctions[kDriverFunctionCount] = {
    {INDEX_DrvEnablePDEV, tableEntry(DrvEnablePDEV)},
    {INDEX_DrvResetPDEV, tableEntry(DrvResetPDEV)},
    {INDEX_DrvCompletePDEV, tableEntry(DrvCompletePDEV)},
    {INDEX_DrvDisablePDEV, tableEntry(DrvDisablePDEV)},
    {INDEX_DrvEnableSurface, tableEntry(DrvEnableSurface)},
    {INDEX_DrvDisableSurface, tableEntry(DrvDisableSurface)},
    {INDEX_DrvStartDoc, tableEntry(DrvStartDoc)},
    {INDEX_DrvEndDoc, tableEntry(DrvEndDoc)},
    {INDEX_DrvStartPage, tableEntry(DrvStartPage)},
    {INDEX_DrvSendPage, tableEntry(DrvSendPage)},
    {INDEX_DrvRealizeBrush, tableEntry(DrvRealizeBrush)},
    {INDEX_DrvStrokePath, tableEntry(DrvStrokePath)},
    {INDEX_DrvFillPath, tableEntry(DrvFillPath)},
    {INDEX_DrvStrokeAndFillPath, tableEntry(DrvStrokeAndFillPath)},
    {INDEX_DrvPaint, tableEntry(DrvPaint)},
    {INDEX_DrvBitBlt, tableEntry(DrvBitBlt)},
    {INDEX_DrvStretchBlt, tableEntry(DrvStretchBlt)},
    {INDEX_DrvCopyBits, tableEntry(DrvCopyBits)},
    {INDEX_DrvTextOut, tableEntry(DrvTextOut)},
    {INDEX_DrvDestroyFont, tableEntry(DrvDestroyFont)},
    {INDEX_DrvFontManagement, tableEntry(DrvFontManagement)},
    {INDEX_DrvEscape, tableEntry(DrvEscape)},
    {INDEX_DrvDrawEscape, tableEntry(DrvDrawEscape)},
    {INDEX_DrvStartBanding, tableEntry(DrvStartBanding)},
    {INDEX_DrvNextBand, tableEntry(DrvNextBand)},
    {INDEX_DrvDitherColor, tableEntry(DrvDitherColor)},
};

// The provider the driver registered, owned by the driver.
GSpoolerProvider* gSpoolerProvider = nullptr;

bool startDriver(ULONG engineVersion, ULONG recordSize, DRVENABLEDATA* record)
{
    (void)KMRuntimeStart();
    // Tested before the first write to the record, since a shorter one would be written past its
    // end.
    if (engineVersion < kOldestEngine || recordSize < sizeof(DRVENABLEDATA) || record == nullptr) return false;
    record->iDriverVersion = kDriverVersion;
    if (GetDriverFunctionTable(&record->pdrvfn, &record->c) != 1) {
        record->pdrvfn = nullptr;
        record->c = 0;
        return false;
    }
    // Has to come before instance() is asked for the factory, which then learns the engine's
    // version before the server and the pool are created.
    CreateOSFactoryNT();
    GOSFactory* factory = GOSFactory::instance();
    if (factory == nullptr) return false;
    factory->setOption(engineVersion);
    InstallNewHandler(kMemoryReserve);
    GDriverServer::create();
    if (GDriverServer::instance() == nullptr) return false;
    CreateTTFilePoolNT();
    if (TTFilePool() == nullptr) return false;
    CreateFontDatabaseLock();
    // The provider is optional: if memory runs out the pointer stays null, registration is skipped
    // and the start still succeeds.
    gSpoolerProvider = new (std::nothrow) GSpoolerProvider;
    if (gSpoolerProvider != nullptr)
        (void)GProviderList::instance().registerProvider(gSpoolerProvider, kSpoolerProviderName);
    return true;
}

}  // namespace

int GetDriverFunctionTable(DRVFN** table, ULONG* count)
{
    // Either output may be null and is then skipped; the answer is 1 in every case, the value
    // startDriver tests for.
    if (table != nullptr) *table = gDriverFunctions;
    if (count != nullptr) *count = kDriverFunctionCount;
    return 1;
}

void PurgeDriverServer()
{
    // The shutdown is the last resort, taken only when the purge answers 0; without a server
    // nothing happens.
    GDriverServer* server = GDriverServer::instance();
    if (server != nullptr && server->purgeMemory() == 0) server->fatalShutdown();
}

extern "C" BOOL DrvEnableDriver(ULONG engineVersion, ULONG recordSize, DRVENABLEDATA* record)
{
    try {
        return startDriver(engineVersion, recordSize, record) ? TRUE : FALSE;
    } catch (...) {
        // Start-up was interrupted.
        return FALSE;
    }
}

extern "C" void DrvDisableDriver()
{
    try {
        // Without a server only this block is skipped; the remaining steps still run.
        if (GDriverServer* server = GDriverServer::instance()) {
            (void)server->dropCached();
            server->releaseAll();
        }
        (void)GProviderList::instance().unregisterProvider(kSpoolerProviderName);
        // Deleted only after it is unregistered by name, so the list isn't left naming a freed
        // object. Deleting null is harmless if none was made, and the reset keeps a second call
        // from deleting it twice.
        delete gSpoolerProvider;
        gSpoolerProvider = nullptr;
        DestroyFontDatabaseLock();
        DestroyTTFilePool();
        GFontMetricsTableNT::destroyInstance();
        GFontKeyTableNT::clear();
        RemoveNewHandler();
        (void)KMRuntimeStop();
    } catch (...) { }
}

#include "engine/foundation/newhndlr.h"

#include "engine/foundation/GLock.h"
#include "engine/foundation/gbnewhnd.h"
#include "engine/foundation/osfactry.h"

#include <cstdlib>
#include <new>

namespace {

std::new_handler gPrevious = nullptr;
void* gReserve = nullptr;
uint32_t gReserveSize = 1024;
GLock* gHandlerLock = nullptr;
bool gInstalled = false;

// Lock results are not acted on: the handler must run even when the
// platform's lock misbehaves.
void take()
{
    if (gHandlerLock) (void)gHandlerLock->lock();
}
void give()
{
    if (gHandlerLock) (void)gHandlerLock->unlock();
}

// The reserve is taken with malloc so that taking it never re-enters the
// handler; a reserve that cannot be had leaves none, and the next failure
// fails its allocation at once.
void keepReserve(void* block)
{
    take();
    std::free(gReserve);
    gReserve = block;
    give();
}

// The reserve gives the purge room to work; it is taken again whatever the
// purge freed, for the next failure. Returning asks the run-time to retry,
// so a purge that freed nothing fails the allocation instead of looping.
void outOfMemory()
{
    take();
    if (gReserve == nullptr) {
        give();
        throw std::bad_alloc();
    }
    std::free(gReserve);
    gReserve = nullptr;
    const uint32_t size = gReserveSize;
    give();
    const uint32_t freed = PurgeMemory();
    keepReserve(std::malloc(size));
    if (freed == 0) throw std::bad_alloc();
}

}  // namespace

extern "C" void InstallNewHandler(uint32_t reserveSize)
{
    if (gHandlerLock == nullptr) {
        GOSFactory* factory = GOSFactory::instance();
        if (factory == nullptr) return;
        factory->ensureLock(gHandlerLock);
    }
    take();
    if (!gInstalled) {
        gPrevious = std::set_new_handler(outOfMemory);
        gInstalled = true;
    }
    if (reserveSize != 0) gReserveSize = reserveSize;
    const uint32_t size = gReserveSize;
    give();
    keepReserve(std::malloc(size));
}

extern "C" void RemoveNewHandler()
{
    take();
    if (gInstalled) {
        std::set_new_handler(gPrevious);
        gPrevious = nullptr;
        gInstalled = false;
    }
    std::free(gReserve);
    gReserve = nullptr;
    give();
    delete gHandlerLock;
    gHandlerLock = nullptr;
}

namespace newhndlr {

uint32_t reserveSize() { return gReserveSize; }
bool hasReserve() { return gReserve != nullptr; }
bool isInstalled() { return gInstalled; }

}  // namespace newhndlr

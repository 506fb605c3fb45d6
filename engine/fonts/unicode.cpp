/*
 * Translates character-set codes to code pages and creates the process-wide converter on first
 * request. UnicodeConverter tries the atomic pointer without locking and takes the lock only while
 * that is null.
 */
#include "engine/fonts/unicode.h"

#include "engine/foundation/GLock.h"
#include "engine/foundation/ReportError.h"
#include "engine/foundation/osfactry.h"

#include <atomic>
#include <memory>

namespace {

// Stored with release and loaded with acquire, so a thread that sees the pointer also sees the
// finished object. gUnloadHolder owns it.
std::atomic<GUnicodeConverter*> gInstance {nullptr};
// Deletes the converter once, when the library is unloaded.
std::unique_ptr<GUnicodeConverter> gUnloadHolder;
// Deleted by the converter's destructor, so it lives as long as the converter does.
GLock* gConverterLock = nullptr;

}  // namespace

uint32_t CodePageOfCharacterSet(int32_t characterSet)
{
    switch (characterSet) {
    case 4:
        return 1252;
    case 5:
        return 1250;
    case 6:
        return 1254;
    case 7:
        return 1253;
    case 8:
        return 1255;
    case 9:
        return 1256;
    case 12:
        return 1257;
    case 14:
        return 1251;
    case 15:
        return 874;
    case 17:
        return 932;
    case 18:
    case 19:
        return 936;
    case 20:
    case 21:
        return 949;
    case 22:
        return 1361;
    case 23:
        return 950;
    default:
        return 0;
    }
}

GUnicodeConverter::~GUnicodeConverter()
{
    delete gConverterLock;
    gConverterLock = nullptr;
}

GUnicodeConverter* UnicodeConverter()
{
    if (GUnicodeConverter* converter = gInstance.load(std::memory_order_acquire)) return converter;
    GOSFactory* factory = GOSFactory::instance();
    if (factory == nullptr) return nullptr;
    // ensureLock makes the lock under the platform lock, so two first callers
    // share one.
    factory->ensureLock(gConverterLock);
    if (gConverterLock == nullptr || gConverterLock->lock() != 0) {
        ReportError(2, kErrorLockAcquire, "unicode", 138, "");
        // Without the lock nothing may be created, but another thread may have published a
        // converter by now.
        return gInstance.load(std::memory_order_acquire);
    }
    // Another thread may have finished while this one waited. Creating again would make reset
    // delete a converter already handed out.
    if (gInstance.load(std::memory_order_relaxed) == nullptr) {
        GUnicodeConverter* converter = factory->createUnicodeConverter();
        gUnloadHolder.reset(converter);
        gInstance.store(converter, std::memory_order_release);
    }
    // If the factory made none this is null, and the next call tries again.
    GUnicodeConverter* converter = gInstance.load(std::memory_order_relaxed);
    if (gConverterLock->unlock() != 0) ReportError(2, kErrorLockRelease, "unicode", 153, "");
    return converter;
}

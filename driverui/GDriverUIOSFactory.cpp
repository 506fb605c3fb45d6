/*
 * Connects the engine's factory interface to the printer objects of this library. Driver objects
 * are built from printer keys, and questions about an owner are passed on to its
 * GNTPrinterServices side.
 */
#include "driverui/GDriverUIOSFactory.h"

#include "driverui/GNTPrinterInterface.h"
#include "driverui/GNTPrinterServices.h"
#include "driverui/GPrinterKey.h"
#include "engine/foundation/GHostContext.h"

#include <new>

GOSFactory* GDriverUIOSFactory::install()
{
    if (GOSFactory* active = GOSFactory::instance()) return active;
    auto* factory = new (std::nothrow) GDriverUIOSFactory;
    if (factory == nullptr) return nullptr;
    GOSFactory::install(factory);
    // Asks the engine again, so the caller gets the factory that is active rather than the one
    // just made.
    return GOSFactory::instance();
}

GDriver* GDriverUIOSFactory::createDriverObject(const GServerKey& key)
{
    const auto* printer = dynamic_cast<const GPrinterKey*>(&key);
    if (printer == nullptr) return nullptr;
    return new (std::nothrow)
        GNTPrinterInterface(printer->handle(), printer->printerName(), printer->driverName(), printer->portName());
}

RWWString& GDriverUIOSFactory::objectName(RWWString& name, GHostContext* owner)
{
    GNTPrinterServices* services = servicesOf(owner);
    // Both branches return the caller's own string; without services it is emptied so no older
    // name survives.
    return services ? services->dataFilePath(name) : (name = RWWString());
}

HANDLE GDriverUIOSFactory::printerHandle(GHostContext* owner)
{
    GNTPrinterServices* services = servicesOf(owner);
    return services ? services->printerHandle() : nullptr;
}

GNTPrinterServices* GDriverUIOSFactory::servicesOf(GHostContext* owner)
{
    // A null owner also gives null here, so callers need one test for both cases.
    return dynamic_cast<GNTPrinterServices*>(owner);
}

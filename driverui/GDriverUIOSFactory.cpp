#include "driverui/GDriverUIOSFactory.h"

#include "driverui/GNTPrinterServices.h"
#include "engine/foundation/GHostContext.h"

#include <new>

GOSFactory* GDriverUIOSFactory::install()
{
    if (GOSFactory* active = GOSFactory::instance()) return active;
    auto* factory = new (std::nothrow) GDriverUIOSFactory;
    if (factory == nullptr) return nullptr;
    GOSFactory::install(factory);
    return GOSFactory::instance();
}

GDriver* GDriverUIOSFactory::createDriverObject(const GServerKey&) { return nullptr; }

RWWString& GDriverUIOSFactory::objectName(RWWString& name, GHostContext* owner)
{
    GNTPrinterServices* services = servicesOf(owner);
    return services ? services->dataFilePath(name) : (name = RWWString());
}

HANDLE GDriverUIOSFactory::printerHandle(GHostContext* owner)
{
    GNTPrinterServices* services = servicesOf(owner);
    return services ? services->printerHandle() : nullptr;
}

GNTPrinterServices* GDriverUIOSFactory::servicesOf(GHostContext* owner)
{
    return dynamic_cast<GNTPrinterServices*>(owner);
}

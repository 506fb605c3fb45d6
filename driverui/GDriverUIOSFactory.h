#pragma once
#include "driverui/GUserOSFactory.h"

class GNTPrinterServices;

// The platform services of the driver interface library: the user-mode
// services, plus the library's driver objects. An owner is a driver object
// when it implements GNTPrinterServices; any other owner has no printer.
class GDriverUIOSFactory final : public GUserOSFactory {
public:
    // Makes the library's factory the engine's active one, unless a factory
    // is active already (then nothing is made). Answers the active factory.
    static GOSFactory* install();

    // The library's driver object for a GPrinterKey, from its handle and
    // names; null for any other key or when it cannot be made.
    [[nodiscard]] GDriver* createDriverObject(const GServerKey& key) override;
    // The owner's stored-object file; empty for an owner without a printer.
    RWWString& objectName(RWWString& name, GHostContext* owner) override;
    HANDLE printerHandle(GHostContext* owner) override;

    static GNTPrinterServices* servicesOf(GHostContext* owner);
};

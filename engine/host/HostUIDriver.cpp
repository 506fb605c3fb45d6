/*
 * Carries a printer's three names from a HostServerKey into the driver and back out through key(),
 * which makes a new key on each call. Media updates do nothing, and document settings are the held
 * settings themselves.
 */
#include "engine/host/HostUIDriver.h"

#include "engine/attributes/GAttributeComposite.h"
#include "engine/host/HostServerKey.h"

namespace kv::host {

HostUIDriver::HostUIDriver(const HostServerKey& key)
{
    setPrinterName(key.printerName());
    setDriverName(key.driverName());
    setPortName(key.portName());
}

void HostUIDriver::refreshApplicationFlags() { setApplicationFlags(0); }

void HostUIDriver::updateMediaSettings() { }

GAttributeComposite* HostUIDriver::newSettings() { return new GAttributeComposite; }

GServerKey* HostUIDriver::key() { return new HostServerKey(printerName(), driverName(), portName()); }

GAttributeComposite* HostUIDriver::documentSettings() { return settings(); }

}  // namespace kv::host

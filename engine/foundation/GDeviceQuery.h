#pragma once
#include "platform/rw/RWCString.h"
#include "platform/rw/RWWString.h"

#include <cstdint>

class GProvider;
class MPersistentObject;

// A device query context: what a provider makes when asked for a query
// context (GProvider::createContext). It asks one device about its
// configuration; the derived classes do the asking. The provider and the
// device are borrowed and must outlive the context.
class GDeviceQuery {
public:
    GDeviceQuery(GProvider* provider, void* device, const RWWString& name)
        : m_provider(provider), m_device(device), m_name(name)
    { }
    virtual ~GDeviceQuery();
    GDeviceQuery(const GDeviceQuery&) = delete;
    GDeviceQuery& operator=(const GDeviceQuery&) = delete;

    // Non-zero when the device can be asked.
    virtual int isAvailable() const = 0;
    // Two texts a derived query fills; both start empty. A derived query of
    // the driver interface keeps the printer's model name in the second.
    virtual RWCString& firstString() { return m_firstString; }
    virtual RWCString& secondString() { return m_secondString; }
    // Fills `target` from the device; a 16-bit status, 0 for success.
    [[nodiscard]] virtual uint16_t query(MPersistentObject* target, uint32_t flags) = 0;

    GProvider* provider() const { return m_provider; }
    void* device() const { return m_device; }
    const RWWString& name() const { return m_name; }

private:
    GProvider* m_provider;
    void* m_device;
    RWWString m_name;
    RWCString m_firstString;
    RWCString m_secondString;
};

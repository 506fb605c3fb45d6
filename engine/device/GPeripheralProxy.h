#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/device/GPeripheral.h"
#include "engine/foundation/GCountedPtr.h"
#include "engine/foundation/GDynamicLibrary.h"
#include "platform/rw/RWCString.h"
#include "platform/rw/RWWString.h"

#include <cstdint>

// The link that stands for an add-on peripheral, a device made by an outside
// library. The library exports a create entry, called with an argument array
// of two nulls, that answers a new GPeripheral (or null), and a destroy
// entry, called with an array holding that peripheral, that takes it back.
// A library lacking either entry is refused. An add-on made by the library
// always goes back through the destroy entry before the library is unloaded.
//
// Only the library's name, the entry names and the two settings are stored;
// restoring loads and calls nothing.
class GPeripheralProxy : public MPersistentClass<GPeripheralProxy, GPeripheral, ClassID::GPeripheralProxy> {
public:
    // Selects the pair of entry names; any other kind leaves them as they are.
    enum Kind : int32_t {
        eKind_Generic = 0,
        eKind_PclXl = 1,
        eKind_Pcl = 2,
        eKind_PostScript = 3,
        eKind_Pjl = 4,
    };

    GPeripheralProxy();
    // Holds an add-on made elsewhere; the proxy's release deletes it with its
    // last reference.
    explicit GPeripheralProxy(GPeripheral* addOn);
    // Load mode 1 creates the add-on at once.
    GPeripheralProxy(const RWWString& libraryPath, int32_t kind, int32_t loadMode);
    // The same library by name, not loaded, and no add-on: an add-on
    // belongs to the proxy whose library made it.
    GPeripheralProxy(const GPeripheralProxy& other);
    GPeripheralProxy& operator=(const GPeripheralProxy& other);
    ~GPeripheralProxy() override;

    bool isEquivalent(const MPersistentObject* other) const override;
    // The add-on's result; the command unchanged when there is none, except
    // in load mode 0, where an add-on is made and destroyed around it.
    [[nodiscard]] GCommand* process(GCommand* command) override;
    int32_t capabilities() const override { return 0; }

    // 1 when an add-on is held.
    int32_t isLoaded() const { return m_addOn.get() != nullptr ? 1 : 0; }
    // Loads the library and answers a new add-on from its create entry, or
    // null. The proxy does not hold the answer.
    [[nodiscard]] GPeripheral* createAddOn();
    // Hands the held add-on to the destroy entry and unloads the library.
    void destroyAddOn();
    GPeripheral* addOn() const;
    const RWWString& createEntryName() const { return m_createEntryName; }
    const RWWString& destroyEntryName() const { return m_destroyEntryName; }
    int32_t kind() const { return m_kind; }
    int32_t loadMode() const { return m_loadMode; }
    const GDynamicLibrary& library() const { return m_library; }

    // The path of an add-on library named in the settings: a plain file
    // name, looked for in the driver directory only. False for a name with
    // a directory part or "..", or without platform services.
    [[nodiscard]] static bool addOnPath(const RWCString& name, RWWString& path);

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    void selectEntryNames();
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    GCountedPtr m_addOn;
    RWWString m_createEntryName;
    RWWString m_destroyEntryName;
    int32_t m_kind = 6;
    int32_t m_loadMode = eAddOnMode_Off;
    GDynamicLibrary m_library;
    const GCountedPtr m_storedHolder {};  // always empty
};

extern template class MPersistentClass<GPeripheralProxy, GPeripheral, ClassID::GPeripheralProxy>;

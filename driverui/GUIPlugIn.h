#pragma once
#include "driverui/PlugInContext.h"
#include "platform/modules/Modules.h"
#include "platform/rw/RWWString.h"

#include <cstdint>

// One bound UI plug-in library. A plug-in is named by a bare module name and
// loaded only from the driver directory; it is usable when it answers
// interface version 2 and exports the four other entries. Each plug-in keeps
// its own pPlugInData: the host puts it into the context for every call to
// this plug-in and takes back what the plug-in left there, so two plug-ins
// sharing one context never see each other's object.
class GUIPlugIn {
public:
    // Binds the name; isBound tells whether that worked.
    explicit GUIPlugIn(const RWWString& name);
    // Frees the library when one is loaded.
    ~GUIPlugIn();
    GUIPlugIn(const GUIPlugIn&) = delete;
    GUIPlugIn& operator=(const GUIPlugIn&) = delete;

    // 1 when the library loaded and is usable, else 0 with nothing loaded.
    int bind(const RWWString& name);
    // Frees the library; clears the version and the entries.
    void unbind();
    // The library of that name in the driver directory, or null. `error` is
    // -1 on success, else the reason (ERROR_INVALID_NAME for a name with a
    // separator or "..", else the module loader's last error).
    static HMODULE loadLibrary(const RWWString& name, LONG& error);

    int isBound() const { return m_module != nullptr ? 1 : 0; }
    HMODULE module() const { return m_module; }
    uint16_t version() const { return m_version; }
    const RWWString& name() const { return m_name; }
    // The object the plug-in stored in its context, null until it stored one.
    void* plugInData() const { return m_plugInData; }

    // Each calls the entry with this plug-in's own data in the context and
    // answers its 16-bit result, or 0 when the entry is missing or throws.
    uint16_t initialize(UI_PLUGIN_CONTEXT* context, uint16_t pageIndex);
    uint16_t destroy(UI_PLUGIN_CONTEXT* context);
    uint16_t configToSettings(UI_PLUGIN_CONTEXT* context);
    uint16_t settingsToConfig(UI_PLUGIN_CONTEXT* context);

private:
    template <class Call>
    uint16_t callWithOwnData(UI_PLUGIN_CONTEXT* context, Call call);

    RWWString m_name;
    HMODULE m_module = nullptr;
    uint16_t m_version = 0;
    PFNUIINTERFACEVERSION m_interfaceVersion = nullptr;
    PFNUIINITIALIZE m_initialize = nullptr;
    PFNUICONTEXTCALL m_destroy = nullptr;
    PFNUICONTEXTCALL m_configToSettings = nullptr;
    PFNUICONTEXTCALL m_settingsToConfig = nullptr;
    void* m_plugInData = nullptr;
};

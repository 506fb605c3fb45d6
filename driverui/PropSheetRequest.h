#pragma once
#include "platform/ui/ComPropSheet.h"

#include <cstdint>

class GAttributeComposite;
class GPlatformInfo;
class GUIDriver;
class MPersistentObject;

// What a property sheet of the driver object is built from; the plug-in
// context is made from it. It lives in memory only and carries pointers, so
// its size field is its sizeof.
struct PROPSHEET_REQUEST {
    uint32_t size;
    GUIDriver* driver;               // the driver object, not owned
    GPlatformInfo* platform;         // owned
    GAttributeComposite* settings;   // the current settings, owned
    MPersistentObject* deviceModel;  // the driver's, not owned
    HMODULE module;                  // the printer interface library
    uint32_t sheetKind;              // 0 when made; 3 document sheets, 4 device sheets
    uint32_t flags;                  // bit 0: the settings may not be changed
    HANDLE hostSheet;                // the common property sheet UI's handle, null when made
    PFNCOMPROPSHEET hostCallback;    // and its function, null when made
    HWND ownerWindow;                // null when made
    PFNPROPSHEETUI sheetFunction;    // null when made
    LPARAM sheetParameter;           // 0 when made
    uint16_t applyState;             // 2 when made
    uint16_t reserved;               // 0
    void* pluginContext;             // null when made
};

#pragma once
#include "driverui/PlugInContext.h"

#include <cstdint>

// The plug-in's entries, exported undecorated for the driver UI library.
extern "C" {
BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);
uint16_t UI_INTERFACEVERSION();
// The count pass (no page records) answers the pages asked for; the fill
// pass builds them into the records from the index on, or answers 0 and
// builds nothing when they would not fit the host's records or the index is
// the single-page request's, or the context already holds plug-in data.
uint16_t UI_INITIALIZE(UI_PLUGIN_CONTEXT* context, uint16_t pageIndex);
// Deletes this plug-in's pages and sheet model and clears pPlugInData; a
// context whose data is not a model this library made (none, or another
// plug-in's object) is left alone.
uint16_t UI_DESTROY(UI_PLUGIN_CONTEXT* context);
// Copies the printer's reported paper handling into the settings' printer
// options.
uint16_t UI_CONFIGTOSETTINGS(UI_PLUGIN_CONTEXT* context);
uint16_t UI_SETTINGSTOCONFIG(UI_PLUGIN_CONTEXT* context);
}

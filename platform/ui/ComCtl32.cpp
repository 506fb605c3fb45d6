// comctl32: the common controls as programs and libraries load them by name
// ("COMCTL32.DLL") to find the property-sheet functions with GetProcAddress.
// The entries have C linkage and the headless property sheets behind them.
// Modules here are found by name only, so the common-controls
// initialisation is exported under its name; the controls of the headless
// window system need no initialising.
#include "platform/ui/Prsht.h"

// Each exported name is the entry's; the C++ function of the same name is
// the headless implementation it calls.
extern "C" __attribute__((visibility("default"))) INT_PTR exportedPropertySheet(const PROPSHEETHEADERW* header) __asm__(
    "PropertySheetW");
extern "C" __attribute__((visibility("default"))) HPROPSHEETPAGE exportedCreatePage(const PROPSHEETPAGEW* page) __asm__(
    "CreatePropertySheetPageW");
extern "C" __attribute__((visibility("default"))) BOOL exportedDestroyPage(HPROPSHEETPAGE page) __asm__(
    "DestroyPropertySheetPage");
extern "C" __attribute__((visibility("default"))) void exportedInitCommonControls() __asm__("InitCommonControls");

INT_PTR exportedPropertySheet(const PROPSHEETHEADERW* header) { return PropertySheetW(header); }

HPROPSHEETPAGE exportedCreatePage(const PROPSHEETPAGEW* page) { return CreatePropertySheetPageW(page); }

BOOL exportedDestroyPage(HPROPSHEETPAGE page) { return DestroyPropertySheetPage(page); }

void exportedInitCommonControls() { }

#pragma once
#include "platform/ui/Prsht.h"

// The property-sheet functions of the common controls library, bound by name
// for a caller that shows a sheet without linking that library. It holds the
// library from construction to destruction, so it is not copyable: two
// copies would free it twice. When the binding is incomplete every operation
// answers 0 or null and calls nothing.
class GPropertySheetLibrary {
public:
    // Loads "COMCTL32.DLL", binds the three functions and the initialisation
    // and, when all are there, runs the initialisation once.
    GPropertySheetLibrary();
    virtual ~GPropertySheetLibrary();
    GPropertySheetLibrary(const GPropertySheetLibrary&) = delete;
    GPropertySheetLibrary& operator=(const GPropertySheetLibrary&) = delete;

    // 1 when the library and all four entries were found.
    int isBound() const;
    // 1 when the sheet ended with OK or after an Apply, 2 when it was
    // cancelled, 0 when it could not be shown.
    int propertySheet(const PROPSHEETHEADERW* header);
    HPROPSHEETPAGE createPage(const PROPSHEETPAGEW* page);
    BOOL destroyPage(HPROPSHEETPAGE page);

private:
    using PropertySheetProc = INT_PTR (*)(const PROPSHEETHEADERW*);
    using CreatePageProc = HPROPSHEETPAGE (*)(const PROPSHEETPAGEW*);
    using DestroyPageProc = BOOL (*)(HPROPSHEETPAGE);
    using InitializeProc = void (*)();

    HMODULE m_module;
    PropertySheetProc m_propertySheet = nullptr;
    CreatePageProc m_createPage = nullptr;
    DestroyPageProc m_destroyPage = nullptr;
    InitializeProc m_initialize = nullptr;
};

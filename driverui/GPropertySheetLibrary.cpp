/*
 * Binds the common controls' property-sheet functions at run time and forwards calls to them. The
 * constructor loads and initialises, the destructor frees, and each operation between checks the
 * binding first.
 */
#include "driverui/GPropertySheetLibrary.h"

#include "platform/modules/Modules.h"

GPropertySheetLibrary::GPropertySheetLibrary() : m_module(LoadLibraryW(u"COMCTL32.DLL"))
{
    if (m_module == nullptr) return;
    m_propertySheet = reinterpret_cast<PropertySheetProc>(GetProcAddress(m_module, "PropertySheetW"));
    m_createPage = reinterpret_cast<CreatePageProc>(GetProcAddress(m_module, "CreatePropertySheetPageW"));
    m_destroyPage = reinterpret_cast<DestroyPageProc>(GetProcAddress(m_module, "DestroyPropertySheetPage"));
    // The library's modules are found by name only: its initialisation is
    // exported under its name.
    m_initialize = reinterpret_cast<InitializeProc>(GetProcAddress(m_module, "InitCommonControls"));
    // isBound also covers m_initialize, so the call cannot go through a null pointer.
    if (isBound()) m_initialize();
}

GPropertySheetLibrary::~GPropertySheetLibrary()
{
    if (m_module) FreeLibrary(m_module);
}

int GPropertySheetLibrary::isBound() const
{
    return m_module && m_propertySheet && m_createPage && m_destroyPage && m_initialize ? 1 : 0;
}

int GPropertySheetLibrary::propertySheet(const PROPSHEETHEADERW* header)
{
    if (!isBound()) return 0;
    const INT_PTR result = m_propertySheet(header);
    // Shifts the system's answer so that 0 can mean failure: 1 stays 1, 0 becomes 2, and anything
    // else, such as -1, becomes 0.
    return result == 1 ? 1 : result == 0 ? 2 : 0;
}

HPROPSHEETPAGE GPropertySheetLibrary::createPage(const PROPSHEETPAGEW* page)
{
    return isBound() ? m_createPage(page) : nullptr;
}

BOOL GPropertySheetLibrary::destroyPage(HPROPSHEETPAGE page) { return isBound() ? m_destroyPage(page) : FALSE; }

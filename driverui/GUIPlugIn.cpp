/*
 * Loads one plug-in library, checks its interface version and forwards calls to its entries. bind
 * either leaves all required entries set or unloads everything, so a null entry means the plug-in
 * is not usable. Calls that take a context go through callWithOwnData, which swaps this plug-in's
 * object in and out and stops exceptions.
 */
#include "driverui/GUIPlugIn.h"

#include "platform/host/HostConfig.h"
#include "platform/text/TextConversion.h"

namespace {

// A plug-in's name is a module name and nothing else: no directory, no
// drive, no way out of the driver directory.
bool isBareModuleName(const std::u16string& name)
{
    // The dots are refused anywhere in the name, so "a..b" fails too.
    if (name.empty() || name.find(u"..") != std::u16string::npos) return false;
    for (const char16_t c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || c == u'\0') return false;
    }
    return true;
}

template <class Entry>
Entry entry(HMODULE module, const char* name)
{
    return reinterpret_cast<Entry>(GetProcAddress(module, name));
}

}  // namespace

GUIPlugIn::GUIPlugIn(const RWWString& name) { bind(name); }

GUIPlugIn::~GUIPlugIn() { unbind(); }

int GUIPlugIn::bind(const RWWString& name)
{
    // A rebind drops the old library first. The new name is kept even when binding then fails.
    unbind();
    m_name = name;
    LONG error = 0;
    m_module = loadLibrary(name, error);
    if (m_module == nullptr) return 0;
    m_interfaceVersion = entry<PFNUIINTERFACEVERSION>(m_module, UI_ENTRY_INTERFACEVERSION);
    if (m_interfaceVersion != nullptr) {
        try {
            m_version = m_interfaceVersion();
        } catch (...) {
            m_version = 0;
        }
    }
    // With another version the entries are not looked up and stay null, so the test below unloads
    // the library.
    if (m_version == UI_INTERFACE_VERSION) {
        m_initialize = entry<PFNUIINITIALIZE>(m_module, UI_ENTRY_INITIALIZE);
        m_destroy = entry<PFNUICONTEXTCALL>(m_module, UI_ENTRY_DESTROY);
        m_configToSettings = entry<PFNUICONTEXTCALL>(m_module, UI_ENTRY_CONFIGTOSETTINGS);
        m_settingsToConfig = entry<PFNUICONTEXTCALL>(m_module, UI_ENTRY_SETTINGSTOCONFIG);
    }
    if (m_initialize == nullptr || m_destroy == nullptr || m_configToSettings == nullptr ||
        m_settingsToConfig == nullptr) {
        unbind();
        return 0;
    }
    return 1;
}

// Does not call the plug-in's destroy entry. Whoever holds a plug-in with live data must call
// destroy first, while the library's code is still loaded.
void GUIPlugIn::unbind()
{
    if (m_module != nullptr) FreeLibrary(m_module);
    m_module = nullptr;
    m_version = 0;
    m_interfaceVersion = nullptr;
    m_initialize = nullptr;
    m_destroy = nullptr;
    m_configToSettings = nullptr;
    m_settingsToConfig = nullptr;
    m_plugInData = nullptr;
}

HMODULE GUIPlugIn::loadLibrary(const RWWString& name, LONG& error)
{
    if (!isBareModuleName(name.str())) {
        error = ERROR_INVALID_NAME;
        return nullptr;
    }
    std::u16string path;
    // Converting the name and building the path can throw; that is reported as an invalid name
    // instead of leaving this function.
    try {
        path = kv::platform::utf8ToUtf16(
            (kv::platform::HostConfig::driverDirectory() / kv::platform::utf16ToUtf8(name.str())).string());
    } catch (const std::exception&) {
        error = ERROR_INVALID_NAME;
        return nullptr;
    }
    HMODULE module = LoadLibraryW(path.c_str());
    error = module != nullptr ? -1 : static_cast<LONG>(GetLastError());
    return module;
}

// Puts this plug-in's object into the shared context, makes the call and takes back whatever
// pointer is there afterwards. The pointer is taken back even after an exception, so an object
// stored before the throw is not lost and destroy can still pass it on.
template <class Call>
uint16_t GUIPlugIn::callWithOwnData(UI_PLUGIN_CONTEXT* context, Call call)
{
    if (context == nullptr) return 0;
    context->pPlugInData = m_plugInData;
    uint16_t result = 0;
    try {
        result = call();
    } catch (...) {
        result = 0;
    }
    m_plugInData = context->pPlugInData;
    return result;
}

uint16_t GUIPlugIn::initialize(UI_PLUGIN_CONTEXT* context, uint16_t pageIndex)
{
    if (m_initialize == nullptr) return 0;
    return callWithOwnData(context, [&] { return m_initialize(context, pageIndex); });
}

uint16_t GUIPlugIn::destroy(UI_PLUGIN_CONTEXT* context)
{
    if (m_destroy == nullptr) return 0;
    const uint16_t result = callWithOwnData(context, [&] { return m_destroy(context); });
    // The plug-in freed its object.
    m_plugInData = nullptr;
    // Clears the shared context as well, so no pointer to the freed object stays there.
    if (context != nullptr) context->pPlugInData = nullptr;
    return result;
}

uint16_t GUIPlugIn::configToSettings(UI_PLUGIN_CONTEXT* context)
{
    if (m_configToSettings == nullptr) return 0;
    return callWithOwnData(context, [&] { return m_configToSettings(context); });
}

uint16_t GUIPlugIn::settingsToConfig(UI_PLUGIN_CONTEXT* context)
{
    if (m_settingsToConfig == nullptr) return 0;
    return callWithOwnData(context, [&] { return m_settingsToConfig(context); });
}

/*
 * Loads numbered strings from a module or from the running toolbox's resources, and puts a text
 * into a format's "%s"; without a module the string is empty.
 */
#include "toolbox/app/ToolboxStrings.h"

#include "platform/resources/Resources.h"
#include "toolbox/app/CToolboxApp.h"
#include "toolbox/app/CToolboxResources.h"

#include <algorithm>

std::string LoadModuleString(HMODULE module, UINT id, int size)
{
    if (!module || id > 0xFFFF || size <= 0) return {};
    std::string text(static_cast<size_t>(size), '\0');
    // LoadStringA answers the length without the terminator, or 0 on failure, so this cuts off the
    // unused rest.
    text.resize(static_cast<size_t>(std::max(LoadStringA(module, id, text.data(), size), 0)));
    return text;
}

std::string LoadToolboxString(UINT id, int size)
{
    CToolboxApp* app = CToolboxApp::Instance();
    return LoadModuleString(app && app->Resources() ? app->Resources()->ToolboxModule() : nullptr, id, size);
}

std::string FormatOneText(const std::string& format, const std::string& text)
{
    size_t at = format.find("%s");
    return at == std::string::npos ? format : format.substr(0, at) + text + format.substr(at + 2);
}

/*
 * Holds the module that strings are loaded from, together with small window and drawing helpers.
 * The resource library is shared through a load count, so each successful load needs one matching
 * free. String loading uses that library alone and yields empty text while it is not loaded. The
 * plug-in's own module is kept separately and serves to find its folder.
 */
#include "uiplugin/GUIResources.h"

#include "platform/dc/WinGdi.h"
#include "platform/modules/Modules.h"
#include "platform/resources/Resources.h"
#include "platform/text/TextConversion.h"

#include <array>
#include <string>

namespace {

HMODULE g_resourceModule = nullptr;
HMODULE g_ownModule = nullptr;
uint16_t g_loadCount = 0;

}  // namespace

namespace GUIResources {

int loadResourceLibrary(const RWWString& path)
{
    // Only the first load opens a file; later ones just raise the count, and their path is
    // ignored.
    if (g_loadCount == 0) {
        g_resourceModule = LoadLibraryExW(path.data(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        // A failed load leaves the count at 0, so the next call tries again and no free is owed.
        if (!g_resourceModule) return 0;
    }
    ++g_loadCount;
    return 1;
}

void freeResourceLibrary()
{
    if (g_loadCount == 0) return;
    // After two loads the first free only lowers the count to 1; the second unloads the library.
    if (--g_loadCount == 0 && g_resourceModule) {
        FreeLibrary(g_resourceModule);
        g_resourceModule = nullptr;
    }
}

HMODULE resourceModule() { return g_resourceModule; }

HMODULE ownModule() { return g_ownModule; }

void setOwnModule(HMODULE module)
{
    // The first non-null module stays; later calls change nothing.
    if (!g_ownModule) g_ownModule = module;
}

RWWString ownModuleFolder()
{
    if (!g_ownModule) return RWWString();
    const std::filesystem::path file = kv::platform::moduleFilePath(g_ownModule);
    if (file.empty() || !file.has_parent_path()) return RWWString();
    std::string folder = file.parent_path().string();
    // The closing separator lets a file name be appended directly.
    folder.push_back('/');
    return RWWString(kv::platform::utf8ToUtf16(folder));
}

int loadString(UINT id, RWWString& text)
{
    // Room for 255 characters and the terminator; longer strings are cut.
    std::array<char16_t, 256> buffer {};
    const int length =
        g_resourceModule ? LoadStringW(g_resourceModule, id, buffer.data(), static_cast<int>(buffer.size())) : 0;
    text = length > 0 ? RWWString(buffer.data(), static_cast<size_t>(length)) : RWWString();
    return length > 0 ? length : 0;
}

int messageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style)
{
    return MessageBoxW(owner, text, caption, style);
}

void setItemTextIfChanged(HWND dialog, int item, const RWWString& text)
{
    HWND window = GetDlgItem(dialog, item);
    if (!window) return;
    // One character more than the new text is enough to tell a longer one.
    std::u16string shown(text.length() + 2, u'\0');
    // For a new text of 3 characters the buffer holds 5, so up to 4 are read and a longer old text
    // still compares as different.
    const int read = GetWindowTextW(window, shown.data(), static_cast<int>(shown.size()));
    shown.resize(static_cast<size_t>(read > 0 ? read : 0));
    if (shown != text.str()) SetWindowTextW(window, text.data());
}

int fillButtonFace(HDC dc, RECT& rect)
{
    POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    // The rectangle is converted in place, so the caller gets it back in logical units, even when
    // no brush can be made.
    DPtoLP(dc, corners, 2);
    rect = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    if (!brush) return 0;
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
    return 1;
}

int isSpecialPaperCode(int16_t code) { return (code >= 8 && code <= 16) || code == 50 || code == 52 ? 1 : 0; }

}  // namespace GUIResources

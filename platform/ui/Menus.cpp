/*
 * Keeps menus as data in memory behind the Win32 menu calls and lets a script choose from them.
 * One table, guarded by modelLock(), maps a handle to its entries; a sub-menu is an ordinary menu
 * whose handle sits in the id of an MF_POPUP entry. Menus start empty or from a parsed template
 * and change through the insert, take, check and enable calls. A choice is tested by choosable,
 * journaled, then sent or posted as WM_COMMAND or returned. GetSystemMenu calls newMenu with the
 * lock held, so modelLock() must let a thread take it again.
 */
#include "platform/ui/WindowModel.h"

#include "platform/resources/Resources.h"
#include "platform/resources/Templates.h"
#include "platform/text/TextConversion.h"

#include <algorithm>

namespace kv::ui {
namespace {

using kv::platform::ansiToUtf16;
using kv::platform::utf16ToUtf8;

struct MenuEntry {
    UINT flags = 0;
    UINT_PTR id = 0;  // the command, or the sub-menu of an MF_POPUP item
    std::u16string text;
};

struct Menus {
    std::map<uintptr_t, std::vector<MenuEntry>> menus;
    // Rises by 4 with each new menu (0x30010, 0x30014, ...) and is not reused, so the handle of a
    // destroyed menu finds nothing instead of a later menu.
    uintptr_t next = 0x30010;
};

Menus& menus()
{
    static Menus* m = new Menus;
    return *m;
}

HMENU newMenu()
{
    std::lock_guard guard(modelLock());
    uintptr_t value = menus().next;
    menus().next += 4;
    menus().menus[value];
    return reinterpret_cast<HMENU>(value);
}

// The caller must hold modelLock() while it uses the pointer, since another thread could otherwise
// erase the menu or grow its vector. Null for an unknown handle.
std::vector<MenuEntry>* menuOf(HMENU menu)
{
    auto it = menus().menus.find(reinterpret_cast<uintptr_t>(menu));
    return it == menus().menus.end() ? nullptr : &it->second;
}

// The entry named by command or by position.
MenuEntry* entryOf(HMENU menu, UINT item, UINT flags)
{
    auto* entries = menuOf(menu);
    if (!entries) return nullptr;
    if (flags & MF_BYPOSITION) return item < entries->size() ? &(*entries)[item] : nullptr;
    // Pop-up items are skipped because their id holds a handle, not a command. With duplicate
    // commands the first entry wins.
    for (auto& e : *entries)
        if (!(e.flags & MF_POPUP) && e.id == item) return &e;
    return nullptr;
}

HMENU build(const std::vector<kv::platform::MenuItem>& items)
{
    HMENU menu = newMenu();
    for (const auto& item : items) {
        UINT_PTR id = item.id;
        // The sub-menu is built before the lock is taken for this entry, and the parent is looked
        // up anew for each item, so no pointer is held across the recursion.
        if (item.flags & MF_POPUP) id = reinterpret_cast<UINT_PTR>(build(item.children));
        std::lock_guard guard(modelLock());
        menuOf(menu)->push_back(MenuEntry {item.flags, id, item.text});
    }
    return menu;
}

// Gives one line for the journal, such as 1 "Open" | - | 2 "Exit" grayed. A pop-up shows its
// handle as the number, 0x30014 as 196628, and its own entries are not listed.
std::string describe(HMENU menu)
{
    std::string text;
    std::lock_guard guard(modelLock());
    auto* entries = menuOf(menu);
    if (!entries) return text;
    for (const auto& e : *entries) {
        if (!text.empty()) text += " | ";
        if (e.flags & MF_SEPARATOR)
            text += "-";
        else
            text += std::to_string(e.id) + " \"" + utf16ToUtf8(e.text) + "\"" + (e.flags & MF_GRAYED ? " grayed" : "") +
                (e.flags & MF_CHECKED ? " checked" : "");
    }
    return text;
}

// A user can choose only an item that is there and not grayed, in the menu
// or one of its sub-menus that is not grayed.
bool choosable(HMENU menu, UINT_PTR command)
{
    std::vector<HMENU> subMenus;
    {
        std::lock_guard guard(modelLock());
        auto* entries = menuOf(menu);
        if (!entries) return false;
        for (const auto& e : *entries) {
            if (e.flags & MF_POPUP) {
                // Sub-menus are noted here and searched once the lock is released. Leaving out a
                // grayed one puts everything beneath it out of reach too.
                if (!(e.flags & MF_GRAYED)) subMenus.push_back(reinterpret_cast<HMENU>(e.id));
            } else if (!(e.flags & (MF_SEPARATOR | MF_GRAYED)) && e.id == command) {
                return true;
            }
        }
    }
    return std::any_of(subMenus.begin(), subMenus.end(), [&](HMENU sub) { return choosable(sub, command); });
}

}  // namespace
}  // namespace kv::ui

using namespace kv::ui;

HMENU CreatePopupMenu() { return newMenu(); }
HMENU CreateMenu() { return newMenu(); }

BOOL InsertMenuA(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem)
{
    std::lock_guard guard(modelLock());
    auto* entries = menuOf(hMenu);
    if (!entries) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    // Only these four flags are stored; MF_BYPOSITION steers this call alone.
    MenuEntry e {uFlags & (MF_GRAYED | MF_CHECKED | MF_POPUP | MF_SEPARATOR), uIDNewItem,
        (uFlags & MF_SEPARATOR) || !lpNewItem ? std::u16string() : ansiToUtf16(lpNewItem)};
    // The end is the default, and a position beyond it is clamped: 9 in a menu of three entries
    // inserts at 3. A command that is not found also leaves the new entry at the end.
    size_t at = entries->size();
    if (uPosition != 0xFFFFFFFFu) {
        if (uFlags & MF_BYPOSITION) {
            at = std::min<size_t>(uPosition, entries->size());
        } else {
            for (size_t i = 0; i < entries->size(); ++i)
                if ((*entries)[i].id == uPosition) at = i;
        }
    }
    entries->insert(entries->begin() + static_cast<ptrdiff_t>(at), e);
    return TRUE;
}

BOOL AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem)
{
    return InsertMenuA(hMenu, 0xFFFFFFFFu, uFlags & ~MF_BYPOSITION, uIDNewItem, lpNewItem);
}

namespace {

// Takes the item out of the menu; its sub-menu, if any, in *subMenu.
BOOL takeItem(HMENU hMenu, UINT uPosition, UINT uFlags, HMENU* subMenu)
{
    std::lock_guard guard(modelLock());
    auto* entries = menuOf(hMenu);
    MenuEntry* e = entryOf(hMenu, uPosition, uFlags);
    // The sub-menu's handle must be read before the erase, which destroys the entry e points to.
    // By command entryOf finds no pop-ups, so taking one out needs MF_BYPOSITION.
    if (!entries || !e) return FALSE;
    *subMenu = e->flags & MF_POPUP ? reinterpret_cast<HMENU>(e->id) : nullptr;
    entries->erase(entries->begin() + (e - entries->data()));
    return TRUE;
}

}  // namespace

BOOL DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags)
{
    HMENU subMenu = nullptr;
    if (!takeItem(hMenu, uPosition, uFlags, &subMenu)) return FALSE;
    if (subMenu) DestroyMenu(subMenu);
    return TRUE;
}

BOOL RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags)
{
    HMENU subMenu = nullptr;
    // The sub-menu's handle is dropped but its menu stays in the table, unlike in DeleteMenu, so a
    // caller that got it from GetSubMenu can go on using it.
    return takeItem(hMenu, uPosition, uFlags, &subMenu);
}

HMENU GetMenu(HWND hWnd)
{
    std::lock_guard guard(modelLock());
    Window* w = find(hWnd);
    return w ? w->menu : nullptr;
}

BOOL DrawMenuBar(HWND hWnd) { return GetMenu(hWnd) ? TRUE : FALSE; }

BOOL DestroyMenu(HMENU hMenu)
{
    std::vector<HMENU> subMenus;
    {
        std::lock_guard guard(modelLock());
        auto* entries = menuOf(hMenu);
        if (!entries) return FALSE;
        // The handles are copied out because the erase destroys the entries holding them. Erasing
        // before recursing also ends the recursion if a menu is reached twice: the second visit
        // finds nothing.
        for (const auto& e : *entries)
            if (e.flags & MF_POPUP) subMenus.push_back(reinterpret_cast<HMENU>(e.id));
        menus().menus.erase(reinterpret_cast<uintptr_t>(hMenu));
    }
    for (HMENU sub : subMenus)
        DestroyMenu(sub);
    return TRUE;
}

int GetMenuItemCount(HMENU hMenu)
{
    std::lock_guard guard(modelLock());
    auto* entries = menuOf(hMenu);
    // An unknown handle gives -1 and an empty menu 0; TrackPopupMenu relies on the difference to
    // check its argument.
    return entries ? static_cast<int>(entries->size()) : -1;
}

UINT GetMenuItemID(HMENU hMenu, int nPos)
{
    std::lock_guard guard(modelLock());
    MenuEntry* e = nPos < 0 ? nullptr : entryOf(hMenu, static_cast<UINT>(nPos), MF_BYPOSITION);
    return e && !(e->flags & MF_POPUP) ? static_cast<UINT>(e->id) : 0xFFFFFFFFu;
}

HMENU GetSubMenu(HMENU hMenu, int nPos)
{
    std::lock_guard guard(modelLock());
    MenuEntry* e = nPos < 0 ? nullptr : entryOf(hMenu, static_cast<UINT>(nPos), MF_BYPOSITION);
    return e && (e->flags & MF_POPUP) ? reinterpret_cast<HMENU>(e->id) : nullptr;
}

DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck)
{
    std::lock_guard guard(modelLock());
    // uCheck serves twice: MF_BYPOSITION says how to find the entry, MF_CHECKED is the new state.
    // The previous state is returned, MF_CHECKED or 0.
    MenuEntry* e = entryOf(hMenu, uIDCheckItem, uCheck);
    if (!e) return 0xFFFFFFFFu;
    DWORD old = e->flags & MF_CHECKED;
    e->flags = (e->flags & ~MF_CHECKED) | (uCheck & MF_CHECKED);
    return old;
}

BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable)
{
    std::lock_guard guard(modelLock());
    MenuEntry* e = entryOf(hMenu, uIDEnableItem, uEnable);
    if (!e) return -1;
    BOOL old = static_cast<BOOL>(e->flags & MF_GRAYED);
    e->flags = (e->flags & ~MF_GRAYED) | (uEnable & MF_GRAYED);
    return old;
}

// Every window shares one system menu; its commands reach the window as
// WM_SYSCOMMAND when the script chooses them.
HMENU GetSystemMenu(HWND hWnd, BOOL)
{
    static HMENU system = nullptr;
    if (!IsWindow(hWnd)) return nullptr;
    std::lock_guard guard(modelLock());
    // Built on first use under the lock, so two threads asking at once cannot each make one.
    if (!system) {
        system = newMenu();
        menuOf(system)->push_back(MenuEntry {0, SC_RESTORE, u"Restore"});
        menuOf(system)->push_back(MenuEntry {0, SC_MINIMIZE, u"Minimize"});
        menuOf(system)->push_back(MenuEntry {0, SC_CLOSE, u"Close"});
    }
    return system;
}

namespace kv::ui {

bool chooseFromMenuBar(HWND window, UINT command)
{
    HMENU bar = GetMenu(window);
    if (!bar) return false;
    const bool chosen = choosable(bar, command);
    // Journaled before the send, because the window procedure may change the menu while it handles
    // the command.
    journal("menu", describe(bar) + " [chosen " + std::to_string(chosen ? command : 0) + "]");
    if (chosen) SendMessageA(window, WM_COMMAND, command, 0);
    return chosen;
}

std::vector<std::pair<std::u16string, bool>> menuBarItems(HMENU menu)
{
    std::vector<std::pair<std::u16string, bool>> items;
    std::lock_guard guard(modelLock());
    // Separators are left out, so an index in the result is not a menu position: File, separator,
    // grayed Help gives File with true at 0 and Help with false at 1.
    if (auto* entries = menuOf(menu))
        for (const auto& e : *entries)
            if (!(e.flags & MF_SEPARATOR)) items.emplace_back(e.text, !(e.flags & MF_GRAYED));
    return items;
}

}  // namespace kv::ui

HMENU LoadMenuA(HINSTANCE hInstance, LPCSTR lpMenuName)
{
    HRSRC resource = FindResourceA(static_cast<HMODULE>(hInstance), lpMenuName, RT_MENU);
    if (!resource) return nullptr;
    HGLOBAL data = LoadResource(static_cast<HMODULE>(hInstance), resource);
    auto items =
        kv::platform::parseMenuTemplate(LockResource(data), SizeofResource(static_cast<HMODULE>(hInstance), resource));
    return items ? build(*items) : nullptr;
}

// The command comes from the script; without TPM_RETURNCMD it is posted to
// the window as WM_COMMAND.
BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int, int, int, HWND hWnd, const RECT*)
{
    if (GetMenuItemCount(hMenu) < 0) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    // Sent before the choice is tested, so the window can fill the menu or gray items first and
    // choosable sees the outcome.
    if (!(uFlags & TPM_NONOTIFY)) SendMessageA(hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hMenu), 0);
    long long choice = nextMenuChoice();
    // A choice that is not positive or cannot be chosen becomes 0: with TPM_RETURNCMD that 0 is
    // returned, without it nothing is posted.
    UINT command = choice > 0 && choosable(hMenu, static_cast<UINT_PTR>(choice)) ? static_cast<UINT>(choice) : 0;
    journal("menu", describe(hMenu) + " [chosen " + std::to_string(command) + "]");
    if (!(uFlags & TPM_NONOTIFY)) SendMessageA(hWnd, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(hMenu), 0);
    if (uFlags & TPM_RETURNCMD) return static_cast<BOOL>(command);
    if (command) PostMessageA(hWnd, WM_COMMAND, command, 0);
    return TRUE;
}

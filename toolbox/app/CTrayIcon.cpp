/*
 * Keeps one notification record and sends it to the shell under a lock. Bind must succeed before a
 * call has an effect; SetCallback, SetTip, SetIcon and Remove all go through Notify, which merges
 * their values into the record.
 */
#include "toolbox/app/CTrayIcon.h"

#include "platform/threads/Thread.h"

#include <atomic>
#include <cstring>

namespace {

// Set by the process's first notification of any tray icon, cleared when
// the icon is removed.
std::atomic<bool> g_iconAdded {false};

}  // namespace

CTrayIcon::CTrayIcon() : m_iconId(GetTickCount()) { }

CTrayIcon::~CTrayIcon() { Unbind(); }

int CTrayIcon::Bind(HINSTANCE instance)
{
    std::lock_guard guard(m_lock);
    m_shell = LoadLibraryExA("shell32.dll", nullptr, 0);
    if (!m_shell) return 0;
    // The entry has a C signature of its own.
    m_notify = reinterpret_cast<NotifyFunction>(GetProcAddress(m_shell, "Shell_NotifyIconA"));
    if (!m_notify) return 0;
    m_record.szTip[0] = 0;
    m_instance = instance;
    return 1;
}

void CTrayIcon::Unbind()
{
    if (!m_shell) return;
    // Remove takes the lock in Notify, and std::mutex is not recursive, so it has to run before
    // the lock is taken here.
    if (m_notify) Remove();
    std::lock_guard guard(m_lock);
    FreeLibrary(m_shell);
    m_shell = nullptr;
    m_notify = nullptr;
}

BOOL CTrayIcon::Notify(
    HWND window, UINT callbackMessage, UINT iconId, HICON icon, const char* tip, UINT flags, DWORD action)
{
    std::lock_guard guard(m_lock);
    if (!m_shell || !m_notify) return 0;
    // The setters all ask for NIM_ADD: three in a row send one add and two modifies.
    if (g_iconAdded && action == NIM_ADD) action = NIM_MODIFY;
    m_record.cbSize = kRecordSize;
    // Values left out keep those of earlier calls, so SetTip and SetIcon rely on the window
    // SetCallback stored.
    if (window) m_record.hWnd = window;
    if (callbackMessage) m_record.uCallbackMessage = callbackMessage;
    if (iconId) m_record.uID = iconId;
    m_record.uFlags = flags;
    m_record.hIcon = icon;
    if (tip) {
        // An 80-character tip gives n = 63, with the terminator at index 63.
        size_t n = strnlen(tip, kTipLength);
        std::memcpy(m_record.szTip, tip, n);
        m_record.szTip[n] = 0;
    }
    BOOL result = m_notify(action, &m_record);
    // A removed icon is added afresh by the next toolbox of the process.
    g_iconAdded = action != NIM_DELETE;
    return result;
}

BOOL CTrayIcon::SetCallback(HWND window, UINT message)
{
    return Notify(window, message, m_iconId, nullptr, nullptr, NIF_MESSAGE, NIM_ADD);
}

BOOL CTrayIcon::SetTip(const char* text) { return Notify(nullptr, 0, m_iconId, nullptr, text, NIF_TIP, NIM_ADD); }

BOOL CTrayIcon::SetIcon(HICON icon) { return Notify(nullptr, 0, m_iconId, icon, nullptr, NIF_ICON, NIM_ADD); }

BOOL CTrayIcon::Remove() { return Notify(nullptr, 0, m_iconId, nullptr, nullptr, NIF_ICON, NIM_DELETE); }

#pragma once
#include "platform/modules/Modules.h"
#include "platform/shell/ShellApi.h"

#include <mutex>

// The toolbox's icon in the notification area: a wrapper of the shell's
// Shell_NotifyIconA, found by name in "shell32.dll". The first call of the
// process adds the icon; every later "add" modifies it. Without the shell
// library every call answers 0 and nothing shows.
class CTrayIcon {
public:
    static constexpr DWORD kRecordSize = 88;  // the record's size as 32-bit callers set it
    static constexpr int kTipLength = 63;

    CTrayIcon();  // the icon id is the tick count now
    ~CTrayIcon();
    CTrayIcon(const CTrayIcon&) = delete;
    CTrayIcon& operator=(const CTrayIcon&) = delete;

    // Loads the shell library; 0 when it or its entry is missing.
    int Bind(HINSTANCE instance);
    // Removes the icon and frees the shell library.
    void Unbind();

    // The shell call's result; 0 when not bound. The window, message and icon
    // id go into the record only when non-zero; a tip is cut to 63 characters.
    BOOL Notify(HWND window, UINT callbackMessage, UINT iconId, HICON icon, const char* tip, UINT flags, DWORD action);
    BOOL SetCallback(HWND window, UINT message);
    BOOL SetTip(const char* text);
    BOOL SetIcon(HICON icon);
    BOOL Remove();

    UINT IconId() const { return m_iconId; }

private:
    using NotifyFunction = BOOL (*)(DWORD, NOTIFYICONDATAA*);

    // The record, the function and the process-wide added flag are used from
    // the user-interface thread and the status thread.
    std::mutex m_lock;
    NOTIFYICONDATAA m_record {};
    NotifyFunction m_notify = nullptr;
    UINT m_iconId;
    HINSTANCE m_instance = nullptr;
    HMODULE m_shell = nullptr;
};

// shell32: the shell library as programs load it by name ("shell32.dll") to
// find Shell_NotifyIconA with GetProcAddress. Its entry has C linkage and
// the platform's own notification-area stand-in behind it.
#include "platform/shell/ShellApi.h"

// The exported name is the entry's; the C++ function of the same name is the
// stand-in it calls.
extern "C" __attribute__((visibility("default"))) BOOL exportedNotifyIcon(DWORD message, NOTIFYICONDATAA* data) __asm__(
    "Shell_NotifyIconA");

BOOL exportedNotifyIcon(DWORD message, NOTIFYICONDATAA* data) { return Shell_NotifyIconA(message, data); }

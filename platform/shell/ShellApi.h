#pragma once
// The shell's notification-area icon, the help engine and opening addresses
// in the browser, as stand-ins that record what they were asked
// (ShellControl.h reads it). Only http and https addresses reach a browser.
#include "platform/ui/WinUser.h"

struct NOTIFYICONDATAA {
    DWORD cbSize;  // sizeof(NOTIFYICONDATAA), or 88 as 32-bit callers set it
    HWND hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    HICON hIcon;
    CHAR szTip[64];
};

inline constexpr DWORD NIM_ADD = 0;
inline constexpr DWORD NIM_MODIFY = 1;
inline constexpr DWORD NIM_DELETE = 2;
inline constexpr UINT NIF_MESSAGE = 0x1;
inline constexpr UINT NIF_ICON = 0x2;
inline constexpr UINT NIF_TIP = 0x4;

// Adds, changes or removes the icon of (window, ID): NIM_ADD fails for an
// icon that exists, NIM_MODIFY and NIM_DELETE for one that does not.
BOOL Shell_NotifyIconA(DWORD dwMessage, NOTIFYICONDATAA* lpData);

inline constexpr UINT HELP_CONTEXT = 0x0001;
inline constexpr UINT HELP_QUIT = 0x0002;
inline constexpr UINT HELP_CONTEXTMENU = 0x000A;
inline constexpr UINT HELP_WM_HELP = 0x000C;
inline constexpr UINT HELP_TCARD = 0x8000;

// Records the request. A HELP_TCARD request opens a training card that talks
// to the window with WM_TCARD (kv::shell::trainingCardAction): two hidden
// top-level windows of the calling thread, of the classes "MS_TCARDHELP" (the
// card) and "MS_WINTOPIC_SECONDARY" (the topic in the help file's secondary
// window). HELP_QUIT, alone or with HELP_TCARD, closes the card, and so does
// WM_CLOSE to either window. Always TRUE for a file name.
BOOL WinHelpA(HWND hWndMain, LPCSTR lpszHelp, UINT uCommand, ULONG_PTR dwData);

inline constexpr int SE_ERR_FNF = 2;
inline constexpr int SE_ERR_ACCESSDENIED = 5;
inline constexpr int SE_ERR_NOASSOC = 31;

// Opens an http or https address, or a local regular file (an absolute
// path) that exists and is not executable, with the browser launcher (the
// verb "open" or none, no parameters), given the address as its one
// argument, and answers 33 or more when it started. An address that begins
// with "www." is an http address, as the system's shell completes it.
// A program (a file in Windows or host form that may be run) is run only
// with an http or https address as its parameters, given as its one
// argument (recorded as a program start). Anything else is refused: a
// missing file, a program without an address, another scheme, other
// parameters (SE_ERR_ACCESSDENIED or SE_ERR_NOASSOC).
HINSTANCE ShellExecuteA(
    HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR lpDirectory, INT nShowCmd);
// The program that opens an existing file (a name relative to lpDirectory
// when that is given): the one the registry's file type of its extension
// names in "<type>\shell\open\command" (its first word, or its quoted
// start, a file that may be run), else for ".htm" and ".html" the browser
// launcher found on PATH. Its host path goes to lpResult (MAX_PATH bytes)
// and the answer is 33 or more; SE_ERR_FNF for a missing file,
// SE_ERR_NOASSOC when no program is found.
HINSTANCE FindExecutableA(LPCSTR lpFile, LPCSTR lpDirectory, LPSTR lpResult);

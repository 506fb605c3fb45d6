#pragma once
// The common open-file dialog of the headless window system. The user's
// answer (folder, chosen names, filter) comes from the test script
// (kv::ui::answerOpenFile); a dialog the script does not answer is
// cancelled. Every dialog and its answer go to the journal.
#include "platform/ui/WinUser.h"

inline constexpr DWORD OFN_HIDEREADONLY = 0x4;
inline constexpr DWORD OFN_ALLOWMULTISELECT = 0x200;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x800;
inline constexpr DWORD OFN_EXPLORER = 0x80000;

// Only the fields our callers fill or read, in the system's order.
struct OPENFILENAMEW {
    DWORD lStructSize;
    HWND hwndOwner;
    LPCWSTR lpstrFilter;  // pairs of zero-ended texts (name, patterns), ended by an empty text
    DWORD nFilterIndex;   // 1 for the first pair
    LPWSTR lpstrFile;
    DWORD nMaxFile;  // characters
    LPCWSTR lpstrInitialDir;
    LPCWSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;  // where the first name starts in lpstrFile
    LPCWSTR lpstrDefExt;
};

// TRUE when the user confirmed. One name comes back as a whole path; with
// OFN_ALLOWMULTISELECT and OFN_EXPLORER several names come back as the
// folder, then each name, each zero-ended, with an empty text at the end.
// FALSE, with nothing written, when the user cancelled, when the names do
// not fit into nMaxFile characters, or for a bad structure.
BOOL GetOpenFileNameW(OPENFILENAMEW* lpofn);

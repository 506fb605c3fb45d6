#pragma once
// The process's font table over fontconfig: the system's fonts, every font
// file in the fonts folder under the Windows directory, and the files added
// with AddFontResourceA. Text drawn by the device contexts finds them all.
#include "platform/dc/WinGdi.h"

inline constexpr int LF_FULLFACESIZE = 64;
inline constexpr DWORD TRUETYPE_FONTTYPE = 0x4;

struct ENUMLOGFONTEXA {
    LOGFONTA elfLogFont;
    BYTE elfFullName[LF_FULLFACESIZE];
    BYTE elfStyle[LF_FACESIZE];
    BYTE elfScript[LF_FACESIZE];
};
struct TEXTMETRICA;  // not filled: the callback gets null

// The callback gets an ENUMLOGFONTEXA (as its LOGFONTA) for each face; a 0
// answer ends the enumeration.
using FONTENUMPROCA = int (*)(const LOGFONTA* font, const TEXTMETRICA* metric, DWORD fontType, LPARAM lParam);

// Every face whose family is the LOGFONTA's face name (any case), or every
// face for an empty name, whatever the character set; the device context is
// not used. Answers the callback's last answer (1 when it was never called).
int EnumFontFamiliesExA(HDC hdc, LOGFONTA* lpLogfont, FONTENUMPROCA lpProc, LPARAM lParam, DWORD dwFlags);

inline constexpr BYTE ANSI_CHARSET = 0;
inline constexpr BYTE SYMBOL_CHARSET = 2;
struct TEXTMETRICW;  // not filled: the callback gets null
using FONTENUMPROCW = int (*)(const LOGFONTW* font, const TEXTMETRICW* metric, DWORD fontType, LPARAM lParam);

// One LOGFONTW for each family of the table's outline fonts, in the table's
// order, or only for the family named by `lpszFamily` (any case) when it is
// not null: its face name, ANSI_CHARSET when the family's first face covers
// the Latin letters, else SYMBOL_CHARSET; the font type is
// TRUETYPE_FONTTYPE. The device context is not used. Answers the callback's
// last answer (1 when it was never called); a 0 answer ends the enumeration.
int EnumFontFamiliesW(HDC hdc, LPCWSTR lpszFamily, FONTENUMPROCW lpProc, LPARAM lParam);

// Adds a font file (Windows form or host path) to the table: the number of
// faces it holds, 0 when it is no font.
int AddFontResourceA(LPCSTR lpFileName);

// Takes a file added, or one of the fonts folder, out of the table.
BOOL RemoveFontResourceA(LPCSTR lpFileName);

namespace kv::dc {

// Empties cairo's font caches and fontconfig's configuration when the process
// ends (cairo's first, as they refer to fontconfig's), so leak checks see
// nothing; registered once, by whoever uses fonts first.
void releaseFontCachesAtExit();

}  // namespace kv::dc

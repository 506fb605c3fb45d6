#pragma once
#include "platform/rw/RWWString.h"
#include "platform/ui/WinUser.h"

#include <cstdint>

class GSheetModel;

// The driver UI resource library (dialogs, strings, bitmaps), loaded once for
// all plug-in instances of the process and counted, and the small services
// built on it. Loads and frees come from the plug-in's initialise and
// destroy entries, on one thread.
namespace GUIResources {

// Loads the library on the first successful call; a failed load is not
// counted, so the next call tries again. 1 when the library is loaded.
int loadResourceLibrary(const RWWString& path);
// Balances a successful load; the last one frees the library.
void freeResourceLibrary();
HMODULE resourceModule();
HMODULE ownModule();
// Sets the plug-in's own module once; a later call keeps the first.
void setOwnModule(HMODULE module);
// The folder of the plug-in's own file with a trailing separator; empty when
// it is not known.
RWWString ownModuleFolder();

// The string from the library, at most 255 characters: its length, 0 (and an
// empty text) when it is missing.
int loadString(UINT id, RWWString& text);
int messageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style);
// A message box of the library's strings; text 0 shows an empty text.
int messageBox(HWND owner, UINT textId, UINT captionId, UINT style);
// Sets the item's text only when it differs from what it shows.
void setItemTextIfChanged(HWND dialog, int item, const RWWString& text);
// (0, 0, width, height) of the library's bitmap; empty when it is missing.
void bitmapSize(UINT bitmap, RECT& rect);
// The library's hand cursor, shown over what a click changes.
HCURSOR handCursor();

// Draws a bitmap of the library into the window's client area. Alignment 0
// centres it (negative offsets for a bitmap larger than the area), 1 centres
// it vertically only, 2 horizontally only, others put it at (0, 0). Kind 1
// draws it on the button face with its background (the area connected to
// its top-left pixel) in that colour; kind 2 draws it through a mask (the
// mask bitmap, or with mask 0 one made from that background); others draw
// it as it is. A missing bitmap draws nothing.
// The alignments and kinds by name.
constexpr int kCentred = 0;
constexpr int kCentredVertically = 1;
constexpr int kOnButtonFace = 1;
constexpr int kThroughMask = 2;
void drawPicture(HWND window, UINT bitmap, UINT mask, int alignment, int kind);
void drawPlainPicture(HWND window, int x, int y, UINT bitmap);
void drawPictureOnFace(HWND window, int x, int y, UINT bitmap);
void drawMaskedPicture(HWND window, int x, int y, UINT bitmap, UINT mask);
// Converts the rectangle's corners from device to logical units in place
// and fills it with the button face: 0 when no brush could be made.
int fillButtonFace(HDC dc, RECT& rect);
// Paper codes whose sheets are not printed on both sides: 8 to 16, 50, 52.
int isSpecialPaperCode(int16_t code);
// A custom size code (0x4000 and up) whose custom size bears one of the
// names of the standard sizes the system lacks becomes that size's code;
// names compare exactly. Other codes stay.
void mapNamedCustomForm(int16_t& code, GSheetModel& model);

}  // namespace GUIResources

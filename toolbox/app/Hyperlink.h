#pragma once
#include "platform/ui/WinUser.h"

// Static texts of the toolbox's dialogs and pages made links: drawn in a link
// colour, in another while the mouse is over them, with a hand cursor, and
// opening a web address when clicked. Everything a link needs lives in window
// properties, there is no link object:
//   on the control: "HLINK" (1), "OLDCALLBACK" (its replaced procedure),
//     "NormalColor" and "HiliteColor" (colour references), "JUMPURL" (a heap
//     copy of the address; absent: the control's own text is the address),
//     "LINKFONT" (the font made for it);
//   on the dialog: "HANDCURSOR" and "OLDCALLBACK".
// Both keep HyperlinkWndProc until they are destroyed.

// Makes the control of the dialog a link: its font is the dialog's with the
// underline flag, its text the given one, fitted to it; the dialog shows the
// cursor of its module's cursor resource over its links. Making a control a
// link again only refreshes its font and text. address: what a click opens,
// null for the control's own text. Answers the result of the last property
// set, or the "HLINK" value of a control that already was a link.
BOOL MakeHyperlink(HWND dialog, int controlId, int cursorId, const char* text, BOOL underline, COLORREF normal,
    COLORREF highlight, const char* address);

// Sizes the control to its text in its font. A control with right-aligned
// text (SS_RIGHT, or WS_EX_RIGHT) keeps its right edge and its top, any
// other its position.
void FitToText(HWND control);
// Sizes the control to 11/9 of its text's width and twice its height,
// keeping its position.
void GrowToText(HWND control);

// AlignWindow's flags; a later flag overrides an earlier one for the same
// coordinate, and a coordinate no flag names keeps its value.
inline constexpr UINT kAlignCentreVertically = 0x1;
inline constexpr UINT kAlignCentreHorizontally = 0x2;
inline constexpr UINT kAlignLeft = 0x4;
inline constexpr UINT kAlignRight = 0x8;
inline constexpr UINT kAlignTop = 0x10;
inline constexpr UINT kAlignBottom = 0x20;
// Moves the window, keeping its size, relative to the reference window (both
// taken on the screen) and repaints it.
void AlignWindow(HWND reference, HWND window, UINT flags);

// The procedure of the links and of the dialogs that hold them.
LRESULT HyperlinkWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Opens a web address in the user's browser: only http and https addresses
// and those that begin with "www." (which the shell reads as http), as one
// argument. Anything else, an empty address included, opens nothing.
void OpenUrl(HWND window, const char* address);

#pragma once
#include "platform/gdi/Winddi.h"

class GDeviceNT;

// The rendering driver's DDI entries, as its function table hands them to
// the graphics engine. Each finds the device that answers through the PDEV
// record (directly, or through the PDEV the surface names), routes the call
// to one of the device's operations and keeps every exception from the
// engine: its answer starts as its failure value, a drawing entry's becomes
// TRUE once its device is found, and an exception ends the entry with the
// answer as it stands; in a drawing entry memory that runs out (bad_alloc)
// answers FALSE with last error 14. DrvDitherColor alone has no guard.
extern "C" {
DHPDEV DrvEnablePDEV(DEVMODEW* devmode, LPWSTR logicalAddress, ULONG patternCount, HSURF* patterns, ULONG gdiInfoSize,
    ULONG* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo, HDEV hdev, LPWSTR deviceName, HANDLE printer);
BOOL DrvResetPDEV(DHPDEV oldPdev, DHPDEV newPdev);
void DrvCompletePDEV(DHPDEV pdev, HDEV hdev);
void DrvDisablePDEV(DHPDEV pdev);
HSURF DrvEnableSurface(DHPDEV pdev);
void DrvDisableSurface(DHPDEV pdev);
BOOL DrvStartDoc(SURFOBJ* surface, LPWSTR documentName, DWORD jobId);
BOOL DrvEndDoc(SURFOBJ* surface, FLONG flags);
BOOL DrvStartPage(SURFOBJ* surface);
BOOL DrvSendPage(SURFOBJ* surface);
BOOL DrvStartBanding(SURFOBJ* surface, POINTL* origin);
BOOL DrvNextBand(SURFOBJ* surface, POINTL* origin);
BOOL DrvRealizeBrush(
    BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* translation, ULONG hatch);
ULONG DrvDitherColor(DHPDEV pdev, ULONG mode, ULONG rgb, ULONG* dither);
BOOL DrvStrokePath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform, BRUSHOBJ* brush,
    POINTL* brushOrigin, LINEATTRS* line, ULONG mix);
BOOL DrvFillPath(
    SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, ULONG mix, FLONG options);
BOOL DrvStrokeAndFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform, BRUSHOBJ* stroke,
    LINEATTRS* line, BRUSHOBJ* fill, POINTL* brushOrigin, ULONG mix, FLONG options);
BOOL DrvPaint(SURFOBJ* surface, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, ULONG mix);
BOOL DrvBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation, RECTL* targetRect,
    POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush, POINTL* brushOrigin, ULONG rop4);
BOOL DrvCopyBits(
    SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation, RECTL* targetRect, POINTL* sourcePoint);
BOOL DrvStretchBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
    COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin, RECTL* targetRect, RECTL* sourceRect, POINTL* maskPoint,
    ULONG mode);
BOOL DrvTextOut(SURFOBJ* surface, STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque,
    BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, POINTL* origin, ULONG mix);
ULONG DrvEscape(SURFOBJ* surface, ULONG number, ULONG inputSize, PVOID input, ULONG outputSize, PVOID output);
ULONG DrvDrawEscape(SURFOBJ* surface, ULONG number, CLIPOBJ* clip, RECTL* rect, ULONG inputSize, PVOID input);
ULONG DrvFontManagement(
    SURFOBJ* surface, FONTOBJ* font, ULONG mode, ULONG inputSize, PVOID input, ULONG outputSize, PVOID output);
void DrvDestroyFont(FONTOBJ* font);
}

// Call kinds of the routing.
enum RouteKind : int {
    eRoute_Plain = 0,  // document, page, escape, font and band calls
    eRoute_Text = 2,
    eRoute_Brush = 3,
    eRoute_Drawing = 4,
    eRoute_Paint = 5,
};
// Where a call on a surface goes: 1 the surface is not the device surface;
// 0 the device; 2 (3 for text the device had as text) the band bitmap,
// whose surface then replaces the argument; 4 the band bitmap is wanted but
// there is none, and nothing is drawn. Always 0 for a device surface without
// a device or with kind 0. Text goes to the device on the first band of a
// render-mode-2 page and into the band (3) on the later ones.
int RouteSurfaceCall(GDeviceNT* device, SURFOBJ*& surface, int kind);

// The font-management mode that asks which escapes are supported, and the
// escape whose support a call without a surface asks about.
inline constexpr ULONG kQueryEscapeSupport = 8;
inline constexpr ULONG kPostScriptEscape = 0x201;

#include "render/DdiEntries.h"

#include "engine/driver/GDriverServer.h"
#include "engine/foundation/ReportError.h"
#include "render/BandText.h"
#include "render/GBandClipEnumerator.h"
#include "render/GBandSurfaceNT.h"
#include "render/GClipRewriteNT.h"
#include "render/GDeviceKeyNT.h"
#include "render/GDeviceNT.h"
#include "render/GPdevNT.h"
#include "render/winnt/GFontConsumerRecord.h"
#include "render/winnt/GFontKeyTableNT.h"
#include "render/winnt/ntfntmtr.h"

#include <cstring>
#include <new>

namespace {

// The tag of the PDEV records in engine memory: "kvpd".
constexpr ULONG kPdevTag = 0x6470766B;

GDeviceNT* deviceOfPdev(DHPDEV pdev)
{
    const auto* record = static_cast<const GPdevNT*>(pdev);
    return record != nullptr ? record->device : nullptr;
}

// The device behind a device surface; none for any other surface.
GDeviceNT* deviceOfSurface(SURFOBJ* surface)
{
    if (RouteSurfaceCall(nullptr, surface, eRoute_Plain) == 1) return nullptr;
    return deviceOfPdev(surface->dhpdev);
}

// Runs `body` and answers `result` as it stands when the body returns or
// throws.
template <class R, class F>
R guarded(R& result, F body)
{
    try {
        body();
    } catch (...) { }
    return result;
}

// A drawing entry: TRUE once the device is found, the device's answer when
// the call goes to it, and nothing drawn elsewhere. Memory that runs out
// fails the call (last error 14) and leaves the device as it was; any other
// exception ends the entry with its answer as it stands.
template <class F, class B>
BOOL drawingEntry(SURFOBJ* surface, int kind, F draw, B band)
{
    BOOL result = FALSE;
    try {
        GDeviceNT* device = deviceOfSurface(surface);
        if (device == nullptr) return FALSE;
        result = TRUE;
        const int route = RouteSurfaceCall(device, surface, kind);
        if (route == 0) result = draw(*device, surface);
        if (route == 2 || route == 3) result = band(*device, surface, route);
    } catch (const std::bad_alloc&) {
        GDeviceNT::setLastErrorForCode(kErrorOutOfMemory);
        result = FALSE;
    } catch (...) { }
    return result;
}

// Draws once for every clip piece of the band (GBandClipEnumerator); the
// answer of the last drawing, TRUE when no piece is in the band. The band's
// narrowed clip and its clip objects go with the call.
template <class F>
BOOL drawPieces(GDeviceNT& device, CLIPOBJ* clip, F draw)
{
    GBandSurfaceNT& bands = device.bandSurface();
    BOOL answer = TRUE;
    {
        GBandClipEnumerator pieces(bands, clip);
        while (CLIPOBJ* piece = pieces.next())
            answer = draw(piece);
    }
    bands.endDraw();
    return answer;
}

// Runs `draw` while the band's factors are 1: what it draws is scaled
// already.
template <class F>
BOOL atUnitScale(GBandSurfaceNT& bands, F draw)
{
    bands.pushUnitScale();
    try {
        const BOOL answer = draw();
        bands.popScale();
        return answer;
    } catch (...) {
        bands.popScale();
        throw;
    }
}

// A path drawn into the band; into a scaled band as a scaled copy, which
// the engine draws at unit scale through the scaled clip pieces. A path that
// cannot be scaled draws nothing: FALSE.
template <class F>
BOOL drawPathPieces(GDeviceNT& device, PATHOBJ* path, CLIPOBJ* clip, F draw)
{
    GBandSurfaceNT& bands = device.bandSurface();
    PATHOBJ* drawn = path;
    const bool scaled = bands.scalePath(drawn);
    if (!scaled && bands.isScaled()) {
        bands.endDraw();
        return FALSE;
    }
    return drawPieces(device, clip, [&](CLIPOBJ* piece) {
        return scaled ? atUnitScale(bands, [&] { return draw(drawn, piece); }) : draw(drawn, piece);
    });
}

// A solid paint into a scaled band: the clip's outline, scaled, filled
// within the clip's scaled bounds. A missing or trivial clip paints the
// whole band.
BOOL paintScaledSolid(
    GBandSurfaceNT& bands, SURFOBJ* band, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, ULONG mix)
{
    if (clip == nullptr || clip->iDComplexity == DC_TRIVIAL) {
        CLIPOBJ* whole = clip;
        const BOOL answer = bands.clipToBand(whole) ? EngPaint(band, whole, brush, brushOrigin, mix) : TRUE;
        bands.endDraw();
        return answer;
    }
    RECTL bounds = clip->rclBounds;
    (void)bands.scaleRect(bounds);
    if (!bands.intersectBand(bounds)) {
        bands.endDraw();
        return TRUE;
    }
    CLIPOBJ* box = EngCreateClip();
    PATHOBJ* outline = box != nullptr ? CLIPOBJ_ppoGetPath(clip) : nullptr;
    PATHOBJ* scaled = outline;
    const bool made = outline != nullptr && bands.scalePath(scaled);
    if (outline != nullptr) EngDeletePath(outline);
    BOOL answer = FALSE;
    if (made) {
        box->rclBounds = bounds;
        box->iDComplexity = DC_RECT;
        box->iFComplexity = FC_RECT;
        box->iMode = TC_RECTANGLES;
        box->fjOptions |= 1;
        try {
            answer = atUnitScale(
                bands, [&] { return EngFillPath(band, scaled, box, brush, brushOrigin, mix, FP_ALTERNATEMODE); });
        } catch (...) {
            EngDeleteClip(box);
            bands.endDraw();
            throw;
        }
    }
    if (box != nullptr) EngDeleteClip(box);
    bands.endDraw();
    return answer;
}

// The target rectangle as the band takes it (scaled on a copy), and the
// unscaled extent of the source.
struct BandTarget {
    BandTarget(const GBandSurfaceNT& bands, const RECTL* target)
    {
        if (target == nullptr) return;
        rect = *target;
        width = target->right - target->left;
        height = target->bottom - target->top;
        (void)bands.scaleRect(rect);
        given = true;
    }
    RECTL* pointer() { return given ? &rect : nullptr; }

    RECTL rect {};
    LONG width = 0;
    LONG height = 0;
    bool given = false;
};

// A solid brush of the band surface with its colour in place of its index,
// made in `copy`. A colour the band's table lacks comes as a dithered
// pattern with no index: the engine still answers the colour the brush was
// made of. Any other brush is the engine's own, which realises it.
BRUSHOBJ* translatedBrush(const GDeviceNT& device, BRUSHOBJ* brush, BRUSHOBJ& copy)
{
    if (brush == nullptr) return brush;
    ULONG colour = 0;
    if (brush->iSolidColor != 0xFFFFFFFF) {
        colour = device.paletteColour(brush->iSolidColor);
    } else {
        colour = BRUSHOBJ_ulGetBrushColor(brush);
        if (colour == 0xFFFFFFFF) return brush;
    }
    copy = *brush;
    copy.iSolidColor = colour & 0xFFFFFF;
    copy.pvRbrush = nullptr;
    return &copy;
}

// A path operation's error value is the entry's FALSE.
BOOL pathAnswer(BOOL answer) { return answer == GDeviceNT::kDdiError ? FALSE : answer; }

}  // namespace

int RouteSurfaceCall(GDeviceNT* device, SURFOBJ*& surface, int kind)
{
    if (surface == nullptr || surface->iType != STYPE_DEVICE) return 1;
    if (device == nullptr || kind == eRoute_Plain) return 0;
    int answer = 0;
    if (kind == eRoute_Text) {
        // Text goes to the device as text on the first band, unless the
        // whole page is drawn by the engine.
        const GBandSurfaceNT& bands = device->bandSurface();
        if (device->usesRenderMode(1) != 0)
            answer = 2;
        else
            answer = !bands.isBanded() || bands.isFirstBand() ? 0 : 3;
    } else {
        answer = device->usesRenderMode(0) != 0 ? 2 : 0;
    }
    if (answer == 0) return 0;
    SURFOBJ* band = device->bandSurface().prepareDraw();
    if (band == nullptr) return 4;
    surface = band;
    return answer;
}

extern "C" DHPDEV DrvEnablePDEV(DEVMODEW* devmode, LPWSTR logicalAddress, ULONG patternCount, HSURF* patterns,
    ULONG gdiInfoSize, ULONG* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo, HDEV hdev, LPWSTR deviceName,
    HANDLE printer)
{
    DHPDEV result = nullptr;
    GDriverServer* server = GDriverServer::instance();
    uint32_t handle = 0;
    GPdevNT* record = nullptr;
    // A device that refuses its PDEV is released at once.
    const auto giveBack = [&] {
        if (record != nullptr) EngFreeMem(record);
        if (handle != 0 && server != nullptr) (void)server->unregisterContext(handle);
    };
    try {
        if (server == nullptr) return nullptr;
        auto* key =
            new (std::nothrow) GDeviceKeyNT(printer, deviceName != nullptr ? RWWString(deviceName) : RWWString(), hdev);
        auto* device = dynamic_cast<GDeviceNT*>(server->registerContext(key, &handle));
        if (device == nullptr) {
            giveBack();
            return nullptr;
        }
        record = static_cast<GPdevNT*>(EngAllocMem(FL_ZERO_MEMORY, sizeof(GPdevNT), kPdevTag));
        if (record == nullptr) {
            giveBack();
            return nullptr;
        }
        *record = {handle, device};
        if (device->enablePDEV(record, devmode, logicalAddress, patternCount, patterns, gdiInfoSize, gdiInfo,
                devInfoSize, devInfo, hdev, deviceName, printer) != TRUE) {
            giveBack();
            return nullptr;
        }
        result = record;
    } catch (...) {
        giveBack();
        result = nullptr;
    }
    return result;
}

extern "C" BOOL DrvResetPDEV(DHPDEV oldPdev, DHPDEV newPdev)
{
    BOOL result = FALSE;
    return guarded(result, [&] {
        GDeviceNT* old = deviceOfPdev(oldPdev);
        GDeviceNT* fresh = deviceOfPdev(newPdev);
        if (old != nullptr && fresh != nullptr) result = old->resetPDEV(*fresh);
    });
}

extern "C" void DrvCompletePDEV(DHPDEV pdev, HDEV hdev)
{
    try {
        if (GDeviceNT* device = deviceOfPdev(pdev)) device->completePDEV(hdev);
    } catch (...) { }
}

extern "C" void DrvDisablePDEV(DHPDEV pdev)
{
    try {
        auto* record = static_cast<GPdevNT*>(pdev);
        GDeviceNT* device = deviceOfPdev(pdev);
        if (device == nullptr) return;
        (void)device->disablePDEV();
        if (GDriverServer* server = GDriverServer::instance()) (void)server->unregisterContext(record->serverHandle);
        EngFreeMem(record);
    } catch (...) { }
}

extern "C" HSURF DrvEnableSurface(DHPDEV pdev)
{
    HSURF result = nullptr;
    return guarded(result, [&] {
        if (GDeviceNT* device = deviceOfPdev(pdev)) result = device->enableSurface();
    });
}

extern "C" void DrvDisableSurface(DHPDEV pdev)
{
    try {
        if (GDeviceNT* device = deviceOfPdev(pdev)) device->disableSurface();
    } catch (...) { }
}

extern "C" BOOL DrvStartDoc(SURFOBJ* surface, LPWSTR documentName, DWORD jobId)
{
    BOOL result = FALSE;
    return guarded(result, [&] {
        if (GDeviceNT* device = deviceOfSurface(surface)) result = device->startDoc(documentName, jobId);
    });
}

extern "C" BOOL DrvEndDoc(SURFOBJ* surface, FLONG flags)
{
    BOOL result = FALSE;
    return guarded(result, [&] {
        if (GDeviceNT* device = deviceOfSurface(surface)) result = device->endDoc(flags);
    });
}

extern "C" BOOL DrvStartPage(SURFOBJ* surface)
{
    BOOL result = FALSE;
    return guarded(result, [&] {
        if (GDeviceNT* device = deviceOfSurface(surface)) result = device->startPage(surface);
    });
}

extern "C" BOOL DrvSendPage(SURFOBJ* surface)
{
    BOOL result = FALSE;
    return guarded(result, [&] {
        if (GDeviceNT* device = deviceOfSurface(surface)) result = device->sendPage();
    });
}

extern "C" BOOL DrvStartBanding(SURFOBJ* surface, POINTL* origin)
{
    BOOL result = FALSE;
    return guarded(result, [&] {
        if (GDeviceNT* device = deviceOfSurface(surface)) result = device->startBanding(origin);
    });
}

extern "C" BOOL DrvNextBand(SURFOBJ* surface, POINTL* origin)
{
    BOOL result = FALSE;
    return guarded(result, [&] {
        if (GDeviceNT* device = deviceOfSurface(surface)) result = device->nextBand(origin);
    });
}

extern "C" BOOL DrvRealizeBrush(
    BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* translation, ULONG hatch)
{
    BOOL result = FALSE;
    return guarded(result, [&] {
        GDeviceNT* device = deviceOfSurface(target);
        if (device == nullptr) return;
        const int route = RouteSurfaceCall(device, target, eRoute_Brush);
        if (route == 0) result = device->realizeBrush(brush, pattern, mask, translation, hatch);
        // The engine realises brushes for the band itself.
        if (route == 2) {
            result = TRUE;
            device->bandSurface().endDraw();
        }
    });
}

// The engine halftones every colour.
extern "C" ULONG DrvDitherColor(DHPDEV, ULONG, ULONG, ULONG*) { return DCR_HALFTONE; }

extern "C" BOOL DrvStrokePath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform, BRUSHOBJ* brush,
    POINTL* brushOrigin, LINEATTRS* line, ULONG mix)
{
    return drawingEntry(
        surface, eRoute_Drawing,
        [&](GDeviceNT& device, SURFOBJ* target) {
            return pathAnswer(
                GClipRewriteNT::strokePath(device, target, path, clip, transform, brush, brushOrigin, line, mix));
        },
        [&](GDeviceNT& device, SURFOBJ* band, int) {
            return drawPathPieces(device, path, clip, [&](PATHOBJ* drawn, CLIPOBJ* piece) {
                return EngStrokePath(band, drawn, piece, transform, brush, brushOrigin, line, mix);
            });
        });
}

extern "C" BOOL DrvFillPath(
    SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, ULONG mix, FLONG options)
{
    return drawingEntry(
        surface, eRoute_Drawing,
        [&](GDeviceNT& device, SURFOBJ* target) {
            return pathAnswer(GClipRewriteNT::fillPath(device, target, path, clip, brush, brushOrigin, mix, options));
        },
        [&](GDeviceNT& device, SURFOBJ* band, int) {
            return drawPathPieces(device, path, clip, [&](PATHOBJ* drawn, CLIPOBJ* piece) {
                return EngFillPath(band, drawn, piece, brush, brushOrigin, mix, options);
            });
        });
}

extern "C" BOOL DrvStrokeAndFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform,
    BRUSHOBJ* stroke, LINEATTRS* line, BRUSHOBJ* fill, POINTL* brushOrigin, ULONG mix, FLONG options)
{
    return drawingEntry(
        surface, eRoute_Drawing,
        [&](GDeviceNT& device, SURFOBJ* target) {
            return pathAnswer(GClipRewriteNT::strokeAndFillPath(
                device, target, path, clip, transform, stroke, line, fill, brushOrigin, mix, options));
        },
        [&](GDeviceNT& device, SURFOBJ* band, int) {
            return drawPathPieces(device, path, clip, [&](PATHOBJ* drawn, CLIPOBJ* piece) {
                return EngStrokeAndFillPath(
                    band, drawn, piece, transform, stroke, line, fill, brushOrigin, mix, options);
            });
        });
}

extern "C" BOOL DrvPaint(SURFOBJ* surface, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, ULONG mix)
{
    return drawingEntry(
        surface, eRoute_Paint,
        [&](GDeviceNT& device, SURFOBJ* target) { return device.paint(target, clip, brush, brushOrigin, mix); },
        [&](GDeviceNT& device, SURFOBJ* band, int) {
            // Into a scaled band a pattern is painted piece by piece and a
            // solid colour as the clip's scaled outline.
            GBandSurfaceNT& bands = device.bandSurface();
            if (bands.isScaled()) {
                if (brush != nullptr && brush->iSolidColor != 0xFFFFFFFF)
                    return paintScaledSolid(bands, band, clip, brush, brushOrigin, mix);
                return drawPieces(
                    device, clip, [&](CLIPOBJ* piece) { return EngPaint(band, piece, brush, brushOrigin, mix); });
            }
            BOOL answer = TRUE;
            CLIPOBJ* narrowed = clip;
            if (bands.clipToBand(narrowed)) answer = EngPaint(band, narrowed, brush, brushOrigin, mix);
            bands.endDraw();
            return answer;
        });
}

extern "C" BOOL DrvBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
    RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush, POINTL* brushOrigin, ULONG rop4)
{
    return drawingEntry(
        target, eRoute_Drawing,
        [&](GDeviceNT& device, SURFOBJ* surface) {
            return GClipRewriteNT::bitBlt(device, surface, source, mask, clip, translation, targetRect, sourcePoint,
                maskPoint, brush, brushOrigin, rop4);
        },
        [&](GDeviceNT& device, SURFOBJ* band, int) {
            BandTarget scaled(device.bandSurface(), targetRect);
            return drawPieces(device, clip, [&](CLIPOBJ* piece) {
                return device.bitBltOnBitmap(band, source, mask, piece, translation, scaled.pointer(), sourcePoint,
                    scaled.width, scaled.height, maskPoint, brush, brushOrigin, rop4);
            });
        });
}

extern "C" BOOL DrvCopyBits(
    SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation, RECTL* targetRect, POINTL* sourcePoint)
{
    // A copy into a surface that is not the device's paints the target white.
    if (target != nullptr && target->iType != STYPE_DEVICE) {
        BOOL result = FALSE;
        return guarded(result, [&] {
            if (targetRect != nullptr) result = EngEraseSurface(target, targetRect, 0xFFFFFFFF);
        });
    }
    return drawingEntry(
        target, eRoute_Drawing,
        [&](GDeviceNT& device, SURFOBJ* surface) {
            return device.copyBits(surface, source, clip, translation, targetRect, sourcePoint);
        },
        [&](GDeviceNT& device, SURFOBJ* band, int) {
            BandTarget scaled(device.bandSurface(), targetRect);
            return drawPieces(device, clip, [&](CLIPOBJ* piece) {
                return device.copyBitsOnBitmap(
                    band, source, piece, translation, scaled.pointer(), sourcePoint, scaled.width, scaled.height);
            });
        });
}

extern "C" BOOL DrvStretchBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
    COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin, RECTL* targetRect, RECTL* sourceRect, POINTL* maskPoint,
    ULONG mode)
{
    return drawingEntry(
        target, eRoute_Drawing,
        [&](GDeviceNT& device, SURFOBJ* surface) {
            return device.stretchBlt(surface, source, mask, clip, translation, adjustment, halftoneOrigin, targetRect,
                sourceRect, maskPoint, mode);
        },
        [&](GDeviceNT& device, SURFOBJ* band, int) {
            // Into the band always halftoned, whatever mode the call asked for.
            BandTarget scaled(device.bandSurface(), targetRect);
            return drawPieces(device, clip, [&](CLIPOBJ* piece) {
                return device.stretchBltOnBitmap(band, source, mask, piece, translation, adjustment, halftoneOrigin,
                    scaled.pointer(), sourceRect, maskPoint, HALFTONE);
            });
        });
}

extern "C" BOOL DrvTextOut(SURFOBJ* surface, STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque,
    BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, POINTL* origin, ULONG mix)
{
    return drawingEntry(
        surface, eRoute_Text,
        [&](GDeviceNT& device, SURFOBJ* target) {
            if (device.usesRenderMode(0) == 0)
                return device.textOut(target, string, font, clip, extra, opaque, foreground, opaqueBrush, origin, mix);
            // The band's brushes hold indices into its colour table; the
            // device is sent their colours.
            BRUSHOBJ text {}, box {};
            return device.textOut(target, string, font, clip, extra, opaque, translatedBrush(device, foreground, text),
                translatedBrush(device, opaqueBrush, box), origin, mix);
        },
        [&](GDeviceNT& device, SURFOBJ* band, int route) {
            return DrawTextInBand(
                device, surface, band, route, string, font, clip, extra, opaque, foreground, opaqueBrush, origin, mix);
        });
}

extern "C" ULONG DrvEscape(SURFOBJ* surface, ULONG number, ULONG inputSize, PVOID input, ULONG outputSize, PVOID output)
{
    ULONG result = 0;
    return guarded(result, [&] {
        if (GDeviceNT* device = deviceOfSurface(surface))
            result = device->escape(number, inputSize, input, outputSize, output);
    });
}

extern "C" ULONG DrvDrawEscape(SURFOBJ* surface, ULONG number, CLIPOBJ* clip, RECTL* rect, ULONG inputSize, PVOID input)
{
    ULONG result = 0;
    return guarded(result, [&] {
        if (GDeviceNT* device = deviceOfSurface(surface))
            result = device->drawEscape(number, clip, rect, inputSize, input);
    });
}

extern "C" ULONG DrvFontManagement(
    SURFOBJ* surface, FONTOBJ* font, ULONG mode, ULONG inputSize, PVOID input, ULONG outputSize, PVOID output)
{
    ULONG result = 0;
    return guarded(result, [&] {
        if (surface == nullptr) {
            uint32_t asked = 0;
            if (mode == kQueryEscapeSupport && inputSize == sizeof asked && input != nullptr) {
                std::memcpy(&asked, input, sizeof asked);
                if (asked == kPostScriptEscape) result = GDeviceNT::postScriptFlag();
            }
            return;
        }
        if (GDeviceNT* device = deviceOfSurface(surface))
            result = device->fontManagement(font, mode, inputSize, input, outputSize, output);
    });
}

// Every device drops what it realised from the font; then its consumer
// record and key go.
extern "C" void DrvDestroyFont(FONTOBJ* font)
{
    try {
        if (font == nullptr) return;
        if (const uint32_t key = GFontKeyTableNT::findKey(font); key != 0) (void)ReleaseRealizedFont(key);
        delete static_cast<GFontConsumerRecord*>(font->pvConsumer);
        font->pvConsumer = nullptr;
        GFontKeyTableNT::forget(font);
    } catch (...) { }
}

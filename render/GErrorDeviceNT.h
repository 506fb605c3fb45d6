#pragma once
#include "render/GPrinterDeviceNT.h"

#include <memory>

// A printer device with placeholder names that stands for another device and
// refuses the engine's calls: each refusal sets last error 14 (out of
// memory). Disabling the PDEV and the surface goes to the device it stands
// for; ending the document and the page go there too and are still refused
// afterwards. Its commands are all refused (device status 3), it keeps no
// fonts and it reads no job settings.
class GErrorDeviceNT final : public GPrinterDeviceNT {
public:
    static constexpr uint16_t kRefusingStatus = 3;
    static constexpr ULONG kRefusal = 14;

    // Takes the device over; it is deleted with the error device.
    explicit GErrorDeviceNT(GDeviceNT* wrapped);
    ~GErrorDeviceNT() override;

    // Sets last error 14.
    static void fail();

    void readJobSettings() override { }
    uint32_t serverHandle() const override;
    uint16_t deviceStatus() override { return kRefusingStatus; }

    BOOL enablePDEV(GPdevNT* pdev, DEVMODEW* devmode, LPWSTR logicalAddress, ULONG patternCount, HSURF* patterns,
        ULONG gdiInfoSize, ULONG* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo, HDEV hdev, LPWSTR deviceName,
        HANDLE driverHandle) override;
    BOOL resetPDEV(GDeviceNT& fresh) override;
    void completePDEV(HDEV) override { }
    uint16_t disablePDEV() override;
    HSURF enableSurface() override { return nullptr; }
    void disableSurface() override;
    BOOL startDoc(LPWSTR documentName, DWORD jobId) override;
    BOOL endDoc(FLONG flags) override;
    BOOL startPage(SURFOBJ* surface) override;
    BOOL sendPage() override;
    BOOL startBanding(POINTL* origin) override;
    BOOL nextBand(POINTL* origin) override;
    BOOL textOut(SURFOBJ* surface, STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque,
        BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, POINTL* origin, ULONG mix) override;
    BOOL strokePath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform, BRUSHOBJ* brush,
        POINTL* brushOrigin, LINEATTRS* line, ULONG mix) override;
    BOOL fillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, ULONG mix,
        FLONG options) override;
    BOOL strokeAndFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform, BRUSHOBJ* stroke,
        LINEATTRS* line, BRUSHOBJ* fill, POINTL* brushOrigin, ULONG mix, FLONG options) override;
    BOOL paint(SURFOBJ* surface, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, ULONG mix) override;
    BOOL bitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
        RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush, POINTL* brushOrigin,
        ULONG rop4) override;
    BOOL stretchBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
        COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin, RECTL* targetRect, RECTL* sourceRect, POINTL* maskPoint,
        ULONG mode) override;
    BOOL copyBits(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation, RECTL* targetRect,
        POINTL* sourcePoint) override;
    // Fails as the other transfers do; the block and copy transfers onto
    // bitmaps stay the device's own.
    BOOL stretchBltOnBitmap(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
        COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin, RECTL* targetRect, RECTL* sourceRect, POINTL* maskPoint,
        ULONG mode) override;
    BOOL realizeBrush(BRUSHOBJ* brush, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* translation, ULONG hatch) override;
    ULONG escape(ULONG number, ULONG inputSize, PVOID input, ULONG outputSize, PVOID output) override;
    ULONG drawEscape(ULONG number, CLIPOBJ* clip, RECTL* rect, ULONG inputSize, PVOID input) override;
    ULONG fontManagement(
        FONTOBJ* font, ULONG mode, ULONG inputSize, PVOID input, ULONG outputSize, PVOID output) override;

    // Drawing onto a bitmap and the later transfers, which only an error
    // device offers: each sets last error 14 and answers the engine's failure
    // (-1 for the path operations, else 0).
    BOOL textOutOnBitmap(SURFOBJ* surface, STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque,
        BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, POINTL* origin, ULONG mix);
    BOOL paintOnBitmap(SURFOBJ* surface, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, ULONG mix);
    BOOL strokePathOnBitmap(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform, BRUSHOBJ* brush,
        POINTL* brushOrigin, LINEATTRS* line, ULONG mix);
    BOOL fillPathOnBitmap(
        SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, ULONG mix, FLONG options);
    BOOL strokeAndFillPathOnBitmap(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform,
        BRUSHOBJ* stroke, LINEATTRS* line, BRUSHOBJ* fill, POINTL* brushOrigin, ULONG mix, FLONG options);
    BOOL lineTo(
        SURFOBJ* surface, CLIPOBJ* clip, BRUSHOBJ* brush, LONG x1, LONG y1, LONG x2, LONG y2, RECTL* bounds, ULONG mix);
    BOOL transparentBlt(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation, RECTL* targetRect,
        RECTL* sourceRect, ULONG transparentColour, ULONG reserved);
    BOOL plgBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
        COLORADJUSTMENT* adjustment, POINTL* brushOrigin, POINTFIX* corners, RECTL* sourceRect, POINTL* maskPoint,
        ULONG mode);

    // --- The driver part.
    void refreshApplicationFlags() override { }
    [[nodiscard]] GAttributeComposite* newSettings() override { return nullptr; }
    void invalidate(const GServerKey* key) override;
    void dropJobResources() override;
    [[nodiscard]] GServerKey* key() override { return nullptr; }
    GAttributeComposite* documentSettings() override { return nullptr; }

    GDeviceNT* wrapped() const { return m_wrapped.get(); }

private:
    std::unique_ptr<GDeviceNT> m_wrapped;
};

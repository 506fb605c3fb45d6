/*
 * Declares the single interface between the objects sent to a device and the device itself, with
 * one virtual hook for each concrete class and four more for paints. Control goes from the object
 * to the hook for its class, which receives the object back as a typed pointer, and the status
 * returns the same way. The interface holds no data, so whatever a device must remember between
 * calls, such as the current pen, has to live in the derived class. Since the defaults succeed
 * silently, a missing override shows up as missing output and not as a status.
 */
#pragma once
#include <cstdint>

// Pointers to incomplete types are all the hooks need, which keeps the graphic and attribute
// headers out of each file that includes this one. An override that reads its object must include
// that object's own header. A new hook needs its class declared here as well.
class GArcGraphic;
class GBrush;
class GCap;
class GCellStart;
class GChordGraphic;
class GClipToPage;
class GClipToPath;
class GClipToRectangle;
class GClipToSingleRectangle;
class GColorMap;
class GColorPaint;
class GDashedPen;
class GDocumentEnd;
class GDocumentStart;
class GDownloadFace;
class GDownloadHeaderCommand;
class GEllipseGraphic;
class GEndScanLine;
class GEnumAttribute;
class GErrorCommand;
class GFillMode;
class GHalftone;
class GJobAbort;
class GJoint;
class GManualDuplexFirstHalf;
class GMedia;
class GMiterJoint;
class GNoBrush;
class GNoPen;
class GOcelune;
class GPJL;
class GPageEnd;
class GPageStart;
class GPassThroughCommand;
class GPathGraphic;
class GPcl5e;
class GPen;
class GPieGraphic;
class GPolyBezierGraphic;
class GPolyBezierToGraphic;
class GPolyLineGraphic;
class GPolyLineToGraphic;
class GPolygonGraphic;
class GPostScript;
class GRangeAttribute;
class GRasterGraphic;
class GRasterOperation;
class GRasterPaint;
class GRectangleGraphic;
class GRoundedRectangleGraphic;
class GScanLineGraphic;
class GStartScanLine;
class GStringAttribute;
class GTTFont;
class GTextGraphic;
class GTextStringGraphic;
class GTransformAttribute;
class GTray;
class GValueAttribute;

// The hooks through which commands and attributes reach a device by double
// dispatch: a command's accept and an attribute's sendTo call the hook for
// their own class, so a floor below the devices needs only this header to
// dispatch. Each hook answers a 16-bit status: 0 is success, any other value
// becomes an error command carrying it. Every hook here answers 0 and does
// nothing; a device overrides the ones it acts on.
class GVisitor {
public:
    // Virtual so that a device can be deleted through a GVisitor pointer and still run its own
    // destructor.
    virtual ~GVisitor() = default;

    // The attribute lets the compiler warn when a status is dropped. It is not inherited: a call
    // made through a derived type warns only if the override repeats it. Overrides should be
    // marked override, since a mistyped parameter would otherwise declare a new function while
    // this default went on answering 0. The status is 16 bits wide, so a wider code is cut on
    // return: 65536 becomes 0 and reads as success.
    [[nodiscard]] virtual uint16_t visitArcGraphic(GArcGraphic* object);
    [[nodiscard]] virtual uint16_t visitChordGraphic(GChordGraphic* object);
    [[nodiscard]] virtual uint16_t visitEllipseGraphic(GEllipseGraphic* object);
    // Scan lines arrive through three separate hooks, this one, visitScanLineGraphic and
    // visitStartScanLine. The interface does not tie them together or check their order.
    [[nodiscard]] virtual uint16_t visitEndScanLine(GEndScanLine* object);
    [[nodiscard]] virtual uint16_t visitPathGraphic(GPathGraphic* object);
    [[nodiscard]] virtual uint16_t visitPieGraphic(GPieGraphic* object);
    [[nodiscard]] virtual uint16_t visitPolyBezierGraphic(GPolyBezierGraphic* object);
    [[nodiscard]] virtual uint16_t visitPolyBezierToGraphic(GPolyBezierToGraphic* object);
    [[nodiscard]] virtual uint16_t visitPolyLineGraphic(GPolyLineGraphic* object);
    [[nodiscard]] virtual uint16_t visitPolyLineToGraphic(GPolyLineToGraphic* object);
    [[nodiscard]] virtual uint16_t visitPolygonGraphic(GPolygonGraphic* object);
    [[nodiscard]] virtual uint16_t visitRectangleGraphic(GRectangleGraphic* object);
    [[nodiscard]] virtual uint16_t visitRasterGraphic(GRasterGraphic* object);
    [[nodiscard]] virtual uint16_t visitRoundedRectangleGraphic(GRoundedRectangleGraphic* object);
    [[nodiscard]] virtual uint16_t visitScanLineGraphic(GScanLineGraphic* object);
    [[nodiscard]] virtual uint16_t visitStartScanLine(GStartScanLine* object);
    [[nodiscard]] virtual uint16_t visitTextStringGraphic(GTextStringGraphic* object);
    // The pointers are not const, so a hook may change the object it is given. Nothing in the
    // signature passes ownership to the device.
    [[nodiscard]] virtual uint16_t visitDownloadFace(GDownloadFace* object);
    [[nodiscard]] virtual uint16_t visitDocumentStart(GDocumentStart* object);
    [[nodiscard]] virtual uint16_t visitDocumentEnd(GDocumentEnd* object);
    [[nodiscard]] virtual uint16_t visitManualDuplexFirstHalf(GManualDuplexFirstHalf* object);
    [[nodiscard]] virtual uint16_t visitPageStart(GPageStart* object);
    [[nodiscard]] virtual uint16_t visitCellStart(GCellStart* object);
    [[nodiscard]] virtual uint16_t visitPageEnd(GPageEnd* object);
    [[nodiscard]] virtual uint16_t visitJobAbort(GJobAbort* object);
    [[nodiscard]] virtual uint16_t visitErrorCommand(GErrorCommand* object);
    [[nodiscard]] virtual uint16_t visitPassThroughCommand(GPassThroughCommand* object);
    [[nodiscard]] virtual uint16_t visitDownloadHeaderCommand(GDownloadHeaderCommand* object);
    [[nodiscard]] virtual uint16_t visitTextGraphic(GTextGraphic* object);
    [[nodiscard]] virtual uint16_t visitTTFont(GTTFont* object);
    [[nodiscard]] virtual uint16_t visitBrush(GBrush* object);
    [[nodiscard]] virtual uint16_t visitCap(GCap* object);
    // The four clip hooks are independent, and a device that clips has to override each form it
    // supports. One left at its default reports success without changing the clip.
    [[nodiscard]] virtual uint16_t visitClipToPage(GClipToPage* object);
    [[nodiscard]] virtual uint16_t visitClipToPath(GClipToPath* object);
    [[nodiscard]] virtual uint16_t visitClipToRectangle(GClipToRectangle* object);
    [[nodiscard]] virtual uint16_t visitClipToSingleRectangle(GClipToSingleRectangle* object);
    [[nodiscard]] virtual uint16_t visitColorMap(GColorMap* object);
    [[nodiscard]] virtual uint16_t visitDashedPen(GDashedPen* object);
    [[nodiscard]] virtual uint16_t visitFillMode(GFillMode* object);
    [[nodiscard]] virtual uint16_t visitHalftone(GHalftone* object);
    [[nodiscard]] virtual uint16_t visitJoint(GJoint* object);
    [[nodiscard]] virtual uint16_t visitMiterJoint(GMiterJoint* object);
    [[nodiscard]] virtual uint16_t visitNoBrush(GNoBrush* object);
    [[nodiscard]] virtual uint16_t visitNoPen(GNoPen* object);
    [[nodiscard]] virtual uint16_t visitPen(GPen* object);
    [[nodiscard]] virtual uint16_t visitRasterOperation(GRasterOperation* object);
    // Attributes reach a device by the kind of value they hold, so one override here serves every
    // attribute object of that class and must tell them apart by looking at the object.
    [[nodiscard]] virtual uint16_t visitValueAttribute(GValueAttribute* object);
    [[nodiscard]] virtual uint16_t visitStringAttribute(GStringAttribute* object);
    [[nodiscard]] virtual uint16_t visitEnumAttribute(GEnumAttribute* object);
    [[nodiscard]] virtual uint16_t visitRangeAttribute(GRangeAttribute* object);
    [[nodiscard]] virtual uint16_t visitOcelune(GOcelune* object);
    [[nodiscard]] virtual uint16_t visitPcl5e(GPcl5e* object);
    [[nodiscard]] virtual uint16_t visitPostScript(GPostScript* object);
    [[nodiscard]] virtual uint16_t visitPJL(GPJL* object);
    [[nodiscard]] virtual uint16_t visitMedia(GMedia* object);
    [[nodiscard]] virtual uint16_t visitTray(GTray* object);
    // Hooks have distinct names instead of being overloads of one visit, so overriding one in a
    // device does not hide the others. Adding, removing or reordering them changes the vtable
    // layout, and all code built against this header must then be rebuilt.
    [[nodiscard]] virtual uint16_t visitTransformAttribute(GTransformAttribute* object);

    // A pen's or brush's paint sends itself through these as the current
    // pen or brush colour or pattern (a colour paint to the colour ones, a
    // raster paint to the pattern ones).
    [[nodiscard]] virtual uint16_t setPenColor(GColorPaint* paint);
    // Colour and pattern are set through different hooks, so a device that keeps a current brush
    // must decide itself that a new colour displaces an earlier pattern, and the reverse.
    [[nodiscard]] virtual uint16_t setBrushColor(GColorPaint* paint);
    [[nodiscard]] virtual uint16_t setPenPattern(GRasterPaint* paint);
    [[nodiscard]] virtual uint16_t setBrushPattern(GRasterPaint* paint);
};

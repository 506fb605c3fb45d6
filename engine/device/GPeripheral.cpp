#include "engine/device/GPeripheral.h"

#include "engine/foundation/ClassIDs.h"

uint16_t GPeripheral::visitArcGraphic(GArcGraphic*) { return 0; }

uint16_t GPeripheral::visitChordGraphic(GChordGraphic*) { return 0; }

uint16_t GPeripheral::visitEllipseGraphic(GEllipseGraphic*) { return 0; }

uint16_t GPeripheral::visitEndScanLine(GEndScanLine*) { return 0; }

uint16_t GPeripheral::visitPathGraphic(GPathGraphic*) { return 0; }

uint16_t GPeripheral::visitPieGraphic(GPieGraphic*) { return 0; }

uint16_t GPeripheral::visitPolyBezierGraphic(GPolyBezierGraphic*) { return 0; }

uint16_t GPeripheral::visitPolyBezierToGraphic(GPolyBezierToGraphic*) { return 0; }

uint16_t GPeripheral::visitPolyLineGraphic(GPolyLineGraphic*) { return 0; }

uint16_t GPeripheral::visitPolyLineToGraphic(GPolyLineToGraphic*) { return 0; }

uint16_t GPeripheral::visitPolygonGraphic(GPolygonGraphic*) { return 0; }

uint16_t GPeripheral::visitRectangleGraphic(GRectangleGraphic*) { return 0; }

uint16_t GPeripheral::visitRasterGraphic(GRasterGraphic*) { return 0; }

uint16_t GPeripheral::visitRoundedRectangleGraphic(GRoundedRectangleGraphic*) { return 0; }

uint16_t GPeripheral::visitScanLineGraphic(GScanLineGraphic*) { return 0; }

uint16_t GPeripheral::visitStartScanLine(GStartScanLine*) { return 0; }

uint16_t GPeripheral::visitTextStringGraphic(GTextStringGraphic*) { return 0; }

uint16_t GPeripheral::visitDownloadFace(GDownloadFace*) { return 0; }

uint16_t GPeripheral::visitDocumentStart(GDocumentStart*)
{
    enterDocument();
    return 0;
}

uint16_t GPeripheral::visitDocumentEnd(GDocumentEnd*)
{
    leaveDocument();
    return 0;
}

uint16_t GPeripheral::visitManualDuplexFirstHalf(GManualDuplexFirstHalf*) { return 0; }

uint16_t GPeripheral::visitPageStart(GPageStart*)
{
    enterPage();
    return 0;
}

uint16_t GPeripheral::visitPageEnd(GPageEnd*)
{
    enterDocument();
    return 0;
}

uint16_t GPeripheral::visitJobAbort(GJobAbort*)
{
    leaveDocument();
    return 0;
}

uint16_t GPeripheral::visitErrorCommand(GErrorCommand*) { return 0; }

uint16_t GPeripheral::visitPassThroughCommand(GPassThroughCommand*) { return 0; }

uint16_t GPeripheral::visitDownloadHeaderCommand(GDownloadHeaderCommand*) { return 0; }

uint16_t GPeripheral::visitTextGraphic(GTextGraphic*) { return 0; }

uint16_t GPeripheral::visitUnassigned(MPersistentObject*) { return 0; }

uint16_t GPeripheral::visitBrush(GBrush*) { return 0; }

uint16_t GPeripheral::visitCap(GCap*) { return 0; }

uint16_t GPeripheral::visitClipToPage(GClipToPage*) { return 0; }

uint16_t GPeripheral::visitClipToPath(GClipToPath*) { return 0; }

uint16_t GPeripheral::visitClipToRectangle(GClipToRectangle*) { return 0; }

uint16_t GPeripheral::visitClipToSingleRectangle(GClipToSingleRectangle*) { return 0; }

uint16_t GPeripheral::visitColorMap(GColorMap*) { return 0; }

uint16_t GPeripheral::visitDashedPen(GDashedPen*) { return 0; }

uint16_t GPeripheral::visitFillMode(GFillMode*) { return 0; }

uint16_t GPeripheral::visitHalftone(GHalftone*) { return 0; }

uint16_t GPeripheral::visitJoint(GJoint*) { return 0; }

uint16_t GPeripheral::visitMiterJoint(GMiterJoint*) { return 0; }

uint16_t GPeripheral::visitNoBrush(GNoBrush*) { return 0; }

uint16_t GPeripheral::visitNoPen(GNoPen*) { return 0; }

uint16_t GPeripheral::visitPen(GPen*) { return 0; }

uint16_t GPeripheral::visitRasterOperation(GRasterOperation*) { return 0; }

uint16_t GPeripheral::visitValueAttribute(GValueAttribute*) { return 0; }

uint16_t GPeripheral::visitStringAttribute(GStringAttribute*) { return 0; }

uint16_t GPeripheral::visitEnumAttribute(GEnumAttribute*) { return 0; }

uint16_t GPeripheral::visitRangeAttribute(GRangeAttribute*) { return 0; }

uint16_t GPeripheral::visitOcelune(GOcelune*) { return 0; }

uint16_t GPeripheral::visitPcl5e(GPcl5e*) { return 0; }

uint16_t GPeripheral::visitPostScript(GPostScript*) { return 0; }

uint16_t GPeripheral::visitPJL(GPJL*) { return 0; }

uint16_t GPeripheral::visitMedia(GMedia*) { return 0; }

uint16_t GPeripheral::visitTray(GTray*) { return 0; }

uint16_t GPeripheral::visitTransformAttribute(GTransformAttribute*) { return 0; }

template class MPersistentClass<GPeripheral, GAttribute, ClassID::GPeripheral>;

/*
 * Supplies the do-nothing body of each GVisitor hook, so a device overrides just the hooks it
 * cares about and the rest count as handled. No body touches its argument or any state, and none
 * calls another hook, so they can be called in any order. Because the argument is never looked
 * into, the forward declarations in the header are enough and no command or attribute header is
 * included here. A hook added to the header needs a matching body in this file, or the program
 * will not link.
 */
#include "engine/foundation/GVisitor.h"

// This is the first virtual of the class that is not defined inline. Under the Itanium C++ ABI,
// used by GCC and Clang on most platforms, that makes it the key function, and the class's vtable
// is emitted with this file.
uint16_t GVisitor::visitArcGraphic(GArcGraphic*) { return 0; }

uint16_t GVisitor::visitChordGraphic(GChordGraphic*) { return 0; }

uint16_t GVisitor::visitEllipseGraphic(GEllipseGraphic*) { return 0; }

uint16_t GVisitor::visitEndScanLine(GEndScanLine*) { return 0; }

uint16_t GVisitor::visitPathGraphic(GPathGraphic*) { return 0; }

uint16_t GVisitor::visitPieGraphic(GPieGraphic*) { return 0; }

uint16_t GVisitor::visitPolyBezierGraphic(GPolyBezierGraphic*) { return 0; }

// The "To" form does not fall back on visitPolyBezierGraphic: a device that overrides only that
// one still answers 0 here and draws nothing for this command.
uint16_t GVisitor::visitPolyBezierToGraphic(GPolyBezierToGraphic*) { return 0; }

uint16_t GVisitor::visitPolyLineGraphic(GPolyLineGraphic*) { return 0; }

uint16_t GVisitor::visitPolyLineToGraphic(GPolyLineToGraphic*) { return 0; }

uint16_t GVisitor::visitPolygonGraphic(GPolygonGraphic*) { return 0; }

uint16_t GVisitor::visitRectangleGraphic(GRectangleGraphic*) { return 0; }

uint16_t GVisitor::visitRasterGraphic(GRasterGraphic*) { return 0; }

uint16_t GVisitor::visitRoundedRectangleGraphic(GRoundedRectangleGraphic*) { return 0; }

uint16_t GVisitor::visitScanLineGraphic(GScanLineGraphic*) { return 0; }

uint16_t GVisitor::visitStartScanLine(GStartScanLine*) { return 0; }

uint16_t GVisitor::visitTextStringGraphic(GTextStringGraphic*) { return 0; }

uint16_t GVisitor::visitDownloadFace(GDownloadFace*) { return 0; }

uint16_t GVisitor::visitDocumentStart(GDocumentStart*) { return 0; }

uint16_t GVisitor::visitDocumentEnd(GDocumentEnd*) { return 0; }

uint16_t GVisitor::visitManualDuplexFirstHalf(GManualDuplexFirstHalf*) { return 0; }

uint16_t GVisitor::visitPageStart(GPageStart*) { return 0; }

uint16_t GVisitor::visitCellStart(GCellStart*) { return 0; }

uint16_t GVisitor::visitPageEnd(GPageEnd*) { return 0; }

uint16_t GVisitor::visitJobAbort(GJobAbort*) { return 0; }

// Answering 0 means that an error command which reaches a device without its own override reports
// no further error.
uint16_t GVisitor::visitErrorCommand(GErrorCommand*) { return 0; }

uint16_t GVisitor::visitPassThroughCommand(GPassThroughCommand*) { return 0; }

uint16_t GVisitor::visitDownloadHeaderCommand(GDownloadHeaderCommand*) { return 0; }

uint16_t GVisitor::visitTextGraphic(GTextGraphic*) { return 0; }

uint16_t GVisitor::visitTTFont(GTTFont*) { return 0; }

uint16_t GVisitor::visitBrush(GBrush*) { return 0; }

uint16_t GVisitor::visitCap(GCap*) { return 0; }

uint16_t GVisitor::visitClipToPage(GClipToPage*) { return 0; }

uint16_t GVisitor::visitClipToPath(GClipToPath*) { return 0; }

uint16_t GVisitor::visitClipToRectangle(GClipToRectangle*) { return 0; }

uint16_t GVisitor::visitClipToSingleRectangle(GClipToSingleRectangle*) { return 0; }

uint16_t GVisitor::visitColorMap(GColorMap*) { return 0; }

uint16_t GVisitor::visitDashedPen(GDashedPen*) { return 0; }

uint16_t GVisitor::visitFillMode(GFillMode*) { return 0; }

uint16_t GVisitor::visitHalftone(GHalftone*) { return 0; }

uint16_t GVisitor::visitJoint(GJoint*) { return 0; }

// Independent of visitJoint, so overriding that hook leaves this one doing nothing. The same holds
// for visitNoPen beside visitPen and visitNoBrush beside visitBrush.
uint16_t GVisitor::visitMiterJoint(GMiterJoint*) { return 0; }

uint16_t GVisitor::visitNoBrush(GNoBrush*) { return 0; }

uint16_t GVisitor::visitNoPen(GNoPen*) { return 0; }

uint16_t GVisitor::visitPen(GPen*) { return 0; }

uint16_t GVisitor::visitRasterOperation(GRasterOperation*) { return 0; }

uint16_t GVisitor::visitValueAttribute(GValueAttribute*) { return 0; }

uint16_t GVisitor::visitStringAttribute(GStringAttribute*) { return 0; }

uint16_t GVisitor::visitEnumAttribute(GEnumAttribute*) { return 0; }

uint16_t GVisitor::visitRangeAttribute(GRangeAttribute*) { return 0; }

uint16_t GVisitor::visitOcelune(GOcelune*) { return 0; }

uint16_t GVisitor::visitPcl5e(GPcl5e*) { return 0; }

uint16_t GVisitor::visitPostScript(GPostScript*) { return 0; }

uint16_t GVisitor::visitPJL(GPJL*) { return 0; }

uint16_t GVisitor::visitMedia(GMedia*) { return 0; }

uint16_t GVisitor::visitTray(GTray*) { return 0; }

uint16_t GVisitor::visitTransformAttribute(GTransformAttribute*) { return 0; }

// Pen and brush take the same paint types, so the hook that is called is all that tells a device
// which of the two is being set.
uint16_t GVisitor::setPenColor(GColorPaint*) { return 0; }

uint16_t GVisitor::setBrushColor(GColorPaint*) { return 0; }

uint16_t GVisitor::setPenPattern(GRasterPaint*) { return 0; }

uint16_t GVisitor::setBrushPattern(GRasterPaint*) { return 0; }

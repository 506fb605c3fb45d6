#pragma once
#include "engine/device/GAttribute.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>

class GArcGraphic;
class GBrush;
class GCap;
class GChordGraphic;
class GClipToPage;
class GClipToPath;
class GClipToRectangle;
class GClipToSingleRectangle;
class GColorMap;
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
class GRectangleGraphic;
class GRoundedRectangleGraphic;
class GScanLineGraphic;
class GStartScanLine;
class GStringAttribute;
class GTextGraphic;
class GTextStringGraphic;
class GTransformAttribute;
class GTray;
class GValueAttribute;

// A device of the printer's chain. Commands and attributes reach it by double
// dispatch: a command's accept and an attribute's sendTo call the visit hook
// for their own class, and the hook answers a 16-bit status (0: success; any
// other value becomes an error command). Every hook of this base answers 0;
// the bracket hooks also keep the job position.
class GPeripheral : public MPersistentClass<GPeripheral, GAttribute, ClassID::GPeripheral> {
public:
    enum JobPosition : int32_t {
        eJobPosition_Outside = 0,
        eJobPosition_InDocument = 1,
        eJobPosition_InPage = 2
    };

    GPeripheral() = default;
    explicit GPeripheral(const int32_t& key) : MPersistentClass(key) { }
    // The job position starts outside a document in every copy.
    GPeripheral(const GPeripheral& other) : MPersistentClass(other) { }
    GPeripheral& operator=(const GPeripheral& other)
    {
        GAttribute::operator=(other);
        m_jobPosition = eJobPosition_Outside;
        return *this;
    }

    void enterDocument() { m_jobPosition = eJobPosition_InDocument; }
    void enterPage() { m_jobPosition = eJobPosition_InPage; }
    void leaveDocument() { m_jobPosition = eJobPosition_Outside; }
    // A device in a page is not "in a document" between pages.
    bool isInDocument() const { return m_jobPosition == eJobPosition_InDocument; }
    bool isInPage() const { return m_jobPosition == eJobPosition_InPage; }
    int32_t jobPosition() const { return m_jobPosition; }

    [[nodiscard]] virtual uint16_t visitArcGraphic(GArcGraphic* object);
    [[nodiscard]] virtual uint16_t visitChordGraphic(GChordGraphic* object);
    [[nodiscard]] virtual uint16_t visitEllipseGraphic(GEllipseGraphic* object);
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
    [[nodiscard]] virtual uint16_t visitDownloadFace(GDownloadFace* object);
    [[nodiscard]] virtual uint16_t visitDocumentStart(GDocumentStart* object);
    [[nodiscard]] virtual uint16_t visitDocumentEnd(GDocumentEnd* object);
    [[nodiscard]] virtual uint16_t visitManualDuplexFirstHalf(GManualDuplexFirstHalf* object);
    [[nodiscard]] virtual uint16_t visitPageStart(GPageStart* object);
    [[nodiscard]] virtual uint16_t visitPageEnd(GPageEnd* object);
    [[nodiscard]] virtual uint16_t visitJobAbort(GJobAbort* object);
    [[nodiscard]] virtual uint16_t visitErrorCommand(GErrorCommand* object);
    [[nodiscard]] virtual uint16_t visitPassThroughCommand(GPassThroughCommand* object);
    [[nodiscard]] virtual uint16_t visitDownloadHeaderCommand(GDownloadHeaderCommand* object);
    [[nodiscard]] virtual uint16_t visitTextGraphic(GTextGraphic* object);
    [[nodiscard]] virtual uint16_t visitUnassigned(MPersistentObject* object);
    [[nodiscard]] virtual uint16_t visitBrush(GBrush* object);
    [[nodiscard]] virtual uint16_t visitCap(GCap* object);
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
    [[nodiscard]] virtual uint16_t visitTransformAttribute(GTransformAttribute* object);

private:
    friend MPersistentClass;
    // A device stores nothing beyond the attribute's form.
    template <class Sink>
    void saveFields(Sink&) const
    { }
    template <class Source>
    void restoreFields(Source&)
    { }

    int32_t m_jobPosition = eJobPosition_Outside;
};

extern template class MPersistentClass<GPeripheral, GAttribute, ClassID::GPeripheral>;

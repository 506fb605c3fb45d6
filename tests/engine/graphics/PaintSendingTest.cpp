// Pens and brushes reach a drawing device through their visit hooks, and
// their paints through the pen and brush colour and pattern operations.
#include "engine/attributes/AttributeKeys.h"
#include "engine/device/GPeripheral.h"
#include "engine/graphics/GBrush.h"
#include "engine/graphics/GClipToSingleRectangle.h"
#include "engine/graphics/GColorMap.h"
#include "engine/graphics/GColorPaint.h"
#include "engine/graphics/GDashedPen.h"
#include "engine/graphics/GHalftone.h"
#include "engine/graphics/GPen.h"
#include "engine/graphics/GRGBColor.h"
#include "engine/graphics/GState.h"
#include "engine/graphics/GTransformAttribute.h"
#include "engine/raster/GHatchPattern.h"
#include "engine/raster/GRasterPaint.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Draws nothing: notes each hook and each paint it is handed, and consumes
// attributes as a generator does (clears their changed flag). The pen and
// brush hooks pass the paint on as a generator's do.
class PaintRecorder : public GPeripheral {
public:
    PaintRecorder* newSpecies() const override { return new PaintRecorder; }
    PaintRecorder* copy() const override { return new PaintRecorder(*this); }
    uint16_t sendTo(GVisitor*) override { return 0; }
    int32_t capabilities() const override { return 0; }

    uint16_t visitPen(GPen* pen) override { return sendPenPaint("pen", pen, pen->paint()); }
    uint16_t visitDashedPen(GDashedPen* pen) override { return sendPenPaint("dashed pen", pen, pen->paint()); }
    // The hook is logged before the paint is sent, so the log shows the brush first and its colour
    // or pattern second. A brush without a paint ends here with status 0.
    uint16_t visitBrush(GBrush* brush) override
    {
        consume("brush", brush);
        return brush->paint() == nullptr ? 0 : brush->paint()->sendAsBrush(this);
    }
    uint16_t visitClipToSingleRectangle(GClipToSingleRectangle* clip) override { return consume("clip", clip); }
    uint16_t visitHalftone(GHalftone* halftone) override { return consume("halftone", halftone); }
    uint16_t visitColorMap(GColorMap* colorMap) override { return consume("colour map", colorMap); }
    uint16_t visitTransformAttribute(GTransformAttribute* t) override { return consume("transform", t); }

    uint16_t setPenColor(GColorPaint* paint) override { return colour("pen colour", paint); }
    uint16_t setBrushColor(GColorPaint* paint) override { return colour("brush colour", paint); }
    uint16_t setPenPattern(GRasterPaint* paint) override { return pattern("pen pattern", paint); }
    uint16_t setBrushPattern(GRasterPaint* paint) override { return pattern("brush pattern", paint); }

    std::vector<std::string> log;
    // Answered by the colour and pattern operations. A test sets it to a non-zero value to follow
    // a status back to the original sender.
    uint16_t paintStatus = 0;

private:
    // Clearing the flag is what keeps the attribute from being sent again by a later sendState.
    // Without it the repeated send in the last test would not be empty.
    uint16_t consume(const char* what, GAttribute* attribute)
    {
        log.push_back(what);
        attribute->setChanged(0);
        return 0;
    }
    // Shared by the solid and dashed pen hooks, which differ in the logged name alone. The paint
    // decides for itself whether to call back with a colour or a pattern.
    uint16_t sendPenPaint(const char* what, GAttribute* pen, GPaint* paint)
    {
        consume(what, pen);
        return paint == nullptr ? 0 : paint->sendAsPen(this);
    }
    // Converted to red, green and blue first, so the log text does not depend on the colour class
    // held by the paint.
    uint16_t colour(const char* what, GColorPaint* paint)
    {
        GRGBColor rgb;
        paint->color()->toRGB(rgb);
        log.push_back(std::string(what) + " " + std::to_string(rgb.red()) + "," + std::to_string(rgb.green()) + "," +
            std::to_string(rgb.blue()));
        return paintStatus;
    }
    // Logs the size and the hatched flag, enough to show that the right paint arrived without
    // spelling out its pixels.
    uint16_t pattern(const char* what, GRasterPaint* paint)
    {
        log.push_back(std::string(what) + " " + std::to_string(paint->bitmap()->dataSize()) + " bytes, hatched " +
            std::to_string(paint->hatched()));
        return paintStatus;
    }
};

// A device that keeps the base operations: paints are accepted and ignored.
class PlainDevice : public GPeripheral {
public:
    PlainDevice* newSpecies() const override { return new PlainDevice; }
    PlainDevice* copy() const override { return new PlainDevice(*this); }
    uint16_t sendTo(GVisitor*) override { return 0; }
    int32_t capabilities() const override { return 0; }
};

// Builds a fresh paint for each caller to hand to a pen or brush. The flags 1 and 0 make it
// hatched, and its eight-by-eight pattern takes eight bytes, as the expected logs state.
GRasterPaint* hatchPaint()
{
    return new GRasterPaint(GHatchPattern(2, GRGBColor(0, 0, 0, 255), GRGBColor(255, 255, 255, 255)), 1, 0);
}

TEST(PaintSendingTest, PensAndBrushesHandTheirPaintsToTheDevice)
{
    PaintRecorder device;
    struct Case {
        const char* name;
        GGraphicAttribute* attribute;
        std::vector<std::string> log;
    };
    // The attributes are local objects that outlive the table below, which merely points at them.
    // Their paints are allocated because pens and brushes hold them by reference.
    GPen redPen(2, new GColorPaint(new GRGBColor(255, 0, 0, 255)), 160);
    GPen patternPen(2, hatchPaint(), 160);
    GDashedPen dashedPen(new int16_t[2] {4, 2}, 2, 1, new GColorPaint(new GRGBColor(0, 0, 255, 255)), 0, 160);
    GPen barePen(1, nullptr, 160);
    GBrush greenBrush(new GColorPaint(new GRGBColor(0, 128, 0, 255)), 154);
    GBrush patternBrush(hatchPaint(), 154);
    const Case cases[] = {
        {"colour pen", &redPen, {"pen", "pen colour 255,0,0"}},
        {"pattern pen", &patternPen, {"pen", "pen pattern 8 bytes, hatched 1"}},
        {"dashed pen", &dashedPen, {"dashed pen", "pen colour 0,0,255"}},
        {"pen without paint", &barePen, {"pen"}},
        {"colour brush", &greenBrush, {"brush", "brush colour 0,128,0"}},
        {"pattern brush", &patternBrush, {"brush", "brush pattern 8 bytes, hatched 1"}},
    };
    for (const Case& c : cases) {
        device.log.clear();
        // The status is 0 in this loop because paintStatus has not been changed yet; the log is
        // what tells the cases apart.
        EXPECT_EQ(c.attribute->sendTo(&device), 0) << c.name;
        EXPECT_EQ(device.log, c.log) << c.name;
    }

    // The device's status comes back through the paint and the hook.
    device.paintStatus = 5;
    // One pen with a colour and one brush with a pattern cover both hooks and both kinds of paint.
    // The 5 travels from the paint operation through sendAsPen or sendAsBrush and the visit hook
    // to sendTo.
    EXPECT_EQ(redPen.sendTo(&device), 5);
    EXPECT_EQ(patternBrush.sendTo(&device), 5);

    // A device that does not draw takes paints and answers 0.
    PlainDevice plain;
    EXPECT_EQ(redPen.paint()->sendAsPen(&plain), 0);
    EXPECT_EQ(redPen.paint()->sendAsBrush(&plain), 0);
    EXPECT_EQ(patternBrush.paint()->sendAsPen(&plain), 0);
    EXPECT_EQ(patternBrush.paint()->sendAsBrush(&plain), 0);
    // A null device is accepted as well and answers 0, so no call is made through the pointer.
    EXPECT_EQ(redPen.paint()->sendAsPen(nullptr), 0);
}

TEST(PaintSendingTest, AFiledGraphicStateReachesTheDeviceTransformFirst)
{
    PaintRecorder device;
    auto graphic = std::make_unique<GState>(eAttr_GraphicState);
    graphic->insert(new GPen(1, new GColorPaint(new GRGBColor(1, 2, 3, 255)), eAttr_GraphicPen));
    graphic->insert(new GBrush(hatchPaint(), eAttr_GraphicBrush));
    graphic->insert(new GClipToSingleRectangle(GRect(0, 0, 100, 50), 0, 1, eAttr_Clip));
    graphic->insert(new GHalftone(70, 0));
    graphic->insert(new GColorMap(3, 0));
    // Filed last on purpose: it still comes first in the log, so the device orders the transform
    // ahead of the others and does not simply follow the order of insertion.
    graphic->insert(new GTransformAttribute(90, GPoint(10, 20), GScaleFactors(1.0f, 1.0f)));
    // Filing and sending are separate steps. This call brings the state into the device, and the
    // next one delivers what is marked as changed under the given key.
    device.updateState(graphic.get());
    device.sendState(eAttr_GraphicState);
    EXPECT_EQ(device.log,
        (std::vector<std::string> {"transform", "pen", "pen colour 1,2,3", "brush", "brush pattern 8 bytes, hatched 1",
            "clip", "halftone", "colour map"}));

    // Everything was consumed: sending again sends nothing.
    device.log.clear();
    device.sendState(eAttr_GraphicState);
    EXPECT_TRUE(device.log.empty());

    // A new brush filed with the next command is the only thing sent.
    auto next = std::make_unique<GState>(eAttr_GraphicState);
    // The new state holds a brush and nothing else. The pen, clip and other attributes filed
    // earlier are left as they were, with clear flags, so they are not repeated.
    next->insert(new GBrush(new GColorPaint(new GRGBColor(9, 9, 9, 255)), eAttr_GraphicBrush));
    device.updateState(next.get());
    device.sendState(eAttr_GraphicState);
    // The solid brush has taken the place of the hatched one, because both have the same family
    // and key.
    EXPECT_EQ(device.log, (std::vector<std::string> {"brush", "brush colour 9,9,9"}));
}

}  // namespace

/*
 * Stands in for a real device in tests: its hooks do no drawing and keep a log of what reached
 * them. A hook passes its own name and its argument to note, which appends a Visit and returns
 * status. A test therefore sets status first, lets commands call in, and then reads visits, which
 * stay in call order.
 */
#pragma once
#include "engine/device/GPeripheral.h"

#include <string>
#include <vector>

namespace kv::test {

// A device whose command hooks note their own name and the command they got,
// and answer `status`.
class HookRecorder : public GPeripheral {
public:
    struct Visit {
        std::string hook;
        const void* command;  // compared by address only
    };

    int32_t capabilities() const override { return 0; }
    uint16_t visitArcGraphic(GArcGraphic* c) override { return note("Arc", c); }
    uint16_t visitChordGraphic(GChordGraphic* c) override { return note("Chord", c); }
    uint16_t visitEllipseGraphic(GEllipseGraphic* c) override { return note("Ellipse", c); }
    uint16_t visitPathGraphic(GPathGraphic* c) override { return note("Path", c); }
    uint16_t visitPieGraphic(GPieGraphic* c) override { return note("Pie", c); }
    uint16_t visitPolyBezierGraphic(GPolyBezierGraphic* c) override { return note("PolyBezier", c); }
    uint16_t visitPolyBezierToGraphic(GPolyBezierToGraphic* c) override { return note("PolyBezierTo", c); }
    uint16_t visitPolyLineGraphic(GPolyLineGraphic* c) override { return note("PolyLine", c); }
    uint16_t visitPolyLineToGraphic(GPolyLineToGraphic* c) override { return note("PolyLineTo", c); }
    uint16_t visitPolygonGraphic(GPolygonGraphic* c) override { return note("Polygon", c); }
    uint16_t visitRectangleGraphic(GRectangleGraphic* c) override { return note("Rectangle", c); }
    uint16_t visitRoundedRectangleGraphic(GRoundedRectangleGraphic* c) override { return note("RoundedRectangle", c); }
    uint16_t visitPassThroughCommand(GPassThroughCommand* c) override { return note("PassThrough", c); }
    uint16_t visitDownloadHeaderCommand(GDownloadHeaderCommand* c) override { return note("DownloadHeader", c); }

    std::vector<Visit> visits;
    // Read at the time of the call, so a change affects later hooks only; 0 until a test sets it.
    uint16_t status = 0;

private:
    uint16_t note(const char* hook, const void* command)
    {
        // Logged before the return, so a hook that answers a nonzero status still leaves its
        // visit. The name is copied into a string, while the command stays a bare address with no
        // ownership.
        visits.push_back({hook, command});
        return status;
    }
};

}  // namespace kv::test

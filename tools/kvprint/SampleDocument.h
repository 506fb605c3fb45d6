#pragma once
// A vector sample page of the kinds of drawing an application sends: lines,
// poly-lines, rectangles, ellipses, arcs and Bezier curves, filled and
// stroked, in gray and in colour, some of them clipped. kvprint prints it and
// the PCL XL job benchmark measures it. Each page gets commands of its own,
// as from an application: the device model marks the drawing state of a
// command it has sent as sent, so commands sent again on a later page would
// come out without it.
#include "engine/commands/GArcGraphic.h"
#include "engine/commands/GCommand.h"
#include "engine/commands/GEllipseGraphic.h"
#include "engine/commands/GPieGraphic.h"
#include "engine/commands/GPolyBezierGraphic.h"
#include "engine/commands/GPolyLineGraphic.h"
#include "engine/commands/GPolygonGraphic.h"
#include "engine/commands/GRectangleGraphic.h"
#include "engine/foundation/MHandle.h"
#include "engine/graphics/GBrush.h"
#include "engine/graphics/GClipToPage.h"
#include "engine/graphics/GClipToRectangle.h"
#include "engine/graphics/GColorPaint.h"
#include "engine/graphics/GGraphicBundle.h"
#include "engine/graphics/GNoBrush.h"
#include "engine/graphics/GPen.h"
#include "engine/graphics/GRGBColor.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace kvprint {

class SamplePage {
public:
    SamplePage()
    {
        // A wavy line of 200 small steps, a star of long strokes and a
        // staircase that mixes both.
        for (int i = 0; i < 200; ++i)
            m_wave.emplace_back(static_cast<int16_t>(300 + i * 20), static_cast<int16_t>(900 + std::lround(40 * std::sin(i / 6.0))));
        for (int i = 0; i < 11; ++i) {
            const double a = i * 3.14159265 * 4 / 5;
            m_star.emplace_back(static_cast<int16_t>(2500 + std::lround(900 * std::cos(a))),
                static_cast<int16_t>(3300 + std::lround(900 * std::sin(a))));
        }
        for (int i = 0; i < 40; ++i)
            m_stairs.emplace_back(static_cast<int16_t>(400 + i * (i % 2 == 0 ? 7 : 150)), static_cast<int16_t>(5000 + i * 30));
        m_curve = {{600, 1500}, {900, 1200}, {1300, 1800}, {1600, 1500}, {1700, 1450}, {1800, 1460}, {1900, 1500},
            {2300, 1100}, {2800, 1900}, {3200, 1500}};
        m_line = {{300, 300}, {4800, 300}};

        add(new GPolyLineGraphic(list(m_line), stroke(8, 0, 0, 0), 0));
        add(new GPolyLineGraphic(list(m_wave), stroke(4, 0, 0, 200), 0));
        add(new GPolygonGraphic(list(m_star), filled(255, 200, 0, 3, 120, 60, 0), 0));
        add(new GPolyLineGraphic(list(m_stairs), stroke(2, 90, 90, 90), 0));
        add(new GPolyBezierGraphic(list(m_curve), stroke(6, 0, 128, 0), 0));
        for (int i = 0; i < 8; ++i) {
            const auto x = static_cast<int16_t>(400 + i * 550);
            add(new GRectangleGraphic(GRect(x, 2000, static_cast<int16_t>(x + 400), 2400),
                filled(static_cast<uint8_t>(i * 30), static_cast<uint8_t>(i * 30), static_cast<uint8_t>(i * 30), 2, 0, 0, 0), 0));
            add(new GEllipseGraphic(GRect(x, 2500, static_cast<int16_t>(x + 400), 2800), 2,
                filled(static_cast<uint8_t>(255 - i * 30), 40, static_cast<uint8_t>(i * 30), 1, 0, 0, 0), 0));
        }
        m_arcEnds = {{4400, 4400}, {3800, 4100}};
        add(new GArcGraphic(GRect(3600, 3800, 4600, 4600), list(m_arcEnds), 2, stroke(5, 200, 0, 0), 0));
        add(new GPieGraphic(GRect(3600, 4700, 4600, 5500), list(m_arcEnds), 2, filled(0, 160, 220, 2, 0, 0, 0), 0));
        auto* clipped = filled(220, 0, 120, 0, 0, 0, 0);
        clipped->setClip(new GClipToRectangle(GRect(1000, 5800, 3000, 6200), 0, 0, 0));
        add(new GEllipseGraphic(GRect(800, 5600, 3200, 6400), 2, clipped, 0));
        auto* unclipped = stroke(3, 0, 0, 0);
        unclipped->setClip(new GClipToPage(0));
        add(new GRectangleGraphic(GRect(250, 250, 4850, 6350), unclipped, 0));
    }

    const std::vector<MHandle<GCommand>>& commands() const { return m_commands; }

private:
    static GPointList list(std::vector<GPoint>& points)
    {
        return GPointList(points.data(), static_cast<uint32_t>(points.size()));
    }
    static GColorPaint* paint(uint8_t r, uint8_t g, uint8_t b) { return new GColorPaint(new GRGBColor(r, g, b, 0)); }
    static GGraphicBundle* stroke(int16_t width, uint8_t r, uint8_t g, uint8_t b)
    {
        auto* bundle = new GGraphicBundle;
        bundle->setPen(new GPen(width, paint(r, g, b), 0));
        bundle->setBrush(new GNoBrush(0));
        return bundle;
    }
    // A fill, and a pen of `width` when it is not 0.
    static GGraphicBundle* filled(uint8_t r, uint8_t g, uint8_t b, int16_t width, uint8_t pr, uint8_t pg, uint8_t pb)
    {
        auto* bundle = new GGraphicBundle;
        bundle->setBrush(new GBrush(paint(r, g, b), 0));
        if (width != 0) bundle->setPen(new GPen(width, paint(pr, pg, pb), 0));
        return bundle;
    }
    void add(GCommand* command)
    {
        command->ownData();
        m_commands.emplace_back(command);
    }

    std::vector<GPoint> m_line, m_wave, m_star, m_stairs, m_curve, m_arcEnds;
    std::vector<MHandle<GCommand>> m_commands;
};

}  // namespace kvprint

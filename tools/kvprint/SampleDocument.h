#pragma once
// The sample document kvprint prints and the PCL XL job benchmark measures:
// a vector page of the kinds of drawing an application sends (lines,
// poly-lines, rectangles, ellipses, arcs and Bezier curves, filled and
// stroked, in gray and in colour, some of them clipped), two pages of text
// and a page of images, in turn.
#include "engine/commands/GArcGraphic.h"
#include "engine/commands/GEllipseGraphic.h"
#include "engine/commands/GPieGraphic.h"
#include "engine/commands/GPolyBezierGraphic.h"
#include "engine/commands/GPolyLineGraphic.h"
#include "engine/commands/GPolygonGraphic.h"
#include "engine/commands/GRectangleGraphic.h"
#include "engine/graphics/GClipToPage.h"
#include "engine/graphics/GClipToRectangle.h"
#include "tools/kvprint/PageCommands.h"
#include "tools/kvprint/SampleFonts.h"
#include "tools/kvprint/SampleImagePage.h"
#include "tools/kvprint/SampleTextPages.h"
#include "tools/kvprint/TextSetter.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

class GJobContext;

namespace kvprint {

// The vector page.
class SamplePage final : public PageCommands {
public:
    SamplePage()
    {
        // A wavy line of 200 small steps, a star of long strokes and a
        // staircase that mixes both.
        for (int i = 0; i < 200; ++i)
            m_wave.emplace_back(
                static_cast<int16_t>(300 + i * 20), static_cast<int16_t>(900 + std::lround(40 * std::sin(i / 6.0))));
        for (int i = 0; i < 11; ++i) {
            const double a = i * 3.14159265 * 4 / 5;
            m_star.emplace_back(static_cast<int16_t>(2500 + std::lround(900 * std::cos(a))),
                static_cast<int16_t>(3300 + std::lround(900 * std::sin(a))));
        }
        for (int i = 0; i < 40; ++i)
            m_stairs.emplace_back(
                static_cast<int16_t>(400 + i * (i % 2 == 0 ? 7 : 150)), static_cast<int16_t>(5000 + i * 30));
        m_curve = {{600, 1500}, {900, 1200}, {1300, 1800}, {1600, 1500}, {1700, 1450}, {1800, 1460}, {1900, 1500},
            {2300, 1100}, {2800, 1900}, {3200, 1500}};
        m_line = {{300, 300}, {4800, 300}};

        add(new GPolyLineGraphic(list(m_line), bundles::stroke(8, 0, 0, 0), 0));
        add(new GPolyLineGraphic(list(m_wave), bundles::stroke(4, 0, 0, 200), 0));
        add(new GPolygonGraphic(list(m_star), bundles::filled(255, 200, 0, 3, 120, 60, 0), 0));
        add(new GPolyLineGraphic(list(m_stairs), bundles::stroke(2, 90, 90, 90), 0));
        add(new GPolyBezierGraphic(list(m_curve), bundles::stroke(6, 0, 128, 0), 0));
        for (int i = 0; i < 8; ++i) {
            const auto x = static_cast<int16_t>(400 + i * 550);
            add(new GRectangleGraphic(GRect(x, 2000, static_cast<int16_t>(x + 400), 2400),
                bundles::filled(static_cast<uint8_t>(i * 30), static_cast<uint8_t>(i * 30),
                    static_cast<uint8_t>(i * 30), 2, 0, 0, 0),
                0));
            add(new GEllipseGraphic(GRect(x, 2500, static_cast<int16_t>(x + 400), 2800), 2,
                bundles::filled(static_cast<uint8_t>(255 - i * 30), 40, static_cast<uint8_t>(i * 30), 1, 0, 0, 0), 0));
        }
        m_arcEnds = {{4400, 4400}, {3800, 4100}};
        add(new GArcGraphic(GRect(3600, 3800, 4600, 4600), list(m_arcEnds), 2, bundles::stroke(5, 200, 0, 0), 0));
        add(new GPieGraphic(
            GRect(3600, 4700, 4600, 5500), list(m_arcEnds), 2, bundles::filled(0, 160, 220, 2, 0, 0, 0), 0));
        auto* clipped = bundles::filled(220, 0, 120, 0, 0, 0, 0);
        clipped->setClip(new GClipToRectangle(GRect(1000, 5800, 3000, 6200), 0, 0, 0));
        add(new GEllipseGraphic(GRect(800, 5600, 3200, 6400), 2, clipped, 0));
        auto* unclipped = bundles::stroke(3, 0, 0, 0);
        unclipped->setClip(new GClipToPage(0));
        add(new GRectangleGraphic(GRect(250, 250, 4850, 6350), unclipped, 0));
    }

private:
    static GPointList list(std::vector<GPoint>& points)
    {
        return GPointList(points.data(), static_cast<uint32_t>(points.size()));
    }

    std::vector<GPoint> m_line, m_wave, m_star, m_stairs, m_curve, m_arcEnds;
};

// The pages of the sample document in turn: page n is the vector page, the
// type page, the scripts page or the image page as n modulo 4 is 0 to 3. The
// fonts of the text belong to `owner`, the job context that prints them
// (none for a printer driven directly), and live as long as the document.
class SampleDocument {
public:
    static constexpr int kPageKinds = 4;

    explicit SampleDocument(GJobContext* owner) : m_fonts(owner), m_setter(m_fonts) { }

    [[nodiscard]] std::unique_ptr<PageCommands> page(int index)
    {
        switch (index % kPageKinds) {
        case 0:
            return std::make_unique<SamplePage>();
        case 1:
            return std::make_unique<SampleTypePage>(m_setter);
        case 2:
            return std::make_unique<SampleScriptsPage>(m_setter);
        default:
            return std::make_unique<SampleImagePage>(m_setter);
        }
    }
    TextSetter& setter() { return m_setter; }

private:
    SampleFonts m_fonts;
    TextSetter m_setter;
};

}  // namespace kvprint

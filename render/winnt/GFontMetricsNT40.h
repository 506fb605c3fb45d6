#pragma once
#include "engine/fonts/GFontMetrics.h"
#include "render/winnt/ClassIDsNT.h"

// The font metrics service of the rendering driver: it has no per-character
// values and no positions of its own, and answers 0 to every query.
class GFontMetricsNT40 : public MPersistentClass<GFontMetricsNT40, GFontMetrics, ClassIDNT::GFontMetricsNT40> {
public:
    GFontMetricsNT40() = default;
    GFontMetricsNT40(const GFontMetricsNT40& other) = default;

    int32_t valueRange(int32_t, uint16_t, uint16_t, int16_t*) override { return 0; }
    int32_t value(int32_t, uint16_t, int16_t&) override { return 0; }
    int32_t underlinePosition(int32_t, int32_t, int32_t&, int32_t&) override { return 0; }
    int32_t strikeOutPosition(int32_t, int32_t, int32_t&, int32_t&) override { return 0; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);
};

extern template class MPersistentClass<GFontMetricsNT40, GFontMetrics, ClassIDNT::GFontMetricsNT40>;

#pragma once
#include "engine/raster/GScanLineStage.h"

// A stage whose bounds are a rectangle of its own rather than its source's.
class GBoundsStage : public GScanLineStage {
public:
    explicit GBoundsStage(const GRect& rect) : m_rect(rect) { }

    void bounds(GRect& out) override { out = m_rect; }

protected:
    GRect m_rect;
};

#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GRect.h"
#include "engine/graphics/GClip.h"

#include <cstdint>
#include <vector>

// Clips to an ordered list of rectangles.
class GClipToRectangle : public MPersistentClass<GClipToRectangle, GClip, ClassID::GClipToRectangle> {
public:
    GClipToRectangle() = default;
    // A list holding the one rectangle.
    GClipToRectangle(const GRect& rectangle, int32_t clipRegion, int32_t clipRule, const int32_t& key);
    // A list holding a copy of the vector's entries.
    GClipToRectangle(const std::vector<GRect>& rectangles, int32_t clipRegion, int32_t clipRule, const int32_t& key);
    GClipToRectangle(const GClipToRectangle& other) = default;
    GClipToRectangle& operator=(const GClipToRectangle& other) = default;

    [[nodiscard]] uint16_t sendTo(GVisitor* visitor) override;
    // Same class, the clip part, and the same rectangles in the same order.
    bool isEquivalent(const MPersistentObject* other) const override;
    // The union of all rectangles; answers 1. An empty list raises the
    // class library's bounds error.
    int32_t boundingBox(GRect& box) const override;

    uint32_t rectangleCount() const { return static_cast<uint32_t>(m_rectangles.size()); }
    // Rectangle `index`, or the all-zero rectangle past the end.
    void rectangleAt(uint32_t index, GRect& rectangle) const;
    const std::vector<GRect>& rectangles() const { return m_rectangles; }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);
    void append(const GRect& rectangle);

    std::vector<GRect> m_rectangles;
};

extern template class MPersistentClass<GClipToRectangle, GClip, ClassID::GClipToRectangle>;

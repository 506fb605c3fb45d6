/*
 * Declares a clip whose whole own state is one rectangle, set by the constructor, by setRectangle
 * or by restoring. The save and restore templates are private and have their bodies in the .cpp,
 * which also holds the one instantiation.
 */
#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GRect.h"
#include "engine/graphics/GClip.h"

// Clips to one rectangle.
class GClipToSingleRectangle : public MPersistentClass<GClipToSingleRectangle, GClip, ClassID::GClipToSingleRectangle> {
public:
    GClipToSingleRectangle() = default;
    GClipToSingleRectangle(const GRect& rectangle, int32_t clipRegion, int32_t clipRule, const int32_t& key)
        : MPersistentClass(clipRegion, clipRule, key), m_rectangle(rectangle)
    { }
    GClipToSingleRectangle(const GClipToSingleRectangle& other) = default;
    GClipToSingleRectangle& operator=(const GClipToSingleRectangle& other) = default;

    [[nodiscard]] uint16_t sendTo(GVisitor* visitor) override;
    // Same class, the clip part and all four values of the rectangle.
    bool isEquivalent(const MPersistentObject* other) const override;
    // The rectangle; answers 1.
    int32_t boundingBox(GRect& box) const override;

    // Points into this clip: the pointer is good only while the clip lives, and a later
    // setRectangle shows through it.
    const GRect* rectangle() const { return &m_rectangle; }
    void setRectangle(const GRect& rectangle) { m_rectangle = rectangle; }
    int32_t rectangleCount() const { return 1; }

    static uint32_t version() { return 1; }

private:
    // Gives the base template access to the private saveFields and restoreFields.
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    GRect m_rectangle;
};

// Keeps other sources from instantiating the base here, where the bodies of the field templates
// are not visible.
extern template class MPersistentClass<GClipToSingleRectangle, GClip, ClassID::GClipToSingleRectangle>;

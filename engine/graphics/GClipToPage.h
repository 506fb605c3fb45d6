#pragma once
#include "engine/attributes/AttributeKeys.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/graphics/GClip.h"

// Clips to the whole page: marks inside it are kept, by the winding rule.
class GClipToPage : public MPersistentClass<GClipToPage, GClip, ClassID::GClipToPage> {
public:
    GClipToPage() : MPersistentClass(eRegion_Interior, eRule_Winding, int32_t {eAttr_Clip}) { }
    explicit GClipToPage(const int32_t& key) : MPersistentClass(eRegion_Interior, eRule_Winding, key) { }
    GClipToPage(const GClipToPage& other) = default;
    GClipToPage& operator=(const GClipToPage& other) = default;

    [[nodiscard]] uint16_t sendTo(GVisitor* visitor) override;
    bool isEquivalent(const MPersistentObject* other) const override;
    // The page has no rectangle of its own: answers 0.
    int32_t boundingBox(GRect& box) const override;

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);
};

extern template class MPersistentClass<GClipToPage, GClip, ClassID::GClipToPage>;

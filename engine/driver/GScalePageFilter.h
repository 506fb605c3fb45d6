#pragma once
#include "engine/device/GPeripheral.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/graphics/GTransformAttribute.h"

#include <cstdint>

// Enlarges or reduces every page of a document by the percentage under key
// 269 of the document state, about the page's own origin. The scale goes
// inside the page's transform at each page start, and a null command after
// the page start carries the scaled transform to the devices behind; every
// drawing command's own transform gets the same scale. A document without
// the key, or with 100 %, turns the filter off.
class GScalePageFilter : public MPersistentClass<GScalePageFilter, GPeripheral, ClassID::GScalePageFilter> {
public:
    GScalePageFilter();
    GScalePageFilter(const RWCString& name, GState* defaultState, GConfiguration* configuration, const int32_t& key);
    GScalePageFilter(const GScalePageFilter& other) = default;
    GScalePageFilter& operator=(const GScalePageFilter& other) = delete;

    [[nodiscard]] MHandle<GCommand> processCommand(const MHandle<GCommand>& command) override;
    void updateState(MPersistentObject*) override { }
    void sendState(const int32_t&) override { }
    int32_t isReady() const override { return 1; }
    // (0, 0) for mode word 3 (an earlier filter answered for the page);
    // otherwise the percentage of the job settings, or (1, 1) without one.
    GScaleFactors scaleFactors(MPersistentObject* jobSettings, GState* state, int32_t page, int32_t* mode) override;
    // 10 once a document has enabled the filter, else 0.
    int32_t capabilities() const override { return m_activated != 0 ? 10 : 0; }

    const GTransformAttribute& transform() const { return m_transform; }
    float scale() const { return m_scale; }
    int32_t activated() const { return m_activated; }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    void startDocument(const MPersistentObject* documentState);
    MHandle<GCommand> startPage(const MHandle<GCommand>& pageStart);

    GTransformAttribute m_transform;
    float m_scale = 1.0f;
    int32_t m_activated = 0;
};

extern template class MPersistentClass<GScalePageFilter, GPeripheral, ClassID::GScalePageFilter>;

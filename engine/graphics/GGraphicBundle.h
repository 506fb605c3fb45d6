#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/graphics/GState.h"

#include <cstdint>

class GAttribute;

// The state a drawing command carries (key 244), with named members kept as
// ordinary children under their member keys: brush 154, pen 160, line cap
// 166, line join 172, clip 177, fill mode 182 and raster operation 183.
class GGraphicBundle : public MPersistentClass<GGraphicBundle, GState, ClassID::GGraphicBundle> {
public:
    GGraphicBundle();
    // The argument is not used; the key is always 244.
    explicit GGraphicBundle(int32_t ignored);
    GGraphicBundle(const GGraphicBundle& other) = default;
    GGraphicBundle& operator=(const GGraphicBundle& other) = default;

    // The setters give the attribute the member key (whatever key it had)
    // and insert it; its class is not checked. They take ownership.
    virtual void setBrush(GAttribute* attribute);
    virtual void setCap(GAttribute* attribute);
    virtual void setClip(GAttribute* attribute);
    virtual void setFillMode(GAttribute* attribute);
    virtual void setJoin(GAttribute* attribute);
    virtual void setPen(GAttribute* attribute);
    virtual void setRasterOperation(GAttribute* attribute);

    // The takers remove the first attribute under the member key and hand it
    // to the caller (a copy when it is still shared); null when none.
    [[nodiscard]] virtual GAttribute* takeBrush();
    [[nodiscard]] virtual GAttribute* takeCap();
    [[nodiscard]] virtual GAttribute* takeClip();
    [[nodiscard]] virtual GAttribute* takeFillMode();
    [[nodiscard]] virtual GAttribute* takeJoin();
    [[nodiscard]] virtual GAttribute* takePen();
    [[nodiscard]] virtual GAttribute* takeRasterOperation();

    // The getters answer the first attribute under the member key, which
    // the bundle keeps; null when none.
    virtual GAttribute* brush() const;
    virtual GAttribute* cap() const;
    virtual GAttribute* clip() const;
    virtual GAttribute* fillMode() const;
    virtual GAttribute* join() const;
    virtual GAttribute* pen() const;
    virtual GAttribute* rasterOperation() const;

    static uint32_t version() { return 1; }

private:
    void setMember(const int32_t& key, GAttribute* attribute);
    GAttribute* takeMember(const int32_t& key);
    GAttribute* member(const int32_t& key) const;
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);
};

extern template class MPersistentClass<GGraphicBundle, GState, ClassID::GGraphicBundle>;

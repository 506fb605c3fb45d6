#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>

// The platform's per-font metrics service, made by the platform services for
// each font body. It stores only its version word.
class GFontMetrics : public MPersistentClass<GFontMetrics, MPersistentObject, ClassID::GFontMetrics> {
public:
    // Nonzero when it filled one value per code from first to last.
    virtual int32_t valueRange(int32_t fontId, uint16_t first, uint16_t last, int16_t* values) = 0;
    // Nonzero when the code has a value.
    virtual int32_t value(int32_t fontId, uint16_t code, int16_t& value) = 0;
    virtual int32_t underlinePosition(int32_t fontId, int32_t cellHeight, int32_t& position, int32_t& thickness) = 0;
    virtual int32_t strikeOutPosition(int32_t fontId, int32_t cellHeight, int32_t& position, int32_t& thickness) = 0;

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);
};

extern template class MPersistentClass<GFontMetrics, MPersistentObject, ClassID::GFontMetrics>;

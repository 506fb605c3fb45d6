#pragma once
#include "engine/fonts/GFontMetrics.h"
#include "engine/foundation/ClassIDs.h"

namespace kv::host {

// The metrics service of this host: like the kernel-mode driver's, it has no
// per-character values and no positions, and answers 0 to every query.
class HostFontMetrics : public MPersistentClass<HostFontMetrics, GFontMetrics, ClassID::HostFontMetrics> {
public:
    HostFontMetrics() = default;
    HostFontMetrics(const HostFontMetrics& other) = default;

    int32_t valueRange(int32_t, uint16_t, uint16_t, int16_t*) override { return 0; }
    int32_t value(int32_t, uint16_t, int16_t&) override { return 0; }
    int32_t underlinePosition(int32_t, int32_t, int32_t&, int32_t&) override { return 0; }
    int32_t strikeOutPosition(int32_t, int32_t, int32_t&, int32_t&) override { return 0; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink&) const
    { }
    template <class Source>
    void restoreFields(Source&)
    { }
};

}  // namespace kv::host

extern template class MPersistentClass<kv::host::HostFontMetrics, GFontMetrics, ClassID::HostFontMetrics>;

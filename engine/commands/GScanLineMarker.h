#pragma once
#include "engine/commands/GGraphic.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>

// The part shared by the two markers that bracket a scan-line band: no fields
// beyond the graphic part, then a version word of their own, written as 1 and
// read without checking since nothing follows it. Equivalence is the
// command's: the same class and equivalent graphic parts.
template <class Derived, RWClassID ID>
class GScanLineMarker : public MPersistentClass<Derived, GGraphic, ID> {
public:
    using MPersistentClass<Derived, GGraphic, ID>::MPersistentClass;

    static uint32_t version() { return 1; }

    template <class Sink>
    void saveFields(Sink& sink) const
    {
        sink << Derived::version();
    }
    template <class Source>
    void restoreFields(Source& source)
    {
        uint32_t version = 0;
        source >> version;
    }
};

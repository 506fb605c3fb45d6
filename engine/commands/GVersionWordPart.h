#pragma once
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>

// The part of a command class that adds no field of its own (the concrete
// figures, the scan-line band markers, the document, page and job markers,
// the no-command and null command, the text graphic): after its base's part,
// a version word of its own, written as 1 and read without checking since
// nothing follows it.
template <class Derived, class Base, RWClassID ID>
class GVersionWordPart : public MPersistentClass<Derived, Base, ID> {
public:
    using MPersistentClass<Derived, Base, ID>::MPersistentClass;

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

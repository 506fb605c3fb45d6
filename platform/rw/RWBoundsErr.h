#pragma once
#include "platform/rw/RWInternalErr.h"

// An index outside a collection or string: the one exception that escapes
// container access in the engine.
class RWBoundsErr : public RWInternalErr {
public:
    using RWInternalErr::RWInternalErr;
};

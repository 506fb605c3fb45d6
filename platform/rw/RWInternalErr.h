#pragma once
#include "platform/rw/RWxmsg.h"

// A broken internal rule of the class library, such as a bad persistence
// reference or a class the factory cannot create.
class RWInternalErr : public RWxmsg {
public:
    using RWxmsg::RWxmsg;
};

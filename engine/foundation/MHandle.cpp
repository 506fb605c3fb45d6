#include "engine/foundation/MHandle.h"

#include "engine/foundation/MPersistentObject.h"
#include "platform/rw/RWMutex.h"

namespace {

// Guards every reference change, through handles and counted pointers
// alike: one object's count may change through both at once.
RWMutex gCountMutex;

}  // namespace

namespace MHandleCount {

void add(MPersistentObject* object) { object->addReference(gCountMutex); }

uint32_t drop(MPersistentObject* object) { return object->removeReference(gCountMutex); }

void release(MPersistentObject* object)
{
    if (drop(object) == 0) {
        delete object;
    }
}

}  // namespace MHandleCount

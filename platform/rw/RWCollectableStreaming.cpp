#include "platform/rw/RWCollectable.h"

// The collectable base contributes no bytes to a stored object, so its
// streaming operations neither read nor write.

void RWCollectable::restoreGuts(RWvistream&) { }

void RWCollectable::restoreGuts(RWFile&) { }

void RWCollectable::saveGuts(RWvostream&) const { }

void RWCollectable::saveGuts(RWFile&) const { }

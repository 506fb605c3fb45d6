#pragma once
#include "engine/foundation/MOnDiskIterator.h"

// Walks the records of an on-disk command list. A record that cannot be read
// back (its file damaged since it was written) comes as an error command
// with code 2, so that a device walking the list ends the job there instead
// of skipping the record.
class GOnDiskCommandIterator : public MOnDiskIterator {
public:
    using MOnDiskIterator::MOnDiskIterator;

    MHandle<MPersistentObject> handle() const override;

    static constexpr uint16_t kUnreadable = 2;
};

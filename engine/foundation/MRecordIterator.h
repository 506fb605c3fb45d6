#pragma once
#include "engine/foundation/MNullIterator.h"
#include "engine/foundation/MPersistentCompositeOnDiskImp.h"

#include <cstdint>

// Walks the top-level records of an on-disk composite's index, reading each
// object from the file on demand. Stored objects have no address, so key
// answers null; handle reads the current object.
class MRecordIterator : public MNullIterator {
public:
    explicit MRecordIterator(MHandle<MPersistentCompositeOnDiskImp> imp);

    // Replaces the current object by `object`, which the iterator takes.
    void replaceKey(MPersistentObject* object) override;
    bool operator++() override;
    void reset() override;
    MHandle<MPersistentObject> handle() const override;
    void removeCurrent() override;
    void replaceHandle(const MHandle<MPersistentObject>& handle) override;
    bool operator--() override;

private:
    GRecordHandle current() const;

    MHandle<MPersistentCompositeOnDiskImp> m_imp;
    int64_t m_index = -1;
};

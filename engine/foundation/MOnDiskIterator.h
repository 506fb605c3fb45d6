#pragma once
#include "engine/foundation/MNullIterator.h"

#include <memory>

class MPersistentCompositeOnDisk;

// Iterates an on-disk composite between an open and a close: the composite
// is opened when the iterator is made and closed when it is destroyed.
class MOnDiskIterator : public MNullIterator {
public:
    explicit MOnDiskIterator(MPersistentCompositeOnDisk& composite);
    ~MOnDiskIterator() override;
    MOnDiskIterator(const MOnDiskIterator&) = delete;
    MOnDiskIterator& operator=(const MOnDiskIterator&) = delete;

    MPersistentObject* key() const override;
    void replaceKey(MPersistentObject* object) override;
    bool operator++() override;
    void reset() override;
    MHandle<MPersistentObject> handle() const override;
    void removeCurrent() override;
    void replaceHandle(const MHandle<MPersistentObject>& handle) override;
    bool operator--() override;

private:
    MPersistentCompositeOnDisk& m_composite;
    std::unique_ptr<MNullIterator> m_inner;
};

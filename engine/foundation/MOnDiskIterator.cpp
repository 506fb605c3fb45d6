/*
 * Forwards each iterator call to an inner iterator obtained from an on-disk composite, which is
 * kept open for this object's lifetime.
 */
#include "engine/foundation/MOnDiskIterator.h"

#include "engine/foundation/MPersistentCompositeOnDisk.h"

MOnDiskIterator::MOnDiskIterator(MPersistentCompositeOnDisk& composite) : MNullIterator(), m_composite(composite)
{
    // Opened first, so that the inner iterator is made on an open composite.
    m_composite.open();
    m_inner.reset(static_cast<MNullIterator*>(m_composite.newIterator()));
}

MOnDiskIterator::~MOnDiskIterator()
{
    // The inner iterator goes while the composite is still open; member destruction alone would
    // come after the close.
    m_inner.reset();
    m_composite.close();
}

MPersistentObject* MOnDiskIterator::key() const { return m_inner->key(); }

void MOnDiskIterator::replaceKey(MPersistentObject* object) { m_inner->replaceKey(object); }

bool MOnDiskIterator::operator++() { return ++*m_inner; }

void MOnDiskIterator::reset() { m_inner->reset(); }

MHandle<MPersistentObject> MOnDiskIterator::handle() const { return m_inner->handle(); }

void MOnDiskIterator::removeCurrent() { m_inner->removeCurrent(); }

void MOnDiskIterator::replaceHandle(const MHandle<MPersistentObject>& handle) { m_inner->replaceHandle(handle); }

bool MOnDiskIterator::operator--() { return --*m_inner; }

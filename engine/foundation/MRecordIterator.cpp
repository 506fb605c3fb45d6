/*
 * Steps a signed position through the top-level records of an on-disk index, from -1 before the
 * first to the record count past the last. At both ends current answers null and the other
 * operations do nothing. Removing and replacing first read the current object, because the index
 * finds the record by that object's serial number.
 */
#include "engine/foundation/MRecordIterator.h"

MRecordIterator::MRecordIterator(MHandle<MPersistentCompositeOnDiskImp> imp) : m_imp(std::move(imp)) { }

void MRecordIterator::replaceKey(MPersistentObject* object) { replaceHandle(MHandle<MPersistentObject>(object)); }

bool MRecordIterator::operator++()
{
    // Read afresh on each step, since removals shrink the index. With 3 records the position runs
    // -1, 0, 1, 2 and then rests at 3.
    const auto count = static_cast<int64_t>(m_imp->index().entries());
    if (m_index + 1 < count) {
        ++m_index;
        return true;
    }
    m_index = count;
    return false;
}

void MRecordIterator::reset() { m_index = -1; }

MHandle<MPersistentObject> MRecordIterator::handle() const
{
    const GRecordHandle record = current();
    if (!record) return MHandle<MPersistentObject>::nil;
    MPersistentCompositeOnDiskImp::Lock guard;
    return m_imp->fetchRecord(*record);
}

// The record leaves the index, so the next advance lands on its successor.
void MRecordIterator::removeCurrent()
{
    const GRecordHandle record = current();
    if (!record) return;
    MPersistentCompositeOnDiskImp::Lock guard;
    GRecord::Match match {GRecord::Match::eKind_Serial};
    const MHandle<MPersistentObject> object = m_imp->fetchRecord(*record);
    if (!object) return;
    // A plain pointer: the handle above must outlive the match.
    match.example = object.get();
    (void)m_imp->index().extract(match, *m_imp);
    // Removing at 2 steps back to 1, and the next advance reaches 2 again.
    --m_index;
}

void MRecordIterator::replaceHandle(const MHandle<MPersistentObject>& handle)
{
    const GRecordHandle record = current();
    if (!record || !handle) return;
    MPersistentCompositeOnDiskImp::Lock guard;
    const MHandle<MPersistentObject> object = m_imp->fetchRecord(*record);
    if (!object) return;
    GRecord::Match match {GRecord::Match::eKind_Serial};
    match.example = object.get();
    (void)m_imp->index().replace(match, *handle, *m_imp);
}

bool MRecordIterator::operator--()
{
    // Stays on the first record rather than moving before it.
    if (m_index <= 0) return false;
    --m_index;
    return true;
}

GRecordHandle MRecordIterator::current() const
{
    const auto& records = m_imp->index().children();
    if (m_index < 0 || m_index >= static_cast<int64_t>(records.size())) return nullptr;
    return records[static_cast<size_t>(m_index)];
}

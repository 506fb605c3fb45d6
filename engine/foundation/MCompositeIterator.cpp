#include "engine/foundation/MCompositeIterator.h"

#include "engine/foundation/MPersistentComposite.h"

MCompositeIterator::MCompositeIterator(MPersistentComposite* composite)
    : MIterator(composite), m_vector(&composite->children())
{ }

MPersistentObject* MCompositeIterator::key() const
{
    // -1 compares as the largest unsigned index, so it fails like any other.
    return m_vector->at(static_cast<uint32_t>(m_index)).get();
}

void MCompositeIterator::replaceKey(MPersistentObject* object)
{
    // Held before the old child goes: it may live only inside that child.
    const GCountedPtr incoming(object);
    const auto index = static_cast<uint32_t>(m_index);
    if (index < m_vector->length()) {
        m_vector->removeAt(index);
    }
    if (!object) {
        return;
    }
    if (m_vector->length() > 0) {
        m_vector->insertAt(index, incoming);
    } else {
        m_vector->append(incoming);
    }
}

bool MCompositeIterator::operator++()
{
    ++m_index;
    if (static_cast<uint32_t>(m_index) < m_vector->length()) {
        return true;
    }
    m_index = -1;
    return false;
}

void MCompositeIterator::reset() { m_index = -1; }

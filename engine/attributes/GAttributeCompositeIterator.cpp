#include "engine/attributes/GAttributeCompositeIterator.h"

#include "engine/attributes/GAttributeComposite.h"
#include "engine/foundation/GCountedPtrVector.h"

GAttributeCompositeIterator::GAttributeCompositeIterator(GAttributeComposite* owner, GCountedPtrVector* children)
    : MIterator(owner), m_vector(children)
{ }

MPersistentObject* GAttributeCompositeIterator::key() const
{
    // -1 compares as the largest unsigned index, so it fails like any other.
    return m_vector->at(static_cast<uint32_t>(m_index)).get();
}

// A non-attribute is ignored: the composite holds attributes only.
void GAttributeCompositeIterator::replaceKey(MPersistentObject* object)
{
    if (object != nullptr && dynamic_cast<GAttribute*>(object) == nullptr) return;
    // Held before the old child goes: it may live only inside that child.
    const GCountedPtr incoming(object);
    const auto index = static_cast<uint32_t>(m_index);
    if (index < m_vector->length()) m_vector->removeAt(index);
    if (object != nullptr) {
        if (m_vector->length() > 0)
            m_vector->insertAt(index, incoming);
        else
            m_vector->append(incoming);
    }
    static_cast<GAttributeComposite*>(owner())->childrenChanged();
}

bool GAttributeCompositeIterator::operator++()
{
    ++m_index;
    if (static_cast<uint32_t>(m_index) < m_vector->length()) return true;
    m_index = -1;
    return false;
}

void GAttributeCompositeIterator::reset() { m_index = -1; }

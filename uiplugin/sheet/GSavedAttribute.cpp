/*
 * Keeps a deep copy of an attribute with its key and path. The key is stored apart so that it
 * still answers after takeAttribute has given the copy away.
 */
#include "uiplugin/sheet/GSavedAttribute.h"

#include "engine/foundation/MPersistentObject.h"

GSavedAttribute::GSavedAttribute(const MPersistentObject& attribute, std::vector<int32_t> path)
    : m_attribute(attribute.deepCopy()), m_key(attribute.key()), m_path(std::move(path))
{ }

GSavedAttribute::~GSavedAttribute() = default;

int32_t GSavedAttribute::key() const { return m_key; }

bool GSavedAttribute::pathMatches(const std::vector<int32_t>& other) const
{
    if (m_path.empty() || other.empty()) return m_path.empty() && other.empty();
    return m_path.size() == other.size() && m_path.front() == other.front();
}

// delete needs the complete class, which the header just declares.
void GSavedAttribute::Release::operator()(MPersistentObject* object) const { delete object; }

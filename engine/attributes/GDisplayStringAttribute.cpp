/*
 * Wraps a display string as a keyed attribute and delegates to it for comparing and streaming. The
 * string is saved as a complete object inside the attribute's own fields. Restoring therefore
 * builds a temporary object, checks its class and copies its value into the member.
 */
#include "engine/attributes/GDisplayStringAttribute.h"

#include "engine/attributes/GDisplayString.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <memory>

namespace {

KV_REGISTER_CLASS(GDisplayStringAttribute);

// The filter for the nested restore; a class derived from GDisplayString passes too.
bool isDisplayString(const RWCollectable& object) { return dynamic_cast<const GDisplayString*>(&object) != nullptr; }

}  // namespace

GDisplayStringAttribute::GDisplayStringAttribute(
    const int32_t& key, uint16_t id, const char* text, const char* secondText)
    : MPersistentClass(key), m_displayString(id, text, secondText)
{ }

GDisplayStringAttribute::GDisplayStringAttribute(uint16_t id, const char* text, const char* secondText)
    : m_displayString(id, text, secondText)
{ }

bool GDisplayStringAttribute::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    const auto* attribute = dynamic_cast<const GDisplayStringAttribute*>(other);
    return attribute != nullptr && other->isA() == isA() && other->key() == key() &&
        m_displayString.isEquivalent(&attribute->m_displayString);
}

uint16_t GDisplayStringAttribute::sendTo(GVisitor*) { return 0; }

template <class Sink>
void GDisplayStringAttribute::saveFields(Sink& sink) const
{
    // The cast to the collectable base writes the string as an object with its own class identity,
    // which restoreFields relies on to recreate it.
    sink << version() << static_cast<const RWCollectable&>(m_displayString);
}

// The stored display string is restored as an object of its own and then
// copied into the member; nothing else may refer to it.
template <class Source>
void GDisplayStringAttribute::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    std::unique_ptr<RWCollectable> restored(tryRecursiveRestore(source, isDisplayString, eRestoreUse_Owned));
    // Only a stream that is still good is failed here, so an earlier failure keeps its own report.
    if (restored == nullptr) {
        if (source.good()) source.setFail("a display string attribute without its display string");
        return;
    }
    // The static_cast relies on isDisplayString having accepted the object. The temporary is freed
    // on return, after its value was copied.
    if (source.good()) m_displayString = static_cast<const GDisplayString&>(*restored);
}

template class MPersistentClass<GDisplayStringAttribute, GAttribute, ClassID::GDisplayStringAttribute>;

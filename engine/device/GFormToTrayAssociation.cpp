/*
 * Ties a tray code to a form code and a media type, each wrapped in a GValueAttribute. Comparing
 * and storing work through these wrappers: equivalence asks each one in turn, and saving writes
 * each as a collectable object of its own. Restoring therefore has to rebuild three objects and
 * check their class before it can take their values.
 */
#include "engine/device/GFormToTrayAssociation.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <memory>

namespace {

KV_REGISTER_CLASS(GFormToTrayAssociation);

// Passed to tryRecursiveRestore as the test for acceptable objects; the static casts at the end of
// restoreFields rely on it.
bool isValue(const RWCollectable& object) { return dynamic_cast<const GValueAttribute*>(&object) != nullptr; }

}  // namespace

GFormToTrayAssociation::GFormToTrayAssociation(int16_t trayCode, int16_t formCode, int16_t mediaType)
    : m_form(formCode, 0), m_tray(trayCode, 0), m_mediaType(mediaType, 0)
{ }

bool GFormToTrayAssociation::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    if (other == nullptr || other->isA() != isA() || other->key() != key()) return false;
    // The cast depends on the isA comparison above having matched the class.
    const auto* association = static_cast<const GFormToTrayAssociation*>(other);
    return m_form.isEquivalent(&association->m_form) && m_tray.isEquivalent(&association->m_tray) &&
        m_mediaType.isEquivalent(&association->m_mediaType);
}

uint16_t GFormToTrayAssociation::sendTo(GVisitor*) { return 1; }

template <class Sink>
void GFormToTrayAssociation::saveFields(Sink& sink) const
{
    // The form is written before the tray, unlike the constructor's parameter order, and
    // restoreFields assigns by this position.
    sink << version() << static_cast<const RWCollectable&>(m_form) << static_cast<const RWCollectable&>(m_tray)
         << static_cast<const RWCollectable&>(m_mediaType);
}

template <class Source>
void GFormToTrayAssociation::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    // The smart pointers free whatever was already restored when a later object fails. The members
    // are assigned only once all three are present, so an early return leaves the association as
    // it was.
    std::unique_ptr<RWCollectable> values[3];
    for (auto& value : values) {
        value.reset(tryRecursiveRestore(source, isValue, eRestoreUse_Owned));
        if (!source.good()) return;
        if (value == nullptr) {
            source.setFail("a form-to-tray association without its codes");
            return;
        }
    }
    m_form = static_cast<const GValueAttribute&>(*values[0]);
    m_tray = static_cast<const GValueAttribute&>(*values[1]);
    m_mediaType = static_cast<const GValueAttribute&>(*values[2]);
}

template class MPersistentClass<GFormToTrayAssociation, GAttribute, ClassID::GFormToTrayAssociation>;

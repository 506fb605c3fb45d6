/*
 * Records which form and media type belong to each tray, and answers questions about them by
 * linear search. Lookups go through findFirst, which walks the composite's children in order, so
 * when several trays share a form or media type the earliest assignment wins. Changes go through
 * assign and removeTray, which keep a tray from being entered twice. Queries that find nothing
 * fall back to the two default codes.
 */
#include "engine/device/GFormToTrayDatabase.h"

#include "engine/device/GFormToTrayAssociation.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWSizeCounter.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <type_traits>

KV_REGISTER_CLASS(GFormToTrayDatabase);

bool GFormToTrayDatabase::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    if (other == nullptr || other->isA() != isA() || other->key() != key()) return false;
    return m_associations.isEquivalent(&static_cast<const GFormToTrayDatabase*>(other)->m_associations);
}

uint16_t GFormToTrayDatabase::sendTo(GVisitor*) { return 1; }

GFormToTrayAssociation* GFormToTrayDatabase::findByTray(int16_t tray) const
{
    return findFirst([tray](const GFormToTrayAssociation& a) { return a.trayCode() == tray; });
}

GFormToTrayAssociation* GFormToTrayDatabase::findByForm(int16_t form) const
{
    return findFirst([form](const GFormToTrayAssociation& a) { return a.formCode() == form; });
}

GFormToTrayAssociation* GFormToTrayDatabase::findByMedia(int16_t mediaType) const
{
    return findFirst([mediaType](const GFormToTrayAssociation& a) { return a.mediaType() == mediaType; });
}

void GFormToTrayDatabase::assign(int16_t tray, int16_t form, int16_t mediaType)
{
    // Removing first keeps one association per tray. It also moves a reassigned tray to the end:
    // with trays 1 and 2 holding the same form, reassigning tray 1 makes findByForm answer tray 2.
    removeTray(tray);
    m_associations.insert(new GFormToTrayAssociation(tray, form, mediaType));
}

// Unlike removeTray, this leaves an entry behind, so hasTray still answers 1 afterwards.
void GFormToTrayDatabase::resetTray(int16_t tray) { assign(tray, m_defaultForm, m_defaultMediaType); }

void GFormToTrayDatabase::removeTray(int16_t tray)
{
    // A tray without an association is left alone. Pointers obtained earlier from the find methods
    // must not be used for this tray after the call.
    if (GFormToTrayAssociation* found = findByTray(tray)) delete m_associations.remove(found);
}

void GFormToTrayDatabase::clearAssociations() { m_associations.clear(); }

int16_t GFormToTrayDatabase::formForTray(int16_t tray) const
{
    const GFormToTrayAssociation* found = findByTray(tray);
    // The default code is ambiguous: the tray may have no association or one that holds the
    // default. hasTray tells the two apart.
    return found != nullptr ? found->formCode() : m_defaultForm;
}

int16_t GFormToTrayDatabase::mediaForTray(int16_t tray) const
{
    const GFormToTrayAssociation* found = findByTray(tray);
    return found != nullptr ? found->mediaType() : m_defaultMediaType;
}

int16_t GFormToTrayDatabase::mediaForForm(int16_t form) const
{
    // Several trays may hold this form with different media types; the first association decides.
    const GFormToTrayAssociation* found = findByForm(form);
    return found != nullptr ? found->mediaType() : m_defaultMediaType;
}

int16_t GFormToTrayDatabase::formForMedia(int16_t mediaType) const
{
    const GFormToTrayAssociation* found = findByMedia(mediaType);
    return found != nullptr ? found->formCode() : m_defaultForm;
}

int16_t GFormToTrayDatabase::firstAssignedForm() const
{
    // Trays reset to the default form are passed over, so the default comes back only when no
    // association has another form.
    const GFormToTrayAssociation* found =
        findFirst([this](const GFormToTrayAssociation& a) { return a.formCode() != m_defaultForm; });
    return found != nullptr ? found->formCode() : m_defaultForm;
}

int16_t GFormToTrayDatabase::firstAssignedMedia() const
{
    const GFormToTrayAssociation* found =
        findFirst([this](const GFormToTrayAssociation& a) { return a.mediaType() != m_defaultMediaType; });
    return found != nullptr ? found->mediaType() : m_defaultMediaType;
}

int32_t GFormToTrayDatabase::isFormMediaAssigned(int16_t form, int16_t mediaType) const
{
    // Both codes must meet in one association. With form 5 in tray 1 and media type 7 in tray 2,
    // the separate form and media queries each answer 1, but this one answers 0.
    return findFirst([form, mediaType](const GFormToTrayAssociation& a) {
        return a.formCode() == form && a.mediaType() == mediaType;
    }) != nullptr
        ? 1
        : 0;
}

int32_t GFormToTrayDatabase::hasCustomAssignments() const
{
    // One differing code is enough: form 5 with the default media type counts, while a tray just
    // reset does not.
    return findFirst([this](const GFormToTrayAssociation& a) {
        return a.formCode() != m_defaultForm || a.mediaType() != m_defaultMediaType;
    }) != nullptr
        ? 1
        : 0;
}

template <class Test>
GFormToTrayAssociation* GFormToTrayDatabase::findFirst(Test test) const
{
    const GCountedPtrVector& children = m_associations.children();
    for (uint32_t i = 0; i < children.length(); ++i) {
        // Children of another class are skipped. The result is a plain pointer that takes no share
        // in the association, so it must not outlive it.
        auto* association = dynamic_cast<GFormToTrayAssociation*>(children.at(i).get());
        if (association != nullptr && test(*association)) return association;
    }
    return nullptr;
}

template <class Sink>
void GFormToTrayDatabase::saveFields(Sink& sink) const
{
    // A size counter needs only the number of bytes, so it gets the composite's size with a null
    // data pointer; real sinks get the contents.
    sink << version();
    // The composite's own part, not framed as an object.
    if constexpr (std::is_same_v<Sink, RWSizeCounter>)
        sink.Write(static_cast<const char*>(nullptr), m_associations.binaryStoreSize());
    else
        m_associations.saveGuts(sink);
}

template <class Source>
void GFormToTrayDatabase::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    // Restored into a temporary so that a failing stream leaves the current associations in place.
    // The default codes are not touched.
    GAttributeComposite associations;
    associations.restoreGuts(source);
    if (source.good()) m_associations = associations;
}

template class MPersistentClass<GFormToTrayDatabase, GAttribute, ClassID::GFormToTrayDatabase>;

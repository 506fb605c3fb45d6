#pragma once
#include "engine/attributes/GAttribute.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>

class GFormToTrayAssociation;

// The form and media type the user assigned to each tray, as associations in
// the order they were made. The default codes stand for "nothing assigned";
// they are never stored, so a restored database has the constructor's.
// A walk of the settings tree does not enter the associations.
class GFormToTrayDatabase : public MPersistentClass<GFormToTrayDatabase, GAttribute, ClassID::GFormToTrayDatabase> {
public:
    static constexpr int16_t kDefaultMediaType = 11913;
    static constexpr int16_t kDefaultForm = 0;

    GFormToTrayDatabase() = default;
    explicit GFormToTrayDatabase(const int32_t& key) : MPersistentClass(key) { }
    // Shares the associations.
    GFormToTrayDatabase(const GFormToTrayDatabase& other) = default;
    GFormToTrayDatabase& operator=(const GFormToTrayDatabase& other) = default;

    // Same class and key and equivalent associations; the default codes are
    // not compared.
    bool isEquivalent(const MPersistentObject* other) const override;
    // Answers 1 without visiting.
    [[nodiscard]] uint16_t sendTo(GVisitor* visitor) override;

    // The first association with the code, the database's; null for none.
    GFormToTrayAssociation* findByTray(int16_t tray) const;
    GFormToTrayAssociation* findByForm(int16_t form) const;
    GFormToTrayAssociation* findByMedia(int16_t mediaType) const;
    // Replaces the tray's association by a new one at the end.
    void assign(int16_t tray, int16_t form, int16_t mediaType);
    // Assigns the default pair: the tray keeps an association.
    void resetTray(int16_t tray);
    void removeTray(int16_t tray);
    void clearAssociations();

    // Each answers the default code when nothing matches.
    int16_t formForTray(int16_t tray) const;
    int16_t mediaForTray(int16_t tray) const;
    int16_t mediaForForm(int16_t form) const;
    int16_t formForMedia(int16_t mediaType) const;
    // The first code that differs from its default.
    int16_t firstAssignedForm() const;
    int16_t firstAssignedMedia() const;

    int32_t hasTray(int16_t tray) const { return findByTray(tray) != nullptr ? 1 : 0; }
    int32_t isFormAssigned(int16_t form) const { return findByForm(form) != nullptr ? 1 : 0; }
    int32_t isMediaAssigned(int16_t mediaType) const { return findByMedia(mediaType) != nullptr ? 1 : 0; }
    // 1 when one association has both codes.
    int32_t isFormMediaAssigned(int16_t form, int16_t mediaType) const;
    // 1 when some association holds anything but the default pair.
    int32_t hasCustomAssignments() const;

    int16_t defaultMediaType() const { return m_defaultMediaType; }
    int16_t defaultForm() const { return m_defaultForm; }
    const GAttributeComposite& associations() const { return m_associations; }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    // The first association for which `test` is true, in order.
    template <class Test>
    GFormToTrayAssociation* findFirst(Test test) const;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    int16_t m_defaultMediaType = kDefaultMediaType;
    int16_t m_defaultForm = kDefaultForm;
    GAttributeComposite m_associations;
};

extern template class MPersistentClass<GFormToTrayDatabase, GAttribute, ClassID::GFormToTrayDatabase>;

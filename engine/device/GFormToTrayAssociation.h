/*
 * Declares a small value type that joins three codes, one wrapped attribute for each. It has no
 * setters, so new codes arrive through construction, assignment or a restore.
 */
#pragma once
#include "engine/attributes/GAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>

// The form (paper size code) and media type the user assigned to one tray.
// The tray code is the association's identity within a database.
class GFormToTrayAssociation
    : public MPersistentClass<GFormToTrayAssociation, GAttribute, ClassID::GFormToTrayAssociation> {
public:
    GFormToTrayAssociation() = default;
    // All three parameters have the same type, so the compiler will not notice swapped arguments:
    // the tray comes first, then form and media type.
    GFormToTrayAssociation(int16_t trayCode, int16_t formCode, int16_t mediaType);
    GFormToTrayAssociation(const GFormToTrayAssociation& other) = default;
    GFormToTrayAssociation& operator=(const GFormToTrayAssociation& other) = default;

    bool isEquivalent(const MPersistentObject* other) const override;
    // Answers 1 without visiting.
    [[nodiscard]] uint16_t sendTo(GVisitor* visitor) override;

    // The getters unwrap the attributes, so callers deal in plain codes.
    int16_t trayCode() const { return m_tray.value(); }
    int16_t formCode() const { return m_form.value(); }
    int16_t mediaType() const { return m_mediaType.value(); }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    // Each member is itself a persistent object, which lets saveFields write it through its
    // RWCollectable base.
    GValueAttribute m_form;
    GValueAttribute m_tray;
    GValueAttribute m_mediaType;
};

extern template class MPersistentClass<GFormToTrayAssociation, GAttribute, ClassID::GFormToTrayAssociation>;

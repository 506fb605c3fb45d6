#pragma once
#include "engine/device/GAttribute.h"
#include "engine/device/GValueAttribute.h"

#include <cstdint>

// The form (paper size code) and media type the user assigned to one tray.
// The tray code is the association's identity within a database.
class GFormToTrayAssociation : public GAttribute {
public:
    GFormToTrayAssociation() = default;
    GFormToTrayAssociation(int16_t trayCode, int16_t formCode, int16_t mediaType);
    GFormToTrayAssociation(const GFormToTrayAssociation& other) = default;
    GFormToTrayAssociation& operator=(const GFormToTrayAssociation& other) = default;

    GFormToTrayAssociation* newSpecies() const override;
    GFormToTrayAssociation* copy() const override;
    RWClassID isA() const override;
    RWspace binaryStoreSize() const override;
    void restoreGuts(RWvistream& stream) override;
    void restoreGuts(RWFile& file) override;
    void saveGuts(RWvostream& stream) const override;
    void saveGuts(RWFile& file) const override;
    bool isKindOf(RWClassID id) const override;
    bool isEquivalent(const MPersistentObject* other) const override;
    // Answers 1 without visiting.
    [[nodiscard]] uint16_t sendTo(GPeripheral* peripheral) override;

    int16_t trayCode() const { return m_tray.value(); }
    int16_t formCode() const { return m_form.value(); }
    int16_t mediaType() const { return m_mediaType.value(); }

    static uint32_t version() { return 1; }
    static RWCollectable* create();

private:
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    GValueAttribute m_form;
    GValueAttribute m_tray;
    GValueAttribute m_mediaType;
};

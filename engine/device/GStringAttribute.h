#pragma once
#include "engine/device/GAttribute.h"
#include "platform/rw/RWCString.h"

#include <cstdint>

// A text of the settings, kept as the bytes it was given.
class GStringAttribute : public GAttribute {
public:
    GStringAttribute() = default;
    // A null text gives the empty string.
    GStringAttribute(const char* text, const int32_t& key);
    GStringAttribute(const RWCString& text, const int32_t& key) : GAttribute(key), m_value(text) { }
    GStringAttribute(const GStringAttribute& other) = default;
    GStringAttribute& operator=(const GStringAttribute& other) = default;

    GStringAttribute* newSpecies() const override;
    GStringAttribute* copy() const override;
    RWClassID isA() const override;
    RWspace binaryStoreSize() const override;
    void restoreGuts(RWvistream& stream) override;
    void restoreGuts(RWFile& file) override;
    void saveGuts(RWvostream& stream) const override;
    void saveGuts(RWFile& file) const override;
    bool isKindOf(RWClassID id) const override;
    // Same class and key, and the same bytes.
    bool isEquivalent(const MPersistentObject* other) const override;
    // visitStringAttribute.
    [[nodiscard]] uint16_t sendTo(GPeripheral* peripheral) override;

    const RWCString& value() const { return m_value; }
    void setValue(const RWCString& text) { m_value = text; }
    // A null text stores the empty string.
    void setValue(const char* text);

    static uint32_t version() { return 1; }
    static RWCollectable* create();

private:
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    RWCString m_value;
};

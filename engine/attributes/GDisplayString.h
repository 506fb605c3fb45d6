#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/foundation/MPersistentObject.h"
#include "platform/rw/RWCString.h"

#include <cstdint>

// A user-visible name kept language-neutral: a string resource ID, a default
// text shown when the resource cannot be loaded (or the ID is 0), and the
// file name of the library holding the resource (empty: the caller's own
// resource module). A value, not an attribute: it has no changed flag.
class GDisplayString : public MPersistentClass<GDisplayString, MPersistentObject, ClassID::GDisplayString> {
public:
    GDisplayString() = default;
    // Null texts give empty strings.
    GDisplayString(uint16_t id, const char* text, const char* secondText);
    GDisplayString(const GDisplayString& other) = default;
    GDisplayString& operator=(const GDisplayString& other) = default;

    // Same class, key and ID, and both texts byte for byte.
    bool isEquivalent(const MPersistentObject* other) const override;

    uint16_t id() const { return m_id; }
    const RWCString& text() const { return m_text; }
    const RWCString& secondText() const { return m_secondText; }
    void setId(uint16_t id) { m_id = id; }
    void setText(const RWCString& text) { m_text = text; }
    void setSecondText(const RWCString& text) { m_secondText = text; }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    uint16_t m_id = 0;
    RWCString m_text;
    RWCString m_secondText;
};

extern template class MPersistentClass<GDisplayString, MPersistentObject, ClassID::GDisplayString>;

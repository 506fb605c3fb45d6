#pragma once
#include "platform/rw/RWWString.h"
#include "uiplugin/features/GFeature.h"

#include <cstdint>
#include <memory>

class MIterator;

// A 16-bit job setting chosen from a list the printer's configuration
// offers: an association list under the list key whose entries pair a value
// with the string id of its display name. The value key is found anywhere
// in the document settings.
class GChoiceListFeature : public GFeature {
public:
    GChoiceListFeature(GSheetModel* model, const int32_t& valueKey, const int32_t& listKey);
    ~GChoiceListFeature() override;

    // The settings write's result: an equal value records nothing.
    virtual int setValue(int16_t value);
    // 0 when absent.
    virtual int16_t value();
    // Whether the current change recorded the value key.
    int wasChanged();

    // Starts the choices from the first entry of the list; none without it.
    void restart();
    // The next choice's display text and value: 0 at the end of the list,
    // and at an entry whose display string is missing, which ends it.
    int nextChoice(RWWString& text, int16_t& value);

    int32_t valueKey() const { return m_valueKey; }

private:
    std::unique_ptr<MIterator> m_choices;
    int32_t m_valueKey;
    int32_t m_listKey;
};

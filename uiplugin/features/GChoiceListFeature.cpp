/*
 * Reads and writes one setting and walks the configured list of its possible values. A walk begins
 * with restart and continues with nextChoice until that answers 0; the position lives in
 * m_choices, so a feature can run only one walk at a time.
 */
#include "uiplugin/features/GChoiceListFeature.h"

#include "engine/attributes/GValueAttribute.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MIterator.h"
#include "engine/foundation/MPersistentAssociation.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/GUIResources.h"

GChoiceListFeature::GChoiceListFeature(GSheetModel* model, const int32_t& valueKey, const int32_t& listKey)
    : GFeature(model), m_valueKey(valueKey), m_listKey(listKey)
{ }

// Defined here because the header only declares MIterator, and the unique_ptr needs the complete
// type to delete it.
GChoiceListFeature::~GChoiceListFeature() = default;

int GChoiceListFeature::setValue(int16_t value) { return model()->settingsOf(m_valueKey).setValue(m_valueKey, value); }

int16_t GChoiceListFeature::value()
{
    int32_t value = 0;
    model()->settingsOf(m_valueKey).getValue(m_valueKey, value);
    return static_cast<int16_t>(value);
}

int GChoiceListFeature::wasChanged() { return model()->settingsOf(m_valueKey).wasChanged(m_valueKey); }

void GChoiceListFeature::restart()
{
    // The old walk is dropped before the lookup, so a missing list leaves no iterator and
    // nextChoice answers 0 instead of continuing a stale one.
    m_choices.reset();
    const MPersistentObject* list = model()->configurationAccess().findAttribute(m_listKey, ClassID::MAssociationList);
    if (list) m_choices.reset(list->newIterator());
}

int GChoiceListFeature::nextChoice(RWWString& text, int16_t& value)
{
    // The iterator is advanced before it is read, so a new one stands before the first entry.
    // Without restart there is no iterator and the answer is 0.
    if (!m_choices || !++*m_choices) return 0;
    // The list's key is itself a pair, whose key holds the setting's value and whose value holds
    // the string id. An entry of another shape also answers 0.
    const auto* choice = dynamic_cast<const MPersistentAssociation*>(m_choices->key());
    const auto* key = choice ? dynamic_cast<const GValueAttribute*>(choice->keyObject()) : nullptr;
    const auto* name = choice ? dynamic_cast<const GValueAttribute*>(choice->value()) : nullptr;
    if (!key || !name) return 0;
    // Set before the text is loaded, so value may have changed even when the answer is 0.
    value = key->value();
    return GUIResources::loadString(static_cast<uint16_t>(name->value()), text) > 0 ? 1 : 0;
}

/*
 * Translates between the combo's item data and the stored number through two static mappings,
 * storedValue on the way in and itemData on the way out. A stored 414 shows entry 0, and choosing
 * entry 8 stores 8000.
 */
#include "uiplugin/controls/GKey307Combo.h"

#include "uiplugin/sheet/GUIResources.h"
#include "uiplugin/features/GValueFeature.h"

namespace {

constexpr struct {
    UINT text;
    int32_t data;
} kMemoryEntries[] = {{7072, 0}, {7075, 8}};

}  // namespace

GKey307Combo::GKey307Combo(std::unique_ptr<GValueFeature> feature, const Item* items)
    : GComboControl(feature.get(), items, 0), m_valueFeature(std::move(feature))
{ }

// Defined here, where GValueFeature is a complete type, because the header only declares it and
// unique_ptr needs the full type to delete it.
GKey307Combo::~GKey307Combo() = default;

void GKey307Combo::display(int all)
{
    if (all == 0 && !m_valueFeature->changedInEdit()) return;
    // A stored 3200 becomes item data 3, which fill() never adds, so there is no entry to select.
    list().selectByData(itemData(m_valueFeature->value()));
}

void GKey307Combo::onCommand()
{
    const int32_t data = list().selectedData();
    m_valueFeature->setValue(storedValue(data == -1 ? 0 : data));
}

void GKey307Combo::fill()
{
    list().resetContent();
    for (const auto& entry : kMemoryEntries) {
        RWWString text;
        GUIResources::loadString(entry.text, text);
        list().addStringWithData(text, entry.data);
    }
}

int16_t GKey307Combo::storedValue(int32_t itemData)
{
    switch (itemData) {
    case 3:
        return 3200;
    case 5:
        return 4800;
    case 8:
        return 8000;
    default:
        return 414;
    }
}

int32_t GKey307Combo::itemData(int16_t stored)
{
    switch (stored) {
    case 3200:
        return 3;
    case 4800:
        return 5;
    case 8000:
        return 8;
    default:
        return 0;
    }
}

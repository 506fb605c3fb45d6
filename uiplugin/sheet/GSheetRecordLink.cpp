/*
 * Keeps one 32-bit number in the sheet model as two 16-bit attributes, so store splits it, find
 * joins it and clear drops both keys. A stored 0 reads the same as no link.
 */
#include "uiplugin/sheet/GSheetRecordLink.h"

#include "engine/attributes/GValueAttribute.h"
#include "uiplugin/sheet/GSheetModel.h"

namespace {

GValueAttribute* linkHalf(GSheetModel& model, int32_t key)
{
    return dynamic_cast<GValueAttribute*>(model.findUiItem(key));
}

void linkPut(GSheetModel& model, int32_t key, uint16_t value)
{
    // An attribute already under the key is changed in place; a new one is inserted only when the
    // lookup fails.
    if (GValueAttribute* found = linkHalf(model, key)) {
        found->setValue(static_cast<int16_t>(value));
        return;
    }
    model.insertUiItem(new GValueAttribute(static_cast<int16_t>(value), key));
}

}  // namespace

namespace GSheetRecordLink {

uint32_t find(GSheetModel& model, int32_t lowKey, int32_t highKey)
{
    const GValueAttribute* low = linkHalf(model, lowKey);
    const GValueAttribute* high = linkHalf(model, highKey);
    if (!low || !high) return 0;
    // The uint16_t casts stop sign extension: for 0x00018001 the low half is held as -32767, which
    // would otherwise fill the upper half with ones.
    return uint32_t(uint16_t(high->value())) << 16 | uint16_t(low->value());
}

void store(GSheetModel& model, int32_t lowKey, int32_t highKey, uint32_t number)
{
    linkPut(model, lowKey, static_cast<uint16_t>(number));
    linkPut(model, highKey, static_cast<uint16_t>(number >> 16));
}

void clear(GSheetModel& model, int32_t lowKey, int32_t highKey)
{
    model.removeUiItem(lowKey);
    model.removeUiItem(highKey);
}

}  // namespace GSheetRecordLink

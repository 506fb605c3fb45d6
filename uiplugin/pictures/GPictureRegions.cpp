/*
 * Supplies the default behaviour of picture regions and finds the picture context that a sheet's
 * controls share. The context lives in the sheet model's record table, and its record number is
 * kept in the UI state as two 16-bit halves, so separate region objects reach the same context
 * through the model.
 */
#include "uiplugin/pictures/GPictureRegions.h"

#include "engine/attributes/AttributeKeys.h"
#include "platform/dc/WinGdi.h"
#include "uiplugin/pictures/GPictureContext.h"
#include "uiplugin/sheet/GSheetModel.h"

#include <memory>

namespace {

constexpr int32_t kContextLow = 0x40000061;
constexpr int32_t kContextHigh = 0x40000062;
constexpr COLORREF kPureGreen = 0x0200FF00;  // palette-relative red 0, green 255, blue 0

uint32_t storedNumber(GSheetModel& model)
{
    int32_t low = 0, high = 0;
    GSettingsAccess state = model.uiState();
    state.getValue(kContextLow, low);
    state.getValue(kContextHigh, high);
    // The halves are stored as signed 16-bit values: 0x00018001 is kept as low -32767 and high 1.
    // The casts drop the sign extension, which would otherwise overwrite the upper half.
    return (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16) | static_cast<uint16_t>(low);
}

void storeNumber(GSheetModel& model, uint32_t number)
{
    GSettingsAccess state = model.uiState();
    state.setValue(kContextLow, static_cast<int16_t>(number & 0xFFFF));
    state.setValue(kContextHigh, static_cast<int16_t>(number >> 16));
}

}  // namespace

int GPictureRegions::flags() { return uiStateValue(eAttr_PictureOverlayShown) == 1 ? 8 : 0; }

POINT GPictureRegions::spot(int16_t) { return {0, 0}; }

int16_t GPictureRegions::hitTest(int, int) { return kNoRegion; }

void GPictureRegions::highlight(const DRAWITEMSTRUCT& item, int16_t region)
{
    const POINT offset = spot(region);
    // (0, 0) stands for no mark, so a region can't have its mark exactly at the origin.
    if (offset.x == 0 && offset.y == 0) return;
    const int x = m_origin.x + offset.x, y = m_origin.y + offset.y;
    HBRUSH brush = CreateSolidBrush(kPureGreen);
    if (!brush) return;
    HGDIOBJ old = SelectObject(item.hDC, brush);
    ExtFloodFill(item.hDC, x, y, GetPixel(item.hDC, x, y), FLOODFILLSURFACE);
    SelectObject(item.hDC, old);
    DeleteObject(brush);
}

GPictureContext* GPictureRegions::sharedContext()
{
    if (!model() || !model()->uiState().node()) return nullptr;
    // A number that leads to no record, or to a record of another type, falls through to making a
    // new context.
    if (auto* found = dynamic_cast<GPictureContext*>(model()->record(storedNumber(*model())))) return found;
    auto context = std::make_unique<GPictureContext>();
    GPictureContext* made = context.get();
    storeNumber(*model(), model()->issueRecord(std::move(context)));
    return made;
}

void GPictureRegions::dropSharedContext()
{
    if (!model()) return;
    // The number must be read before it is cleared, as it is the only key to the record.
    model()->dropRecord(storedNumber(*model()));
    if (model()->uiState().node()) storeNumber(*model(), 0);
}

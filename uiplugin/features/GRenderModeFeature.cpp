/*
 * Holds the render mode as a plain value setting and reads the device's offered modes from the
 * configuration.
 */
#include "uiplugin/features/GRenderModeFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSheetModel.h"

GRenderModeFeature::GRenderModeFeature(GSheetModel* model) : GValueFeature(model, eAttr_RenderMode) { }

int16_t GRenderModeFeature::deviceRenderModes()
{
    int32_t modes = 0;
    model()->configurationAccess().getValue(eAttr_RenderModesOffered, modes);
    return static_cast<int16_t>(modes);
}

/*
 * Hands the restore over to the sheet model in one call.
 */
#include "uiplugin/features/GRestoreDefaultsFeature.h"

#include "uiplugin/sheet/GSheetModel.h"

void GRestoreDefaultsFeature::restore() { model()->resetToPrinterDefaults(); }

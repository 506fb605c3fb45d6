/*
 * Passes the restore request straight on to the sheet model's reset.
 */
#include "uiplugin/GRestoreDefaultsFeature.h"

#include "uiplugin/GSheetModel.h"

void GRestoreDefaultsFeature::restore() { model()->resetToPrinterDefaults(); }

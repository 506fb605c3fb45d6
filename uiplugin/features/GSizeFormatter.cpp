/*
 * Renders the current paper's size by handing off to the base's sizeText, and reports itself
 * enabled unconditionally.
 */
#include "uiplugin/features/GSizeFormatter.h"

GSizeFormatter::GSizeFormatter(GSheetModel* model) : GPaperSizeFeature(model) { }

int16_t GSizeFormatter::state() { return eState_Enabled; }

int GSizeFormatter::text(RWWString& text) { return sizeText(text, 0); }

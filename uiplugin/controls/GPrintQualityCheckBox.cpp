#include "uiplugin/controls/GPrintQualityCheckBox.h"

#include "uiplugin/features/GValueFeature.h"

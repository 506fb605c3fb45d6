#include "uiplugin/GPrintQualityCheckBox.h"

#include "uiplugin/GValueFeature.h"
